// The MUD calls of TRIUMF's "friendly" interface, on our own reader and
// writer of the MUD file format (mud/MudFile.h). Same names, arguments and
// results as TRIUMF's library, so either can stand behind the callers:
//
//   - every call returns 1 on success and 0 on failure (the open calls a
//     handle or -1); on failure an output argument is left as it was;
//   - a file opened for reading is read whole at MUD_openRead; every getter
//     is a look-up. A damaged or truncated file opens as far as its first
//     (file) group can be read; the getters of the parts that could not be
//     read fail;
//   - text getters copy at most strdim - 1 bytes and always terminate;
//   - histograms are numbered from 1; MUD_getHistData always fills 32-bit
//     bins (TRIUMF's library gives 1- or 2-byte values for 1- and 2-byte
//     packed histograms) and MUD_setHistData always takes 32-bit bins;
//   - a file opened for writing is written at MUD_closeWrite, which reports
//     a failed write with 0.
//
// Handles may be used from several threads; the calls are serialised.
#ifndef XELO_MUD_H
#define XELO_MUD_H

#include <cstdint>

typedef uint32_t UINT32;
typedef double REAL64;

// File formats (the instance of the file group) and section identifiers.
#define MUD_FMT_GEN_ID 0x01020000u
#define MUD_FMT_TRI_TD_ID 0x02010000u
#define MUD_FMT_TRI_TI_ID 0x02020000u
#define MUD_SEC_ID 0x01010001u
#define MUD_SEC_FIXED_ID 0x01010002u
#define MUD_SEC_GRP_ID 0x01010003u
#define MUD_SEC_EOF_ID 0x01010004u
#define MUD_SEC_CMT_ID 0x01010005u
#define MUD_SEC_GEN_RUN_DESC_ID 0x01020001u
#define MUD_SEC_GEN_HIST_HDR_ID 0x01020002u
#define MUD_SEC_GEN_HIST_DAT_ID 0x01020003u
#define MUD_SEC_GEN_SCALER_ID 0x01020004u
#define MUD_SEC_GEN_IND_VAR_ID 0x01020005u
#define MUD_SEC_GEN_ARRAY_ID 0x01020007u
#define MUD_SEC_TRI_TD_HIST_ID 0x02010002u
#define MUD_SEC_TRI_TI_RUN_DESC_ID 0x02020001u
#define MUD_SEC_TRI_TI_HIST_ID 0x02020002u
#define MUD_GRP_TRI_TD_HIST_ID 0x02010002u
#define MUD_GRP_TRI_TI_HIST_ID 0x02020002u

extern "C" {

// Opening and closing.
int MUD_openRead(const char* path, UINT32* pType);
int MUD_openWrite(const char* path, UINT32 type);
int MUD_closeRead(int fh);
int MUD_closeWrite(int fh);

// Run description. Temperature and field exist only in the description of
// time-differential files, so they fail for time-integral files.
int MUD_getExptNumber(int fh, UINT32* pValue);
int MUD_getRunNumber(int fh, UINT32* pValue);
int MUD_getTimeBegin(int fh, UINT32* pValue);
int MUD_getTimeEnd(int fh, UINT32* pValue);
int MUD_getElapsedSec(int fh, UINT32* pValue);
int MUD_getTitle(int fh, char* buf, int strdim);
int MUD_getLab(int fh, char* buf, int strdim);
int MUD_getArea(int fh, char* buf, int strdim);
int MUD_getMethod(int fh, char* buf, int strdim);
int MUD_getApparatus(int fh, char* buf, int strdim);
int MUD_getInsert(int fh, char* buf, int strdim);
int MUD_getSample(int fh, char* buf, int strdim);
int MUD_getOrient(int fh, char* buf, int strdim);
int MUD_getDas(int fh, char* buf, int strdim);
int MUD_getExperimenter(int fh, char* buf, int strdim);
int MUD_getTemperature(int fh, char* buf, int strdim);
int MUD_getField(int fh, char* buf, int strdim);

// Histograms: *pNum = number of histograms of the histogram group, *pType
// its type.
int MUD_getHists(int fh, UINT32* pType, UINT32* pNum);
int MUD_getHistType(int fh, int num, UINT32* pValue);
int MUD_getHistNumBytes(int fh, int num, UINT32* pValue);
// Fails when the histogram's data section cannot hold that many bins.
int MUD_getHistNumBins(int fh, int num, UINT32* pValue);
int MUD_getHistBytesPerBin(int fh, int num, UINT32* pValue);
int MUD_getHistFsPerBin(int fh, int num, UINT32* pValue);
int MUD_getHistT0_Ps(int fh, int num, UINT32* pValue);
int MUD_getHistT0_Bin(int fh, int num, UINT32* pValue);
int MUD_getHistGoodBin1(int fh, int num, UINT32* pValue);
int MUD_getHistGoodBin2(int fh, int num, UINT32* pValue);
int MUD_getHistBkgd1(int fh, int num, UINT32* pValue);
int MUD_getHistBkgd2(int fh, int num, UINT32* pValue);
int MUD_getHistNumEvents(int fh, int num, UINT32* pValue);
int MUD_getHistTitle(int fh, int num, char* buf, int strdim);
// Bin width in seconds; fsPerBin below 29 is one of the old TDC codes.
int MUD_getHistSecondsPerBin(int fh, int num, REAL64* pValue);
// Fills pData with MUD_getHistNumBins values of type UINT32.
int MUD_getHistData(int fh, int num, void* pData);

// Run description of a file being written: MUD_setRunDesc adds it (the
// description of time-integral files for such a file, else the generic
// one; type is not used); the other setters fail before it.
int MUD_setRunDesc(int fh, UINT32 type);
int MUD_setExptNumber(int fh, UINT32 value);
int MUD_setRunNumber(int fh, UINT32 value);
int MUD_setTimeBegin(int fh, UINT32 value);
int MUD_setTimeEnd(int fh, UINT32 value);
int MUD_setElapsedSec(int fh, UINT32 value);
int MUD_setTitle(int fh, const char* text);
int MUD_setLab(int fh, const char* text);
int MUD_setArea(int fh, const char* text);
int MUD_setMethod(int fh, const char* text);
int MUD_setApparatus(int fh, const char* text);
int MUD_setInsert(int fh, const char* text);
int MUD_setSample(int fh, const char* text);
int MUD_setOrient(int fh, const char* text);
int MUD_setDas(int fh, const char* text);
int MUD_setExperimenter(int fh, const char* text);
int MUD_setTemperature(int fh, const char* text);
int MUD_setField(int fh, const char* text);

// Histograms of a file being written: MUD_setHists adds a histogram group
// of that type with num empty histograms; the histogram setters fail before
// it. MUD_setHistData packs MUD_setHistNumBins bins as MUD_setHistBytesPerBin
// says (0: variable packing) and sets the number of bytes; bin count and
// packing must be set before it.
int MUD_setHists(int fh, UINT32 type, UINT32 num);
int MUD_setHistType(int fh, int num, UINT32 value);
int MUD_setHistNumBytes(int fh, int num, UINT32 value);
int MUD_setHistNumBins(int fh, int num, UINT32 value);
int MUD_setHistBytesPerBin(int fh, int num, UINT32 value);
int MUD_setHistFsPerBin(int fh, int num, UINT32 value);
int MUD_setHistT0_Ps(int fh, int num, UINT32 value);
int MUD_setHistT0_Bin(int fh, int num, UINT32 value);
int MUD_setHistGoodBin1(int fh, int num, UINT32 value);
int MUD_setHistGoodBin2(int fh, int num, UINT32 value);
int MUD_setHistBkgd1(int fh, int num, UINT32 value);
int MUD_setHistBkgd2(int fh, int num, UINT32 value);
int MUD_setHistNumEvents(int fh, int num, UINT32 value);
int MUD_setHistTitle(int fh, int num, const char* text);
// Sets fsPerBin from a width in seconds; fails for a width that fsPerBin
// cannot hold (below 0 or above 4294967295 fs).
int MUD_setHistSecondsPerBin(int fh, int num, REAL64 seconds);
int MUD_setHistData(int fh, int num, const void* pData);

} // extern "C"

#endif

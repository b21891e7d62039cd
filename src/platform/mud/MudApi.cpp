// The MUD_* calls on the decoded sections of mud/MudFile.h. Open files are
// kept in a table of handles guarded by one mutex; every call looks its
// handle up under that mutex, so calls from several threads are safe.
#include "mud/mud.h"

#include "mud/MudFile.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>

namespace
{

// Largest file read (MUD files are kilo- to megabytes).
constexpr std::streamoff kMaxFileSize = std::streamoff(1) << 30;
// Most histograms MUD_setHists creates.
constexpr UINT32 kMaxHistograms = 1u << 20;

// A read handle holds the decoded file and no stream, since MUD_openRead has read everything by
// then. A write handle collects its sections in memory and keeps its stream open until
// MUD_closeWrite. Nothing here closes the stream on destruction, so whoever takes a write handle
// out of the table owns that step.
struct Handle {
  // Fixed when the handle is opened. The setters demand it through needWrite, and each close call
  // accepts handles of its own kind.
  bool forWriting = false;
  mud::File file;
  // Stays null in a read handle.
  std::FILE* out = nullptr; // file being written
};

// Guards the map and also the files inside its handles, because WithHandle runs its callback with
// the lock held.
std::mutex gMutex;
std::map<int, std::unique_ptr<Handle>> gHandles;

// Runs fn on the handle under the table's mutex; 0 for an unknown handle
// or when fn runs out of memory.
template <class Fn> int WithHandle(int fh, bool needWrite, Fn fn)
{
  // The lock is held until fn returns, so a File cannot be closed or changed by another call
  // halfway through. The mutex is not recursive: fn must not call a MUD_ function or another
  // helper that locks it, or the thread would block itself.
  std::lock_guard<std::mutex> lock(gMutex);
  auto it = gHandles.find(fh);
  // Getters pass needWrite as false and so work on both kinds of handle, which lets a caller read
  // back what it has set. Setters are refused on a file opened for reading.
  if (it == gHandles.end() || (needWrite && !it->second->forWriting))
    return 0;
  try {
    // The bool of the callback becomes the 1 or 0 of the C interface.
    return fn(*it->second) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    // An exception must not leave through the C functions that are built on this helper, so
    // running out of memory becomes an ordinary failure.
    return 0;
  }
}

// Stores the handle under the lowest free number. With 0, 1 and 2 open, closing 1 makes the next
// open return 1 again, so a caller must forget a number once it has closed it.
int AddHandle(std::unique_ptr<Handle> h)
{
  std::lock_guard<std::mutex> lock(gMutex);
  // Numbering starts at 0, which makes 0 a valid handle. This is why the open calls report failure
  // as -1 while the other calls use 0 for it.
  int fh = 0;
  while (gHandles.count(fh) != 0)
    ++fh;
  gHandles[fh] = std::move(h);
  return fh;
}

// Moves the handle out of the table and gives it to the caller, so the slow work of closing can go
// on without the lock. A handle of the other kind stays in the table and null is returned.
std::unique_ptr<Handle> TakeHandle(int fh, bool forWriting)
{
  std::lock_guard<std::mutex> lock(gMutex);
  auto it = gHandles.find(fh);
  if (it == gHandles.end() || it->second->forWriting != forWriting)
    return nullptr;
  std::unique_ptr<Handle> h = std::move(it->second);
  // The entry must go as well: a null pointer left in the map would be dereferenced by the next
  // WithHandle on this number.
  gHandles.erase(it);
  return h;
}

// The kind of file is the instance ID of its outermost group: read from the file, or the type
// given to MUD_openWrite. It decides which run description and which histogram group the lookups
// below search for.
bool IsTimeIntegral(const mud::File& f)
{
  return f.top.instanceID == MUD_FMT_TRI_TI_ID;
}

// The run description the getters use: the time-integral one in a
// time-integral file, else the generic one; genericOnly for temperature and
// field, which only the generic one has.
mud::RunDesc* FindRunDesc(mud::File& f, bool genericOnly = false)
{
  // In a time-integral file genericOnly still asks for the generic section. If the file has none,
  // temperature and field calls return 0 instead of touching texts that the time-integral layout
  // does not store.
  const UINT32 id = (!genericOnly && IsTimeIntegral(f)) ? MUD_SEC_TRI_TI_RUN_DESC_ID : MUD_SEC_GEN_RUN_DESC_ID;
  mud::Section* s = mud::FindMember(f.top, id);
  // The ID alone does not prove what the body holds, so get_if gives null when the variant has
  // another type.
  return s ? std::get_if<mud::RunDesc>(&s->body) : nullptr;
}

// The group must carry the ID that fits the kind of file. A group of another type is not found,
// and then the histogram calls fail.
mud::Section* FindHistGroup(mud::File& f)
{
  const UINT32 id = IsTimeIntegral(f) ? MUD_GRP_TRI_TI_HIST_ID : MUD_GRP_TRI_TD_HIST_ID;
  mud::Section* g = mud::FindMember(f.top, MUD_SEC_GRP_ID, id);
  return (g != nullptr && g->AsGroup() != nullptr) ? g : nullptr;
}

// Header and data of histogram num (found by instance, not by position).
mud::HistHeader* FindHeader(mud::File& f, int num)
{
  mud::Section* g = FindHistGroup(f);
  // Histograms count from 1. The test must come before the cast to UINT32, which would turn -1
  // into 4294967295.
  if (g == nullptr || num < 1)
    return nullptr;
  mud::Section* s = mud::FindMember(*g, MUD_SEC_GEN_HIST_HDR_ID, static_cast<UINT32>(num));
  return s ? std::get_if<mud::HistHeader>(&s->body) : nullptr;
}

// Header and data of one histogram share the instance number, so the same num finds both. Either
// can be absent, for instance when a damaged file ends between the two.
mud::HistData* FindData(mud::File& f, int num)
{
  mud::Section* g = FindHistGroup(f);
  if (g == nullptr || num < 1)
    return nullptr;
  mud::Section* s = mud::FindMember(*g, MUD_SEC_GEN_HIST_DAT_ID, static_cast<UINT32>(num));
  return s ? std::get_if<mud::HistData>(&s->body) : nullptr;
}

// Copies as much as fits and always ends it with a NUL. A shortened text still counts as success:
// "Sample" with strdim 5 arrives as "Samp".
bool CopyText(const std::string& text, char* buf, int strdim)
{
  if (buf == nullptr || strdim < 1)
    return false;
  // One byte is kept back for the NUL. With strdim 1 nothing is copied and the buffer becomes an
  // empty string.
  const size_t n = std::min(text.size(), static_cast<size_t>(strdim - 1));
  std::memcpy(buf, text.data(), n);
  buf[n] = '\0';
  return true;
}

// The member pointer selects the field, so all numeric run getters share one lookup and one set of
// checks. When it returns 0, the caller's variable has not been written.
int GetRunNumber(int fh, UINT32 mud::RunDesc::*field, UINT32* out)
{
  return WithHandle(fh, false, [&](Handle& h) {
    mud::RunDesc* rd = FindRunDesc(h.file);
    if (rd == nullptr || out == nullptr)
      return false;
    *out = rd->*field;
    return true;
  });
}

// Returns 0 when the run description is absent or the buffer is unusable; an empty text is a
// success.
int GetRunText(int fh, std::string mud::RunDesc::*field, char* buf, int strdim, bool genericOnly = false)
{
  return WithHandle(fh, false, [&](Handle& h) {
    mud::RunDesc* rd = FindRunDesc(h.file, genericOnly);
    return rd != nullptr && CopyText(rd->*field, buf, strdim);
  });
}

// The run description must exist already, made by MUD_setRunDesc; this does not create one.
int SetRunNumber(int fh, UINT32 mud::RunDesc::*field, UINT32 value)
{
  return WithHandle(fh, true, [&](Handle& h) {
    mud::RunDesc* rd = FindRunDesc(h.file);
    if (rd == nullptr)
      return false;
    rd->*field = value;
    return true;
  });
}

// A null text is stored as an empty one, because building a std::string from a null pointer is
// undefined.
int SetRunText(int fh, std::string mud::RunDesc::*field, const char* text, bool genericOnly = false)
{
  return WithHandle(fh, true, [&](Handle& h) {
    mud::RunDesc* rd = FindRunDesc(h.file, genericOnly);
    if (rd == nullptr)
      return false;
    rd->*field = text ? text : "";
    return true;
  });
}

// Histogram counterpart of GetRunNumber. It reads the header alone and does not look at the data,
// so a value can be returned for a histogram whose bins are missing.
int GetHistNumber(int fh, int num, UINT32 mud::HistHeader::*field, UINT32* out)
{
  return WithHandle(fh, false, [&](Handle& h) {
    mud::HistHeader* hdr = FindHeader(h.file, num);
    if (hdr == nullptr || out == nullptr)
      return false;
    *out = hdr->*field;
    return true;
  });
}

// Works once MUD_setHists has created header num. The value is stored as given, without a check
// against the other fields or the data.
int SetHistNumber(int fh, int num, UINT32 mud::HistHeader::*field, UINT32 value)
{
  return WithHandle(fh, true, [&](Handle& h) {
    mud::HistHeader* hdr = FindHeader(h.file, num);
    if (hdr == nullptr)
      return false;
    hdr->*field = value;
    return true;
  });
}

// The bins of histogram num, checked against its data section.
bool HistBins(mud::File& f, int num, UINT32* out, UINT32* nBins)
{
  // The bin count and packing come from the header, the bytes from the data section; UnpackBins
  // tests whether they agree. With out null it does that test without writing. Otherwise out needs
  // room for hdr->nBins values, and a failure in a later segment can leave the earlier bins
  // already written.
  mud::HistHeader* hdr = FindHeader(f, num);
  mud::HistData* dat = FindData(f, num);
  if (hdr == nullptr || dat == nullptr || !mud::UnpackBins(dat->bytes, hdr->nBins, hdr->bytesPerBin, out))
    return false;
  // Written after the check, so the caller never gets a count that the data cannot supply.
  if (nBins != nullptr)
    *nBins = hdr->nBins;
  return true;
}

} // namespace

extern "C" {

// Reads the whole file into memory and decodes it, so the file on disk is not needed after this
// returns. A file that breaks off among its members still opens, with the sections read up to that
// point.
int MUD_openRead(const char* path, UINT32* pType)
{
  if (path == nullptr)
    return -1;
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in)
      return -1;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // A failed tellg gives -1, which must be refused before the cast to size_t makes it huge. The
    // upper limit is tested before the buffer is allocated.
    if (size < 0 || size > kMaxFileSize)
      return -1;
    in.seekg(0, std::ios::beg);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // An empty file skips the read and is then turned down by Decode, which wants at least one
    // 12-byte section.
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size))
      return -1;
    auto h = std::make_unique<Handle>();
    std::string error;
    if (!mud::Decode(bytes.data(), bytes.size(), h->file, error))
      return -1;
    // Optional: a caller that does not need the type may pass null.
    if (pType != nullptr)
      *pType = h->file.top.instanceID;
    return AddHandle(std::move(h));
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

// Creates or empties the file at once, so a bad path is reported here, but its content is written
// by MUD_closeWrite. The type given here settles for good whether the later calls use the
// time-integral sections.
int MUD_openWrite(const char* path, UINT32 type)
{
  if (path == nullptr)
    return -1;
  try {
    auto h = std::make_unique<Handle>();
    h->forWriting = true;
    h->file.top.secID = MUD_SEC_GRP_ID;
    h->file.top.instanceID = type;
    // The body must be a group from the start, as MUD_setRunDesc and MUD_setHists append to it
    // without testing AsGroup for null.
    h->file.top.body = mud::Group{};
    h->out = std::fopen(path, "wb");
    if (h->out == nullptr)
      return -1;
    return AddHandle(std::move(h));
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

// The decoded file is freed when the returned pointer goes out of scope at the end of the
// statement.
int MUD_closeRead(int fh)
{
  return TakeHandle(fh, false) ? 1 : 0;
}

// Encodes the collected sections and writes them in one go. The handle is gone afterwards whatever
// the result, so a failed close cannot be tried again with the same number.
int MUD_closeWrite(int fh)
{
  std::unique_ptr<Handle> h = TakeHandle(fh, true);
  if (!h)
    return 0;
  bool ok = true;
  try {
    std::vector<uint8_t> bytes;
    std::string error;
    // Encode fails on content the format cannot hold, such as an overlong text; in that case
    // nothing is passed to fwrite.
    ok = mud::Encode(h->file, bytes, error) && std::fwrite(bytes.data(), 1, bytes.size(), h->out) == bytes.size();
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  // The library call stands to the left of && so that it runs even when ok is already false.
  // Swapped, a failed encoding would skip fclose and leak the stream. Buffered data may reach the
  // disk only here, so both results count.
  ok = (std::fflush(h->out) == 0) && ok;
  ok = (std::fclose(h->out) == 0) && ok;
  return ok ? 1 : 0;
}

// This and the getters below differ in the field they name. They return 1 on success and 0 for an
// unknown handle, a missing run description or an unusable output argument.
int MUD_getExptNumber(int fh, UINT32* p)
{
  return GetRunNumber(fh, &mud::RunDesc::exptNumber, p);
}
int MUD_getRunNumber(int fh, UINT32* p)
{
  return GetRunNumber(fh, &mud::RunDesc::runNumber, p);
}
int MUD_getTimeBegin(int fh, UINT32* p)
{
  return GetRunNumber(fh, &mud::RunDesc::timeBegin, p);
}
int MUD_getTimeEnd(int fh, UINT32* p)
{
  return GetRunNumber(fh, &mud::RunDesc::timeEnd, p);
}
int MUD_getElapsedSec(int fh, UINT32* p)
{
  return GetRunNumber(fh, &mud::RunDesc::elapsedSec, p);
}
int MUD_getTitle(int fh, char* b, int n)
{
  return GetRunText(fh, &mud::RunDesc::title, b, n);
}
int MUD_getLab(int fh, char* b, int n)
{
  return GetRunText(fh, &mud::RunDesc::lab, b, n);
}
int MUD_getArea(int fh, char* b, int n)
{
  return GetRunText(fh, &mud::RunDesc::area, b, n);
}
int MUD_getMethod(int fh, char* b, int n)
{
  return GetRunText(fh, &mud::RunDesc::method, b, n);
}
int MUD_getApparatus(int fh, char* b, int n)
{
  return GetRunText(fh, &mud::RunDesc::apparatus, b, n);
}
int MUD_getInsert(int fh, char* b, int n)
{
  return GetRunText(fh, &mud::RunDesc::insert, b, n);
}
int MUD_getSample(int fh, char* b, int n)
{
  return GetRunText(fh, &mud::RunDesc::sample, b, n);
}
int MUD_getOrient(int fh, char* b, int n)
{
  return GetRunText(fh, &mud::RunDesc::orient, b, n);
}
int MUD_getDas(int fh, char* b, int n)
{
  return GetRunText(fh, &mud::RunDesc::das, b, n);
}
int MUD_getExperimenter(int fh, char* b, int n)
{
  return GetRunText(fh, &mud::RunDesc::experimenter, b, n);
}
// The final true restricts this and MUD_getField to the generic run description.
int MUD_getTemperature(int fh, char* b, int n)
{
  return GetRunText(fh, &mud::RunDesc::temperature, b, n, true);
}
int MUD_getField(int fh, char* b, int n)
{
  return GetRunText(fh, &mud::RunDesc::field, b, n, true);
}

// The count comes from the member number the group states. In a damaged file fewer may have been
// read, so a histogram up to this count can still be refused by the other calls.
int MUD_getHists(int fh, UINT32* pType, UINT32* pNum)
{
  return WithHandle(fh, false, [&](Handle& h) {
    mud::Section* g = FindHistGroup(h.file);
    if (g == nullptr || g->AsGroup() == nullptr || pType == nullptr || pNum == nullptr)
      return false;
    *pType = g->instanceID;
    *pNum = g->AsGroup()->num / 2; // a header and a data section per histogram
    return true;
  });
}

// For this and the getters below, j is the histogram number from 1, matched against the instance
// ID of the header.
int MUD_getHistType(int fh, int j, UINT32* p)
{
  return GetHistNumber(fh, j, &mud::HistHeader::histType, p);
}
int MUD_getHistNumBytes(int fh, int j, UINT32* p)
{
  return GetHistNumber(fh, j, &mud::HistHeader::nBytes, p);
}
int MUD_getHistBytesPerBin(int fh, int j, UINT32* p)
{
  return GetHistNumber(fh, j, &mud::HistHeader::bytesPerBin, p);
}
int MUD_getHistFsPerBin(int fh, int j, UINT32* p)
{
  return GetHistNumber(fh, j, &mud::HistHeader::fsPerBin, p);
}
int MUD_getHistT0_Ps(int fh, int j, UINT32* p)
{
  return GetHistNumber(fh, j, &mud::HistHeader::t0_ps, p);
}
int MUD_getHistT0_Bin(int fh, int j, UINT32* p)
{
  return GetHistNumber(fh, j, &mud::HistHeader::t0_bin, p);
}
int MUD_getHistGoodBin1(int fh, int j, UINT32* p)
{
  return GetHistNumber(fh, j, &mud::HistHeader::goodBin1, p);
}
int MUD_getHistGoodBin2(int fh, int j, UINT32* p)
{
  return GetHistNumber(fh, j, &mud::HistHeader::goodBin2, p);
}
int MUD_getHistBkgd1(int fh, int j, UINT32* p)
{
  return GetHistNumber(fh, j, &mud::HistHeader::bkgd1, p);
}
int MUD_getHistBkgd2(int fh, int j, UINT32* p)
{
  return GetHistNumber(fh, j, &mud::HistHeader::bkgd2, p);
}
int MUD_getHistNumEvents(int fh, int j, UINT32* p)
{
  return GetHistNumber(fh, j, &mud::HistHeader::nEvents, p);
}

// Unlike the plain header getters, this walks the packed data too and returns 0 if it holds fewer
// bins than the header states. A count obtained here is therefore one that MUD_getHistData can
// deliver.
int MUD_getHistNumBins(int fh, int num, UINT32* pValue)
{
  return WithHandle(fh, false, [&](Handle& h) { return pValue != nullptr && HistBins(h.file, num, nullptr, pValue); });
}

int MUD_getHistTitle(int fh, int num, char* buf, int strdim)
{
  return WithHandle(fh, false, [&](Handle& h) {
    mud::HistHeader* hdr = FindHeader(h.file, num);
    return hdr != nullptr && CopyText(hdr->title, buf, strdim);
  });
}

// The field holds either a small code or a plain number of femtoseconds, told apart by size. Code
// 3 gives 0.078125 ns * 8 = 0.625 ns, code 18 gives 0.048828125 ns * 4 = 0.1953125 ns, and 1000000
// is read as femtoseconds, 1 ns.
int MUD_getHistSecondsPerBin(int fh, int num, REAL64* pValue)
{
  return WithHandle(fh, false, [&](Handle& h) {
    mud::HistHeader* hdr = FindHeader(h.file, num);
    if (hdr == nullptr || pValue == nullptr)
      return false;
    const UINT32 fs = hdr->fsPerBin;
    if (fs < 16) // TDC codes 0..15: 0.078125 ns * 2^code
      *pValue = 0.078125e-9 * std::ldexp(1.0, static_cast<int>(fs));
    else if (fs < 29) // codes 16..28: 0.048828125 ns * 2^(code - 16)
      *pValue = 0.048828125e-9 * std::ldexp(1.0, static_cast<int>(fs) - 16);
    else
      *pValue = static_cast<double>(fs) * 1.0e-15;
    return true;
  });
}

// Writes one UINT32 per bin whatever the packed width. No buffer size is passed, so the caller
// must provide room for the count from MUD_getHistNumBins.
int MUD_getHistData(int fh, int num, void* pData)
{
  return WithHandle(fh, false, [&](Handle& h) {
    return pData != nullptr && HistBins(h.file, num, static_cast<UINT32*>(pData), nullptr);
  });
}

// Has to come before the run setters, which fail without this section. The type argument is
// ignored; the kind of file chosen at opening decides the ID, so that FindRunDesc finds the
// section again.
int MUD_setRunDesc(int fh, UINT32 /*type*/)
{
  return WithHandle(fh, true, [&](Handle& h) {
    mud::Section s;
    s.secID = IsTimeIntegral(h.file) ? MUD_SEC_TRI_TI_RUN_DESC_ID : MUD_SEC_GEN_RUN_DESC_ID;
    s.instanceID = 1;
    s.body = mud::RunDesc{};
    h.file.top.AsGroup()->members.push_back(std::move(s));
    return true;
  });
}

int MUD_setExptNumber(int fh, UINT32 v)
{
  return SetRunNumber(fh, &mud::RunDesc::exptNumber, v);
}
int MUD_setRunNumber(int fh, UINT32 v)
{
  return SetRunNumber(fh, &mud::RunDesc::runNumber, v);
}
int MUD_setTimeBegin(int fh, UINT32 v)
{
  return SetRunNumber(fh, &mud::RunDesc::timeBegin, v);
}
int MUD_setTimeEnd(int fh, UINT32 v)
{
  return SetRunNumber(fh, &mud::RunDesc::timeEnd, v);
}
int MUD_setElapsedSec(int fh, UINT32 v)
{
  return SetRunNumber(fh, &mud::RunDesc::elapsedSec, v);
}
int MUD_setTitle(int fh, const char* t)
{
  return SetRunText(fh, &mud::RunDesc::title, t);
}
int MUD_setLab(int fh, const char* t)
{
  return SetRunText(fh, &mud::RunDesc::lab, t);
}
int MUD_setArea(int fh, const char* t)
{
  return SetRunText(fh, &mud::RunDesc::area, t);
}
int MUD_setMethod(int fh, const char* t)
{
  return SetRunText(fh, &mud::RunDesc::method, t);
}
int MUD_setApparatus(int fh, const char* t)
{
  return SetRunText(fh, &mud::RunDesc::apparatus, t);
}
int MUD_setInsert(int fh, const char* t)
{
  return SetRunText(fh, &mud::RunDesc::insert, t);
}
int MUD_setSample(int fh, const char* t)
{
  return SetRunText(fh, &mud::RunDesc::sample, t);
}
int MUD_setOrient(int fh, const char* t)
{
  return SetRunText(fh, &mud::RunDesc::orient, t);
}
int MUD_setDas(int fh, const char* t)
{
  return SetRunText(fh, &mud::RunDesc::das, t);
}
int MUD_setExperimenter(int fh, const char* t)
{
  return SetRunText(fh, &mud::RunDesc::experimenter, t);
}
// Returns 0 in a file where MUD_setRunDesc made a time-integral description, as that one is not
// searched.
int MUD_setTemperature(int fh, const char* t)
{
  return SetRunText(fh, &mud::RunDesc::temperature, t, true);
}
int MUD_setField(int fh, const char* t)
{
  return SetRunText(fh, &mud::RunDesc::field, t, true);
}

// Creates the empty header and data sections that the histogram setters fill in. The type must be
// the one FindHistGroup expects for this kind of file, or those setters will not find the group.
int MUD_setHists(int fh, UINT32 type, UINT32 num)
{
  return WithHandle(fh, true, [&](Handle& h) {
    // Checked before anything is reserved; it also keeps 2 * num within 32 bits.
    if (num > kMaxHistograms)
      return false;
    mud::Group group;
    group.num = 2 * num;
    group.members.reserve(group.num);
    // Numbers run from 1 as in FindHeader, with each header directly before its data: two
    // histograms give header 1, data 1, header 2, data 2.
    for (UINT32 j = 1; j <= num; ++j) {
      mud::Section hdr;
      hdr.secID = MUD_SEC_GEN_HIST_HDR_ID;
      hdr.instanceID = j;
      hdr.body = mud::HistHeader{};
      group.members.push_back(std::move(hdr));
      mud::Section dat;
      dat.secID = MUD_SEC_GEN_HIST_DAT_ID;
      dat.instanceID = j;
      dat.body = mud::HistData{};
      group.members.push_back(std::move(dat));
    }
    mud::Section s;
    s.secID = MUD_SEC_GRP_ID;
    s.instanceID = type;
    s.body = std::move(group);
    h.file.top.AsGroup()->members.push_back(std::move(s));
    return true;
  });
}

int MUD_setHistType(int fh, int j, UINT32 v)
{
  return SetHistNumber(fh, j, &mud::HistHeader::histType, v);
}
// MUD_setHistData replaces this value with the real packed size, so a number set before that call
// does not last.
int MUD_setHistNumBytes(int fh, int j, UINT32 v)
{
  return SetHistNumber(fh, j, &mud::HistHeader::nBytes, v);
}
// Set this and the bytes per bin before MUD_setHistData, which reads that many values from the
// caller's array. Raising the count afterwards does not extend the packed data.
int MUD_setHistNumBins(int fh, int j, UINT32 v)
{
  return SetHistNumber(fh, j, &mud::HistHeader::nBins, v);
}
int MUD_setHistBytesPerBin(int fh, int j, UINT32 v)
{
  return SetHistNumber(fh, j, &mud::HistHeader::bytesPerBin, v);
}
int MUD_setHistFsPerBin(int fh, int j, UINT32 v)
{
  return SetHistNumber(fh, j, &mud::HistHeader::fsPerBin, v);
}
int MUD_setHistT0_Ps(int fh, int j, UINT32 v)
{
  return SetHistNumber(fh, j, &mud::HistHeader::t0_ps, v);
}
int MUD_setHistT0_Bin(int fh, int j, UINT32 v)
{
  return SetHistNumber(fh, j, &mud::HistHeader::t0_bin, v);
}
int MUD_setHistGoodBin1(int fh, int j, UINT32 v)
{
  return SetHistNumber(fh, j, &mud::HistHeader::goodBin1, v);
}
int MUD_setHistGoodBin2(int fh, int j, UINT32 v)
{
  return SetHistNumber(fh, j, &mud::HistHeader::goodBin2, v);
}
int MUD_setHistBkgd1(int fh, int j, UINT32 v)
{
  return SetHistNumber(fh, j, &mud::HistHeader::bkgd1, v);
}
int MUD_setHistBkgd2(int fh, int j, UINT32 v)
{
  return SetHistNumber(fh, j, &mud::HistHeader::bkgd2, v);
}
int MUD_setHistNumEvents(int fh, int j, UINT32 v)
{
  return SetHistNumber(fh, j, &mud::HistHeader::nEvents, v);
}

int MUD_setHistTitle(int fh, int num, const char* text)
{
  return WithHandle(fh, true, [&](Handle& h) {
    mud::HistHeader* hdr = FindHeader(h.file, num);
    if (hdr == nullptr)
      return false;
    hdr->title = text ? text : "";
    return true;
  });
}

int MUD_setHistSecondsPerBin(int fh, int num, REAL64 seconds)
{
  return WithHandle(fh, true, [&](Handle& h) {
    mud::HistHeader* hdr = FindHeader(h.file, num);
    // the nearest whole fs (3e-8 s is 30000000 fs, not 29999999)
    const double fs = mud::NearestFs(seconds * 1.0e15);
    // Written as !(fs >= 0.0) so that NaN is refused too, since every comparison with NaN is
    // false. The upper bound is 2^32, the first value the cast to UINT32 could not hold.
    if (hdr == nullptr || !(fs >= 0.0) || fs >= 4294967296.0)
      return false;
    hdr->fsPerBin = static_cast<UINT32>(fs);
    return true;
  });
}

// The header must already state the number of bins and the bytes per bin, where 0 selects variable
// packing and 1, 2 or 4 a fixed width. pData must hold that many UINT32 values.
int MUD_setHistData(int fh, int num, const void* pData)
{
  return WithHandle(fh, true, [&](Handle& h) {
    mud::HistHeader* hdr = FindHeader(h.file, num);
    mud::HistData* dat = FindData(h.file, num);
    if (hdr == nullptr || dat == nullptr || pData == nullptr)
      return false;
    // PackBins empties the old bytes before it packs, so after a failure here the previous data
    // are gone.
    if (!mud::PackBins(static_cast<const UINT32*>(pData), hdr->nBins, hdr->bytesPerBin, dat->bytes))
      return false;
    // Keeps the header's byte count in step with the data section; for variable packing it is
    // known only now.
    hdr->nBytes = static_cast<UINT32>(dat->bytes.size());
    return true;
  });
}

} // extern "C"

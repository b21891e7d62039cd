// The three real MUD files and the values a reader must get from them.
#ifndef MUD_REAL_FILES_H
#define MUD_REAL_FILES_H

#include <cstdint>
#include <vector>

namespace mudtest
{

// A constant table of expected values for checking a MUD reader: one FileExpect per file, each
// with its HistExpect entries in the order the file holds the histograms. RealFiles() builds the
// table on its first call and hands out a reference to it, so callers loop over it without copying
// or changing it. A test takes the entry at position i for the reader's histogram number i + 1, so
// the order of the entries counts as much as their values.
struct HistExpect {
  const char* title;
  // Kept apart from sum because the two need not agree: B+ of 040071.msr has 57813472 here, while
  // its bins add up to 57813474.
  uint32_t nEvents;
  // Needs 64 bits: the Const histogram of 040071.msr adds up to 14444520091, beyond the 4294967295
  // of a uint32_t.
  uint64_t sum;
  long estimatedT0; // first position of the largest count; -1 not known
  uint32_t good1, good2;
};

// The table fills this struct by position, so a field added, removed or moved here must be changed
// at the same place in each entry; neighbours of the same type would otherwise swap unnoticed.
struct FileExpect {
  const char* file;
  uint32_t format;
  // begin and end are seconds since 1970 and elapsed is their difference, as in 1368541356 -
  // 1368540696 = 660.
  uint32_t run, expt, begin, end, elapsed;
  const char *title, *lab, *area, *method, *apparatus, *insert, *sample, *orient, *das, *experimenter;
  const char* temperature; // null: the call fails (time-integral file)
  const char* field;
  uint32_t histType, nBins, bytesPerBin, fsPerBin, t0ps, t0bin, bkgd1, bkgd2;
  // The same width as fsPerBin, in seconds: 10000000 fs is 1.0e-8 s.
  double secondsPerBin;
  std::vector<HistExpect> histos;
  // as the data-file handler reads it (times in UTC)
  const char* setup;
  // Converted to K and G, so a field text in tesla appears here multiplied by 10000.
  double temperatureValue, fieldValue; // -9.9e99 when not given
  const char *startDate, *startTime, *stopDate, *stopTime;
};

// The static local is built once, and since the function is inline, sources that include this
// header share one table; the reference stays valid until static objects are destroyed at exit.
inline const std::vector<FileExpect>& RealFiles()
{
  static const std::vector<FileExpect> files = {
      {"040071.msr",
       0x02010000,
       40071,
       1409,
       1368540696,
       1368541356,
       660,
       "alpha Fe2O3 film (T2), 6.55 T,  HV bias=10 kV  warming up230K ,  SLR",
       "TRIUMF",
       "BNMR",
       "TD-BNMR",
       "BNMR",
       "20",
       "alpha Fe2O3 film",
       "",
       "MIDAS",
       "dw",
       "232.9(2.2)K",
       "6.55T",
       0x02010002,
       1605,
       0,
       10000000,
       5000,
       1,
       1,
       5,
       1.0e-8,
       {{"B+", 57813472, 57813474, 402, 50, 1605},
        {"F+", 75136336, 75136333, 403, 50, 1605},
        {"B-", 55022296, 55022298, 394, 50, 1605},
        {"F-", 79795808, 79795812, 403, 50, 1605},
        {"Const", 1559618560, 14444520091ull, 92, 50, 1605},
        {"FluM2", 0, 0, 0, 50, 1605},
        {"L+", 0, 0, 0, 50, 1605},
        {"R+", 0, 0, 0, 50, 1605},
        {"L-", 0, 0, 0, 50, 1605},
        {"R-", 0, 0, 0, 50, 1605},
        {"NBMB+", 258428256, 258428256, 400, 50, 1605},
        {"NBMF+", 308055488, 308055485, 401, 50, 1605},
        {"NBMB-", 258438288, 258438291, 403, 50, 1605},
        {"NBMF-", 283844864, 283844860, 403, 50, 1605}},
       "TRIUMF/BNMR/BNMR/alpha Fe2O3 film",
       232.9,
       65500.0, // "6.55T"
       "2013-05-14",
       "14:11:36",
       "2013-05-14",
       "14:22:36"},
      {"045513.msr",
       0x02010000,
       45513,
       1041,
       1258623974,
       1258627096,
       3122,
       "Ag(15nm)/YBCO(103) B=10 G, T=10 K, E=2keV, ZFC",
       "TRIUMF",
       "BNQR",
       "TD-BNQR",
       "BNQR",
       "2e",
       "Ag/ybco103",
       "?",
       "MIDAS",
       "HS,TP,DW",
       "10.00(0.06)K",
       "10 G",
       0x02010002,
       509,
       0,
       80000000,
       40000,
       1,
       507,
       508,
       8.0e-8,
       {{"Const", 3809681408u, 106888895176ull, 252, 2, 506},
        {"FluM2", 0, 0, 0, 2, 506},
        {"L+", 594149632, 594149656, 86, 2, 506},
        {"R+", 555944640, 555944640, 86, 2, 506},
        {"L-", 592816320, 592816342, 232, 2, 506},
        {"R-", 587177792, 587177821, 232, 2, 506},
        {"NBMB+", 1354571392, 1354571387, 31, 2, 506},
        {"NBMF+", 1677095040, 1677095027, 86, 2, 506},
        {"NBMB-", 1502567552, 1502567552, 232, 2, 506},
        {"NBMF-", 1592788096, 1592788153, 232, 2, 506}},
       "TRIUMF/BNQR/BNQR/Ag/ybco103",
       10.0,
       10.0,
       "2009-11-19",
       "09:46:14",
       "2009-11-19",
       "10:38:16"},
      {"040003.msr",
       0x02020000,
       40003,
       9999,
       1368251213,
       1368251251,
       38,
       "NaCell",
       "TRIUMF",
       "BNMR",
       "TI-bNMR",
       "BNMR",
       "1n",
       "NA",
       "",
       "MIDAS",
       "wam, tb",
       nullptr,
       nullptr,
       0x02020002,
       11,
       4,
       1000000000,
       0,
       0,
       0,
       0,
       1.0e-6,
       {{"Na Cell mV", 605000, 605000, 10, 0, 0},
        {"B+", 0, 0, 0, 1, 100},
        {"F+", 0, 0, 0, 1, 100},
        {"B-", 13876751, 13876751, -1, 1, 100},
        {"F-", 32626940, 32626940, -1, 1, 100},
        {"Const", 275004269, 275004269, -1, 0, 0},
        {"FluM2", 0, 0, 0, 0, 0},
        {"NBMB+", 0, 0, 0, 0, 0},
        {"NBMF+", 0, 0, 0, 0, 0},
        {"NBMB-", 15811067, 15811067, -1, 0, 0},
        {"NBMF-", 17998456, 17998456, -1, 0, 0}},
       "TRIUMF/BNMR/BNMR/NA",
       -9.9e99,
       -9.9e99,
       "2013-05-11",
       "05:46:53",
       "2013-05-11",
       "05:47:31"},
  };
  return files;
}

} // namespace mudtest

#endif

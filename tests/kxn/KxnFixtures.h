// Byte-by-byte builders of KXN-BIN and RQV files for the tests, following
// the file layouts field by field.
#ifndef XELO_TESTS_KXN_FIXTURES_H
#define XELO_TESTS_KXN_FIXTURES_H

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kxnfix
{

// Builds binary input files in memory and puts them on disk for the reader tests. The byte buffer
// starts zeroed and takes little-endian numbers and raw text at fixed offsets. Both file builders
// fill such buffers with counts from one formula, so a test can recompute the expected value of a
// bin from its histogram and bin number. A test may change bytes of a finished buffer before it
// writes the file and hands the path to the reader. The setters throw std::out_of_range beyond the
// end of the buffer; appending is what makes it longer.
struct Bytes {
  std::vector<unsigned char> d;

  explicit Bytes(size_t n = 0) : d(n, 0) {}
  // Negative values keep their two's complement bits: -5 is stored as fb ff, and GetI16 gives -5
  // back.
  void I16(size_t at, int v)
  {
    uint16_t u = static_cast<uint16_t>(v);
    d.at(at) = static_cast<unsigned char>(u & 0xff);
    d.at(at + 1) = static_cast<unsigned char>(u >> 8);
  }
  void I32(size_t at, int32_t v)
  {
    uint32_t u = static_cast<uint32_t>(v);
    for (int k = 0; k < 4; ++k)
      d.at(at + k) = static_cast<unsigned char>((u >> (8 * k)) & 0xff);
  }
  void F32(size_t at, float f)
  {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    I32(at, static_cast<int32_t>(u));
  }
  // Writes no terminator. A short text ends at the zeros of a fresh buffer, one that fills its
  // field runs straight into the next.
  void Text(size_t at, const std::string& s)
  {
    for (size_t k = 0; k < s.size(); ++k)
      d.at(at + k) = static_cast<unsigned char>(s[k]);
  }
  int32_t GetI32(size_t at) const
  {
    uint32_t u = 0;
    for (int k = 0; k < 4; ++k)
      u |= static_cast<uint32_t>(d.at(at + k)) << (8 * k);
    return static_cast<int32_t>(u);
  }
  int GetI16(size_t at) const { return static_cast<int16_t>(static_cast<uint16_t>(d.at(at) | (d.at(at + 1) << 8))); }
  // The caller keeps at + n within d; zeros among the n bytes stay in the string.
  std::string GetText(size_t at, size_t n) const
  {
    return std::string(reinterpret_cast<const char*>(d.data() + at), n);
  }
  void Append(const Bytes& b) { d.insert(d.end(), b.d.begin(), b.d.end()); }
};

// Bin j of histogram m in the generated files.
inline int32_t Count(int m, int j)
{
  return 1000 * (m + 1) + j;
}

// A KXN-BIN file: n histograms of L bins, each in recordsPerHisto records of
// recordLength words, with a complete header.
inline Bytes KxnBin(int n, int L, int recordLength = 4096)
{
  // Records per histogram, rounded up and at least one: 3000 bins in records of 1024 words take 3,
  // L = 0 still takes 1.
  const int rph = (L + recordLength - 1) / recordLength > 0 ? (L + recordLength - 1) / recordLength : 1;
  Bytes b(1024);
  b.Text(0, "1N");
  b.I16(2, 3);
  b.I16(6, 2047);
  b.I16(28, L);
  b.I16(30, n);
  b.I16(128, n * rph);
  b.I16(130, recordLength);
  b.I16(132, rph);
  b.I16(134, 1);
  b.Text(138, "Sample-one");
  b.Text(148, "5.0K");
  b.Text(158, "100G");
  b.Text(168, "c//mu");
  b.Text(178, "GPS");
  b.Text(218, "01-JAN-25");
  b.Text(227, "02-JAN-25");
  b.Text(236, "10:11:12");
  b.Text(244, "13:14:15");
  for (int i = 0; i < 16; ++i) {
    b.I32(296 + 4 * i, 100 + i);
    b.I16(458 + 2 * i, 10 + i);
    b.I16(490 + 2 * i, 20 + i);
    b.I16(522 + 2 * i, 30 + i);
    b.F32(792 + 4 * i, 10.5f + i);
    // The digit is cut to one so that the label keeps its 4 bytes: i = 12 gives "H2ab". A fifth
    // byte would run into the next label, and for i = 15 into the bin width at 1012.
    b.Text(948 + 4 * i, "H" + std::to_string(i < 10 ? i : i % 10) + "ab");
  }
  for (int k = 7; k <= 18; ++k) {
    b.I32(360 + 4 * (k - 7), 7000 + k);
    b.Text(554 + 4 * (k - 7), "S" + std::to_string(k));
  }
  b.I32(424, 123456);
  for (int k = 1; k <= 6; ++k) {
    b.I32(670 + 4 * (k - 1), 1000 + k);
    b.Text(924 + 4 * (k - 1), "s" + std::to_string(k));
  }
  b.I32(712, 1);
  for (int i = 0; i < 4; ++i) {
    b.F32(716 + 4 * i, 5.0f + i);
    b.F32(738 + 4 * i, 0.25f * (i + 1));
  }
  b.Text(860, "a comment of the test file");
  // Whole records are stored, so the words behind bin L - 1 stay zero. With 3 records of 1024
  // words, histogram 1 starts at word 3072.
  Bytes data(static_cast<size_t>(4) * n * rph * recordLength);
  for (int m = 0; m < n; ++m)
    for (int j = 0; j < L; ++j)
      data.I32(4 * (static_cast<size_t>(m) * rph * recordLength + j), Count(m, j));
  b.Append(data);
  return b;
}

// RQV file kinds.
struct RqvKind {
  const char* id;
  // Sizes in bytes. The settings record holds the tags from byte 52 on, 60 bytes each: 52 + 60 *
  // 16 = 1012 and 52 + 60 * 32 = 1972.
  int settingsSize;
  int statisticSize;
  int tags;
};
inline const RqvKind kM3{"M3", 1012, 200, 16};
inline const RqvKind kT4{"T4", 1012, 200, 16};
inline const RqvKind kT5{"T5", 1972, 328, 32};

struct RqvTag {
  std::string label;
  char type = 'X';
  int32_t first = 0;
  int32_t last = 0;
  int32_t t0 = 0;
  int32_t firstGood = 0;
  int32_t lastGood = 0;
};

// Fills a 60-byte tag record. The label is cut to 12 bytes because the type byte follows it
// directly.
inline void PutTag(Bytes& b, size_t at, const RqvTag& t)
{
  b.Text(at, t.label.substr(0, 12));
  b.d.at(at + 12) = static_cast<unsigned char>(t.type);
  b.I32(at + 40, t.first);
  b.I32(at + 44, t.last);
  b.I32(at + 48, t.t0);
  b.I32(at + 52, t.firstGood);
  b.I32(at + 56, t.lastGood);
}

// An RQV file: header, settings and statistic records, and one tag record
// per tag, each 'P' tag with last > first followed by its counts (channel c
// holds Count(k, c)).
struct Rqv {
  RqvKind kind;
  Bytes header{512};
  Bytes settings;
  Bytes statistic;
  std::vector<RqvTag> tags;        // settings tags
  std::vector<RqvTag> dataTags;    // the tags in front of the counts
  std::vector<long> countsWritten; // per tag: -1 all counts, else at most that many
  std::string selection;

  explicit Rqv(const RqvKind& k)
      : kind(k), settings(k.settingsSize), statistic(k.statisticSize), tags(k.tags), dataTags(k.tags),
        countsWritten(k.tags, -1)
  {
    header.Text(0, k.id);
    header.Text(2, "05-MAR-2024");
    header.Text(14, "08:09:10");
    header.Text(23, "06-MAR-2024");
    header.Text(35, "11:12:13");
    header.I32(44, 4711);
    header.Text(52, "SampleRQV");
    header.Text(62, "290K");
    header.Text(72, "50G");
    header.Text(82, "perp");
    header.Text(93, "rqv comment");
    header.I32(176, 0);
    header.Text(392, "290.5 291.25");
    header.Text(442, "0.5 0.75");
    header.I32(496, 512);
    header.I32(500, k.settingsSize);
    header.I32(504, 60);
    header.I32(508, k.statisticSize);
    settings.I32(36, std::string(k.id) == "M3" ? 8 : 100);
    for (int t = 0; t < k.tags; ++t) {
      tags[t].label = "Scal" + std::to_string(t);
      statistic.I32(56 + 4 * t, 500 + t);
    }
  }
  // Replaces the settings tag k by a 'P' tag; k must be below the number of tags of the kind.
  void Histo(int k, const std::string& label, int first, int last, int t0, int fg, int lg)
  {
    tags.at(k) = RqvTag{label, 'P', first, last, t0, fg, lg};
  }
  Bytes Build()
  {
    Bytes b = header;
    if (!selection.empty())
      b.Text(192, selection);
    // The tags go into the settings record only here, so changes to tags count up to this call,
    // and bytes set by hand in that area are overwritten.
    for (int t = 0; t < kind.tags; ++t)
      PutTag(settings, 52 + 60 * t, tags[t]);
    b.Append(settings);
    b.Append(statistic);
    for (int t = 0; t < kind.tags; ++t) {
      // A data tag that was never set repeats the settings tag; setting one lets the two copies
      // differ.
      const RqvTag& dt = dataTags[t].type == 'X' && dataTags[t].label.empty() ? tags[t] : dataTags[t];
      Bytes tb(60);
      PutTag(tb, 0, dt);
      b.Append(tb);
      if (dt.type == 'P' && dt.last > dt.first) {
        // Both ends count: channels 0 to 99 give 100 values. A smaller countsWritten shortens the
        // data while the tag still announces the full range.
        long n = static_cast<long>(dt.last) - dt.first + 1;
        if (countsWritten[t] >= 0 && countsWritten[t] < n)
          n = countsWritten[t];
        Bytes c(static_cast<size_t>(4) * n);
        for (long ch = 0; ch < n; ++ch)
          c.I32(4 * static_cast<size_t>(ch), Count(t, static_cast<int>(dt.first + ch)));
        b.Append(c);
      }
    }
    return b;
  }
};

// A scratch directory of its own for each test.
inline std::string ScratchDir(const std::string& name)
{
  std::filesystem::path p = std::filesystem::current_path() / "kxn_scratch" / name;
  // Removes what an earlier run left; two tests with the same name would delete each other's
  // files.
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p.string();
}

inline std::string WriteFile(const std::string& path, const Bytes& b)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.d.data()), static_cast<std::streamsize>(b.d.size()));
  return path;
}

inline Bytes ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  Bytes b;
  b.d.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return b;
}

} // namespace kxnfix

#endif

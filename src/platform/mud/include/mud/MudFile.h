// The MUD file format of TRIUMF: a stream of sections, each a 12-byte core
// (size including the core, section id, instance id) and its fields, all
// integers little-endian, texts as a 16-bit length and that many bytes. A
// group section is followed by its members; the file is one group (its
// instance id is the file format) and an end section.
//
// This is the part of the MUD layer that knows the bytes: decoding a file
// image into sections, encoding sections into a file image, and the packing
// of histogram bins. The MUD_* calls (mud/mud.h) are built on it.
#ifndef XELO_MUD_FILE_H
#define XELO_MUD_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace mud
{

// Most bins one histogram may have: far above any real histogram, and low
// enough that a small file of zero runs cannot make a reader take gigabytes.
constexpr uint32_t kMaxBins = 1u << 20;
// Deepest nesting of groups that is read.
constexpr int kMaxGroupDepth = 16;
// Longest text a section can hold.
constexpr size_t kMaxTextLength = 65535;

// Run description: the generic one of time-differential files (with
// temperature and field) or the one of time-integral files (with subtitle
// and comments).
struct RunDesc {
  uint32_t exptNumber = 0;
  uint32_t runNumber = 0;
  uint32_t timeBegin = 0;
  uint32_t timeEnd = 0;
  uint32_t elapsedSec = 0;
  std::string title, lab, area, method, apparatus, insert, sample, orient, das, experimenter;
  std::string temperature, field;                     // generic description only
  std::string subtitle, comment1, comment2, comment3; // time-integral description only
};

struct HistHeader {
  uint32_t histType = 0;
  uint32_t nBytes = 0;
  uint32_t nBins = 0;
  uint32_t bytesPerBin = 0;
  uint32_t fsPerBin = 0;
  uint32_t t0_ps = 0;
  uint32_t t0_bin = 0;
  uint32_t goodBin1 = 0;
  uint32_t goodBin2 = 0;
  uint32_t bkgd1 = 0;
  uint32_t bkgd2 = 0;
  uint32_t nEvents = 0;
  std::string title;
};

// Packed bins of one histogram.
struct HistData {
  std::vector<uint8_t> bytes;
};

struct Section;
using Members = std::vector<Section>;

// A group: its members in file order. num is the member count the file
// states, which a truncated file may not deliver in full.
struct Group {
  uint32_t num = 0;
  Members members;
};

// A section of a kind this layer does not read: kept by its ids only.
struct Other {
};

struct Section {
  uint32_t secID = 0;
  uint32_t instanceID = 0;
  std::variant<Other, Group, RunDesc, HistHeader, HistData> body;

  Group* AsGroup() { return std::get_if<Group>(&body); }
  const Group* AsGroup() const { return std::get_if<Group>(&body); }
};

// A decoded file: the file group (its instance id is the format).
struct File {
  Section top;
  // Set when reading stopped before the end of the file group.
  bool truncated = false;
  std::string damage; // what stopped it
};

// Decodes a file image. Fails (false, reason in error) only when the first
// section is not a readable group; damage further on ends reading there,
// keeps what was read and is noted in File::truncated and File::damage.
bool Decode(const uint8_t* data, size_t size, File& file, std::string& error);

// Encodes the file group, its members and the end section, with every size,
// member count, member size and index offset computed. Fails for a text
// longer than kMaxTextLength or a file larger than 4 GiB.
bool Encode(const File& file, std::vector<uint8_t>& out, std::string& error);

// Member of a group with this section id and instance id; null if absent.
const Section* FindMember(const Section& group, uint32_t secID, uint32_t instanceID);
Section* FindMember(Section& group, uint32_t secID, uint32_t instanceID);
// First member with this section id; null if absent.
const Section* FindMember(const Section& group, uint32_t secID);
Section* FindMember(Section& group, uint32_t secID);

// Histogram packing. bytesPerBin 1, 2 or 4: fixed width (wider values keep
// their low bytes); 0: segments of (16-bit bin count, byte width 0/1/2/4,
// values), chosen as TRIUMF's library chooses them. Other widths fail.
bool PackBins(const uint32_t* bins, size_t nBins, uint32_t bytesPerBin, std::vector<uint8_t>& out);

// Unpacks nBins bins into out (nBins values; null only checks). Fails when
// the bytes do not hold nBins bins, for an unknown width or for more than
// kMaxBins bins.
bool UnpackBins(const std::vector<uint8_t>& bytes, uint32_t nBins, uint32_t bytesPerBin, uint32_t* out);

// A bin width in femtoseconds as the whole number a histogram header holds:
// the nearest one, an exact half to the even one (3e-8 s, computed as
// 29999999.999999996 fs, is 30000000 fs; 0.1953125 ns is 195312 fs).
double NearestFs(double fs);

} // namespace mud

#endif

// Decoding and encoding of MUD file images, and the packing of histogram
// bins. Every size and count read from a file is checked against the bytes
// that are there before it is used.
#include "mud/MudFile.h"

#include "mud/mud.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace mud
{

namespace
{

// Reads little-endian fields from a bounded range.
class Cursor
{
public:
  // Keeps a plain pointer and copies nothing, so the buffer must outlive the cursor.
  Cursor(const uint8_t* data, size_t size) : fData(data), fSize(size) {}

  // fPos never passes fSize, because each reader tests the remaining bytes before it advances.
  // This keeps the unsigned subtraction from wrapping.
  size_t Remaining() const { return fSize - fPos; }
  bool U32(uint32_t& value)
  {
    if (Remaining() < 4)
      return false;
    const uint8_t* p = fData + fPos;
    // Built byte by byte, so the result does not depend on the host's byte order or on alignment:
    // 2C 01 00 00 gives 300. The casts come before the shifts because a byte shifted by 24 as a
    // signed int could overflow.
    value = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
            (static_cast<uint32_t>(p[3]) << 24);
    fPos += 4;
    return true;
  }
  // 16-bit length, then the bytes; an embedded NUL ends the text, as in
  // TRIUMF's library.
  bool Text(std::string& text)
  {
    if (Remaining() < 2)
      return false;
    const size_t len = static_cast<size_t>(fData[fPos]) | (static_cast<size_t>(fData[fPos + 1]) << 8);
    fPos += 2;
    if (Remaining() < len)
      return false;
    const char* begin = reinterpret_cast<const char*>(fData + fPos);
    const char* end = std::find(begin, begin + len, '\0');
    text.assign(begin, end);
    // Advances by the stated length, not by the length kept. A stated length of 5 with "ab", NUL,
    // "cd" yields "ab" but skips all five bytes, so the next field starts in the right place.
    fPos += len;
    return true;
  }
  bool Bytes(size_t n, std::vector<uint8_t>& out)
  {
    // Tested before the copy, so a false count in a damaged file cannot cause a large allocation.
    if (Remaining() < n)
      return false;
    out.assign(fData + fPos, fData + fPos + n);
    fPos += n;
    return true;
  }

private:
  const uint8_t* fData;
  size_t fSize;
  size_t fPos = 0;
};

// Inverse of Cursor::U32, lowest byte first.
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 24));
}

// The length field has 16 bits and higher bits would be lost here. EncodeSection relies on
// BodySize having refused longer texts before this is called.
void PutText(std::vector<uint8_t>& out, const std::string& text)
{
  out.push_back(static_cast<uint8_t>(text.size()));
  out.push_back(static_cast<uint8_t>(text.size() >> 8));
  out.insert(out.end(), text.begin(), text.end());
}

// The texts of a run description in file order.
// (R is RunDesc or const RunDesc, so reading and writing share the order.)
template <class R> auto Texts(R& rd, bool timeIntegral)
{
  // The vector holds pointers into rd and is valid only as long as rd is. Ten texts are common to
  // both layouts, then four or two follow. The order is the file layout: moving an entry would
  // assign every later text to the wrong field.
  std::vector<decltype(&rd.title)> t = {&rd.title,  &rd.lab,    &rd.area,   &rd.method, &rd.apparatus,
                                        &rd.insert, &rd.sample, &rd.orient, &rd.das,    &rd.experimenter};
  if (timeIntegral) {
    t.insert(t.end(), {&rd.subtitle, &rd.comment1, &rd.comment2, &rd.comment3});
  } else {
    t.insert(t.end(), {&rd.temperature, &rd.field});
  }
  return t;
}

// BodySize counts these as 4 * 5 bytes, so a change in their number must be made there as well.
template <class R> auto Numbers(R& rd) -> std::vector<decltype(&rd.runNumber)>
{
  return {&rd.exptNumber, &rd.runNumber, &rd.timeBegin, &rd.timeEnd, &rd.elapsedSec};
}

// Twelve numbers in file order, counted as 4 * 12 bytes in BodySize.
template <class H> auto HeaderNumbers(H& h) -> std::vector<decltype(&h.nBins)>
{
  return {&h.histType, &h.nBytes,   &h.nBins,    &h.bytesPerBin, &h.fsPerBin, &h.t0_ps,
          &h.t0_bin,   &h.goodBin1, &h.goodBin2, &h.bkgd1,       &h.bkgd2,    &h.nEvents};
}

// Numbers come before texts in both kinds of section that use this. It stops at the first field
// that does not fit and leaves the earlier ones filled; the callers then drop the whole local
// object.
bool ReadFields(Cursor& c, const std::vector<uint32_t*>& numbers, const std::vector<std::string*>& texts)
{
  for (uint32_t* n : numbers)
    if (!c.U32(*n))
      return false;
  for (std::string* t : texts)
    if (!c.Text(*t))
      return false;
  return true;
}

std::string Offset(size_t pos)
{
  return "at offset " + std::to_string(pos);
}

enum class ReadResult {
  kOk,      // the section and all its members
  kPartial, // the section itself, but not all of its members
  kBad      // the section could not be read
};

// Reads the section at pos and moves pos to the byte after it; for a group, after all the members
// it could read. On kBad, error names the place and sec must not be used. On kPartial, error
// describes the damage, but sec holds what was read.
ReadResult ReadSection(const uint8_t* data, size_t size, size_t& pos, Section& sec, int depth, std::string& error)
{
  const size_t start = pos;
  Cursor core(data + pos, size - pos);
  uint32_t secSize = 0;
  if (!core.U32(secSize) || !core.U32(sec.secID) || !core.U32(sec.instanceID)) {
    error = "section " + Offset(start) + " is cut off by the end of the file";
    return ReadResult::kBad;
  }
  // Without this test secSize - 12 below would wrap to a huge length.
  if (secSize < 12) {
    error = "section " + Offset(start) + " has the size " + std::to_string(secSize) + ", less than its 12-byte core";
    return ReadResult::kBad;
  }
  // Compared by subtraction, as start + secSize could overflow where size_t has 32 bits.
  if (secSize > size - start) {
    error = "section " + Offset(start) + " of " + std::to_string(secSize) + " bytes runs past the end of the file (" +
            std::to_string(size) + " bytes)";
    return ReadResult::kBad;
  }
  // A cursor limited to this section, so a damaged length inside it cannot read on into the next
  // one.
  Cursor c(data + start + 12, secSize - 12);
  // Set before the content is looked at. For a group, secSize covers the counts and the index but
  // not the members, so pos now stands at the first member.
  pos = start + secSize; // trailing bytes of a section are skipped

  switch (sec.secID) {
  case MUD_SEC_GRP_ID: {
    Group group;
    uint32_t memSize = 0;
    if (!c.U32(group.num) || !c.U32(memSize)) {
      error = "group " + Offset(start) + " is shorter than a group";
      return ReadResult::kBad;
    }
    // 12 bytes of core, 8 for the two counts and 12 per index entry: 4 members need 20 + 48 = 68
    // bytes. The 64-bit product keeps a huge member count from wrapping round to a matching size.
    if (20 + 12 * static_cast<uint64_t>(group.num) != secSize) {
      error = "group " + Offset(start) + " states " + std::to_string(group.num) + " members, which its " +
              std::to_string(secSize) + " bytes do not index";
      return ReadResult::kBad;
    }
    // The recursion depth comes from the file, so it needs a limit to protect the stack. Inside an
    // outer group, this result makes that group partial.
    if (depth >= kMaxGroupDepth) {
      error = "group " + Offset(start) + " is nested more than " + std::to_string(kMaxGroupDepth) + " levels deep";
      return ReadResult::kBad;
    }
    // Members follow the group one after another (the index is not needed
    // to read them); each takes at least 12 bytes.
    group.members.reserve(std::min<size_t>(group.num, (size - pos) / 12));
    ReadResult result = ReadResult::kOk;
    for (uint32_t k = 0; k < group.num; ++k) {
      Section member;
      const ReadResult r = ReadSection(data, size, pos, member, depth + 1, error);
      // The member itself is unreadable and is left out, and pos can no longer be relied on to
      // find the next one. If the second of three members is bad, the group keeps just the first.
      if (r == ReadResult::kBad) {
        result = ReadResult::kPartial;
        break;
      }
      group.members.push_back(std::move(member));
      // A nested group that lost some members is kept, but reading stops, because the start of
      // whatever follows it is unknown. The result passes up through every level.
      if (r == ReadResult::kPartial) {
        result = ReadResult::kPartial;
        break;
      }
    }
    sec.body = std::move(group);
    return result;
  }
  case MUD_SEC_GEN_RUN_DESC_ID:
  case MUD_SEC_TRI_TI_RUN_DESC_ID: {
    RunDesc rd;
    // The fields are read into a local object and moved into the section once complete, so no
    // half-filled description gets out.
    if (!ReadFields(c, Numbers(rd), Texts(rd, sec.secID == MUD_SEC_TRI_TI_RUN_DESC_ID))) {
      error = "run description " + Offset(start) + " is damaged (a field runs past its section)";
      return ReadResult::kBad;
    }
    sec.body = std::move(rd);
    return ReadResult::kOk;
  }
  case MUD_SEC_GEN_HIST_HDR_ID: {
    HistHeader h;
    if (!ReadFields(c, HeaderNumbers(h), {&h.title})) {
      error = "histogram header " + Offset(start) + " is damaged (a field runs past its section)";
      return ReadResult::kBad;
    }
    sec.body = std::move(h);
    return ReadResult::kOk;
  }
  case MUD_SEC_GEN_HIST_DAT_ID: {
    HistData d;
    uint32_t nBytes = 0;
    // The data section has its own byte count, which is checked against the section and not
    // against the histogram header. UnpackBins compares the two later.
    if (!c.U32(nBytes) || !c.Bytes(nBytes, d.bytes)) {
      error = "histogram data " + Offset(start) + " state more bytes than their section holds";
      return ReadResult::kBad;
    }
    sec.body = std::move(d);
    return ReadResult::kOk;
  }
  // An unknown section is passed over by its size, so reading goes on behind it. Its content is
  // not kept, which is why BodySize refuses to write it back.
  default:
    sec.body = Other{};
    return ReadResult::kOk;
  }
}

// Bytes of a section without its members, and of all its members.
bool BodySize(const Section& sec, uint64_t& bytes, std::string& error)
{
  // One overload per body type. The sizes must match byte for byte what EncodeSection writes,
  // since they become the section sizes and index offsets.
  struct Visitor {
    const Section& sec;
    uint64_t& bytes;
    std::string& error;
    // Adds to bytes, so the fixed part must have been assigned first. A text takes its 2 length
    // bytes plus its characters: "ab" adds 4.
    bool TextsSize(const std::vector<const std::string*>& texts)
    {
      for (const std::string* t : texts) {
        if (t->size() > kMaxTextLength) {
          error = "a text of " + std::to_string(t->size()) + " bytes is longer than a MUD file can hold (" +
                  std::to_string(kMaxTextLength) + ")";
          return false;
        }
        bytes += 2 + t->size();
      }
      return true;
    }
    bool operator()(const Other&)
    {
      error = "a section of unknown content (id " + std::to_string(sec.secID) + ") cannot be written";
      return false;
    }
    bool operator()(const Group& g)
    {
      bytes = 20 + 12 * static_cast<uint64_t>(g.members.size());
      return true;
    }
    bool operator()(const RunDesc& rd)
    {
      bytes = 12 + 4 * 5;
      return TextsSize(Texts(rd, sec.secID == MUD_SEC_TRI_TI_RUN_DESC_ID));
    }
    bool operator()(const HistHeader& h)
    {
      // The 12-byte core and twelve numbers make 60 bytes; a title of one character brings the
      // header to 63.
      bytes = 12 + 4 * 12;
      return TextsSize({&h.title});
    }
    bool operator()(const HistData& d)
    {
      bytes = 16 + static_cast<uint64_t>(d.bytes.size());
      return true;
    }
  };
  return std::visit(Visitor{sec, bytes, error}, sec.body);
}

// Total size of everything below the section, nested groups included, and 0 for a section that is
// no group. It is summed in 64 bits so that Fits32 can recognise an excess.
bool MemberSize(const Section& sec, uint64_t& bytes, std::string& error)
{
  bytes = 0;
  const Group* g = sec.AsGroup();
  if (g == nullptr)
    return true;
  for (const Section& m : g->members) {
    uint64_t body = 0;
    uint64_t members = 0;
    if (!BodySize(m, body, error) || !MemberSize(m, members, error))
      return false;
    bytes += body + members;
  }
  return true;
}

bool Fits32(uint64_t v, std::string& error)
{
  if (v <= std::numeric_limits<uint32_t>::max())
    return true;
  error = "the file would be larger than a MUD file can be (4 GiB)";
  return false;
}

// Writes the section and, for a group, all its members after it. Sizes are worked out first
// because they stand ahead of the content. On failure out may already hold part of the output.
bool EncodeSection(const Section& sec, std::vector<uint8_t>& out, std::string& error)
{
  uint64_t body = 0;
  uint64_t members = 0;
  if (!BodySize(sec, body, error) || !MemberSize(sec, members, error) || !Fits32(body, error) ||
      !Fits32(members, error))
    return false;
  PutU32(out, static_cast<uint32_t>(body));
  PutU32(out, sec.secID);
  PutU32(out, sec.instanceID);
  if (const Group* g = sec.AsGroup()) {
    PutU32(out, static_cast<uint32_t>(g->members.size()));
    PutU32(out, static_cast<uint32_t>(members));
    // index: offsets from the end of the group section
    uint64_t offset = 0;
    // The index is written before any member, so each offset is the sum of the sizes before it,
    // nested members included. Members of 72 and 1000 bytes get the offsets 0 and 72.
    for (const Section& m : g->members) {
      PutU32(out, static_cast<uint32_t>(offset));
      PutU32(out, m.secID);
      PutU32(out, m.instanceID);
      uint64_t mb = 0;
      uint64_t mm = 0;
      if (!BodySize(m, mb, error) || !MemberSize(m, mm, error))
        return false;
      offset += mb + mm;
    }
    // Must go through the members in the same order as the index loop, or the offsets would point
    // at the wrong sections.
    for (const Section& m : g->members)
      if (!EncodeSection(m, out, error))
        return false;
  } else if (const auto* rd = std::get_if<RunDesc>(&sec.body)) {
    for (const uint32_t* n : Numbers(*rd))
      PutU32(out, *n);
    for (const std::string* t : Texts(*rd, sec.secID == MUD_SEC_TRI_TI_RUN_DESC_ID))
      PutText(out, *t);
  } else if (const auto* h = std::get_if<HistHeader>(&sec.body)) {
    for (const uint32_t* n : HeaderNumbers(*h))
      PutU32(out, *n);
    PutText(out, h->title);
  } else if (const auto* d = std::get_if<HistData>(&sec.body)) {
    PutU32(out, static_cast<uint32_t>(d->bytes.size()));
    out.insert(out.end(), d->bytes.begin(), d->bytes.end());
  }
  return true;
}

// Smallest width that holds v: 0 for 0, 1 for 255, 2 for 256, 4 for 65536. There is no width 3,
// which UnpackBins would reject. Width 0 means that a run of empty bins takes no bytes beyond its
// segment header.
uint32_t Need(uint32_t v)
{
  if (v == 0)
    return 0;
  if (v < 256)
    return 1;
  if (v < 65536)
    return 2;
  return 4;
}

// Writes the low width bytes, lowest first. A value that needs more loses its upper part, so with
// a fixed width the caller has to choose one wide enough: 300 in one byte becomes 44.
void PutValue(std::vector<uint8_t>& out, uint32_t v, uint32_t width)
{
  for (uint32_t b = 0; b < width; ++b)
    out.push_back(static_cast<uint8_t>(v >> (8 * b)));
}

// Packs the bins from "from" up to, but not including, "to". The bins 5 and 7 at width 1 become 02
// 00 01 05 07. The count has 16 bits, so to - from must not exceed 65535.
void PutSegment(std::vector<uint8_t>& out, const uint32_t* bins, size_t from, size_t to, uint32_t width)
{
  const size_t n = to - from;
  out.push_back(static_cast<uint8_t>(n));
  out.push_back(static_cast<uint8_t>(n >> 8));
  out.push_back(static_cast<uint8_t>(width));
  for (size_t i = from; i < to; ++i)
    PutValue(out, bins[i], width);
}

// Variable packing with the segment choice of TRIUMF's library: a segment
// takes the width its first bin needs; a wider bin starts a new segment; a
// run of narrower bins stays in the segment while that is cheaper than
// segments of their own (3 header bytes per width change plus their
// widths), and is split off as soon as keeping it costs 3 bytes more.
void PackVariable(const uint32_t* bins, size_t n, std::vector<uint8_t>& out)
{
  constexpr size_t kMaxSegment = 65535;
  constexpr size_t kNoRun = std::numeric_limits<size_t>::max();
  size_t first = 0;
  while (first < n) {
    // The first bin fixes the width of the segment, and each pass of the outer loop writes one
    // segment.
    const uint32_t width = Need(bins[first]);
    // Holds if the inner loop finds no reason to stop, so a short narrow run at the very end stays
    // in the segment.
    size_t end = n;
    size_t runStart = kNoRun;
    uint64_t runCost = 0;
    uint32_t runWidth = 0;
    for (size_t j = first + 1; j < n; ++j) {
      // Stops at the largest count the 16-bit field can hold; bin j opens the next segment.
      if (j - first == kMaxSegment) {
        end = j;
        break;
      }
      const uint32_t w = Need(bins[j]);
      if (w == width) {
        runStart = kNoRun; // the run stays for good
        continue;
      }
      // A wider bin cannot be stored at this width. A narrow run still pending stays in the
      // segment that ends here.
      if (w > width) {
        end = j;
        break;
      }
      if (runStart == kNoRun) {
        runStart = j;
        runCost = 0;
        runWidth = w + 1; // forces a header for the first bin of the run
      }
      if (w != runWidth)
        runCost += 3;
      runCost += w;
      runWidth = w;
      // Compares the bytes the run takes at the current width with its own cost plus 3 for the
      // header needed to return. After a 300 (width 2), a run of m ones costs 2m if kept and m + 3
      // if split off, so the split comes at 2m >= m + 6, the sixth one. For zeros it comes at the
      // third.
      if (static_cast<uint64_t>(width) * (j - runStart + 1) >= runCost + 3) {
        end = runStart;
        break;
      }
    }
    PutSegment(out, bins, first, end, width);
    // end is always past first, as j and runStart begin at first + 1, so the loop moves on each
    // time.
    first = end;
  }
}

// Counterpart of PutValue. It does no bounds check: the caller must have made sure that width
// bytes are there.
uint32_t GetValue(const uint8_t* p, uint32_t width)
{
  uint32_t v = 0;
  for (uint32_t b = 0; b < width; ++b)
    v |= static_cast<uint32_t>(p[b]) << (8 * b);
  return v;
}

} // namespace

// Returns true for a damaged file too, as long as its outermost group could be read. Such a file
// has truncated set and the reason in damage, while error stays empty; error is filled when false
// is returned.
bool Decode(const uint8_t* data, size_t size, File& file, std::string& error)
{
  file = File{};
  error.clear();
  if (size < 12) {
    error = "the file has " + std::to_string(size) + " bytes, less than one section";
    return false;
  }
  // Bytes 4 to 7 are the section ID of the first section, which the size test above guarantees to
  // be present.
  if (GetValue(data + 4, 4) != MUD_SEC_GRP_ID) {
    error = "the file does not begin with a group section, it is no MUD file";
    return false;
  }
  size_t pos = 0;
  std::string damage;
  const ReadResult r = ReadSection(data, size, pos, file.top, 0, damage);
  if (r == ReadResult::kBad) {
    error = damage;
    return false;
  }
  if (r == ReadResult::kPartial) {
    file.truncated = true;
    file.damage = damage;
  }
  return true;
}

// Writes the sections as they stand in members; the stated Group::num is not used, so the counts
// in the output fit what is really there. On failure out can hold an incomplete image and must not
// be used.
bool Encode(const File& file, std::vector<uint8_t>& out, std::string& error)
{
  out.clear();
  error.clear();
  if (file.top.AsGroup() == nullptr) {
    error = "the file section is no group";
    return false;
  }
  if (!EncodeSection(file.top, out, error))
    return false;
  // The closing section has just its 12-byte core. It follows the outermost group and is not in
  // that group's index or member count.
  PutU32(out, 12);
  PutU32(out, MUD_SEC_EOF_ID);
  PutU32(out, 1);
  return Fits32(out.size(), error);
}

// Searches the direct members, not nested groups, and returns the first match. The pointer leads
// into the members vector, so adding or removing members can invalidate it.
const Section* FindMember(const Section& group, uint32_t secID, uint32_t instanceID)
{
  const Group* g = group.AsGroup();
  if (g == nullptr)
    return nullptr;
  for (const Section& m : g->members)
    if (m.secID == secID && m.instanceID == instanceID)
      return &m;
  return nullptr;
}

// Casting const away is allowed here because the group passed in was not const.
Section* FindMember(Section& group, uint32_t secID, uint32_t instanceID)
{
  return const_cast<Section*>(FindMember(static_cast<const Section&>(group), secID, instanceID));
}

const Section* FindMember(const Section& group, uint32_t secID)
{
  const Group* g = group.AsGroup();
  if (g == nullptr)
    return nullptr;
  for (const Section& m : g->members)
    if (m.secID == secID)
      return &m;
  return nullptr;
}

Section* FindMember(Section& group, uint32_t secID)
{
  return const_cast<Section*>(FindMember(static_cast<const Section&>(group), secID));
}

// out is emptied first and remains empty when the width or the bin count is refused.
bool PackBins(const uint32_t* bins, size_t nBins, uint32_t bytesPerBin, std::vector<uint8_t>& out)
{
  out.clear();
  if (nBins > kMaxBins)
    return false;
  switch (bytesPerBin) {
  case 0:
    PackVariable(bins, nBins, out);
    return true;
  case 1:
  case 2:
  case 4:
    out.reserve(nBins * bytesPerBin);
    for (size_t i = 0; i < nBins; ++i)
      PutValue(out, bins[i], bytesPerBin);
    return true;
  default:
    return false;
  }
}

// Checks that bytes hold nBins bins and, if out is not null, writes them there. Surplus bytes at
// the end are accepted.
bool UnpackBins(const std::vector<uint8_t>& bytes, uint32_t nBins, uint32_t bytesPerBin, uint32_t* out)
{
  if (nBins > kMaxBins)
    return false;
  const uint8_t* p = bytes.data();
  const size_t size = bytes.size();
  switch (bytesPerBin) {
  case 1:
  case 2:
  case 4:
    // Dividing avoids a product that could overflow: 10 bytes at width 4 hold 2 whole bins, so a
    // request for 3 fails.
    if (size / bytesPerBin < nBins)
      return false;
    if (out != nullptr)
      for (uint32_t i = 0; i < nBins; ++i)
        out[i] = GetValue(p + static_cast<size_t>(i) * bytesPerBin, bytesPerBin);
    return true;
  case 0: {
    // Segments until nBins bins are had; the last one may hold more.
    size_t pos = 0;
    uint32_t k = 0;
    while (k < nBins) {
      // Every segment needs its 3-byte header. This also ends the loop for segments with a count
      // of 0, which use up bytes without adding bins.
      if (size - pos < 3)
        return false;
      const uint32_t count = GetValue(p + pos, 2);
      const uint32_t width = p[pos + 2];
      pos += 3;
      if (width != 0 && width != 1 && width != 2 && width != 4)
        return false;
      // Keeps the writes inside out. For 5 bins in segments of 3 and 4, the second one supplies 2.
      const uint32_t take = std::min(count, nBins - k);
      // Width 0 is left out, as it has no value bytes and would divide by zero.
      if (width > 0 && (size - pos) / width < take)
        return false;
      if (out != nullptr) {
        for (uint32_t i = 0; i < take; ++i)
          out[k + i] = width == 0 ? 0 : GetValue(p + pos + static_cast<size_t>(i) * width, width);
      }
      pos += static_cast<size_t>(take) * width;
      k += take;
    }
    return true;
  }
  default:
    return false;
  }
}

double NearestFs(double fs)
{
  const double whole = std::floor(fs);
  const double rest = fs - whole;
  if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0.0))
    return whole + 1.0;
  return whole;
}

} // namespace mud

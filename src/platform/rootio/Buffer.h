// Big-endian byte buffers for reading and writing records. The read side
// never reads past its end: a short read sets the error flag and yields 0.
#ifndef ROOTIO_BUFFER_H
#define ROOTIO_BUFFER_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace rootio
{
namespace detail
{

// A read cursor over memory it borrows: fData is neither copied nor freed, so the bytes must
// outlive the reader. The first failure sticks, and Need then refuses every later read, so a
// caller can decode a run of fields and test ok() once at the end. Nothing resets the flag, not
// even a valid Seek.
class RBuffer
{
public:
  // displacement: offset of data[0] in ROOT's buffer numbering (the key length).
  RBuffer(const uint8_t* data, std::size_t size, uint32_t displacement = 0)
      : fData(data), fSize(size), fDisp(displacement)
  {
  }

  bool ok() const { return !fFailed; }
  const std::string& error() const { return fError; }
  void Fail(const std::string& msg)
  {
    // Keeps the first message, so error() names where the trouble began and not a failure that
    // followed from it.
    if (!fFailed) {
      fFailed = true;
      fError = msg;
    }
  }

  std::size_t Pos() const { return fPos; }
  std::size_t Size() const { return fSize; }
  std::size_t Remaining() const { return fPos <= fSize ? fSize - fPos : 0; }
  uint32_t Displacement() const { return fDisp; }
  // Position in ROOT's numbering (used for class and object tags).
  uint64_t TagPos(std::size_t pos) const { return uint64_t(pos) + fDisp; }
  void Seek(std::size_t pos)
  {
    // The end itself is a valid target: pos == fSize leaves nothing to read but is no failure.
    if (pos > fSize) {
      Fail("seek past the end of the record");
      fPos = fSize;
      return;
    }
    fPos = pos;
  }
  bool Need(std::size_t n)
  {
    if (fFailed)
      return false;
    // Compares with what is left instead of adding n to fPos, a sum that a huge n could wrap
    // around.
    if (n > Remaining()) {
      Fail("record ends early (truncated or corrupt data)");
      fPos = fSize;
      return false;
    }
    return true;
  }

  uint8_t U8()
  {
    if (!Need(1))
      return 0;
    return fData[fPos++];
  }
  uint16_t U16()
  {
    if (!Need(2))
      return 0;
    uint16_t v = uint16_t(fData[fPos] << 8 | fData[fPos + 1]);
    fPos += 2;
    return v;
  }
  uint32_t U32()
  {
    if (!Need(4))
      return 0;
    // Each byte is widened before the shift, as a byte of 0x80 or more shifted by 24 would
    // overflow a signed int.
    uint32_t v = uint32_t(fData[fPos]) << 24 | uint32_t(fData[fPos + 1]) << 16 | uint32_t(fData[fPos + 2]) << 8 |
                 uint32_t(fData[fPos + 3]);
    fPos += 4;
    return v;
  }
  uint64_t U64()
  {
    // Two statements fix the order, high word first; calls within one expression could run in
    // either order.
    uint64_t hi = U32();
    uint64_t lo = U32();
    return hi << 32 | lo;
  }
  int8_t I8() { return int8_t(U8()); }
  int16_t I16() { return int16_t(U16()); }
  int32_t I32() { return int32_t(U32()); }
  int64_t I64() { return int64_t(U64()); }
  float F32()
  {
    uint32_t u = U32();
    float f;
    std::memcpy(&f, &u, 4);
    return f;
  }
  double F64()
  {
    uint64_t u = U64();
    double d;
    std::memcpy(&d, &u, 8);
    return d;
  }
  // One length byte (255: a 4-byte length follows), then the bytes.
  std::string String()
  {
    uint32_t n = U8();
    // A text of 300 bytes is stored as FF 00 00 01 2C and then its bytes.
    if (n == 255)
      n = U32();
    return Bytes(n);
  }
  std::string Bytes(std::size_t n)
  {
    if (!Need(n))
      return std::string();
    std::string s(reinterpret_cast<const char*>(fData + fPos), n);
    fPos += n;
    return s;
  }
  // A zero-terminated string (class names after a new-class tag).
  std::string CString(std::size_t maxLen = 1024)
  {
    std::string s;
    while (true) {
      if (!Need(1))
        return std::string();
      char c = char(fData[fPos++]);
      if (c == '\0')
        return s;
      s.push_back(c);
      // With the default limit a name of 1024 characters passes and the 1025th fails, which bounds
      // the scan when the terminator is missing.
      if (s.size() > maxLen) {
        Fail("class name too long");
        return std::string();
      }
    }
  }
  // Checks that n elements of the given width can still be read.
  bool CanRead(int64_t n, std::size_t width)
  {
    if (n < 0) {
      Fail("negative array length");
      return false;
    }
    // Dividing avoids the overflow n * width could have. With 10 bytes left and width 4, 10 / 4 =
    // 2, so n = 3 is refused. Width 0 counts as 1.
    if (uint64_t(n) > Remaining() / (width ? width : 1)) {
      Fail("array length beyond the end of the record");
      return false;
    }
    return !fFailed;
  }

private:
  const uint8_t* fData;
  std::size_t fSize;
  uint32_t fDisp;
  std::size_t fPos = 0;
  bool fFailed = false;
  std::string fError;
};

// The append-only counterpart of RBuffer: each write goes to the end, so Pos() is also the size,
// and only PatchU32 changes bytes already written. TagPos matches the reader's when both have the
// same displacement.
class WBuffer
{
public:
  explicit WBuffer(uint32_t displacement = 0) : fDisp(displacement) {}

  std::vector<uint8_t>& Data() { return fData; }
  const std::vector<uint8_t>& Data() const { return fData; }
  std::size_t Pos() const { return fData.size(); }
  uint32_t Displacement() const { return fDisp; }
  uint64_t TagPos(std::size_t pos) const { return uint64_t(pos) + fDisp; }

  void U8(uint8_t v) { fData.push_back(v); }
  void U16(uint16_t v)
  {
    fData.push_back(uint8_t(v >> 8));
    fData.push_back(uint8_t(v));
  }
  void U32(uint32_t v)
  {
    // s must be signed: the loop ends when it drops from 0 to -8.
    for (int s = 24; s >= 0; s -= 8)
      fData.push_back(uint8_t(v >> s));
  }
  void U64(uint64_t v)
  {
    U32(uint32_t(v >> 32));
    U32(uint32_t(v));
  }
  void I8(int8_t v) { U8(uint8_t(v)); }
  void I16(int16_t v) { U16(uint16_t(v)); }
  void I32(int32_t v) { U32(uint32_t(v)); }
  void I64(int64_t v) { U64(uint64_t(v)); }
  void F32(float f)
  {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    U32(u);
  }
  void F64(double d)
  {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    U64(u);
  }
  void String(const std::string& s)
  {
    // Length 254 is the longest that fits the single byte, because 255 announces the 4-byte length
    // to RBuffer::String.
    if (s.size() > 254) {
      U8(255);
      U32(uint32_t(s.size()));
    } else {
      U8(uint8_t(s.size()));
    }
    Bytes(s);
  }
  void Bytes(const std::string& s) { fData.insert(fData.end(), s.begin(), s.end()); }
  void CString(const std::string& s)
  {
    Bytes(s);
    U8(0);
  }
  void PatchU32(std::size_t at, uint32_t v)
  {
    // Overwrites in place, high byte first; the four bytes from at on must already exist.
    for (int i = 0; i < 4; ++i)
      fData[at + std::size_t(i)] = uint8_t(v >> (24 - 8 * i));
  }
  // Reserves a byte-count word; EndByteCount fills it in.
  std::size_t BeginByteCount()
  {
    // The returned offset belongs to this one word, so counts can be nested as long as each offset
    // is kept for its own EndByteCount.
    std::size_t at = Pos();
    U32(0);
    return at;
  }
  // Counts the bytes after the word, not the word itself: at = 10 and Pos() = 34 give 20, stored
  // as 0x40000014.
  void EndByteCount(std::size_t at) { PatchU32(at, 0x40000000u | uint32_t(Pos() - at - 4)); }

private:
  uint32_t fDisp;
  std::vector<uint8_t> fData;
};

} // namespace detail
} // namespace rootio

#endif

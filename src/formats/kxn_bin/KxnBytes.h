// Little-endian field access and fixed-width text copies shared by the
// readers and the writer of XeLO_td_KXN_bin.
#ifndef XELO_KXN_BYTES_H
#define XELO_KXN_BYTES_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace kxnbytes
{

inline int16_t I16(const unsigned char* p)
{
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

inline uint16_t U16(const unsigned char* p)
{
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline int32_t I32(const unsigned char* p)
{
  uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
               (static_cast<uint32_t>(p[3]) << 24);
  return static_cast<int32_t>(v);
}

inline float F32(const unsigned char* p)
{
  uint32_t v = static_cast<uint32_t>(I32(p));
  float f;
  std::memcpy(&f, &v, sizeof f);
  return f;
}

inline void PutI16(unsigned char* p, int value)
{
  uint16_t v = static_cast<uint16_t>(value);
  p[0] = static_cast<unsigned char>(v & 0xff);
  p[1] = static_cast<unsigned char>(v >> 8);
}

inline void PutI32(unsigned char* p, int32_t value)
{
  uint32_t v = static_cast<uint32_t>(value);
  for (int k = 0; k < 4; ++k)
    p[k] = static_cast<unsigned char>((v >> (8 * k)) & 0xff);
}

inline void PutF32(unsigned char* p, float value)
{
  uint32_t v;
  std::memcpy(&v, &value, sizeof v);
  PutI32(p, static_cast<int32_t>(v));
}

// Copies at most width bytes of src into dst (width + 1 bytes), stopping at
// a zero byte, and terminates the copy.
inline void CopyText(char* dst, const void* src, std::size_t width)
{
  const char* s = static_cast<const char*>(src);
  std::size_t n = 0;
  while (n < width && s[n] != '\0') {
    dst[n] = s[n];
    ++n;
  }
  dst[n] = '\0';
}

// Writes at most width characters of a zero-terminated text into a header
// field; the rest of the field stays as it was (zero).
inline void PutText(unsigned char* dst, const char* text, std::size_t width)
{
  for (std::size_t n = 0; n < width && text[n] != '\0'; ++n)
    dst[n] = static_cast<unsigned char>(text[n]);
}

inline void Blank(char* dst, std::size_t width)
{
  std::memset(dst, ' ', width);
  dst[width] = '\0';
}

} // namespace kxnbytes

#endif

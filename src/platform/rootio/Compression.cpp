/*
 * Converts between plain bytes and a chain of blocks, each a 9-byte header followed by its
 * compressed data. Decompress walks the chain, picks the codec by the two letters that open each
 * header, and appends until the object length is reached. CompressZlib writes the same layout with
 * zlib only and returns false when the result would not be smaller than the input. The header has
 * three bytes for each size, so longer data is split over several blocks.
 */
#include "Compression.h"

#include <lz4.h>
#include <lzma.h>
#include <string>
#include <xxhash.h>
#include <zlib.h>
#include <zstd.h>

namespace rootio
{
namespace detail
{

namespace
{

constexpr std::size_t kHeader = 9;
constexpr std::size_t kMaxBlock = 0xFFFFFF;

bool Inflate(const uint8_t* src, std::size_t n, uint8_t* dst, std::size_t u, int windowBits)
{
  z_stream zs{};
  if (inflateInit2(&zs, windowBits) != Z_OK)
    return false;
  zs.next_in = const_cast<Bytef*>(src);
  zs.avail_in = uInt(n);
  zs.next_out = dst;
  zs.avail_out = uInt(u);
  int rc = inflate(&zs, Z_FINISH);
  std::size_t produced = u - zs.avail_out;
  inflateEnd(&zs);
  // only a stream that ends (its check value read) within the block is whole:
  // damaged data may decode to more than the block holds
  return rc == Z_STREAM_END && produced == u;
}

// Takes one xz stream in a single call, with the same test as Inflate: the stream must end and
// fill exactly u bytes.
bool Unxz(const uint8_t* src, std::size_t n, uint8_t* dst, std::size_t u)
{
  lzma_stream ls = LZMA_STREAM_INIT;
  if (lzma_stream_decoder(&ls, UINT64_MAX, 0) != LZMA_OK)
    return false;
  ls.next_in = src;
  ls.avail_in = n;
  ls.next_out = dst;
  ls.avail_out = u;
  lzma_ret rc = lzma_code(&ls, LZMA_FINISH);
  std::size_t produced = u - ls.avail_out;
  lzma_end(&ls);
  return rc == LZMA_STREAM_END && produced == u;
}

} // namespace

Status Decompress(const uint8_t* src, std::size_t srcLen, std::size_t objlen, std::vector<uint8_t>& out)
{
  out.clear();
  std::size_t pos = 0;
  while (out.size() < objlen) {
    // Cannot wrap: c is checked below against the bytes left, so pos never passes srcLen.
    if (srcLen - pos < kHeader)
      return Status::Error("compressed data ends inside a block header");
    const uint8_t* h = src + pos;
    // Sizes are little-endian, c packed and u unpacked: bytes 10 02 00 give 0x10 + 0x200 = 528.
    std::size_t c = std::size_t(h[3]) | std::size_t(h[4]) << 8 | std::size_t(h[5]) << 16;
    std::size_t u = std::size_t(h[6]) | std::size_t(h[7]) << 8 | std::size_t(h[8]) << 16;
    if (c > srcLen - pos - kHeader)
      return Status::Error("compressed block larger than the record");
    // Keeps out from growing beyond objlen, and makes each accepted block add at least one byte.
    if (u == 0 || u > objlen - out.size())
      return Status::Error("compressed block sizes do not match the object length");
    const uint8_t* data = h + kHeader;
    std::size_t start = out.size();
    // Resize before taking dst, since growing the vector may move its storage.
    out.resize(start + u);
    uint8_t* dst = out.data() + start;
    bool ok = false;
    std::string algo(reinterpret_cast<const char*>(h), 2);
    if (algo == "ZL") {
      ok = Inflate(data, c, dst, u, 15);
    } else if (algo == "CS") {
      // Negative window bits select raw deflate, without the zlib header and check value that 15
      // expects.
      ok = Inflate(data, c, dst, u, -15);
    } else if (algo == "XZ") {
      ok = Unxz(data, c, dst, u);
    } else if (algo == "L4") {
      if (c < 8)
        return Status::Error("LZ4 block too short for its checksum");
      uint64_t stored = 0;
      // The checksum comes first, high byte first, and covers the packed bytes, so damage is found
      // before LZ4 runs.
      for (int i = 0; i < 8; ++i)
        stored = stored << 8 | data[i];
      if (XXH64(data + 8, c - 8, 0) != stored)
        return Status::Error("LZ4 block checksum mismatch");
      int n = LZ4_decompress_safe(reinterpret_cast<const char*>(data + 8), reinterpret_cast<char*>(dst), int(c - 8),
                                  int(u));
      ok = n == int(u);
    } else if (algo == "ZS") {
      std::size_t n = ZSTD_decompress(dst, u, data, c);
      ok = !ZSTD_isError(n) && n == u;
    } else {
      return Status::Error("unknown compression algorithm in a record");
    }
    if (!ok)
      return Status::Error("corrupt " + algo + " compressed block");
    pos += kHeader + c;
  }
  return Status::Ok();
}

bool CompressZlib(const uint8_t* src, std::size_t n, int level, std::vector<uint8_t>& out)
{
  out.clear();
  std::size_t pos = 0;
  while (pos < n) {
    // 20000000 bytes make a block of 16777215 and one of 3222785.
    std::size_t u = std::min(kMaxBlock, n - pos);
    uLongf bound = compressBound(uLong(u));
    std::vector<uint8_t> tmp(bound);
    uLongf clen = bound;
    if (compress2(tmp.data(), &clen, src + pos, uLong(u), level) != Z_OK)
      return false;
    // Data that does not shrink can come out longer than its input, and a full block would then
    // exceed the three size bytes.
    if (clen > kMaxBlock)
      return false;
    uint8_t h[kHeader] = {'Z',
                          'L',
                          8,
                          uint8_t(clen),
                          uint8_t(clen >> 8),
                          uint8_t(clen >> 16),
                          uint8_t(u),
                          uint8_t(u >> 8),
                          uint8_t(u >> 16)};
    out.insert(out.end(), h, h + kHeader);
    // Only clen bytes are output; the rest of tmp is unused room from the worst-case bound.
    out.insert(out.end(), tmp.begin(), tmp.begin() + long(clen));
    pos += u;
    // Stops as soon as the gain is lost. What out holds after false is incomplete and not to be
    // used.
    if (out.size() >= n)
      return false;
  }
  // Empty input skips the loop and gives false, as 0 < 0 does not hold.
  return out.size() < n;
}

} // namespace detail
} // namespace rootio

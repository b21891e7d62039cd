// Compressed payloads: a sequence of blocks, each a 9-byte header (magic,
// method, 24-bit little-endian compressed and uncompressed sizes) and the
// data of one of the codecs (ZL zlib, CS raw deflate, XZ lzma, L4 lz4 with
// an XXH64 checksum, ZS zstd).
#ifndef ROOTIO_COMPRESSION_H
#define ROOTIO_COMPRESSION_H

#include "rootio/Status.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rootio
{
namespace detail
{

// Decodes blocks until objlen bytes are produced.
Status Decompress(const uint8_t* src, std::size_t srcLen, std::size_t objlen, std::vector<uint8_t>& out);

// zlib blocks at the given level (1..9); false when that would not be
// smaller than the input (the caller stores it raw then).
bool CompressZlib(const uint8_t* src, std::size_t n, int level, std::vector<uint8_t>& out);

} // namespace detail
} // namespace rootio

#endif

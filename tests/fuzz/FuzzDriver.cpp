// Replays every file of a seed directory through a fuzz target, then a
// bounded number of deterministic mutations of the seeds (bit flips, byte
// changes, truncations, insertions). Used where libFuzzer is not available.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <seed-dir-or-file> [runs]\n", argv[0]);
    return 2;
  }
  // atol gives 0 for text that is not a number, and a count of 0 replays just the seeds.
  long runs = argc > 2 ? std::atol(argv[2]) : 1000;
  std::vector<std::vector<uint8_t>> seeds;
  std::filesystem::path p(argv[1]);
  std::vector<std::filesystem::path> files;
  if (std::filesystem::is_directory(p)) {
    for (auto& e : std::filesystem::recursive_directory_iterator(p))
      if (e.is_regular_file())
        files.push_back(e.path());
  } else if (std::filesystem::exists(p)) {
    files.push_back(p);
  }
  // Directory order is unspecified, so sorting keeps the seed indices, and with them the choice of
  // seeds, the same for the same files.
  std::sort(files.begin(), files.end());
  for (auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // One empty seed keeps the modulo by seeds.size() below from dividing by zero.
  if (seeds.empty())
    seeds.push_back({});
  for (auto& s : seeds)
    LLVMFuzzerTestOneInput(s.data(), s.size());

  std::mt19937_64 rng(12345);
  for (long r = 0; r < runs; ++r) {
    std::vector<uint8_t> d = seeds[rng() % seeds.size()];
    int nmut = 1 + static_cast<int>(rng() % 8);
    for (int m = 0; m < nmut; ++m) {
      switch (rng() % 5) {
      case 0:
        if (!d.empty())
          d[rng() % d.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
        break;
      case 1:
        if (!d.empty())
          d[rng() % d.size()] = static_cast<uint8_t>(rng());
        break;
      case 2:
        if (!d.empty())
          d.resize(rng() % d.size());
        break;
      case 3:
        // The new byte goes before an existing one, or to position 0 of an empty input, so an
        // input cut to nothing can grow again.
        d.insert(d.begin() + static_cast<long>(d.empty() ? 0 : rng() % d.size()), static_cast<uint8_t>(rng()));
        break;
      case 4:
        // Overwrites four bytes, lowest first, about half the time with all bits set. With 6
        // bytes, at is 0, 1 or 2, so at + 3 is at most 5.
        if (d.size() >= 4) {
          size_t at = rng() % (d.size() - 3);
          uint32_t v = (rng() % 2) ? 0xffffffffu : static_cast<uint32_t>(rng());
          for (int k = 0; k < 4; ++k)
            d[at + k] = static_cast<uint8_t>(v >> (8 * k));
        }
        break;
      }
    }
    // A crash or abort in the target ends the process here, so the closing message is printed only
    // after all runs.
    LLVMFuzzerTestOneInput(d.data(), d.size());
  }
  std::printf("fuzz: %zu seeds, %ld mutations, no crash\n", seeds.size(), runs);
  return 0;
}

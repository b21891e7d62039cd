// Damaged input: missing, foreign, truncated and corrupted files give an
// error status with a message, never a crash or an out-of-range read.
#include "Compression.h"
#include "TestUtil.h"

#include "rootio/Json.h"
#include "rootio/TFile.h"

#include <gtest/gtest.h>

#include <random>

using namespace rootio;
using namespace rootiotest;

namespace
{

// Opens an image and reads every object; returns how many reads failed
// (each failure must carry a message).
int ReadAll(const std::string& image, bool& opened)
{
  TFile f;
  Status st = f.OpenMemory(image.data(), image.size());
  opened = st.ok();
  if (!st) {
    EXPECT_FALSE(st.message().empty());
    return 1;
  }
  int failed = 0;
  std::vector<std::string> keys;
  ListKeys(f, "", keys);
  for (const auto& k : keys) {
    std::string id = k.substr(0, k.find(' '));
    std::unique_ptr<TObject> obj;
    Status s = f.Get(id, obj);
    if (!s) {
      EXPECT_FALSE(s.message().empty());
      ++failed;
    } else if (obj) {
      (void)ToJson(*obj);
    }
  }
  return failed;
}

} // namespace

TEST(RootioCorrupt, MissingAndForeignFiles)
{
  struct Case {
    std::string image;
    const char* message;
  } cases[] = {
      {"", "too short"},
      {"roo", "too short"},
      {"this is not a root file at all", "no \"root\" signature"},
      {std::string("root\0\0\xF6\x3C\0\0\0\x64", 12), "truncated"},
  };
  for (const auto& c : cases) {
    TFile f;
    Status st = f.OpenMemory(c.image.data(), c.image.size());
    EXPECT_FALSE(st);
    EXPECT_NE(st.message().find(c.message), std::string::npos) << st.message();
    EXPECT_FALSE(f.IsOpen());
  }
  TFile f;
  Status st = f.Open(DataDir() + "/no-such-file.root");
  EXPECT_FALSE(st);
  EXPECT_NE(st.message().find("cannot open"), std::string::npos);
  st = f.Open(DataDir());
  EXPECT_FALSE(st); // a directory
}

TEST(RootioCorrupt, TruncatedFilesAreRefused)
{
  for (const char* name :
       {"unrootjl-histograms1d2d.root", "groot-graphs.root", "skhep-uproot-issue261.root", "groot-dirs-6.14.00.root"}) {
    SCOPED_TRACE(name);
    std::string full = ReadText(Sample(name));
    for (std::size_t len : {std::size_t(60), std::size_t(100), std::size_t(150), full.size() / 3, full.size() / 2,
                            full.size() - 100, full.size() - 1}) {
      bool opened = false;
      ReadAll(full.substr(0, len), opened);
      // fEND beyond the data: a truncated file is refused at once.
      EXPECT_FALSE(opened) << len;
    }
  }
  TFile f;
  std::string full = ReadText(Sample("groot-graphs.root"));
  std::string cut = full.substr(0, full.size() / 2);
  Status st = f.OpenMemory(cut.data(), cut.size());
  EXPECT_NE(st.message().find("truncated"), std::string::npos) << st.message();
}

TEST(RootioCorrupt, DamagedRecordsGiveErrorsNotCrashes)
{
  // Compressed payload bytes of an object changed: the codec or the
  // streamer reports it.
  std::string image = ReadText(Sample("unrootjl-histograms1d2d.root"));
  TFile f;
  ASSERT_TRUE(f.OpenMemory(image.data(), image.size()));
  const TKey* key = f.FindKey("myTH1F");
  ASSERT_NE(key, nullptr);
  ASSERT_TRUE(key->IsCompressed());
  std::string bad = image;
  std::size_t data = std::size_t(key->GetSeekKey() + key->GetKeylen()) + 9;
  for (std::size_t i = 0; i < 16; ++i)
    bad[data + 10 + i] = char(bad[data + 10 + i] ^ 0x5A);
  TFile g;
  ASSERT_TRUE(g.OpenMemory(bad.data(), bad.size()));
  std::unique_ptr<TObject> obj;
  Status st = g.Get("myTH1F", obj);
  EXPECT_FALSE(st);
  EXPECT_NE(st.message().find("myTH1F"), std::string::npos) << st.message();

  // Random damage anywhere: every outcome is a status.
  std::mt19937 rng(7);
  int failures = 0;
  for (const char* name : {"groot-streamers.root", "skhep-uproot-issue33.root", "groot-tdatime.root"}) {
    std::string good = ReadText(Sample(name));
    for (int round = 0; round < 150; ++round) {
      std::string m = good;
      for (int k = 0; k < 4; ++k)
        m[rng() % m.size()] = char(rng());
      bool opened = false;
      failures += ReadAll(m, opened);
    }
  }
  EXPECT_GT(failures, 0);
}

// One changed byte in a compressed StreamerInfo record, for each codec: the
// record is refused with the codec's message (LZ4: its XXH64 checksum).
TEST(RootioCorrupt, DamagedBlockOfEveryCodecIsRefused)
{
  struct Case {
    const char* file;
    const char* magic;
    const char* message; // part of the StreamerInfo error
  } cases[] = {
      {"skhep-uproot-sample-6.20.04-zlib.root", "ZL", "corrupt ZL compressed block"},
      {"skhep-uproot-sample-6.20.04-lzma.root", "XZ", "corrupt XZ compressed block"},
      {"skhep-uproot-sample-6.20.04-lz4.root", "L4", "LZ4 block checksum mismatch"},
      {"skhep-uproot-Zmumu-zstd.root", "ZS", "corrupt ZS compressed block"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::string image = ReadText(Sample(c.file));
    std::size_t at;
    {
      TFile f;
      ASSERT_TRUE(f.OpenMemory(image.data(), image.size()));
      ASSERT_EQ(f.GetStreamerInfoError(), "");
      at = std::size_t(f.GetSeekInfo());
    }
    int keylen = (uint8_t(image[at + 14]) << 8) | uint8_t(image[at + 15]);
    std::size_t block = at + std::size_t(keylen);
    ASSERT_EQ(image.substr(block, 2), c.magic);
    image[block + 9 + 40] = char(image[block + 9 + 40] ^ 0x21);
    TFile g;
    Status st = g.OpenMemory(image.data(), image.size());
    const std::string why = st ? g.GetStreamerInfoError() : st.message();
    EXPECT_NE(why.find(c.message), std::string::npos) << why;
  }
}

// A zlib block whose stream decodes to more than the block's size (damaged
// data does): refused, not cut to the size and taken.
TEST(RootioCorrupt, BlockThatDecodesBeyondItsSizeIsRefused)
{
  std::vector<uint8_t> text(4000);
  for (std::size_t i = 0; i < text.size(); ++i)
    text[i] = uint8_t('a' + i % 23);
  std::vector<uint8_t> block;
  ASSERT_TRUE(detail::CompressZlib(text.data(), text.size(), 6, block));
  std::vector<uint8_t> out;
  ASSERT_TRUE(detail::Decompress(block.data(), block.size(), text.size(), out));
  ASSERT_EQ(out, text);
  // the header claims 3000 bytes of the 4000 the stream holds
  block[6] = uint8_t(3000 & 0xff);
  block[7] = uint8_t(3000 >> 8);
  block[8] = 0;
  const Status st = detail::Decompress(block.data(), block.size(), 3000, out);
  EXPECT_FALSE(st);
  EXPECT_NE(st.message().find("corrupt ZL compressed block"), std::string::npos) << st.message();
}

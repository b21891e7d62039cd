// Reading the sample files written by ROOT: keys, StreamerInfo and objects
// agree with what jsroot (an independent reader) reads from the same files
// (kept as JSON fixtures), and the header and compression cases are covered.
#include "JsonTree.h"
#include "TestUtil.h"

#include "rootio/Json.h"
#include "rootio/TFile.h"
#include "rootio/TFolder.h"
#include "rootio/TGenericObject.h"
#include "rootio/TGraph.h"
#include "rootio/TH1.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace rootio;
using namespace rootiotest;

TEST(RootioRead, EverySampleAgreesWithJsroot)
{
  int files = 0, objects = 0;
  for (const auto& e : std::filesystem::directory_iterator(DataDir() + "/expected")) {
    std::string stem = e.path().stem().string();
    SCOPED_TRACE(stem);
    jsontest::J expected;
    ASSERT_TRUE(jsontest::ParseJson(ReadText(e.path().string()), expected));
    jsontest::BytesFromLatin1(expected);
    TFile f;
    Status st = f.Open(Sample(stem + ".root"));
    ASSERT_TRUE(st) << st.message();
    ++files;

    std::vector<std::string> keys;
    ListKeys(f, "", keys);
    std::vector<std::string> want;
    for (const auto& k : expected.at("keys"))
      want.push_back(k.get<std::string>());
    // Both lists are compared as vectors, so the order of the keys counts, not just their
    // presence.
    EXPECT_EQ(keys, want);

    EXPECT_EQ(f.GetStreamerInfoError(), "");
    std::vector<std::string> infos = Infos(f);
    std::vector<std::string> wantInfos;
    for (const auto& k : expected.at("infos"))
      wantInfos.push_back(k.get<std::string>());
    EXPECT_EQ(infos, wantInfos);

    for (const auto& kv : expected.at("objects").items()) {
      SCOPED_TRACE(kv.key());
      std::unique_ptr<TObject> obj;
      st = f.Get(kv.key(), obj);
      ASSERT_TRUE(st) << st.message();
      jsontest::J actual;
      std::string json = ToJson(*obj);
      ASSERT_TRUE(jsontest::ParseJson(json, actual)) << json.substr(0, 200);
      std::vector<std::string> diffs;
      // Differences are gathered in diffs under the object's key, and the first one is printed
      // when the check fails.
      jsontest::Contains(kv.value(), actual, kv.key(), diffs);
      EXPECT_TRUE(diffs.empty()) << (diffs.empty() ? std::string() : diffs.front());
      ++objects;
    }
  }
  // An exact count keeps an empty or partly filled fixture directory from passing unnoticed.
  // Adding a fixture means changing this number.
  EXPECT_EQ(files, 23);
  EXPECT_GT(objects, 40);
}

// Header layouts and the compression of the StreamerInfo record, from the
// first bytes of that record's payload.
TEST(RootioRead, HeaderLayoutsAndAllCompressions)
{
  struct Case {
    const char* file;
    // ROOT packs its version as major * 10000 + minor * 100 + patch, so 62004 is 6.20/04. The
    // large layout adds 1000000: 1061800 is 6.18/00 with large set.
    int version;
    bool large;
    const char* siMagic; // "" = stored raw
  } cases[] = {
      {"skhep-uproot-issue261.root", 1061800, true, "ZL"},
      {"skhep-uproot-sample-6.20.04-uncompressed.root", 62004, false, ""},
      {"skhep-uproot-sample-6.20.04-zlib.root", 62004, false, "ZL"},
      {"skhep-uproot-sample-6.20.04-lzma.root", 62004, false, "XZ"},
      {"skhep-uproot-sample-6.20.04-lz4.root", 62004, false, "L4"},
      {"skhep-uproot-Zmumu-zstd.root", 61901, false, "ZS"},
      {"skhep-string-example.root", 63002, false, "ZS"},
      {"groot-dirs-6.14.00.root", 61400, false, "L4"},
      {"skhep-uproot-histograms.root", 60804, false, "ZL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TFile f;
    Status st = f.Open(Sample(c.file));
    ASSERT_TRUE(st) << st.message();
    EXPECT_EQ(f.GetVersion(), c.version);
    EXPECT_EQ(f.IsLargeFile(), c.large);
    EXPECT_EQ(f.GetStreamerInfoError(), "");
    EXPECT_GT(f.GetStreamerInfos().size(), 3u);
    std::string bytes = ReadText(Sample(c.file));
    // The StreamerInfo key: its fKeylen at +14 tells where the payload starts.
    std::size_t at = std::size_t(f.GetSeekInfo());
    // The key length is a big-endian 16-bit number: bytes 0x00 0x40 give 64. The uint8_t casts
    // matter where char is signed, as a byte of 0x80 or more would otherwise become negative and
    // spoil the sum.
    int keylen = (uint8_t(bytes[at + 14]) << 8) | uint8_t(bytes[at + 15]);
    std::string magic = bytes.substr(at + std::size_t(keylen), 2);
    // A raw payload has no codec mark to compare with, so it is enough that its first two bytes
    // are none of the four known marks.
    if (*c.siMagic)
      EXPECT_EQ(magic, c.siMagic);
    else
      EXPECT_TRUE(magic != "ZL" && magic != "XZ" && magic != "L4" && magic != "ZS");
  }
  // The large layout also means 8-byte seeks in every key.
  TFile f;
  ASSERT_TRUE(f.Open(Sample("skhep-uproot-issue261.root")));
  ASSERT_EQ(f.GetListOfKeys().size(), 1u);
  // Key versions above 1000 mark the layout with 8-byte seeks: 1004 is key version 4 plus 1000.
  EXPECT_EQ(f.GetListOfKeys()[0].GetVersion(), 1004);
}

TEST(RootioRead, ValuesOfTheSampleClasses)
{
  TFile f;
  ASSERT_TRUE(f.Open(Sample("skhep-uproot-hepdata-example.root")));
  std::unique_ptr<TH1F> hpx;
  Status st = f.GetObject("hpx", hpx);
  ASSERT_TRUE(st) << st.message();
  EXPECT_EQ(hpx->GetEntries(), 75000.0);
  EXPECT_EQ(hpx->GetNbinsX(), 100);
  EXPECT_EQ(hpx->GetXaxis()->GetXmin(), -4.0);
  EXPECT_DOUBLE_EQ(hpx->GetBinError(50), std::sqrt(hpx->GetBinContent(50))); // no sumw2 kept
  std::unique_ptr<TH2D> wrong;
  // GetObject also checks the class: an object that exists but is not of the requested type gives
  // an error status, not a converted histogram.
  EXPECT_FALSE(f.GetObject("hpxpy", wrong)); // a TH2F, not a TH2D

  TFile g;
  ASSERT_TRUE(g.Open(Sample("unrootjl-histograms1d2d.root")));
  std::unique_ptr<TH1D> var;
  ASSERT_TRUE(g.GetObject("myTH1D_nonuniform", var));
  EXPECT_TRUE(var->GetXaxis()->IsVariableBinSize());
  EXPECT_EQ(var->GetXaxis()->FindBin(1.5), 2);
  EXPECT_DOUBLE_EQ(var->GetBinError(1), std::sqrt(800.0));
  std::unique_ptr<TH2D> h2;
  ASSERT_TRUE(g.GetObject("myTH2D;1", h2));
  EXPECT_EQ(h2->GetNbinsY(), 4);

  TFile d;
  ASSERT_TRUE(d.Open(Sample("unrootjl-tdir_complicated.root")));
  std::unique_ptr<TH1F> e;
  ASSERT_TRUE(d.GetObject("mydir/mysubdir/e", e));
  EXPECT_EQ(e->GetName(), "e");
  EXPECT_NE(d.GetDirectory("mydir/mysubdir"), nullptr);

  TFile l;
  ASSERT_TRUE(l.Open(Sample("skhep-uproot-issue327.root")));
  std::unique_ptr<TList> stats;
  ASSERT_TRUE(l.GetObject("EventStats", stats));
  int th2i = 0, lists = 0;
  for (const auto& o : *stats) {
    // The comparison with nullptr is a bool added as 0 or 1, so each counter ends as the number of
    // list entries of that class.
    th2i += dynamic_cast<TH2I*>(o.get()) != nullptr;
    lists += dynamic_cast<TList*>(o.get()) != nullptr;
  }
  EXPECT_EQ(th2i, 4);
  EXPECT_EQ(lists, 1);

  TFile t;
  ASSERT_TRUE(t.Open(Sample("groot-tdatime.root")));
  std::unique_ptr<TDatime> tda;
  ASSERT_TRUE(t.GetObject("tda", tda));
  EXPECT_EQ(tda->AsSQLString(), "2006-01-02 15:04:05");
  std::unique_ptr<TGenericObject> foo;
  ASSERT_TRUE(t.GetObject("foo", foo));
  // The outer class has no C++ type here and comes back as a generic record, but its TDatime
  // member is still built as the real class.
  EXPECT_NE(dynamic_cast<const TDatime*>(foo->GetObject("d")), nullptr);

  TFile s;
  ASSERT_TRUE(s.Open(Sample("unrootjl-issue116.root")));
  std::unique_ptr<TObjString> macro;
  ASSERT_TRUE(s.GetObject("InputMacroCommands", macro));
  // ROOT stores a string longer than 254 bytes with a 4-byte length after a marker byte, so these
  // 895 characters exercise the long form.
  EXPECT_EQ(macro->GetString().size(), 895u);

  TFile z;
  ASSERT_TRUE(z.Open(Sample("skhep-string-example.root")));
  std::unique_ptr<TGenericObject> str;
  ASSERT_TRUE(z.GetObject("FileSummaryRecord", str));
  // Calling rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(str->GetString("fString").rfind("{\"LumiCounter", 0), 0u);
}

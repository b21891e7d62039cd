// Run headers in ROOT files: the XeloRoot folder "RunHeader" and the ZGO
// run header streamed member-wise into the folder "RunInfo", written by our
// library and read back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "RunHeaderTestUtil.h"
#include "TXeloRunHeader.h"
#include "TZgoRunHeader.h"
#include "TZgoRunHeaderIO.h"
#include "rootio/TCollection.h"
#include "rootio/TFile.h"
#include "rootio/TFolder.h"
#include "rootio/TGenericObject.h"

namespace fs = std::filesystem;
using rootio::TFile;
using rootio::TFolder;
using rootio::TGenericObject;

namespace
{

fs::path TempDir()
{
  return fs::temp_directory_path() / ("xelo_runheader_test." + std::to_string(getpid()));
}

std::string TempPath(const std::string& name)
{
  fs::create_directories(TempDir());
  return (TempDir() / name).string();
}

// The files of this process are removed when all tests are done.
class TempDirCleanup : public testing::Environment
{
public:
  void TearDown() override
  {
    std::error_code ec;
    fs::remove_all(TempDir(), ec);
  }
};
testing::Environment* const gCleanup = testing::AddGlobalTestEnvironment(new TempDirCleanup);

std::vector<std::string> Entries(const TXeloRunHeader& h)
{
  std::vector<std::string> out;
  const auto& order = h.GetPathNameOrder();
  for (unsigned int i = 0; i < order.size(); ++i) {
    const std::string line = h.GetHeaderLine(i);
    out.push_back(order[i] + "|" + h.GetTypeOfPath(order[i]) + "|" + line.substr(line.find(" - ")));
  }
  std::sort(out.begin(), out.end());
  return out;
}

TXeloRunHeader MakeXeloHeader()
{
  TXeloRunHeader h("run2047.root", true);
  h.Set("RunInfo/Run Number", 2047);
  h.Set("RunInfo/Run Title", std::string("LaBaCuO, ZF, T=5K"));
  h.Set("RunInfo/Sample Temperature", TXeloRunPhysicalQuantity("Sample Temperature", 3.2, 3.2, 0.05, "K"));
  h.Set("RunInfo/Sample Magnetic Field", TXeloRunPhysicalQuantity("Sample Magnetic Field", 0.5, 0.4987, "T", "coil A"));
  h.Set("RunInfo/RedGreen Offsets", TIntVector{0, 20});
  h.Set("RunInfo/Ring Anodes", TDoubleVector{1.5, 2.25});
  h.Set("RunInfo/Tags", TStringVector{"low T", "ZF"});
  h.Set("DetectorInfo/Detector001/Time Zero Bin", 0.25);
  h.Set("DetectorInfo/Detector002/Name", std::string("right"));
  return h;
}

TZgoRunHeader MakeZgoHeader()
{
  TZgoRunHeader h;
  h.SetRunTitle("Sample: A, ZF");
  h.SetZgoSetup("Konti-4");
  h.SetRunNumber(2047);
  h.SetStartTimeString("2007-05-10 12:00:00");
  h.SetStopTimeString("2007-05-10 13:30:00");
  h.SetStartTime(1178791200u);
  h.SetStopTime(1178796600u);
  h.SetModeratorHV(15.0f, 0.01f);
  h.SetSampleHV(-3.25f, 0.1f);
  h.SetImpEnergy(14.1f);
  h.SetSampleTemperature(5.02f, 0.05f);
  h.SetSampleBField(100.0f, 1.5f);
  h.SetTimeResolution(0.1953125f);
  h.SetNChannels(66601);
  h.SetNHist(4);
  h.SetOffsetPPCHistograms(20);
  h.SetCuts("none");
  h.SetModerator("s-N2 200nm");
  const double t0[4] = {3200.5, 3201.25, 3199.75, 3202.0};
  h.SetTimeZero(t0);
  h.SetScalerClockSum(100000);
  h.SetIpSum(2000);
  h.SetTdcClockSum(99999.5);
  h.SetNevents(1.0 / 3.0);
  h.SetTdSum(1e7);
  h.SetTdCleanSum(9.5e6);
  h.SetTdGoodSum(9e6);
  const double pos[4] = {1e6, 2e6, 3e6, 4.5e6};
  h.SetPosSum(pos);
  return h;
}

// Every number and every line of two headers.
void ExpectSameZgo(const TZgoRunHeader& a, const TZgoRunHeader& b)
{
  for (int line : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 20, 21, 22, 23, 24, 25, 26, 27})
    EXPECT_EQ(a.GetLine(line), b.GetLine(line)) << "line " << line;
  EXPECT_EQ(a.GetRunNumber(), b.GetRunNumber());
  EXPECT_EQ(a.GetOffsetPPCHistograms(), b.GetOffsetPPCHistograms());
  EXPECT_EQ(a.GetStartTime(), b.GetStartTime());
  EXPECT_EQ(a.GetStopTime(), b.GetStopTime());
  EXPECT_EQ(a.GetModeratorHV(), b.GetModeratorHV());
  EXPECT_EQ(a.GetModeratorHVError(), b.GetModeratorHVError());
  EXPECT_EQ(a.GetSampleHV(), b.GetSampleHV());
  EXPECT_EQ(a.GetSampleHVError(), b.GetSampleHVError());
  EXPECT_EQ(a.GetImpEnergy(), b.GetImpEnergy());
  EXPECT_EQ(a.GetSampleTemperature(), b.GetSampleTemperature());
  EXPECT_EQ(a.GetSampleTemperatureError(), b.GetSampleTemperatureError());
  EXPECT_EQ(a.GetSampleBField(), b.GetSampleBField());
  EXPECT_EQ(a.GetSampleBFieldError(), b.GetSampleBFieldError());
  EXPECT_EQ(a.GetTimeResolution(), b.GetTimeResolution());
  EXPECT_EQ(a.GetNChannels(), b.GetNChannels());
  EXPECT_EQ(a.GetNHist(), b.GetNHist());
  EXPECT_EQ(a.GetIpSum(), b.GetIpSum());
  EXPECT_EQ(a.GetScalerClockSum(), b.GetScalerClockSum());
  EXPECT_EQ(a.GetTdcClockSum(), b.GetTdcClockSum());
  EXPECT_EQ(a.GetNevents(), b.GetNevents());
  EXPECT_EQ(a.GetTdSum(), b.GetTdSum());
  EXPECT_EQ(a.GetTdCleanSum(), b.GetTdCleanSum());
  EXPECT_EQ(a.GetTdGoodSum(), b.GetTdGoodSum());
  EXPECT_EQ(a.GetNPosDetectors(), b.GetNPosDetectors());
  for (int i = 0; i < NHIST; ++i) {
    EXPECT_EQ(a.GetTimeZero()[i], b.GetTimeZero()[i]) << i;
    EXPECT_EQ(a.GetPosSum()[i], b.GetPosSum()[i]) << i;
  }
  EXPECT_EQ(a.GetRunTitle().GetString(), b.GetRunTitle().GetString());
}

// Writes the folder "RunInfo" holding obj, with the given class descriptions.
void WriteRunInfo(const std::string& path, std::unique_ptr<rootio::TObject> obj,
                  const std::vector<rootio::TStreamerInfo>& infos, int compress = 101)
{
  TFile f;
  ASSERT_TRUE(f.Create(path, "ZGO test file", compress).ok());
  for (const auto& info : infos)
    f.AddStreamerInfo(info);
  TFolder runInfo("RunInfo", "Run Info");
  runInfo.Add(std::move(obj));
  const rootio::Status st = f.WriteObject(runInfo);
  ASSERT_TRUE(st.ok()) << st.message();
  const rootio::Status cl = f.Close();
  ASSERT_TRUE(cl.ok()) << cl.message();
}

// Reads "RunInfo" and the header in it; false with the reason on failure.
bool ReadRunInfo(const std::string& path, TZgoRunHeader& header, std::string& message)
{
  TFile f;
  rootio::Status st = f.Open(path);
  if (!st) {
    message = st.message();
    return false;
  }
  std::unique_ptr<TFolder> folder;
  st = f.GetObject("RunInfo", folder);
  if (!st) {
    message = st.message();
    return false;
  }
  return TZgoRunHeaderIO::ReadFromFolder(*folder, header, message);
}

} // namespace

// ---------------------------------------------------------------------------
// XeloRoot folder in a file

TEST(RunHeaderFile, XeloFolderWrittenAndReadGivesBackEveryEntry)
{
  const TXeloRunHeader h = MakeXeloHeader();
  const std::string path = TempPath("xelo_runheader.root");
  {
    TFolder folder("RunHeader", "XeloRoot Run Header Info");
    TXeloRunHeader writer(h);
    ASSERT_TRUE(writer.FillFolder(&folder));
    ASSERT_TRUE(writer.FillFolder(&folder)); // a second fill changes nothing
    TFile f;
    ASSERT_TRUE(f.Create(path, "XeloRoot test file").ok());
    const rootio::Status st = f.WriteObject(folder);
    ASSERT_TRUE(st.ok()) << st.message();
    ASSERT_TRUE(f.Close().ok());
  }

  TFile f;
  ASSERT_TRUE(f.Open(path).ok());
  ASSERT_NE(f.FindKey("RunHeader"), nullptr);
  EXPECT_EQ(f.FindKey("RunHeader")->GetClassName(), "TFolder");
  std::unique_ptr<TFolder> folder;
  const rootio::Status st = f.GetObject("RunHeader", folder);
  ASSERT_TRUE(st.ok()) << st.message();

  auto* runInfo = dynamic_cast<rootio::TObjArray*>(folder->FindObject("RunInfo"));
  ASSERT_NE(runInfo, nullptr);
  EXPECT_EQ(runInfo->GetEntries(), 27u);
  EXPECT_EQ(runInfo->At(8)->GetName(), "008 - Run Number: 2047 -@1");
  EXPECT_EQ(runInfo->At(20)->GetName(), "020 - Sample Temperature: 3.20 +- 0.05 K; SP: 3.2 -@3");

  TXeloRunHeader back(path.c_str(), true);
  ASSERT_TRUE(back.ExtractAll(folder.get()));
  TXeloRunHeader expected(h);
  expected.Set("RunInfo/Sample Magnetic Field",
               TXeloRunPhysicalQuantity("Sample Magnetic Field", 0.5, 0.4987, "T", " coil A"));
  EXPECT_EQ(Entries(back), Entries(expected));
  EXPECT_EQ(back.GetPathNameOrder().size(), h.GetPathNameOrder().size());

  bool ok = false;
  TXeloRunPhysicalQuantity pq;
  back.Get("RunInfo/Sample Magnetic Field", pq, ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(pq.GetValue(), 0.4987);
  EXPECT_EQ(pq.GetDemand(), 0.5);
  EXPECT_EQ(pq.GetUnit(), "T");
  EXPECT_EQ(pq.GetDescription(), " coil A");
}

// ---------------------------------------------------------------------------
// ZGO run header in a file

TEST(RunHeaderFile, ZgoHeaderStreamedAsVersionFiveAndReadBackIdentically)
{
  const TZgoRunHeader h = MakeZgoHeader();
  const std::string path = TempPath("zgo_runheader.root");
  for (int compress : {0, 101}) {
    WriteRunInfo(path, std::make_unique<TZgoRunHeader>(h),
                 {TZgoRunHeaderIO::StatsStreamerInfo(), TZgoRunHeaderIO::HeaderStreamerInfo()}, compress);

    TFile f;
    ASSERT_TRUE(f.Open(path).ok());
    const rootio::TStreamerInfo* hdr = nullptr;
    const rootio::TStreamerInfo* stats = nullptr;
    for (const auto* info : f.GetStreamerInfos()) {
      if (info->GetName() == "TZgoRunHeader")
        hdr = info;
      if (info->GetName() == "TZgoStats")
        stats = info;
    }
    ASSERT_NE(hdr, nullptr);
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(hdr->GetClassVersion(), 5);
    EXPECT_EQ(stats->GetClassVersion(), 2);
    ASSERT_EQ(hdr->GetElements().size(), 35u);
    EXPECT_EQ(hdr->GetElements()[0].GetName(), "TZgoStats");
    EXPECT_EQ(hdr->GetElements()[0].fBaseVersion, 2);
    EXPECT_EQ(hdr->GetElements()[0].GetBaseCheckSum(), stats->GetCheckSum());
    EXPECT_EQ(hdr->GetElements()[5].GetName(), "fOffsetPPCHistograms");
    EXPECT_EQ(hdr->GetElements()[5].fType, rootio::kUInt);
    EXPECT_EQ(hdr->GetElements()[33].GetName(), "fTimeZero");
    EXPECT_EQ(hdr->GetElements()[33].fType, rootio::kOffsetL + rootio::kDouble);
    EXPECT_EQ(hdr->GetElements()[33].fArrayLength, NHIST);
    ASSERT_EQ(stats->GetElements().size(), 18u);
    EXPECT_EQ(stats->GetElements()[0].GetName(), "TObject");
    EXPECT_EQ(stats->GetElements()[1].GetName(), "fIpSumString");
    EXPECT_EQ(stats->GetElements()[1].fType, rootio::kObject);
    EXPECT_EQ(stats->GetElements()[17].GetName(), "fNPosDetectors");
    EXPECT_EQ(hdr->GetCheckSum(), TZgoRunHeaderIO::HeaderStreamerInfo().GetCheckSum());

    std::unique_ptr<TFolder> folder;
    ASSERT_TRUE(f.GetObject("RunInfo", folder).ok());
    const rootio::TObject* obj = static_cast<const rootio::TObject&>(*folder).FindObject("TZgoRunHeader");
    ASSERT_NE(obj, nullptr);
    EXPECT_STREQ(obj->ClassName(), "TZgoRunHeader");

    TZgoRunHeader back;
    std::string message;
    ASSERT_TRUE(TZgoRunHeaderIO::ReadFromFolder(*folder, back, message)) << message;
    ExpectSameZgo(back, h);

    testing::internal::CaptureStdout();
    back.DumpHeader();
    const std::string dumped = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    h.DumpHeader();
    EXPECT_EQ(dumped, testing::internal::GetCapturedStdout());
  }
}

TEST(RunHeaderFile, ZgoRecordsOfOtherVersionsReadFromTheFilesOwnDescription)
{
  const TZgoRunHeader h = MakeZgoHeader();

  // Version 4, before the post-pile-up offset existed.
  const rootio::TStreamerInfo v5 = TZgoRunHeaderIO::HeaderStreamerInfo();
  rootio::TStreamerInfo v4("TZgoRunHeader", 4);
  for (const auto& el : v5.GetElements())
    if (el.GetName() != "fOffsetPPCHistograms" && el.GetName() != "fOffsetPPCHistogramsString")
      v4.AddElement(el);
  v4.UpdateCheckSum();
  auto rec = TZgoRunHeaderIO::ToRecord(h);
  rec->SetClassVersion(4);
  auto& members = rec->Members();
  members.erase(std::remove_if(members.begin(), members.end(),
                               [](const TGenericObject::Member& m) {
                                 return m.name == "fOffsetPPCHistograms" || m.name == "fOffsetPPCHistogramsString";
                               }),
                members.end());
  TZgoRunHeader withOffset = h;
  withOffset.SetOffsetPPCHistograms(7);

  const std::string path = TempPath("zgo_v4.root");
  WriteRunInfo(path, std::move(rec), {TZgoRunHeaderIO::StatsStreamerInfo(), v4});
  TZgoRunHeader back = withOffset;
  std::string message;
  ASSERT_TRUE(ReadRunInfo(path, back, message)) << message;
  // Everything it has is read; the offset keeps its initial 20 and no line.
  EXPECT_EQ(back.GetOffsetPPCHistograms(), 20u);
  EXPECT_EQ(back.GetLine(13), "");
  EXPECT_EQ(back.GetLine(0), h.GetLine(0));
  EXPECT_EQ(back.GetLine(16), h.GetLine(16));
  EXPECT_EQ(back.GetLine(20), h.GetLine(20));
  EXPECT_EQ(back.GetTimeZero()[3], 3202.0);
  EXPECT_EQ(back.GetNPosDetectors(), 4);

  // Version 6 with a member added at the end: read, the new member ignored.
  rootio::TStreamerInfo v6("TZgoRunHeader", 6);
  for (const auto& el : v5.GetElements())
    v6.AddElement(el);
  v6.AddMember("fBeamline", "TObjString", "line 17");
  auto rec6 = TZgoRunHeaderIO::ToRecord(h);
  rec6->SetClassVersion(6);
  rec6->Set("fBeamline", rootio::TValue::Object(std::make_unique<rootio::TObjString>("17 Beamline: uE4")));
  const std::string path6 = TempPath("zgo_v6.root");
  WriteRunInfo(path6, std::move(rec6), {TZgoRunHeaderIO::StatsStreamerInfo(), v6});
  TZgoRunHeader back6;
  ASSERT_TRUE(ReadRunInfo(path6, back6, message)) << message;
  ExpectSameZgo(back6, h);
}

TEST(RunHeaderFile, ZgoRecordsThatDoNotFitAreRefusedWithAMessage)
{
  const TZgoRunHeader h = MakeZgoHeader();
  const rootio::TStreamerInfo v5 = TZgoRunHeaderIO::HeaderStreamerInfo();

  // A member whose type changed: the run number as a text.
  {
    rootio::TStreamerInfo v7("TZgoRunHeader", 7);
    for (const auto& el : v5.GetElements()) {
      if (el.GetName() == "fRunNumber")
        v7.AddMember("fRunNumber", "TObjString", "run number as text");
      else
        v7.AddElement(el);
    }
    auto rec = TZgoRunHeaderIO::ToRecord(h);
    rec->SetClassVersion(7);
    rec->Set("fRunNumber", rootio::TValue::Object(std::make_unique<rootio::TObjString>("2047")));
    const std::string path = TempPath("zgo_v7.root");
    WriteRunInfo(path, std::move(rec), {TZgoRunHeaderIO::StatsStreamerInfo(), v7});
    TZgoRunHeader back;
    std::string message;
    EXPECT_FALSE(ReadRunInfo(path, back, message));
    EXPECT_EQ(message, "TZgoRunHeader of class version 7 cannot be read: "
                       "TZgoRunHeader::fRunNumber is not a number");
    EXPECT_EQ(back.GetRunNumber(), 0u); // untouched
  }
  // Time zeros for 16 detectors only.
  {
    rootio::TStreamerInfo v8("TZgoRunHeader", 8);
    for (const auto& el : v5.GetElements()) {
      if (el.GetName() == "fTimeZero")
        v8.AddMember("fTimeZero", "Double_t", "time zeros", 16);
      else
        v8.AddElement(el);
    }
    auto rec = TZgoRunHeaderIO::ToRecord(h);
    rec->SetClassVersion(8);
    rec->Set("fTimeZero", rootio::TValue::RealArray(std::vector<double>(16, 3200.0)));
    const std::string path = TempPath("zgo_v8.root");
    WriteRunInfo(path, std::move(rec), {TZgoRunHeaderIO::StatsStreamerInfo(), v8});
    TZgoRunHeader back;
    std::string message;
    EXPECT_FALSE(ReadRunInfo(path, back, message));
    EXPECT_EQ(message, "TZgoRunHeader of class version 8 cannot be read: "
                       "TZgoRunHeader::fTimeZero has 16 elements, not 32");
  }
  // No header at all, and an object of another class.
  {
    TFolder empty("RunInfo", "");
    TZgoRunHeader back;
    std::string message;
    EXPECT_FALSE(TZgoRunHeaderIO::ReadFromFolder(empty, back, message));
    EXPECT_EQ(message, "folder RunInfo holds no TZgoRunHeader");
    // A header in a folder below: found only when asked to search there.
    TFolder outer("RunInfo", "");
    outer.AddFolder("inner", "")->Add(std::make_unique<TZgoRunHeader>(h));
    EXPECT_FALSE(TZgoRunHeaderIO::ReadFromFolder(outer, back, message));
    EXPECT_EQ(message, "folder RunInfo holds no TZgoRunHeader");
    ASSERT_TRUE(TZgoRunHeaderIO::ReadFromFolder(outer, back, message, true)) << message;
    ExpectSameZgo(back, h);
    TZgoRunHeader out;
    rootio::TObjString text("x");
    EXPECT_FALSE(TZgoRunHeaderIO::FromRecord(&text, out, message));
    EXPECT_EQ(message, "the object is a TObjString, not a TZgoRunHeader");
    EXPECT_FALSE(TZgoRunHeaderIO::FromRecord(nullptr, out, message));
    EXPECT_EQ(message, "the object is a null pointer, not a TZgoRunHeader");
    // A converted header is taken as it is.
    ASSERT_TRUE(TZgoRunHeaderIO::FromRecord(&h, out, message));
    ExpectSameZgo(out, h);
  }
}

TEST(RunHeaderFile, ZgoHeaderWithoutItsDescriptionIsRefused)
{
  // Write uncompressed, then rename the class inside the StreamerInfo record
  // so the file no longer describes TZgoRunHeader.
  const std::string path = TempPath("zgo_noinfo.root");
  WriteRunInfo(path, std::make_unique<TZgoRunHeader>(MakeZgoHeader()),
               {TZgoRunHeaderIO::StatsStreamerInfo(), TZgoRunHeaderIO::HeaderStreamerInfo()}, 0);
  int64_t seekInfo = 0;
  {
    TFile f;
    ASSERT_TRUE(f.Open(path).ok());
    seekInfo = f.GetSeekInfo();
  }
  std::ifstream in(path, std::ios::binary);
  std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  ASSERT_GT(seekInfo, 0);
  size_t patched = 0;
  for (size_t pos = image.find("TZgoRunHeader", static_cast<size_t>(seekInfo)); pos != std::string::npos;
       pos = image.find("TZgoRunHeader", pos + 1)) {
    image[pos + 12] = 'X';
    ++patched;
  }
  ASSERT_GT(patched, 0u);

  TFile f;
  ASSERT_TRUE(f.OpenMemory(image.data(), image.size(), "zgo_noinfo.root").ok());
  std::unique_ptr<TFolder> folder;
  const rootio::Status st = f.GetObject("RunInfo", folder);
  TZgoRunHeader back;
  std::string message;
  ASSERT_TRUE(st.ok()) << st.message(); // the reader skips the object it cannot decode
  EXPECT_FALSE(TZgoRunHeaderIO::ReadFromFolder(*folder, back, message));
  EXPECT_EQ(message, "TZgoRunHeader of class version 5 cannot be read: the record holds none of the"
                     " members of TZgoRunHeader (no StreamerInfo of class version 5 in the file?)");
  EXPECT_EQ(back.GetRunNumber(), 0u);
}

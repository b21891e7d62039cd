// The files our library writes, read by jsroot (an independent ROOT-file
// reader): the XeloRoot folder lines and every member of the ZGO run header
// must come out as written. Skipped when node or jsroot is not installed
// (npm install in tests/rootio/jsroot).
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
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

extern char** environ;
namespace fs = std::filesystem;

namespace {

std::string JsrootDir()
{
  if (const char* env = std::getenv("XELO_JSROOT_DIR"))
    return env;
  return std::string(XELO_SOURCE_DIR) + "/tests/rootio/jsroot/node_modules/jsroot";
}

// Runs node with the dump script; false when node cannot be started.
bool RunNode(const std::vector<std::string>& args, std::string& out, int& status)
{
  std::vector<std::string> argv = {"node", std::string(XELO_SOURCE_DIR) + "/tests/runheader/jsroot_dump.mjs",
                                   JsrootDir()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv)
    cargv.push_back(a.data());
  cargv.push_back(nullptr);

  int fds[2];
  if (pipe(fds) != 0)
    return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "node", &actions, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return false;
  }
  char buf[4096];
  ssize_t n = 0;
  while ((n = read(fds[0], buf, sizeof(buf))) > 0)
    out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  waitpid(pid, &status, 0);
  return true;
}

#define SKIP_WITHOUT_JSROOT()                                                             \
  if (!fs::exists(JsrootDir() + "/modules/main.mjs"))                                     \
    GTEST_SKIP() << "jsroot is not installed in " << JsrootDir()                          \
                 << " (npm install in tests/rootio/jsroot); oracle check skipped";

fs::path TempDir()
{
  return fs::temp_directory_path() / ("xelo_runheader_oracle." + std::to_string(getpid()));
}

std::string TempPath(const std::string& name)
{
  fs::create_directories(TempDir());
  return (TempDir() / name).string();
}

// The files of this process are removed when all tests are done.
class TempDirCleanup : public testing::Environment {
public:
  void TearDown() override
  {
    std::error_code ec;
    fs::remove_all(TempDir(), ec);
  }
};
testing::Environment* const gCleanup = testing::AddGlobalTestEnvironment(new TempDirCleanup);

// The same listing as the script gives for a folder.
void Walk(const rootio::TObject* o, const std::string& prefix, std::vector<std::string>& out)
{
  const std::string cls = o->ClassName();
  if (cls == "TObjString") {
    out.push_back("L " + prefix + "|" + o->GetName());
  } else if (cls == "TFolder") {
    for (const auto& x : *static_cast<const rootio::TFolder*>(o)->GetListOfFolders())
      Walk(x.get(), prefix + "/" + x->GetName(), out);
  } else if (cls == "TObjArray") {
    out.push_back("A " + prefix);
    for (const auto& x : *static_cast<const rootio::TObjArray*>(o))
      Walk(x.get(), std::string(x->ClassName()) == "TObjArray" ? prefix + "/" + x->GetName() : prefix, out);
  }
}

void Flatten(const rootio::TGenericObject& rec, std::vector<const rootio::TGenericObject::Member*>& out)
{
  for (const auto& m : rec.Members()) {
    if (m.isBase) {
      if (const auto* b = dynamic_cast<const rootio::TGenericObject*>(m.value.AsObject()))
        Flatten(*b, out);
    } else {
      out.push_back(&m);
    }
  }
}

} // namespace

TEST(RunHeaderJsroot, XeloFolderLinesAsWritten)
{
  SKIP_WITHOUT_JSROOT();
  TXeloRunHeader h(true);
  h.Set("RunInfo/Run Number", 2047);
  h.Set("RunInfo/Sample Temperature", TXeloRunPhysicalQuantity("Sample Temperature", 3.2, 3.2, 0.05, "K"));
  h.Set("RunInfo/RedGreen Offsets", TIntVector{0, 20});
  h.Set("DetectorInfo/Detector002/Name", std::string("right"));
  rootio::TFolder folder("RunHeader", "XeloRoot Run Header Info");
  ASSERT_TRUE(h.FillFolder(&folder));
  const std::string path = TempPath("xelo_oracle.root");
  {
    rootio::TFile f;
    ASSERT_TRUE(f.Create(path, "oracle").ok());
    ASSERT_TRUE(f.WriteObject(folder).ok());
    ASSERT_TRUE(f.Close().ok());
  }
  std::string out;
  int status = -1;
  if (!RunNode({path, "RunHeader"}, out, status))
    GTEST_SKIP() << "node cannot be started; oracle check skipped";
  ASSERT_EQ(status, 0) << out;

  std::vector<std::string> expected;
  Walk(&folder, "RunHeader", expected);
  const auto lines = SplitLines(out);
  EXPECT_EQ(lines, expected);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "L RunHeader/RunInfo|008 - Run Number: 2047 -@1"),
            lines.end());
}

TEST(RunHeaderJsroot, ZgoHeaderMembersAsWritten)
{
  SKIP_WITHOUT_JSROOT();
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
  h.SetNHist(3);
  h.SetOffsetPPCHistograms(20);
  h.SetCuts("none");
  h.SetModerator("s-N2");
  const double t0[3] = {3200.5, 3201.25, 3199.75};
  h.SetTimeZero(t0);
  h.SetIpSum(2000);
  h.SetNevents(1.0 / 3.0);
  const double pos[3] = {1e6, 2e6, 3.5e6};
  h.SetPosSum(pos);

  const std::string path = TempPath("zgo_oracle.root");
  {
    rootio::TFile f;
    ASSERT_TRUE(f.Create(path, "oracle").ok());
    TZgoRunHeaderIO::AddStreamerInfos(f);
    rootio::TFolder runInfo("RunInfo", "Run Info");
    runInfo.Add(std::make_unique<TZgoRunHeader>(h));
    ASSERT_TRUE(f.WriteObject(runInfo).ok());
    ASSERT_TRUE(f.Close().ok());
  }
  std::string out;
  int status = -1;
  if (!RunNode({path, "RunInfo"}, out, status))
    GTEST_SKIP() << "node cannot be started; oracle check skipped";
  ASSERT_EQ(status, 0) << out;

  std::map<std::string, std::string> seen;
  for (const auto& line : SplitLines(out)) {
    const std::string prefix = "M RunInfo/TZgoRunHeader.";
    if (line.rfind(prefix, 0) == 0) {
      const std::string kv = line.substr(prefix.size());
      seen[kv.substr(0, kv.find('='))] = kv.substr(kv.find('=') + 1);
    }
  }
  const std::string typeLine = "T RunInfo/TZgoRunHeader=TZgoRunHeader";
  EXPECT_NE(out.find(typeLine), std::string::npos) << out;

  const auto rec = TZgoRunHeaderIO::ToRecord(h);
  std::vector<const rootio::TGenericObject::Member*> members;
  Flatten(*rec, members);
  ASSERT_EQ(members.size(), 51u);
  for (const auto* m : members) {
    SCOPED_TRACE(m->name);
    ASSERT_EQ(seen.count(m->name), 1u);
    const std::string& got = seen[m->name];
    switch (m->value.kind()) {
    case rootio::TValue::Kind::kObject:
      EXPECT_EQ(got, static_cast<const rootio::TObjString*>(m->value.AsObject())->GetString());
      break;
    case rootio::TValue::Kind::kReal:
      EXPECT_EQ(std::strtod(got.c_str(), nullptr), m->value.AsReal());
      break;
    case rootio::TValue::Kind::kInt:
    case rootio::TValue::Kind::kUInt:
      EXPECT_EQ(std::strtoll(got.c_str(), nullptr, 10), m->value.AsInt());
      break;
    case rootio::TValue::Kind::kRealArray: {
      std::vector<double> vals;
      size_t start = 0;
      while (start <= got.size()) {
        size_t end = got.find(',', start);
        if (end == std::string::npos) end = got.size();
        vals.push_back(std::strtod(got.substr(start, end - start).c_str(), nullptr));
        start = end + 1;
      }
      EXPECT_EQ(vals, m->value.AsRealArray());
      break;
    }
    default:
      ADD_FAILURE() << "unexpected member kind";
    }
  }
  EXPECT_EQ(seen["fUniqueID"], "0");
}

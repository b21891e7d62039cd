// The files our library writes, read by jsroot (an independent ROOT-file
// reader): the XeloRoot folder lines and every member of the ZGO run header
// must come out as written. Skipped when node or jsroot is not installed
// (npm install in tests/rootio/jsroot). jsroot's view comes from the
// project's oracle script tests/rootio/jsroot/summary.mjs.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "JsonTree.h"
#include "JsrootOracle.h"
#include "RunHeaderTestUtil.h"
#include "TXeloRunHeader.h"
#include "TZgoRunHeader.h"
#include "TZgoRunHeaderIO.h"
#include "rootio/TCollection.h"
#include "rootio/TFile.h"
#include "rootio/TFolder.h"

extern char** environ;
namespace fs = std::filesystem;

namespace
{

// The directory of the oracle script and its node_modules.
fs::path JsrootDir()
{
  if (const char* env = std::getenv("XELO_JSROOT_DIR"))
    return env;
  return fs::path(XELO_SOURCE_DIR) / "tests" / "rootio" / "jsroot";
}

std::string FindInPath(const std::string& prog)
{
  const char* path = std::getenv("PATH");
  if (!path)
    return std::string();
  const std::string p = path;
  size_t start = 0;
  while (start <= p.size()) {
    const size_t end = p.find(':', start);
    const std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && access((fs::path(dir) / prog).c_str(), X_OK) == 0)
      return (fs::path(dir) / prog).string();
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return std::string();
}

// Runs argv in cwd (no shell) and collects its standard output.
bool RunProgram(const std::vector<std::string>& args, const std::string& cwd, std::string& out)
{
  int fds[2];
  if (pipe(fds) != 0)
    return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<char*> argv;
  for (const auto& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return false;
  }
  char buf[65536];
  ssize_t n = 0;
  while ((n = read(fds[0], buf, sizeof(buf))) > 0)
    out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// jsroot's summary of the object of one key, or nullptr (with a failure).
bool ReadWithJsroot(const std::string& file, const std::string& key, jsontest::J& doc, const jsontest::J*& obj)
{
  std::string out;
  if (!RunProgram({FindInPath("node"), "summary.mjs", file, key}, JsrootDir().string(), out)) {
    ADD_FAILURE() << "jsroot could not read " << file << ": " << out;
    return false;
  }
  if (!jsontest::ParseJson(out, doc)) {
    ADD_FAILURE() << "no JSON from the oracle: " << out.substr(0, 300);
    return false;
  }
  jsontest::BytesFromLatin1(doc);
  const jsontest::J* objects = jsontest::Member(doc, "objects");
  obj = objects ? jsontest::Member(*objects, key) : nullptr;
  if (!obj)
    ADD_FAILURE() << "jsroot gave no object " << key << ": " << out.substr(0, 300);
  return obj != nullptr;
}

#define SKIP_WITHOUT_JSROOT()                                                                                          \
  XELO_NEED_JSROOT(!FindInPath("node").empty() && fs::exists(JsrootDir() / "node_modules" / "jsroot"),                 \
                   JsrootDir().string())

// The folder listing of jsroot's summary: "A path" per array, "L path|text"
// per line.
void WalkJson(const jsontest::J& o, const std::string& prefix, std::vector<std::string>& out)
{
  const jsontest::J* type = jsontest::Member(o, "_typename");
  const std::string cls = type ? type->get<std::string>() : std::string();
  if (cls == "TObjString") {
    out.push_back("L " + prefix + "|" + jsontest::Member(o, "string")->get<std::string>());
  } else if (cls == "TFolder") {
    for (const auto& x : *jsontest::Member(*jsontest::Member(o, "folders"), "items")) {
      const jsontest::J* name = jsontest::Member(x, "name");
      WalkJson(x, prefix + "/" + (name ? name->get<std::string>() : std::string()), out);
    }
  } else if (cls == "TObjArray") {
    out.push_back("A " + prefix);
    for (const auto& x : *jsontest::Member(o, "items")) {
      const jsontest::J* t = jsontest::Member(x, "_typename");
      WalkJson(x,
               t && t->get<std::string>() == "TObjArray"
                   ? prefix + "/" + jsontest::Member(x, "name")->get<std::string>()
                   : prefix,
               out);
    }
  }
}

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
  jsontest::J doc;
  const jsontest::J* obj = nullptr;
  ASSERT_TRUE(ReadWithJsroot(path, "RunHeader;1", doc, obj));

  std::vector<std::string> expected;
  Walk(&folder, "RunHeader", expected);
  std::vector<std::string> lines;
  WalkJson(*obj, "RunHeader", lines);
  EXPECT_EQ(lines, expected);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "L RunHeader/RunInfo|008 - Run Number: 2047 -@1"), lines.end());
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
  jsontest::J doc;
  const jsontest::J* folder = nullptr;
  ASSERT_TRUE(ReadWithJsroot(path, "RunInfo;1", doc, folder));
  const jsontest::J* items =
      jsontest::Member(*folder, "folders") ? jsontest::Member(*jsontest::Member(*folder, "folders"), "items") : nullptr;
  ASSERT_NE(items, nullptr);
  ASSERT_EQ(items->size(), 1u);
  const jsontest::J& js = (*items)[0];
  ASSERT_NE(jsontest::Member(js, "_typename"), nullptr);
  EXPECT_EQ(jsontest::Member(js, "_typename")->get<std::string>(), "TZgoRunHeader");

  // The file's class descriptions as jsroot sees them.
  std::vector<std::string> infos;
  for (const auto& i : *jsontest::Member(doc, "infos"))
    infos.push_back(i.get<std::string>().substr(0, i.get<std::string>().rfind(' ')));
  EXPECT_NE(std::find(infos.begin(), infos.end(), "TZgoRunHeader v5"), infos.end());
  EXPECT_NE(std::find(infos.begin(), infos.end(), "TZgoStats v2"), infos.end());

  const auto rec = TZgoRunHeaderIO::ToRecord(h);
  std::vector<const rootio::TGenericObject::Member*> members;
  Flatten(*rec, members);
  ASSERT_EQ(members.size(), 51u);
  for (const auto* m : members) {
    SCOPED_TRACE(m->name);
    const jsontest::J* got = jsontest::Member(js, m->name);
    ASSERT_NE(got, nullptr);
    switch (m->value.kind()) {
    case rootio::TValue::Kind::kObject:
      ASSERT_NE(jsontest::Member(*got, "string"), nullptr);
      EXPECT_EQ(jsontest::Member(*got, "string")->get<std::string>(),
                static_cast<const rootio::TObjString*>(m->value.AsObject())->GetString());
      break;
    case rootio::TValue::Kind::kReal:
      EXPECT_EQ(got->get<double>(), m->value.AsReal());
      break;
    case rootio::TValue::Kind::kInt:
    case rootio::TValue::Kind::kUInt:
      EXPECT_EQ(got->get<double>(), static_cast<double>(m->value.AsInt()));
      break;
    case rootio::TValue::Kind::kRealArray: {
      std::vector<double> vals;
      for (const auto& x : *got)
        vals.push_back(x.get<double>());
      EXPECT_EQ(vals, m->value.AsRealArray());
      break;
    }
    default:
      ADD_FAILURE() << "unexpected member kind";
    }
  }
}

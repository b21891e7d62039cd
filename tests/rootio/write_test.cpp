// Writing: every class the library writes comes back unchanged through our
// reader and, where node and jsroot are installed, through jsroot too.
#include "JsonTree.h"
#include "JsrootOracle.h"
#include "Locales.h"
#include "TestUtil.h"

#include "rootio/Json.h"
#include "rootio/TFile.h"
#include "rootio/TFolder.h"
#include "rootio/TGenericObject.h"
#include "rootio/TGraph.h"
#include "rootio/TH1.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Builds ROOT files from objects made in memory, reads them back and compares the two sides as
// JSON text or by value. WriteSampleFile is the common source: it registers the user class
// descriptions, writes one object of many kinds and returns deep copies, which the round-trip test
// holds against what TFile gives back. The jsroot test runs an outside reader on such a file
// through RunProgram and compares its summary with our own reading. The other tests write small
// files for one subject each: user classes, object references, ranged numbers, large payloads,
// failures, file modes and JSON text. A file has to be closed before it is opened again, and the
// user class descriptions have to be added before a record of that class is written.
extern char** environ;

using namespace rootio;
using namespace rootiotest;
namespace fs = std::filesystem;

namespace
{

// The process id in the name keeps test programs that run at the same time apart. Within one
// process each call gives the same directory and creates it again if an earlier test has removed
// it.
fs::path TempDir()
{
  fs::path d = fs::temp_directory_path() / ("rootio_test_" + std::to_string(::getpid()));
  fs::create_directories(d);
  return d;
}

// A user class streamed member-wise, as a run header is: a base with
// statistics and a derived class with numbers, lines and arrays.
void AddRunHeaderInfos(TFile& f)
{
  // The base class is described in full before AddBase hands it to the derived class below, so
  // TZgoRunHeader builds on a finished description.
  TStreamerInfo stats("TZgoStats", 2);
  stats.AddBase("TObject");
  stats.AddMember("fIpSumString", "TObjString", "line 20");
  stats.AddMember("fIpSum", "Double_t", "sum of Ip");
  // The last argument is the length of a fixed array: the record must supply 32 values for this
  // member, as MakeRunHeader does.
  stats.AddMember("fPosSum", "Double_t", "positron sums", 32);
  stats.AddMember("fNPosDetectors", "Int_t");
  TStreamerInfo hdr("TZgoRunHeader", 5);
  hdr.AddBase(stats);
  hdr.AddMember("fRunTitle", "TObjString", "line 00");
  hdr.AddMember("fRunNumber", "UInt_t");
  hdr.AddMember("fSampleTemperature", "Float_t");
  hdr.AddMember("fNHist", "Int_t");
  hdr.AddMember("fTimeZero", "Double_t", "", 32);
  f.AddStreamerInfo(stats);
  f.AddStreamerInfo(hdr);

  // Every kind of member a user class may have.
  TStreamerInfo rich("TRichRecord", 2);
  rich.AddBase("TNamed");
  rich.AddMember("fFlag", "Bool_t");
  rich.AddMember("fShort", "Short_t");
  rich.AddMember("fBig", "Long64_t");
  rich.AddMember("fUBig", "ULong64_t");
  rich.AddMember("fFloats", "Float_t", "", 4);
  rich.AddMember("fText", "TString");
  rich.AddMember("fStd", "std::string");
  rich.AddMember("fVec", "vector<double>");
  rich.AddMember("fIVec", "vector<int>");
  rich.AddMember("fSVec", "vector<string>");
  // The count comes before the array it measures. Members are streamed in the order they are
  // described, and a reader must know fN before it can tell how many values follow.
  rich.AddMember("fN", "Int_t");
  rich.AddCountedArray("fValues", "Double_t", "fN", "values");
  // For Double32_t the title carries the range and the bit count. With 16 bits over 0 to 100 a
  // step is 100 / 65536, and the value 50.0 is exactly step 32768, so it comes back without
  // rounding and the JSON texts can match.
  rich.AddMember("fScaled", "Double32_t", "[0,100,16]");
  rich.AddMember("fWhen", "TDatime");
  // The star makes these members pointers, which can be null: MakeRich fills fLine and leaves
  // fNone null, so both cases are written.
  rich.AddMember("fLine", "TObjString*");
  rich.AddMember("fNone", "TObjString*");
  f.AddStreamerInfo(rich);
}

// Supplies one value for each member of TRichRecord, the name and title of its TNamed base
// included. The names must be those given in AddRunHeaderInfos, and the kind of each value must
// suit the described type.
std::unique_ptr<TGenericObject> MakeRich()
{
  auto rec = std::make_unique<TGenericObject>("TRichRecord", 2);
  rec->Set("fName", TValue::String("rich"));
  rec->Set("fTitle", TValue::String("all member kinds"));
  rec->Set("fFlag", TValue::Bool(true));
  rec->Set("fShort", TValue::Int(-12));
  // Needs more than 32 bits, so a reader or writer that cut Long64_t short would change it.
  rec->Set("fBig", TValue::Int(-1234567890123LL));
  rec->Set("fUBig", TValue::UInt(1234567890123ULL));
  // All four values are exact in single precision, 1e10 too, since it is 9765625 * 1024 and
  // 9765625 fits in 24 bits. A value such as 0.1 would come back changed and break the text
  // comparison.
  rec->Set("fFloats", TValue::RealArray({0.5, -1.25, 3.0, 1e10}));
  // At 260 characters the string is beyond the 254 that a one-byte length can express, so the long
  // form is used.
  rec->Set("fText", TValue::String(std::string(260, 't')));
  rec->Set("fStd", TValue::String("std text"));
  rec->Set("fVec", TValue::RealArray({1.5, 2.5}));
  rec->Set("fIVec", TValue::IntArray({-1, 2, 3}));
  rec->Set("fSVec", TValue::StringArray({"a", "bc"}));
  // Must equal the number of elements in fValues, because the reader sizes the array from this
  // member.
  rec->Set("fN", TValue::Int(3));
  rec->Set("fValues", TValue::RealArray({0.1, 0.2, 0.3}));
  rec->Set("fScaled", TValue::Real(50.0));
  rec->Set("fWhen", TValue::Object(std::make_unique<TDatime>(2024, 2, 29, 23, 59, 58)));
  rec->Set("fLine", TValue::Object(std::make_unique<TObjString>("pointed-to line")));
  rec->Set("fNone", TValue::Object(nullptr));
  return rec;
}

std::unique_ptr<TGenericObject> MakeRunHeader()
{
  // Members of base and derived class in one flat record.
  auto rec = std::make_unique<TGenericObject>("TZgoRunHeader", 5);
  rec->Set("fIpSumString", TValue::Object(std::make_unique<TObjString>("20 Sum Ip             : 2000 200 /mAs")));
  rec->Set("fIpSum", TValue::Real(2000.0));
  // The vector has the 32 elements that the class description promises. One element differs from
  // the -1 filler, so a shifted array would be noticed.
  std::vector<double> pos(32, -1.0);
  pos[0] = 12.5;
  rec->Set("fPosSum", TValue::RealArray(pos));
  rec->Set("fNPosDetectors", TValue::Int(8));
  rec->Set("fRunTitle", TValue::Object(std::make_unique<TObjString>("00 Title: Sample: A")));
  rec->Set("fRunNumber", TValue::UInt(2047));
  rec->Set("fSampleTemperature", TValue::Real(3.25));
  rec->Set("fNHist", TValue::Int(8));
  std::vector<double> t0(32, -1.0);
  t0[1] = 100.5;
  rec->Set("fTimeZero", TValue::RealArray(t0));
  return rec;
}

// Holds clones, so the expected objects stay valid after the originals and the file that wrote
// them are gone. The order is that of insertion, not the order of the keys in the file.
struct Written {
  std::vector<std::pair<std::string, std::unique_ptr<TObject>>> objects; // key path -> object
};

// Returns a value, so it checks with EXPECT: the ASSERT macros of GoogleTest return without a
// value and work only in void functions. A failed step is therefore recorded and the writing goes
// on.
Written WriteSampleFile(const std::string& path)
{
  Written w;
  TFile f;
  // ROOT's compression setting is algorithm * 100 + level, so 101 is zlib at level 1. The
  // round-trip test expects to read the same number back.
  Status st = f.Create(path, "rootio test file", 101);
  EXPECT_TRUE(st) << st.message();
  AddRunHeaderInfos(f);

  auto header = std::make_unique<TFolder>("RunHeader", "XeloRoot Run Header Info");
  header->SetOwner();
  auto* runInfo = header->Emplace<TObjArray>();
  runInfo->SetName("RunInfo");
  runInfo->Emplace<TObjString>("000 - Version: 1 -@0");
  runInfo->Emplace<TObjString>("008 - Run Number: 2047 -@1");
  auto* det = header->Emplace<TObjArray>();
  det->SetName("DetectorInfo");
  auto* det1 = det->Emplace<TObjArray>();
  det1->SetName("Detector001");
  det1->Emplace<TObjString>("028 - Time Zero Bin: 0.250000 -@2");
  auto* summary = header->Emplace<TObjArray>();
  summary->SetName("RunSummary");
  summary->Emplace<TObjString>(std::string(300, 'x') + " RA-L = 1.5"); // long string: 4-byte length
  // The copy is taken now but the folder itself is written further down. Changing header in
  // between would make the file differ from what the test expects.
  w.objects.emplace_back("RunHeader", header->Clone());

  auto histos = std::make_unique<TFolder>("histos", "Histograms");
  TFolder* mod = histos->AddFolder("DecayAnaModule", "xeLO decay histograms");
  for (int h = 1; h <= 2; ++h) {
    char name[16];
    std::snprintf(name, sizeof name, "hDecay%03d", h);
    // The 1001 bins are 1 wide with the integers 0 to 1000 at their centres. The loop below stops
    // at bin 1000, so the last bin stays empty.
    auto* hist = mod->Emplace<TH1F>(name, name, 1001, -0.5, 1000.5);
    for (int b = 1; b <= 1000; ++b)
      hist->SetBinContent(b, double((b * 37 + h) % 500));
    // Has to follow the loop: each SetBinContent call counts as an entry and would alter a number
    // set before it.
    hist->SetEntries(12345.0 + h);
  }
  w.objects.emplace_back("histos", histos->Clone());

  auto info = std::make_unique<TFolder>("RunInfo", "ZGO RunInfo");
  info->Add(MakeRunHeader());
  w.objects.emplace_back("RunInfo", info->Clone());

  auto h1d = std::make_unique<TH1D>("h1d", "variable bins;x;y", std::vector<double>{0.0, 0.5, 2.0, 5.0});
  // The edges 0, 0.5, 2 and 5 put 0.2 in bin 1 and 3.0 in bin 3, while -1.0 goes to underflow. Bin
  // 2 stays empty.
  h1d->Fill(0.2, 2.0);
  h1d->Fill(3.0, 0.5);
  h1d->Fill(-1.0);
  h1d->Sumw2();
  // An error of 0.75 on an empty bin cannot be derived from its content, so it survives the round
  // trip only if the stored squares of the errors are written and read.
  h1d->SetBinError(2, 0.75);
  w.objects.emplace_back("h1d", h1d->Clone());

  auto h2d = std::make_unique<TH2D>("hcorr", "Minuit2 Output Correlation Matrix", 3, 0.0, 3.0, 3, 0.0, 3.0);
  // The fills hit the lower edges, so i and j land in bins i + 1 and j + 1. Cells on the diagonal
  // get 1 and the others -0.25 * (i + j): for i = 1 and j = 2 that is -0.75.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      h2d->Fill(i, j, i == j ? 1.0 : -0.25 * (i + j));
  w.objects.emplace_back("hcorr", h2d->Clone());

  auto g = std::make_unique<TGraphErrors>(std::vector<double>{1, 2, 3}, std::vector<double>{0.1, 0.4, 0.9},
                                          std::vector<double>{0, 0, 0}, std::vector<double>{0.01, 0.02, 0.03});
  g->SetNameTitle("asym", "asymmetry");
  w.objects.emplace_back("asym", g->Clone());

  auto rich = MakeRich();
  // Written ahead of the objects built before it, which is why rich comes first in the key list
  // that the round-trip test expects.
  EXPECT_TRUE(f.WriteObject(*rich));
  w.objects.emplace_back("rich", rich->Clone());

  auto line = std::make_unique<TObjString>("a line of text");
  TList list;
  list.SetName("lst");
  list.Add(std::make_unique<TObjString>("first"), "opt");
  // The list takes ownership of what it is given, so it gets a clone and h1d stays usable for its
  // own writes below.
  list.Add(h1d->Clone());
  auto holes = std::make_unique<TObjArray>();
  holes->SetName("holes");
  holes->AddAt(std::make_unique<TObjString>("slot 2"), 2); // slots 0 and 1 stay empty
  list.Add(std::move(holes));

  EXPECT_TRUE(f.WriteObject(*header));
  EXPECT_TRUE(f.WriteObject(*histos));
  EXPECT_TRUE(f.WriteObject(*info));
  EXPECT_TRUE(f.WriteObject(*h1d));
  EXPECT_TRUE(f.WriteObject(*h2d, "hcorr"));
  EXPECT_TRUE(f.WriteObject(*h2d, "hcorr", kOverwrite)); // replaces, stays cycle 1
  EXPECT_TRUE(f.WriteObject(*g));
  EXPECT_TRUE(f.WriteObject(*line, "note"));
  EXPECT_TRUE(f.WriteObject(*line, "note")); // a second cycle
  EXPECT_TRUE(f.WriteObject(list, "lst"));
  // Recorded once, though the file has two cycles of note. A path without a cycle number finds the
  // newest one, and both hold the same text.
  w.objects.emplace_back("note", line->Clone());
  w.objects.emplace_back("lst", list.Clone());

  TDirectory* sub = f.mkdir("sub");
  EXPECT_NE(sub, nullptr);
  // Created before h1d_in_sub is written, so inner is the first key of its parent directory and is
  // listed ahead of that histogram.
  TDirectory* inner = sub->mkdir("inner", "an inner directory");
  EXPECT_TRUE(sub->WriteObject(*h1d, "h1d_in_sub"));
  EXPECT_TRUE(inner->WriteObject(*g, "g_in_inner"));
  w.objects.emplace_back("sub/h1d_in_sub", h1d->Clone());
  w.objects.emplace_back("sub/inner/g_in_inner", g->Clone());
  // The status of Close is checked like that of a write, since an error may first show when the
  // file is finished.
  st = f.Close();
  EXPECT_TRUE(st) << st.message();
  return w;
}

// Finds an executable in PATH.
std::string FindInPath(const std::string& prog)
{
  const char* path = std::getenv("PATH");
  if (!path)
    return std::string();
  std::string p = path;
  std::size_t start = 0;
  // The comparison includes p.size(), so the piece after a trailing colon gets its turn too. There
  // find returns npos, the piece is empty and is skipped, and the loop ends.
  while (start <= p.size()) {
    std::size_t end = p.find(':', start);
    std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty()) {
      fs::path cand = fs::path(dir) / prog;
      if (::access(cand.c_str(), X_OK) == 0)
        return cand.string();
    }
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return std::string();
}

// Runs argv (no shell) and returns its standard output; false on failure.
bool RunProgram(const std::vector<std::string>& args, const std::string& cwd, std::string& out)
{
  // Element 0 is the end to read from and element 1 the end to write to. The child writes into the
  // pipe and this process reads from it.
  int pipefd[2];
  if (::pipe(pipefd) != 0)
    return false;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Standard output of the child becomes the write end of the pipe. Its standard error is not
  // redirected, so messages still reach the test log.
  posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
  posix_spawn_file_actions_addclose(&fa, pipefd[0]);
  // The directory changes in the child alone. The change comes before the program is started, so a
  // relative argv[0] or file argument would be looked up from cwd; the callers pass absolute paths
  // for those.
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  std::vector<char*> argv;
  // The strings are borrowed from args, which outlives the call. The cast is needed because
  // posix_spawn takes pointers to non-const char; args must hold at least the program.
  for (const auto& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  // Unlike posix_spawnp, this call does not search PATH, which is why node is located with
  // FindInPath first. A failure is returned as an error number, not through errno.
  int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(pipefd[1]);
  if (rc != 0) {
    ::close(pipefd[0]);
    return false;
  }
  char buf[65536];
  ssize_t n;
  // The output is drained before waitpid. A child that filled the pipe would block on its write,
  // and waiting for it first would then never end. The loop sees the end of the data because the
  // parent's own copy of the write end is already closed.
  while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0)
    out.append(buf, std::size_t(n));
  ::close(pipefd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal or leaving with a nonzero code counts as failed. The text read so
  // far stays in out, where the callers print it.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

TEST(RootioWrite, EveryWrittenClassReadsBackUnchanged)
{
  fs::path file = TempDir() / "roundtrip.root";
  Written w = WriteSampleFile(file.string());
  TFile f;
  Status st = f.Open(file.string());
  ASSERT_TRUE(st) << st.message();
  EXPECT_EQ(f.GetCompress(), 101);
  EXPECT_EQ(f.GetStreamerInfoError(), "");
  for (const auto& [path, obj] : w.objects) {
    SCOPED_TRACE(path);
    std::unique_ptr<TObject> back;
    st = f.Get(path, back);
    ASSERT_TRUE(st) << st.message();
    EXPECT_STREQ(back->ClassName(), obj->ClassName());
    // Comparing the JSON text covers whatever ToJson prints, numbers included, so the sample
    // values have to survive storage without rounding.
    EXPECT_EQ(ToJson(*back), ToJson(*obj));
  }
  std::vector<std::string> keys;
  ListKeys(f, "", keys);
  // Keys come in writing order, with the newest cycle of a name first, and the contents of a
  // directory follow its own key. The single hcorr entry shows that kOverwrite replaced the first
  // write, while note has both cycles.
  std::vector<std::string> want = {"rich;1 TRichRecord",
                                   "RunHeader;1 TFolder",
                                   "histos;1 TFolder",
                                   "RunInfo;1 TFolder",
                                   "h1d;1 TH1D",
                                   "hcorr;1 TH2D",
                                   "asym;1 TGraphErrors",
                                   "note;2 TObjString",
                                   "note;1 TObjString",
                                   "lst;1 TList",
                                   "sub;1 TDirectory",
                                   "sub/inner;1 TDirectory",
                                   "sub/inner/g_in_inner;1 TGraphErrors",
                                   "sub/h1d_in_sub;1 TH1D"};
  EXPECT_EQ(keys, want);

  // The folder searches the readers of run files use.
  std::unique_ptr<TFolder> histos;
  ASSERT_TRUE(f.GetObject("histos", histos));
  auto* h = dynamic_cast<TH1F*>(histos->FindObjectAny("hDecay002"));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->GetNbinsX(), 1001);
  EXPECT_EQ(h->GetBinContent(10), double((10 * 37 + 2) % 500));
  EXPECT_EQ(h->GetEntries(), 12347.0);
  std::unique_ptr<TFolder> runInfo;
  ASSERT_TRUE(f.GetObject("RunInfo", runInfo));
  // The record has no fName, so it is found under its class name.
  auto* rh = dynamic_cast<TGenericObject*>(runInfo->FindObjectAny("TZgoRunHeader"));
  ASSERT_NE(rh, nullptr);
  EXPECT_EQ(rh->GetInt("fRunNumber"), 2047);
  EXPECT_EQ(rh->GetReal("fIpSum"), 2000.0); // read back from the base record
  // MakeRunHeader set the base members directly on the record. On reading they are sorted by the
  // class descriptions, so the base now exists as a record of its own.
  ASSERT_NE(rh->GetBase("TZgoStats"), nullptr);
  EXPECT_EQ(dynamic_cast<const TObjString*>(rh->GetObject("fRunTitle"))->GetString(), "00 Title: Sample: A");
  EXPECT_FLOAT_EQ(float(rh->GetReal("fSampleTemperature")), 3.25f);
  // The file describes every class it holds, the user classes included.
  std::vector<std::string> names;
  for (const auto* i : f.GetStreamerInfos())
    names.push_back(i->GetName());
  // Some of these, such as TH1, TAxis and TNamed, are not written as keys here: they are bases or
  // members of the written classes and need a description as well.
  for (const char* cls : {"TFolder", "TObjArray", "TObjString", "TH1F", "TH1D", "TH2D", "TH1", "TH2", "TAxis",
                          "TGraphErrors", "TGraph", "TList", "TZgoRunHeader", "TZgoStats", "TNamed", "TObject"})
    EXPECT_NE(std::find(names.begin(), names.end(), cls), names.end()) << cls;
  std::unique_ptr<TObjString> note1;
  ASSERT_TRUE(f.GetObject("note;1", note1));
  fs::remove_all(file.parent_path());
}

TEST(RootioWrite, JsrootReadsWhatWeWrite)
{
  std::string node = FindInPath("node");
  // The default location is relative to the test data, and the environment variable below
  // overrides it.
  fs::path jsdir = fs::path(XELO_TEST_DATA_DIR) / ".." / "rootio" / "jsroot";
  if (const char* env = std::getenv("XELO_JSROOT_DIR"))
    jsdir = env;
  XELO_NEED_JSROOT(!node.empty() && fs::exists(jsdir / "node_modules" / "jsroot"), jsdir.string());
  fs::path file = TempDir() / "oracle.root";
  Written w = WriteSampleFile(file.string());
  std::string out;
  // The script name is relative and found because the child runs in jsdir. The data file lies
  // elsewhere, so it is passed with its full path.
  ASSERT_TRUE(RunProgram({node, "summary.mjs", file.string()}, jsdir.string(), out)) << out;
  jsontest::J js;
  ASSERT_TRUE(jsontest::ParseJson(out, js)) << out.substr(0, 300);
  jsontest::BytesFromLatin1(js);

  TFile f;
  ASSERT_TRUE(f.Open(file.string()));
  std::vector<std::string> keys;
  ListKeys(f, "", keys);
  std::vector<std::string> jsKeys;
  for (const auto& k : js.at("keys"))
    jsKeys.push_back(k.get<std::string>());
  EXPECT_EQ(jsKeys, keys);
  // The loop visits just what jsroot reported, so an object it skipped would raise no difference.
  // The count catches that: 14 keys less the directories sub and sub/inner leave 12 objects, both
  // cycles of note included.
  int compared = 0;
  for (const auto& kv : js.at("objects").items()) {
    SCOPED_TRACE(kv.key());
    std::unique_ptr<TObject> obj;
    ASSERT_TRUE(f.Get(kv.key(), obj));
    jsontest::J ours;
    ASSERT_TRUE(jsontest::ParseJson(ToJson(*obj), ours));
    std::vector<std::string> diffs;
    jsontest::Contains(kv.value(), ours, kv.key(), diffs);
    EXPECT_TRUE(diffs.empty()) << (diffs.empty() ? std::string() : diffs.front());
    ++compared;
  }
  // jsroot read every object key we wrote.
  EXPECT_EQ(compared, 12);
  fs::remove_all(file.parent_path());
}

namespace
{

// A caller's own C++ class, streamed member-wise through a record.
class TRunStamp : public TUserObject
{
public:
  // This name links the object to its class description and to the record converter, so it must
  // equal the name used in both places.
  const char* ClassName() const override { return "TRunStamp"; }
  std::unique_ptr<TObject> Clone() const override { return std::make_unique<TRunStamp>(*this); }
  bool IsFolder() const override { return true; }
  // Turns the object into a record for writing. Member names and kinds must agree with the
  // description in the test below, which is why the label is wrapped in a TObjString although the
  // class keeps a plain string.
  bool FillRecord(TGenericObject& rec) const override
  {
    rec.Set("fRun", TValue::Int(fRun));
    rec.Set("fLabel", TValue::Object(std::make_unique<TObjString>(fLabel)));
    rec.Set("fStart", TValue::UInt(fStart));
    return true;
  }
  // The reverse of FillRecord, with the signature that RegisterRecordConverter takes. It returns a
  // new object that the caller owns.
  static std::unique_ptr<TObject> FromRecord(TGenericObject& rec)
  {
    auto s = std::make_unique<TRunStamp>();
    s->fRun = int(rec.GetInt("fRun"));
    // The cast gives null when the member is missing or of another class, and the label then stays
    // empty.
    if (const auto* l = dynamic_cast<const TObjString*>(rec.GetObject("fLabel")))
      s->fLabel = l->GetString();
    s->fStart = uint32_t(rec.GetInt("fStart"));
    return s;
  }
  int fRun = 0;
  std::string fLabel;
  uint32_t fStart = 0;
};

} // namespace

TEST(RootioWrite, UserClassThroughItsOwnCppType)
{
  TStreamerInfo info("TRunStamp", 3);
  info.AddBase("TObject");
  info.AddMember("fRun", "Int_t", "run number");
  info.AddMember("fLabel", "TObjString");
  info.AddMember("fStart", "UInt_t", "start time");
  // The stored checksum must have kept pace with the members added above; a value taken before
  // them would differ from the computed one.
  EXPECT_EQ(info.GetCheckSum(), info.ComputeCheckSum());
  fs::path file = TempDir() / "user.root";
  {
    // The inner scope ends the writing TFile before the same path is opened for reading.
    TFile f;
    ASSERT_TRUE(f.Create(file.string()));
    f.AddStreamerInfo(info);
    TFolder folder("RunInfo", "run info");
    auto stamp = std::make_unique<TRunStamp>();
    stamp->fRun = 4711;
    stamp->fLabel = "02 Run Number: 4711";
    stamp->fStart = 1700000000u;
    folder.Add(std::move(stamp));
    Status st = f.WriteObject(folder);
    ASSERT_TRUE(st) << st.message();
    ASSERT_TRUE(f.Close());
  }
  TFile f;
  ASSERT_TRUE(f.Open(file.string()));
  std::unique_ptr<TFolder> folder;
  ASSERT_TRUE(f.GetObject("RunInfo", folder));
  // Without a converter the reader gives the generic record ...
  auto* rec = dynamic_cast<TGenericObject*>(folder->FindObject("TRunStamp"));
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->GetClassVersion(), 3);
  EXPECT_EQ(rec->GetInt("fRun"), 4711);
  // ... with one, the caller's class.
  RegisterRecordConverter("TRunStamp", &TRunStamp::FromRecord);
  // Reading again is needed because conversion happens while an object is read: the folder
  // obtained earlier keeps its generic record. This call replaces that folder, so rec must not be
  // used afterwards.
  ASSERT_TRUE(f.GetObject("RunInfo", folder));
  auto* stamp = dynamic_cast<TRunStamp*>(folder->FindObject("TRunStamp"));
  ASSERT_NE(stamp, nullptr);
  EXPECT_EQ(stamp->fLabel, "02 Run Number: 4711");
  EXPECT_EQ(stamp->fStart, 1700000000u);
  // The registration belongs to the process, not to this file. Passing null withdraws it, so later
  // tests do not get TRunStamp objects.
  RegisterRecordConverter("TRunStamp", nullptr);
  fs::remove_all(file.parent_path());
}

// ROOT may store an object that appears twice as a reference to the first
// one; the reader gives an independent copy.
TEST(RootioWrite, ObjectReferencesGiveCopies)
{
  fs::path file = TempDir() / "refs.root";
  {
    TFile f;
    ASSERT_TRUE(f.Create(file.string(), "", 0)); // uncompressed: bytes can be patched
    TList list;
    list.Add(std::make_unique<TObjString>("alpha"));
    list.Add(std::make_unique<TObjString>("beta"));
    ASSERT_TRUE(f.WriteObject(list, "pair"));
    ASSERT_TRUE(f.Close());
  }
  std::string bytes = ReadText(file.string());
  int64_t seekKey;
  {
    TFile f;
    ASSERT_TRUE(f.Open(file.string()));
    seekKey = f.FindKey("pair")->GetSeekKey();
  }
  // The explicit length 11 keeps the terminating zero in the search text. It matches the
  // zero-terminated class name that introduces the first list element; the search starts at the
  // record of this key.
  std::size_t cls = bytes.find(std::string("TObjString\0", 11), std::size_t(seekKey));
  // Byte 4 is the length stored in front of the text. The literal is split because b and e are hex
  // digits and would otherwise be taken into the \x escape.
  std::size_t beta = bytes.find("\x04"
                                "beta",
                                std::size_t(seekKey));
  ASSERT_NE(cls, std::string::npos);
  ASSERT_NE(beta, std::string::npos);
  // First slot: byte count, new-class tag, name; the object's tag is the
  // record offset of that byte count + 2. Second slot: byte count, class
  // reference, object; its class word becomes an object reference.
  uint32_t tag = uint32_t(cls - 8 - std::size_t(seekKey) + 2);
  // Steps back from the length byte over the 10 bytes of TObject data, the 2-byte version and the
  // 4-byte count of the object, then over the 4-byte class word, to the start of that word.
  std::size_t word = beta - 10 - 2 - 4 - 4;
  // ROOT numbers are big-endian, so the highest byte goes first: i = 0 shifts by 24 and i = 3 by
  // 0. For a byte count at record offset 60 the tag is 62, stored as 00 00 00 3E.
  for (int i = 0; i < 4; ++i)
    bytes[word + std::size_t(i)] = char(tag >> (24 - 8 * i));
  TFile g;
  ASSERT_TRUE(g.OpenMemory(bytes.data(), bytes.size()));
  std::unique_ptr<TList> back;
  Status st = g.GetObject("pair", back);
  ASSERT_TRUE(st) << st.message();
  ASSERT_EQ(back->GetSize(), 2u);
  EXPECT_EQ(back->At(0)->GetName(), "alpha");
  EXPECT_EQ(back->At(1)->GetName(), "alpha");
  // The list owns its entries, so two slots sharing one object would delete it twice.
  EXPECT_NE(back->At(0), back->At(1));
  fs::remove_all(file.parent_path());
}

// Writer and reader apply the same Double32_t/Float16_t ranges, "pi" forms
// too, in the C and a comma-decimal locale (a file is read in the viewer's
// locale: there "1.5" once read as 1).
TEST(RootioWrite, RangedMembersReadBackWithinTheirPrecision)
{
  struct Case {
    const char* type;
    const char* range;
    double value, tolerance;
  };
  // Where a range and bit count are given, the tolerance is one step, (max - min) / 2^bits: -25 to
  // 50 in 12 bits gives 75 / 4096. The form without a count uses 32 bits, a step near 1.5e-9, well
  // inside 1e-8. The case with upper limit 1.5 holds 1.25, which would not fit if the limit were
  // read as 1.
  const Case cases[] = {
      {"Double32_t", "[0,100,16]", 50.0, 100.0 / 65536},
      {"Double32_t", "[0,2*pi,16]", 4.5, 2 * M_PI / 65536},
      {"Double32_t", "[-pi,pi]", -3.0, 1e-8},
      {"Double32_t", "[-pi/2,pi/2,20]", 1.25, M_PI / 1048576},
      {"Float16_t", "[0,2*pi,12]", 6.0, 2 * M_PI / 4096},
      {"Double32_t", "[0,0,10]", 1.5, 1.5 / 512}, // no range: mantissa of 10 bits
      {"Double32_t", "[0,1.5,16]", 1.25, 1.5 / 65536},
      {"Float16_t", "[-2.5e1,.5e2,12]", 30.0, 75.0 / 4096},
  };
  fs::path file = TempDir() / "ranges.root";
  {
    TFile f;
    ASSERT_TRUE(f.Create(file.string()));
    TStreamerInfo info("TRanged", 1);
    info.AddBase("TObject");
    for (std::size_t i = 0; i < std::size(cases); ++i)
      info.AddMember("fV" + std::to_string(i), cases[i].type, cases[i].range);
    f.AddStreamerInfo(info);
    TGenericObject rec("TRanged", 1);
    for (std::size_t i = 0; i < std::size(cases); ++i)
      rec.Set("fV" + std::to_string(i), TValue::Real(cases[i].value));
    ASSERT_TRUE(f.WriteObject(rec, "ranged"));
    ASSERT_TRUE(f.Close());
  }
  // a file written elsewhere, read in either locale
  for (const char* name : locales::kNames) {
    // Lives for one pass of the loop. The file is opened inside it, so the range texts are parsed
    // under this locale and not under the one in force when they were written.
    const locales::ScopedCLocale locale(name);
    ASSERT_TRUE(locale.ok());
    TFile f;
    ASSERT_TRUE(f.Open(file.string()));
    std::unique_ptr<TGenericObject> back;
    Status st = f.GetObject("ranged", back);
    ASSERT_TRUE(st) << st.message();
    for (std::size_t i = 0; i < std::size(cases); ++i)
      EXPECT_NEAR(back->GetReal("fV" + std::to_string(i)), cases[i].value, cases[i].tolerance)
          << name << " " << cases[i].type << " " << cases[i].range;
  }
  fs::remove_all(file.parent_path());
}

// Payloads above 16 MiB are split into several compressed blocks.
TEST(RootioWrite, LargeObjectsSpanSeveralCompressedBlocks)
{
  fs::path file = TempDir() / "big.root";
  // A block header stores its size in three bytes, at most 16777215, and 2200000 cells of 8 bytes
  // come to 17600000, so one block is not enough.
  const int nbins = 2200000; // 17.6 MB of cells
  TH1D big("big", "", nbins, 0.0, 1.0);
  // SetArray wants the underflow and overflow cells as well, hence two more than the number of
  // bins.
  std::vector<double> cells(std::size_t(nbins) + 2);
  uint32_t x = 1;
  for (auto& c : cells) {
    // A fixed sequence gives the same data on each run; unsigned arithmetic wraps at 2^32 by
    // definition. The shift keeps the top 12 bits, so cells are 0 to 4095: the first x is
    // 1015568748, which gives 968.
    x = x * 1664525u + 1013904223u;
    c = double(x >> 20);
  }
  ASSERT_TRUE(big.SetArray(cells));
  {
    TFile f;
    ASSERT_TRUE(f.Create(file.string()));
    ASSERT_TRUE(f.WriteObject(big));
    ASSERT_TRUE(f.Close());
  }
  TFile f;
  ASSERT_TRUE(f.Open(file.string()));
  const TKey* key = f.FindKey("big");
  ASSERT_NE(key, nullptr);
  // The unpacked length is above the limit of one block, which proves that the file really holds
  // the split case.
  EXPECT_GT(key->GetObjlen(), 0xFFFFFF);
  EXPECT_TRUE(key->IsCompressed());
  std::unique_ptr<TH1D> back;
  ASSERT_TRUE(f.GetObject("big", back));
  EXPECT_EQ(back->GetArray(), cells);
  fs::remove_all(file.parent_path());
}

TEST(RootioWrite, FailuresAreReportedAndLeaveNothingBehind)
{
  TFile f;
  Status st = f.Create("/nonexistent-dir/x.root");
  EXPECT_FALSE(st);
  EXPECT_NE(st.message().find("cannot create"), std::string::npos);

  fs::path dir = TempDir();
  fs::path file = dir / "bad.root";
  TFile g;
  ASSERT_TRUE(g.Create(file.string()));
  TGenericObject unknown("TNoSuchClass", 1);
  // The record is refused because its class was never described. The file stays usable: it can
  // still be closed and, as checked below, holds no key from the failed attempt.
  st = g.WriteObject(unknown, "x");
  EXPECT_FALSE(st);
  EXPECT_NE(st.message().find("no StreamerInfo for class TNoSuchClass"), std::string::npos);
  EXPECT_FALSE(g.Create(file.string())); // already open
  ASSERT_TRUE(g.Close());
  // Only the finished file is in the directory: no temporary left over.
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir))
    n += e.path().filename() != "bad.root";
  EXPECT_EQ(n, 0);
  TFile r;
  ASSERT_TRUE(r.Open(file.string()));
  EXPECT_TRUE(r.GetListOfKeys().empty());
  EXPECT_FALSE(r.WriteObject(unknown)); // read-only
  fs::remove_all(dir);
}

// A written file honours the umask when it is new, keeps the mode of the
// file it replaces, and is written at the end of a symbolic link (the link
// stays); a file written into a caller's descriptor reads back the same.
TEST(RootioWrite, ModesLinksAndDescriptors)
{
  fs::path dir = TempDir() / "modes";
  fs::create_directories(dir);
  auto write = [](const std::string& path) {
    TFile f;
    TH1F h("h", "t", 3, 0.0, 3.0);
    h.SetBinContent(2, 7.0);
    // Stops at the first step that fails, so a file that could not be created is neither written
    // to nor closed.
    return f.Create(path) && f.WriteObject(h) && f.Close();
  };
  auto modeOf = [](const fs::path& p) {
    struct stat st;
    stat(p.c_str(), &st);
    // The mask drops the file type bits from st_mode and keeps the permission, set-id and sticky
    // bits.
    return st.st_mode & 07777;
  };
  // The umask belongs to the whole process, so the old value is kept and put back once the new
  // files exist. A new file gets 0666 without the masked bits: 022 leaves 0644 and 027 leaves
  // 0640.
  const mode_t old = umask(022);
  ASSERT_TRUE(write((dir / "new.root").string()));
  EXPECT_EQ(modeOf(dir / "new.root"), 0644u);
  umask(027);
  ASSERT_TRUE(write((dir / "new2.root").string()));
  EXPECT_EQ(modeOf(dir / "new2.root"), 0640u);
  umask(old);

  // Mode 0604 differs from what either umask above produces, so finding it after the rewrite shows
  // that it was taken over from the replaced file.
  chmod((dir / "new.root").c_str(), 0604);
  // The target is relative and is resolved from the directory of the link, not from the working
  // directory.
  fs::create_symlink("new.root", dir / "link.root");
  ASSERT_TRUE(write((dir / "link.root").string()));
  EXPECT_TRUE(fs::is_symlink(dir / "link.root"));
  EXPECT_EQ(modeOf(dir / "new.root"), 0604u);

  {
    const std::string path = (dir / "fd.root").string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    TFile f;
    TH1F h("h", "t", 3, 0.0, 3.0);
    h.SetBinContent(2, 7.0);
    ASSERT_TRUE(f.CreateOnDescriptor(fd, path));
    ASSERT_TRUE(f.WriteObject(h));
    ASSERT_TRUE(f.Close());
    // The descriptor remains the caller's: close succeeds here only because TFile::Close has left
    // it open.
    EXPECT_EQ(::close(fd), 0);
  }
  for (const char* name : {"new.root", "link.root", "fd.root"}) {
    TFile r;
    ASSERT_TRUE(r.Open((dir / name).string())) << name;
    // The base type is enough to receive the TH1F, since GetObject accepts an object of a derived
    // class.
    std::unique_ptr<TH1> h;
    ASSERT_TRUE(r.GetObject("h", h)) << name;
    EXPECT_EQ(h->GetBinContent(2), 7.0);
    EXPECT_EQ(h->GetEntries(), 1.0); // written with the entry its content counts
  }
  std::size_t entries = 0;
  for (const auto& e : fs::directory_iterator(dir))
    entries += e.path().filename().string()[0] == '.';
  EXPECT_EQ(entries, 0u); // no temporary file left
  fs::remove_all(dir);
}

// The dump tool writes valid UTF-8 JSON: text in UTF-8 stays as it is, a
// byte that is no part of a UTF-8 sequence (a Latin-1 name) is written as
// the \u00XX escape of that byte.
TEST(RootioWrite, DumpToolWritesValidUtf8Json)
{
  // Sequences are judged whole. E2 82 lacks its third byte, C0 AF is an overlong form of the slash
  // and ED A0 80 would be the surrogate U+D800, so their bytes are escaped one by one. F0 9F 98 80
  // is the valid U+1F600 and is kept.
  const struct {
    std::string in;
    std::string json;
  } cases[] = {
      {"plain", "\"plain\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"\xb5SR \xe9t\xe9", "\"\\u00b5SR \\u00e9t\\u00e9\""},
      {"cut \xe2\x82", "\"cut \\u00e2\\u0082\""},
      {"\xc0\xaf overlong", "\"\\u00c0\\u00af overlong\""},
      {"\xed\xa0\x80 surrogate", "\"\\u00ed\\u00a0\\u0080 surrogate\""},
      {"\xf0\x9f\x98\x80 and \xff", "\"\xf0\x9f\x98\x80 and \\u00ff\""},
      {"tab\tquote\"", "\"tab\\tquote\\\"\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JsonString(c.in), c.json);
    jsontest::J j;
    EXPECT_TRUE(jsontest::ParseJson(JsonString(c.in), j)) << c.json;
  }

  fs::path file = TempDir() / "latin1.root";
  {
    TFile f;
    // The title mixes both encodings: B5 is a lone Latin-1 byte, while C3 A9 is a valid UTF-8
    // pair.
    TH1F h("h\xb5", "\xb5SR run caf\xc3\xa9", 2, 0.0, 2.0);
    h.SetBinContent(1, 3.0);
    ASSERT_TRUE(f.Create(file.string()) && f.WriteObject(h) && f.Close());
  }
  std::string out;
  // The key is passed with its raw B5 byte, as the argument has to match the stored name and not
  // its escaped JSON form.
  ASSERT_TRUE(RunProgram({ROOTDUMP_BIN, file.string(), "h\xb5"}, file.parent_path().string(), out)) << out;
  jsontest::J j;
  ASSERT_TRUE(jsontest::ParseJson(out, j)) << out.substr(0, 200);
  ASSERT_NE(jsontest::Member(j, "title"), nullptr) << out.substr(0, 300);
  EXPECT_EQ(jsontest::Member(j, "title")->get<std::string>(), "\xc2\xb5SR run caf\xc3\xa9");
  fs::remove(file);
}

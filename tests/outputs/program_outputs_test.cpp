// Every file a command-line program writes, against what another user may
// have put under its name. One table of outputs (program, arguments, the
// file), three behaviours:
// - a symbolic link that another user planted in a sticky, world-writable
//   folder is not followed: root running in a folder of root's where nobody
//   planted the link, and nobody running in a folder of its own where root
//   planted it; the link's target stays as it was;
// - a named pipe under the output's name is refused at once, with a message;
//   the run never waits for a reader.
// Outputs written only where no file exists yet (default settings) meet a
// dangling link: its target must not appear. Programs that go round an
// existing name (convall takes the next free one) only must leave it alone.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BoundedRun.h"
#include "PluginFixtures.h"

namespace
{

namespace fs = std::filesystem;

const std::string kBin = PROGRAMS_DIR;
const std::string kGen = GEN_BIN;
const std::string kSetpriv = "/usr/bin/setpriv";
constexpr uid_t kNobody = 65534;
constexpr size_t kBytes = size_t(8) << 30;
const char* const kVictimText = "the victim's own text\n";

std::string Slurp(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Spit(const std::string& path, const std::string& text)
{
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::vector<std::string> AsNobody(std::vector<std::string> args)
{
  args.insert(args.begin(), {kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups"});
  return args;
}

bounded::Outcome RunIn(const std::vector<std::string>& args, const std::string& dir, unsigned seconds = 120)
{
  return bounded::RunProgram(args, dir, kBytes, seconds,
                             {{"QT_QPA_PLATFORM", "offscreen"}, {"XELOFITPATH", kBin}, {"LC_ALL", "C"}});
}

void Generate(const std::string& dir, const std::vector<std::string>& extra)
{
  std::vector<std::string> args = {kGen, dir};
  args.insert(args.end(), extra.begin(), extra.end());
  const bounded::Outcome o = RunIn(args, dir);
  ASSERT_EQ(o.exitCode, 0) << o.output;
}

// The inputs of the rows, made in the work folder.
void FitRun(const std::string& dir)
{
  Generate(dir, {"ex", "--histos", "2", "--bins", "2000", "--commands", "MIGRAD\nHESSE\nSAVE\n"});
}

// (the programs with a canvas or a window are rows of GUI builds only)
[[maybe_unused]] void PromptRun(const std::string& dir)
{
  Generate(dir, {"ex", "--histos", "2", "--bins", "2000", "--prompt", "5000"});
}

void XeloRootRun(const std::string& dir)
{
  Generate(dir, {"xr", "--format", "xelo-root", "--histos", "2", "--bins", "2000"});
}

// Runs 2041 and 2042 with their fit descriptions 2041_tf.yfl, 2042_tf.yfl.
void Scan(const std::string& dir)
{
  for (const char* run : {"2041", "2042"}) {
    Generate(dir, {std::string("scan_") + run, "--histos", "2", "--bins", "2000", "--commands", "MIGRAD\nSAVE\n"});
    fs::rename(dir + "/scan_" + run + ".yfl", dir + "/" + run + "_tf.yfl");
  }
}

void Nonlocal(const std::string& dir)
{
  plugfix::WriteProfiles(dir + "/profiles", "Syn_E", {5000});
  Spit(dir + "/nonlocal_startup.xml", plugfix::TrimSpXml("nonlocal", "  <fourier_points>16384</fourier_points>\n",
                                                         "./profiles", "Syn_E", "<energy>5000</energy>"));
  Spit(dir + "/film.yfl", "nonlocal film\nFITPARAMETER\n#  No Name  Value  Step\n"
                          "        1 E           5000      0         none\n"
                          "        2 t           0.3       0         none\n"
                          "        3 d           150       0         none\n"
                          "        4 l           500       0         none\n"
                          "        5 xi0         100       0         none\n"
                          "        6 lambdaL     40        1         none\n"
                          "        7 B0          100       1         none\n"
                          "        8 phase       10        1         none\n"
                          "        9 dead        3.05      0         none\n"
                          "\nTHEORY\nasymmetry 1\nuserFcn libvellum.so PNL_PippardFitter 1 2 3 4 5 6 7 8 9\n"
                          "\nCOMMANDS\nMIGRAD\n");
}

[[maybe_unused]] void Plotter(const std::string& dir)
{
  fs::copy_file(XELO_TEST_DATA_DIR "/vesk/scan_tf.db", dir + "/scan_tf.db");
  Spit(dir + "/plot.vsk", "load scan_tf.db\nselect 0\nx dataT\ny Sigma\nplot p.png\nmacro m.C\n");
  // a variable that does not parse: its report goes to the error log
  Spit(dir + "/var.vsk", "load scan_tf.db\nvar bad = $Sigma +\ncol 0 : bad\n");
}

struct Output {
  const char* name; // of the row
  std::string file; // the output, relative to the work folder
  std::function<void(const std::string&)> inputs;
  std::vector<std::string> args; // the program (in the programs' folder) and its arguments
  std::vector<std::string> read; // files it reads, relative to the work folder
  int ok = 0;                    // the status of a run that writes the file
  bool refused = true;           // else the program goes round the name
  bool onlyNew = false;          // written only where nothing stands: the planted link dangles
};

// The row's file in test names and messages.
void PrintTo(const Output& row, std::ostream* os)
{
  *os << row.file;
}

std::vector<Output> Outputs()
{
  std::vector<Output> rows = {
      {"xelofit_ybak", "ex.ybak", FitRun, {"xelofit", "ex.yfl", "-u", "1"}, {"ex.bin"}},
      {"xelofit_report", "MINUIT2.OUTPUT", FitRun, {"xelofit", "ex.yfl", "-u", "1"}, {"ex.bin"}},
      {"xelofit_report_root", "MINUIT2.root", FitRun, {"xelofit", "ex.yfl", "-u", "1"}, {"ex.bin"}},
      {"xelofit_dump_ascii", "ex_0.dat", FitRun, {"xelofit", "ex.yfl", "-u", "1", "--dump", "ascii"}, {"ex.bin"}},
      {"xelofit_dump_root", "ex.root", FitRun, {"xelofit", "ex.yfl", "-u", "1", "--dump", "root"}, {"ex.bin"}},
      {"xelofit_kept_report", "ex-mn2.output", FitRun, {"xelofit", "ex.yfl", "-u", "1", "-k"}, {"ex.bin"}},
      {"xelofit_kept_report_root", "ex-mn2.root", FitRun, {"xelofit", "ex.yfl", "-u", "1", "-k"}, {"ex.bin"}},
      {"xeloFT_dump", "ft.dat", FitRun, {"xeloFT", "ex.yfl", "--dump", "ft.dat"}, {"ex.yfl", "ex.bin"}},
      {"xeloFT_template", "t.yfl", FitRun, {"xeloFT", "-df", "ex.bin", "--create-yfl-file", "t.yfl"}, {"ex.bin"}},
      {"convall_output",
       "same.root",
       FitRun,
       {"convall", "-f", "ex.bin", "-c", "kxn-bin", "xeloroot", "-o", "same.root"},
       {"ex.bin"},
       0,
       false},
      {"runpeek_default_startup",
       ".xelofit/xelofit_startup.xml",
       FitRun,
       {"runpeek", "-fn", "ex.bin"},
       {},
       0,
       false,
       true},
      {"yfl2data_table", "t.db", Scan, {"yfl2data", "2041", "2042", "_tf", "fit", "-ot.db"}, {"scan_2041.bin"}, 1},
      {"yfl2data_generated", "2042_tf.yfl", Scan, {"yfl2data", "2041", "2042", "_tf", "yfl-2041"}, {"2041_tf.yfl"}, 1},
      {"yfl2data_global",
       "2041+global_tf.yfl",
       Scan,
       {"yfl2data", "2041", "2042", "_tf", "yfl-2041", "global"},
       {"2041_tf.yfl"},
       1},
      {"yfl2yfl_output", "ex2.yfl", FitRun, {"yfl2yfl", "ex.yfl", "ex2.yfl"}, {"ex.yfl"}, 1},
      {"bprofile_out",
       "prof.dat",
       Nonlocal,
       {"bprofile", "film.yfl", "--out", "prof.dat"},
       {"film.yfl", "nonlocal_startup.xml", "profiles/Syn_E5000.rge"}},
      {"xeloRootValidation_xml_dump",
       "__XeloRootXmlDump.xml",
       XeloRootRun,
       {"xeloRootValidation", "xr.root", SHARE_DIR "/xelo/XeloRoot.xsd", "--quiet", "--keep"},
       {"xr.root"}},
      {"write_xeloRoot_runHeader_file", "hdr.root", nullptr, {"write_xeloRoot_runHeader", "hdr.root"}, {}},
  };
#ifdef XELO_OUTPUTS_GUI
  for (const char* format : {"png", "jpg", "gif", "svg", "pdf", "eps", "xpm", "root"})
    rows.push_back({nullptr,
                    std::string("ex_0.") + format,
                    FitRun,
                    {"xeloview", "ex.yfl", std::string("--") + format},
                    {"ex.yfl", "ex.bin"}});
  const std::vector<Output> gui = {
      {"xelot0_ybak", "ex.ybak", PromptRun, {"xelot0", "ex.yfl", "-g"}, {"ex.bin"}},
      {"xeloview_ascii", "ex.dat", FitRun, {"xeloview", "ex.yfl", "--ascii"}, {"ex.yfl", "ex.bin"}},
      {"xeloFT_picture", "ex.png", FitRun, {"xeloFT", "ex.yfl", "-g", "png"}, {"ex.yfl", "ex.bin"}},
      {"vesk_plot", "p.png", Plotter, {"vesk", "-s", "plot.vsk"}, {"scan_tf.db", "plot.vsk"}},
      {"vesk_macro", "m.C", Plotter, {"vesk", "-s", "plot.vsk"}, {"scan_tf.db"}},
      {"vesk_error_log", ".xelofit/vesk/vesk_err.log", Plotter, {"vesk", "-s", "var.vsk"}, {}, 1, false},
      {"vesk_default_settings",
       ".xelofit/vesk/vesk_startup.xml",
       Plotter,
       {"vesk", "-s", "plot.vsk"},
       {},
       0,
       false,
       true},
  };
  rows.insert(rows.end(), gui.begin(), gui.end());
#endif
  return rows;
}

std::string RowName(const testing::TestParamInfo<Output>& info)
{
  if (info.param.name != nullptr)
    return info.param.name;
  // xeloview's pictures: by format
  const std::string& f = info.param.file;
  return "xeloview_" + f.substr(f.rfind('.') + 1);
}

class ProgramOutput : public testing::TestWithParam<Output>
{
protected:
  // A fresh top folder with the work folder and the victims' folder.
  void SetUp() override
  {
    const Output& row = GetParam();
    std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(test.begin(), test.end(), '/', '_');
    fTop = testing::TempDir() + "outputs_" + std::to_string(::getpid()) + "_" + test;
    fs::remove_all(fTop);
    fs::create_directories(fTop);
    chmod(fTop.c_str(), 0755);
    fWork = fTop + "/work";
    fs::create_directories(fWork);
    fs::create_directories(fTop + "/victims");
    fVictim = fTop + "/victims/victim";
    if (row.inputs)
      row.inputs(fWork);
    fOutput = fWork + "/" + row.file;
    fs::create_directories(fs::path(fOutput).parent_path());
    std::error_code ec;
    fs::remove(fOutput, ec); // an input of that name makes room for what is planted
  }

  void TearDown() override { fs::remove_all(fTop); }

  std::vector<std::string> Args() const
  {
    std::vector<std::string> args = GetParam().args;
    args[0] = kBin + "/" + args[0];
    return args;
  }

  // Gives the folder, its contents and the victims to the user nobody.
  void GiveToNobody()
  {
    for (const std::string& root : {fWork, fTop + "/victims"}) {
      ASSERT_EQ(chown(root.c_str(), kNobody, kNobody), 0) << root;
      for (const auto& e : fs::recursive_directory_iterator(root))
        ASSERT_EQ(lchown(e.path().c_str(), kNobody, kNobody), 0) << e.path();
    }
  }

  // The folder of the output becomes shared: sticky and world-writable.
  void ShareOutputFolder() const { ASSERT_EQ(chmod(fs::path(fOutput).parent_path().c_str(), 01777), 0); }

  void MakeVictim() const
  {
    if (!GetParam().onlyNew)
      Spit(fVictim, kVictimText);
  }

  void ExpectRefusal(const bounded::Outcome& o) const
  {
    const Output& row = GetParam();
    ASSERT_TRUE(o.Normal()) << "ended by signal " << o.signal << ":\n" << o.output;
    if (!row.refused)
      return;
    EXPECT_NE(o.exitCode, row.ok) << o.output;
    EXPECT_NE(o.output.find(fs::path(row.file).filename().string()), std::string::npos)
        << "no message names the output:\n"
        << o.output;
  }

  void ExpectVictimKept() const
  {
    if (GetParam().onlyNew) {
      EXPECT_FALSE(fs::exists(fVictim)) << "made through the link: " << Slurp(fVictim);
    } else {
      EXPECT_EQ(Slurp(fVictim), kVictimText);
    }
    std::error_code ec;
    if (GetParam().refused || fs::is_symlink(fOutput, ec)) {
      EXPECT_TRUE(fs::is_symlink(fOutput, ec));
      EXPECT_EQ(fs::read_symlink(fOutput, ec).string(), fVictim);
    }
  }

  std::string fTop, fWork, fVictim, fOutput;
};

bool CanDropToNobody(std::string& why)
{
  if (geteuid() != 0) {
    why = "not run as root: no link of another user can be made here";
    return false;
  }
  if (access(kSetpriv.c_str(), X_OK) != 0) {
    why = "no " + kSetpriv + " to act as the user nobody";
    return false;
  }
  return true;
}

} // namespace

// Root runs the program in a folder of root's that everybody may write to;
// the user nobody planted a link under the output's name.
TEST_P(ProgramOutput, LinkOfAnotherUserIsNotFollowedByRoot)
{
  std::string why;
  if (!CanDropToNobody(why))
    GTEST_SKIP() << why;
  MakeVictim();
  ShareOutputFolder();
  const bounded::Outcome made = RunIn(AsNobody({"/bin/ln", "-s", fVictim, fOutput}), fWork);
  struct stat st {
  };
  if (made.exitCode != 0 || lstat(fOutput.c_str(), &st) != 0 || st.st_uid != kNobody)
    GTEST_SKIP() << "cannot plant a link as the user nobody: " << made.output;
  const bounded::Outcome o = RunIn(Args(), fWork);
  ExpectRefusal(o);
  ExpectVictimKept();
}

// The user nobody runs the program in a folder of its own that everybody
// may write to; root planted a link under the output's name.
TEST_P(ProgramOutput, LinkOfAnotherUserIsNotFollowedByAUser)
{
  std::string why;
  if (!CanDropToNobody(why))
    GTEST_SKIP() << why;
  MakeVictim();
  GiveToNobody();
  ShareOutputFolder();
  fs::create_symlink(fVictim, fOutput);
  const bounded::Outcome o = RunIn(AsNobody(Args()), fWork);
  if (o.exitCode == 127 && o.output.empty())
    GTEST_SKIP() << "the user nobody cannot start " << Args()[0];
  ExpectRefusal(o);
  ExpectVictimKept();
}

// A named pipe under the output's name: refused with a message, at once.
TEST_P(ProgramOutput, PipeIsRefusedAtOnce)
{
  if (GetParam().onlyNew)
    GTEST_SKIP() << "read first where it stands: no output then";
  ASSERT_EQ(mkfifo(fOutput.c_str(), 0644), 0) << fOutput;
  const bounded::Outcome o = RunIn(Args(), fWork, 60);
  ExpectRefusal(o);
  EXPECT_TRUE(fs::is_fifo(fOutput));
}

// Under the output's name stands a file the program reads (a second hard
// link of it): refused, the input as it was.
TEST_P(ProgramOutput, InputIsNeverReplaced)
{
  if (GetParam().read.empty())
    GTEST_SKIP() << "reads no file that could stand there";
  for (const std::string& read : GetParam().read) {
    SCOPED_TRACE(read);
    const std::string input = fWork + "/" + read;
    const std::string before = Slurp(input);
    ASSERT_FALSE(before.empty()) << input;
    std::error_code ec;
    fs::remove(fOutput, ec);
    ASSERT_EQ(link(input.c_str(), fOutput.c_str()), 0) << input;
    const bounded::Outcome o = RunIn(Args(), fWork);
    ExpectRefusal(o);
    EXPECT_EQ(Slurp(input), before);
    struct stat st {
    };
    EXPECT_EQ(stat(input.c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 2u) << "the input is no longer the file under the output's name";
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramOutput, testing::ValuesIn(Outputs()), RowName);

// The fit's reports never replace a file the fit read: a report that is a
// second name of the fit description, and a XeloRoot run named MINUIT2.
TEST(FitReports, NeverReplaceAFileTheFitRead)
{
  const std::string dir = testing::TempDir() + "outputs_" + std::to_string(::getpid()) + "_reports";
  fs::remove_all(dir);
  fs::create_directories(dir);
  FitRun(dir);
  ASSERT_EQ(link((dir + "/ex.yfl").c_str(), (dir + "/MINUIT2.OUTPUT").c_str()), 0);
  bounded::Outcome o = RunIn({kBin + "/xelofit", "ex.yfl", "-u", "1"}, dir);
  EXPECT_EQ(o.exitCode, 256 - 13) << o.output;
  EXPECT_NE(o.output.find("MINUIT2.OUTPUT"), std::string::npos) << o.output;
  for (const char* file : {"ex.yfl", "ex.ybak"}) {
    SCOPED_TRACE(file);
    const std::string text = Slurp(dir + "/" + file);
    EXPECT_EQ(text.find("MINUIT2 output file"), std::string::npos) << text;
    EXPECT_NE(text.find("FITPARAMETER"), std::string::npos) << text;
  }

  Generate(dir, {"MINUIT2", "--format", "xelo-root", "--histos", "2", "--bins", "2000", "--commands",
                 "MIGRAD\nHESSE\nSAVE\n"});
  const std::string data = Slurp(dir + "/MINUIT2.root");
  ASSERT_FALSE(data.empty());
  o = RunIn({kBin + "/xelofit", "MINUIT2.yfl", "-u", "1"}, dir);
  EXPECT_EQ(o.exitCode, 256 - 13) << o.output;
  EXPECT_NE(o.output.find("MINUIT2.root"), std::string::npos) << o.output;
  EXPECT_EQ(Slurp(dir + "/MINUIT2.root"), data);
  // the next fit reads its data
  o = RunIn({kBin + "/xelofit", "MINUIT2.yfl", "-u", "1", "-c"}, dir);
  EXPECT_EQ(o.exitCode, 0) << o.output;
  fs::remove_all(dir);
}

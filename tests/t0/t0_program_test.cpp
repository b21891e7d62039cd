// xelot0 as a program: its command line and every exit status, the
// prompt-peak mode, and the ends that write nothing (the timeout, no
// display, an invalid canvas, x/y data, unreadable data).
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../programs/ProcessUtil.h"
#include "T0Fixtures.h"

namespace fs = std::filesystem;
using t0fix::Slurp;
using t0fix::Write;

namespace
{

const std::string kT0 = XELOT0_BIN;

// Runs xelot0 in dir (also its HOME); the exit status as the program
// returned it (-2, -3, ...).
int Exec(const std::vector<std::string>& args, const std::string& dir, std::string& output)
{
  std::vector<std::string> argv = {kT0};
  argv.insert(argv.end(), args.begin(), args.end());
  const int rc = proc::Run(argv, dir, &output);
  return rc > 127 ? rc - 256 : rc;
}

} // namespace

TEST(T0Program, CommandLineAndExitStatuses)
{
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string dir = proc::TempDir("t0_cli");
  ASSERT_TRUE(t0fix::GenerateRuns(dir));
  const std::string good = t0fix::Yfl({t0fix::kSingle, t0fix::kAsymGroups});
  Write(dir + "/syntax.yfl", "title\nFITPARAMETER\n        1 a\n");
  std::string xy = good;
  xy.replace(xy.find("\nCOMMANDS"), 0, "\nRUN rn VUQ KXN DAT\nfittype 8\nmap 0 0 0 0 0 0 0 0 0 0\nxy-data 1 2\n");
  Write(dir + "/xy.yfl", xy);
  std::string nodata = good;
  nodata.replace(nodata.find("RUN rb"), 6, "RUN gone");
  Write(dir + "/nodata.yfl", nodata);
  Write(dir + "/invalid.yfl", t0fix::Yfl({t0fix::SingleBlock("ra", 7)}));

  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> says; // in the output
    const char* untouched;         // a fit description that must stay as it was, without a ".ybak" copy
  };
  const std::string usage = "usage: xelot0 <yfl-file> [{--getT0FromPromptPeak | -g} [<firstGoodBinOffset>]]";
  const Case cases[] = {
      {{}, 0, {"\n" + usage + "\n"}, nullptr},
      {{"--help"}, 0, {usage, "'xelot0 --show-dynamic-path' dumps the dynamic search paths and exit."}, nullptr},
      {{"--version"}, 0, {"\nxelot0 version: ", ", git-branch: ", "ROOT-file library version: "}, nullptr},
      {{"--show-dynamic-path"},
       0,
       {"\nxelot0: internal dynamic search paths for shared libraries/root dictionaries:\n  '", "/usr/local/lib"},
       nullptr},
      {{"good.yfl", "xy.yfl"}, -2, {"\n**ERROR** only one file name allowed.\n", usage}, "good.yfl"},
      {{"good.yfl", "--timeout"}, -2, {"\n**ERROR** no timeout given.\n", usage}, "good.yfl"},
      {{"good.yfl", "--timeout", "1e3"}, -2, {"**ERROR** timeout '1e3' is not a number", usage}, "good.yfl"},
      {{"good.yfl", "--timeout", "-5"}, -2, {"**ERROR** timeout '-5' is not a number"}, "good.yfl"},
      {{"--fourier", "good.yfl"}, -2, {"\n**ERROR** yfl-file missing!\n", usage}, "good.yfl"},
      {{"good.yfl", "--fourier"}, -2, {usage}, "good.yfl"},
      {{"-g", "5"}, -2, {"**ERROR** yfl-file missing!"}, nullptr},
      {{"missing.yfl"}, -3, {"\n>> xelot0 **ERROR** couldn't find 'missing.yfl'\n\n"}, nullptr},
      {{"syntax.yfl", "-g"}, -5, {"\n**SYNTAX ERROR** in file syntax.yfl, full stop here.\n\n"}, "syntax.yfl"},
      {{"xy.yfl", "-g"},
       -10,
       {"\n>> xelot0 **ERROR** t0 setting for NonXelo fit type doesn't make any sense, will quit ...\n"},
       "xy.yfl"},
      {{"nodata.yfl", "-g"}, -9, {"\n>> xelot0 **ERROR** Couldn't read all data files, will quit ...\n"}, "nodata.yfl"},
      {{"invalid.yfl"},
       -11,
       {"**ERROR** found histogram number 7 which is NOT present in the data file.",
        ">> xelot0 **ERROR** invalid item found! (idx=0)"},
       "invalid.yfl"},
      // the timeout of the first canvas ends it as a closed window does: 0, nothing written
      {{"good.yfl", "--timeout", "1"}, 0, {}, "good.yfl"},
  };
  for (const Case& c : cases) {
    Write(dir + "/good.yfl", good);
    for (const char* name : {"good", "syntax", "xy", "nodata", "invalid"})
      fs::remove(dir + "/" + name + ".ybak");
    const std::string before = c.untouched ? Slurp(dir + "/" + c.untouched) : std::string();
    std::string out;
    std::string args;
    for (const auto& a : c.args)
      args += a + " ";
    EXPECT_EQ(Exec(c.args, dir, out), c.status) << args << "\n" << out;
    for (const auto& s : c.says)
      EXPECT_NE(out.find(s), std::string::npos) << args << ": " << s << "\n" << out;
    if (c.untouched != nullptr) {
      EXPECT_EQ(Slurp(dir + "/" + c.untouched), before) << args;
      EXPECT_FALSE(fs::exists(dir + "/" + fs::path(c.untouched).stem().string() + ".ybak")) << args;
    }
  }

  // no display: the interactive mode is refused, the prompt-peak mode works
  const char* vars[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
  std::vector<std::pair<std::string, std::string>> saved;
  for (const char* v : vars)
    if (const char* value = std::getenv(v))
      saved.emplace_back(v, value);
  for (const char* v : vars)
    unsetenv(v);
  Write(dir + "/good.yfl", good);
  std::string out;
  EXPECT_EQ(Exec({"good.yfl"}, dir, out), -11) << out;
  EXPECT_NE(out.find(">> xelot0 **ERROR** no display found"), std::string::npos) << out;
  EXPECT_EQ(Slurp(dir + "/good.yfl"), good);
  EXPECT_FALSE(fs::exists(dir + "/good.ybak"));
  EXPECT_EQ(Exec({"good.yfl", "-g", "10"}, dir, out), 0) << out;
  for (const auto& [name, value] : saved)
    setenv(name.c_str(), value.c_str(), 1);
  EXPECT_EQ(Slurp(dir + "/good.ybak"), good);
  const std::string written = Slurp(dir + "/good.yfl");
  EXPECT_NE(written.find("t0              250.0"), std::string::npos) << written;
  EXPECT_NE(written.find("data            260"), std::string::npos) << written;
  EXPECT_FALSE(fs::exists(dir + "/__temp.yfl"));
}

// xelot0 -g ends every data range at the data file's last good bin where
// the file gives one, never in the padding of a histogram: on the example's
// run (16000 bins stored padded to 16128 channels, data up to its last good
// bin 15999) and on the real run 3526 (10240 channels, last good bins 10229
// and, for histogram 5, 10221). The example's fit over its good bins ("fit
// fgb lgb") after -g 5 (the example's own first good bin t0 + 5) has the
// chi-square and NDF it has without -g.
TEST(T0Program, PromptPeakEndsAtTheDataFilesLastGoodBin)
{
  const std::string dir = proc::TempDir("t0_lastgood");
  ASSERT_TRUE(t0fix::Generate(
      dir, {"tf_100G", "--histos", "4", "--bins", "16000", "--prompt", "4000", "--commands", "MIGRAD\nHESSE\n"}));
  std::string yfl = Slurp(dir + "/tf_100G.yfl");
  const size_t fit = yfl.find("\nfit ");
  ASSERT_NE(fit, std::string::npos);
  yfl.replace(fit, yfl.find('\n', fit + 1) - fit, "\nfit             fgb  lgb");
  Write(dir + "/plain.yfl", yfl);
  Write(dir + "/peak.yfl", yfl);
  std::string out;
  ASSERT_EQ(Exec({"peak.yfl", "-g", "5"}, dir, out), 0) << out;
  const std::string peak = Slurp(dir + "/peak.yfl");
  size_t ranges = 0;
  for (size_t at = peak.find("\ndata "); at != std::string::npos; at = peak.find("\ndata ", at + 1)) {
    std::istringstream words(peak.substr(at + 6, peak.find('\n', at + 1) - at - 6));
    int first = 0, last = 0;
    words >> first >> last;
    EXPECT_EQ(first, 255);
    EXPECT_EQ(last, 15999); // not the 16128 channels
    ++ranges;
  }
  EXPECT_EQ(ranges, 4u);
  // the same fit: the statistic lines (but the date) agree
  auto statistic = [&](const std::string& name) {
    std::string log;
    EXPECT_EQ(proc::Run({XELOFIT_BIN, name}, dir, &log), 0) << log;
    const std::string text = Slurp(dir + "/" + name);
    const size_t at = text.find("\n  chisq = ");
    return at == std::string::npos ? std::string("none") : text.substr(at, text.find('\n', at + 1) - at);
  };
  const std::string plain = statistic("plain.yfl");
  EXPECT_NE(plain.find("chisq/NDF = 1.04"), std::string::npos) << plain;
  EXPECT_EQ(statistic("peak.yfl"), plain);

  // run 3526: one block per histogram
  fs::copy_file(std::string(XELO_TEST_DATA_DIR) + "/kxn/run_3526.bin", dir + "/run_3526.bin",
                fs::copy_options::overwrite_existing);
  std::string real = "run 3526\nFITPARAMETER\n        1 N0 100 1 none\n        2 Bkg 1 0.1 none\n"
                     "\nTHEORY\nasymmetry 1\n\nGLOBAL\nfittype         0\nfit             fgb  lgb\n"
                     "packing         1\n";
  for (int h = 1; h <= 5; ++h)
    real += "\nRUN run_3526 VUQ KXN KXN-BIN\nnorm 1\nbackgr.fit 2\nmap 0 0 0 0 0 0 0 0 0 0\nforward " +
            std::to_string(h) + "\n";
  real += "\nCOMMANDS\nMIGRAD\n\nPLOT 0\nruns 1\n";
  Write(dir + "/real.yfl", real);
  ASSERT_EQ(Exec({"real.yfl", "-g", "6"}, dir, out), 0) << out;
  const std::string back = Slurp(dir + "/real.yfl");
  std::vector<int> ends;
  for (size_t at = back.find("\ndata "); at != std::string::npos; at = back.find("\ndata ", at + 1)) {
    std::istringstream words(back.substr(at + 6, back.find('\n', at + 1) - at - 6));
    int first = 0, last = 0;
    words >> first >> last;
    ends.push_back(last);
  }
  EXPECT_EQ(ends, (std::vector<int>{10229, 10229, 10229, 10229, 10221}));
}

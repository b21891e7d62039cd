// bprofile: the command line and every exit status, the table, and the
// table against an independent numpy computation of the field.
#include <sys/stat.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../common/BoundedRun.h"
#include "PNL_PippardFitter.h"
#include "PProcess.h"
#include "PluginFixtures.h"

using namespace plugfix;

namespace
{

const std::string kBprofile = BPROFILE_BIN;
const std::string kCheck = NONLOCAL_CHECK_PY;

struct Result {
  int code;
  std::string out;
};

// Runs bprofile in dir with HOME set to it as well, so that the user's own home plays no part.
// Both output streams end up in one text, and the messages are found whichever stream they use. A
// program that does not start fails the test here, but a Result is still returned.
Result RunBprofile(const std::string& dir, std::vector<std::string> args)
{
  args.insert(args.begin(), kBprofile);
  pxelo::PProcessOptions o;
  o.workingDir = dir;
  o.setEnv = {{"HOME", dir}};
  std::string out;
  o.captureStdout = &out;
  o.stderrToStdout = true;
  const pxelo::PProcessResult r = pxelo::RunProcess(args, o);
  EXPECT_TRUE(r.started) << r.error;
  return {r.exitCode, out};
}

// t, d, l, xi0, lambdaL, B0, phase, dead as parameters 2 .. 9 (1: energy).
std::string NonlocalYfl(const std::string& d, const std::string& line = "1 2 3 4 5 6 7 8 9",
                        const std::string& extraParam = "")
{
  // The thickness d goes in as text, so a test can give "-5" or "1e9" unchanged. The numbers in
  // line pick parameters by their number, in the order in which the function takes them.
  // extraParam lands inside the parameter block and must bring its own line end.
  return "nonlocal film\n"
         "FITPARAMETER\n"
         "#  No Name  Value  Step\n"
         "        1 E           5000      0         none\n"
         "        2 t           0.3       0         none\n"
         "        3 d           " +
         d +
         "       0         none\n"
         "        4 l           500       0         none\n"
         "\n"
         "        5 xi0         100       0         none\n"
         "        6 lambdaL     40        1         none\n"
         "        7 B0          100       1         none\n"
         "        8 phase       10        1         none\n"
         "        9 dead        3.05      0         none\n" +
         extraParam + "\nTHEORY\nasymmetry 1\nuserFcn libvellum.so PNL_PippardFitter " + line +
         "\n\nCOMMANDS\nMIGRAD\n";
}

std::vector<std::pair<double, double>> ReadTable(const std::string& path, std::string* header)
{
  // Expects one header line and then rows of a number, one separating character and a number. A
  // file that cannot be opened gives an empty header and no rows, which is why the callers check
  // the rows before they use them.
  std::ifstream in(path);
  std::vector<std::pair<double, double>> rows;
  std::string line;
  std::getline(in, *header);
  while (std::getline(in, line)) {
    std::istringstream l(line);
    double z, b;
    char comma;
    l >> z >> comma >> b;
    rows.emplace_back(z, b);
  }
  return rows;
}

bool NumpyAvailable()
{
  pxelo::PProcessOptions o;
  std::string out;
  o.captureStdout = &out;
  o.stderrToStdout = true;
  return pxelo::RunProcess({"/usr/bin/python3", "-c", "import numpy"}, o).Succeeded();
}

// Each test starts from a complete working setup: an implantation profile for 5000, a startup file
// that points to it and a film of 150 nm. The tests open these files by bare name and run bprofile
// in the same directory, so both sides must see the same files.
class Bprofile : public testing::Test
{
protected:
  // The process id in the name keeps test processes that run at the same time out of each other's
  // directory.
  Bprofile() : fDir(testing::TempDir() + "bprofile_" + std::to_string(::getpid())) {}
  void SetUp() override
  {
    WriteProfiles("profiles", "Syn_E", {5000});
    WriteText("nonlocal_startup.xml", TrimSpXml("nonlocal", "  <fourier_points>262144</fourier_points>\n", "./profiles",
                                                "Syn_E", "<energy>5000</energy>"));
    WriteText("film.yfl", NonlocalYfl("150"));
  }
  ScopedWorkDir fDir;
};

} // namespace

TEST_F(Bprofile, CommandLineAndExitCodes)
{
  const std::string& d = fDir.Path();
  WriteText("plain.yfl", "FITPARAMETER\n 1 a 1 1\nTHEORY\nasymmetry 1\n");
  // One broken input for each way the description can fail: a parameter line without a value, a
  // number with no parameter behind it, too few parameters, and a negative thickness.
  WriteText("block.yfl", NonlocalYfl("150", "1 2 3 4 5 6 7 8 9", "       10 lonely\n"));
  WriteText("undefined.yfl", NonlocalYfl("150", "1 2 3 4 5 6 7 8 22"));
  WriteText("short.yfl", NonlocalYfl("150", "1 2 3 4 5 6 7"));
  WriteText("domain.yfl", NonlocalYfl("-5"));
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  };
  // The status tells the stages apart: 0 for help and version, 255 for a bad command line, 254 for
  // input that gives no field, 253 for an output that cannot be written. The message is looked for
  // as a part of the output, so the text around it may change freely.
  const std::vector<Case> cases = {
      {{},
       0,
       "\nusage: bprofile [<yfl-file> --out <field-dump> [--step <stepVal>] | --version | --help]\n"
       "   <yfl-file> : nonlocal yfl-file name.\n"},
      {{"--help"},
       0,
       "   --step <stepVal>   : this optional parameters allows to define the z-value step size in (nm)."},
      {{"--version"}, 0, "\nbprofile version: 1.0.0, git-branch: "},
      {{"film.yfl", "--out"}, 255, "\nbprofile: **ERROR** found option --out without <field-dump>\n"},
      {{"film.yfl", "--out", "B.dat", "--step"}, 255, "bprofile: **ERROR** found option --step without <stepVal>"},
      {{"film.yfl", "--step", "abc", "--out", "B.dat"},
       255,
       "bprofile: **ERROR** <stepVal> 'abc' seems not to be a double.\n\nusage: bprofile"},
      // a negative step never leaves the dead layer
      {{"film.yfl", "--step", "-0.5", "--out", "B.dat"}, 255, "<stepVal> '-0.5' must be a positive number."},
      // an option it does not know is ignored; with nothing else given it
      // has no fit description to read
      {{"-x"}, 255, "\nbprofile: **ERROR** no <yfl-file> given.\n\nusage: bprofile"},
      {{"-x", "--out", "B.dat"}, 255, "\nbprofile: **ERROR** no <yfl-file> given.\n\nusage: bprofile"},
      {{"none.yfl", "--out", "B.dat"}, 254, "\n**ERROR** couldn't open yfl-file: none.yfl\n\n"},
      {{"plain.yfl", "--out", "B.dat"}, 254, "**ERROR** yfl-file: plain.yfl seems not a proper nonlocal fit file."},
      {{"block.yfl", "--out", "B.dat"}, 254, "**ERROR** bug in the fit parameter block!\n'       10 lonely'\n"},
      {{"undefined.yfl", "--out", "B.dat"}, 254, "parameter 22 of the PNL_PippardFitter line is not defined"},
      {{"short.yfl", "--out", "B.dat"}, 254, "names 7 parameter(s), 9 or 10 are needed."},
      {{"domain.yfl", "--out", "B.dat"}, 254, "give no field profile"},
      {{"film.yfl"}, 253, "**ERROR** can not write to file ''."},
      {{"film.yfl", "--out", d + "/no/such/dir/B.dat"}, 253, "**ERROR** can not write to file '" + d + "/no/such"},
      // the output may not replace the input
      {{"film.yfl", "--out", "film.yfl"}, 253, "**ERROR** can not write to file 'film.yfl'."},
  };
  // The last case names film.yfl as its output, so its content is compared after all the runs.
  const std::string before = NonlocalYfl("150");
  for (const auto& c : cases) {
    std::string label;
    for (const auto& a : c.args)
      label += a + " ";
    const Result r = RunBprofile(d, c.args);
    EXPECT_EQ(r.code, c.code) << label << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << label << "\n" << r.out;
  }
  std::ifstream in("film.yfl");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
  // Many of the failing cases name B.dat, and none may leave it behind, not even empty.
  EXPECT_FALSE(fs::exists("B.dat"));

  // no startup file: the global part cannot be made
  fs::remove("nonlocal_startup.xml");
  const Result r = RunBprofile(d, {"film.yfl", "--out", "B.dat"});
  EXPECT_EQ(r.code, 254) << r.out;
  EXPECT_NE(r.out.find("PNL_StartupHandler(): **WARNING** Couldn't find nonlocal_startup.xml"), std::string::npos);
  EXPECT_NE(r.out.find("bprofile: **ERROR** the field profile cannot be computed"), std::string::npos) << r.out;
}

// The table never replaces a file bprofile read: the fit description, the
// startup file of the user function, the implantation profile.
TEST_F(Bprofile, TableNeverReplacesWhatWasRead)
{
  const std::string& d = fDir.Path();
  for (const std::string in : {"film.yfl", "nonlocal_startup.xml", "profiles/Syn_E5000.rge"}) {
    SCOPED_TRACE(in);
    std::ifstream f(in);
    const std::string before(std::istreambuf_iterator<char>(f), {});
    // An input that is missing or empty would make the comparison after the run pass without
    // proving anything.
    ASSERT_FALSE(before.empty());
    const Result r = RunBprofile(d, {"film.yfl", "--out", in});
    EXPECT_EQ(r.code, 253) << r.out;
    EXPECT_NE(r.out.find("**ERROR** can not write to file '" + in + "'.\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("which the program read"), std::string::npos) << r.out;
    std::ifstream g(in);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(g), {}), before);
  }
}

// A step that gives more rows than the table may have is refused before
// anything is written: 1e-6 nm grew the table without bound, 1e-300 never
// moved the depth on; a dead layer of 1e9 nm does it with the default step.
TEST_F(Bprofile, StepsThatGiveTooManyRowsAreRefused)
{
  const std::string& d = fDir.Path();
  // The last number of the line is 10 instead of 9, so the dead layer comes from the added
  // parameter, and parameter 9 stays defined but is not used. At 0.1 nm a layer of 1e9 nm alone
  // would take 1e10 rows.
  WriteText("deep.yfl", NonlocalYfl("150", "1 2 3 4 5 6 7 8 10", "       10 dead        1e9       0         none\n"));
  const std::string tail = " nm gives more than 1000000 rows; choose a larger <stepVal>.\n\nusage: bprofile";
  // The second text is the step as the program prints it, so 1e-6 appears as 1e-06. The deep film
  // is given no step and has to report the default.
  for (const auto& c : {std::make_pair(std::vector<std::string>{"film.yfl", "--step", "1e-6"}, "1e-06"),
                        std::make_pair(std::vector<std::string>{"film.yfl", "--step", "1e-300"}, "1e-300"),
                        std::make_pair(std::vector<std::string>{"deep.yfl"}, "0.1")}) {
    std::vector<std::string> args = {kBprofile, "--out", "B.dat"};
    args.insert(args.end(), c.first.begin(), c.first.end());
    // The run is bounded so that a table growing without end fails this test instead of loading
    // the machine. Signal 0 together with 255 shows that the program refused the step by itself.
    const bounded::Outcome o = bounded::RunProgram(args, d, 1024 * bounded::kMiB, 60);
    EXPECT_EQ(o.signal, 0) << o.output;
    EXPECT_EQ(o.exitCode, 255) << o.output;
    EXPECT_NE(o.output.find("\nbprofile: **ERROR** a step of " + std::string(c.second) + tail), std::string::npos)
        << o.output;
    EXPECT_FALSE(fs::exists("B.dat"));
  }
}

TEST_F(Bprofile, TableOfTheFilm)
{
  const std::string& d = fDir.Path();
  // The old file has a mode that a new file would not usually get, so a replacement that loses the
  // permissions is noticed. The unknown option -x in the run below must not disturb a valid
  // command line either.
  WriteText("B.dat", "old\n");
  chmod("B.dat", 0640);
  const Result r = RunBprofile(d, {"film.yfl", "-x", "--out", "B.dat"});
  ASSERT_EQ(r.code, 0) << r.out;
  struct stat st {
  };
  ASSERT_EQ(stat("B.dat", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u); // replaced, mode kept
  std::string header;
  const auto rows = ReadTable("B.dat", &header);
  EXPECT_EQ(header, "% z (nm), field (G)");
  ASSERT_GT(rows.size(), 100u);

  // What the function prints while it is set up is kept out of the test output. The expected field
  // comes from the plug-in's own class, so this test covers the table and not the physics; the
  // comparison with numpy does that.
  testing::internal::CaptureStdout();
  PNL_PippardFitterGlobal g;
  testing::internal::GetCapturedStdout();
  // The values are parameters 1 to 9 of film.yfl in the same order, and have to change together
  // with NonlocalYfl.
  const auto profile = g.CalculateField({5000, 0.3, 150, 500, 100, 40, 100, 10, 3.05});
  char buf[64];
  std::size_t inside = 0;
  // Adding 0.1 again and again rounds differently from i * 0.1. The fields are compared exactly,
  // so the depth must carry the same rounding as in the program.
  double z = 0.0; // advanced as bprofile does
  for (std::size_t i = 0; i < rows.size(); ++i, z += 0.1) {
    EXPECT_NEAR(rows[i].first, z, 1e-9) << i;
    // In the dead layer the field is the full 100 G. Behind it the profile is a factor on that
    // field and counts its depth from the end of the layer: z = 3.1 reads the profile at 0.05.
    const double expect = z < 3.05 ? 100.0 : 100.0 * profile->At(z - 3.05);
    // The table holds six significant digits, so the expected value takes the same way through %g
    // before the exact comparison.
    std::snprintf(buf, sizeof(buf), "%g", expect);
    EXPECT_EQ(rows[i].second, std::stod(buf)) << i;
    inside += z < 3.05 ? 1 : 0;
  }
  // The depths 0.0 to 3.0 in steps of 0.1 are 31 rows in front of 3.05, so row 31, at 3.1 nm, is
  // the first one in the film.
  EXPECT_EQ(inside, 31u);
  EXPECT_EQ(rows[31].second, 100.0); // the surface
  // it ends two equal samples after the profile became constant: 0 beyond the film
  const auto& last = rows.back();
  EXPECT_EQ(last.second, 0.0);
  EXPECT_EQ(rows[rows.size() - 2].second, 0.0);
  EXPECT_NE(rows[rows.size() - 3].second, 0.0);
  // The film ends at 153.05 nm; the tolerance leaves three steps for the rows that close the
  // table.
  EXPECT_NEAR(last.first, 3.05 + 150.0, 0.3);

  // a step of 0 is the default 0.1 nm
  const Result zero = RunBprofile(d, {"film.yfl", "--out", "B0.dat", "--step", "0"});
  ASSERT_EQ(zero.code, 0) << zero.out;
  std::ifstream a("B.dat"), b("B0.dat");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), std::string(std::istreambuf_iterator<char>(b), {}));

  // a step below the resolution of the profile does not end the table in the first cell
  const Result fine = RunBprofile(d, {"film.yfl", "--out", "Bf.dat", "--step", "0.001"});
  ASSERT_EQ(fine.code, 0) << fine.out;
  const auto fineRows = ReadTable("Bf.dat", &header);
  ASSERT_FALSE(fineRows.empty());
  EXPECT_NEAR(fineRows.back().first, 3.05 + 150.0, 0.3);

  // so too in a half-space: with 16384 points a cell is 1.5 nm, wider than the step
  WriteText("nonlocal_startup.xml", TrimSpXml("nonlocal", "  <fourier_points>16384</fourier_points>\n", "./profiles",
                                              "Syn_E", "<energy>5000</energy>"));
  WriteText("half.yfl", NonlocalYfl("1e9"));
  const Result half = RunBprofile(d, {"half.yfl", "--out", "Bh.dat", "--step", "0.5"});
  ASSERT_EQ(half.code, 0) << half.out;
  const auto halfRows = ReadTable("Bh.dat", &header);
  ASSERT_FALSE(halfRows.empty());
  // The table has to go on until the field has died away: a stop in an early cell would fail the
  // depth, and a stop at a field still present the limit below it.
  EXPECT_GT(halfRows.back().first, 1000.0);
  EXPECT_LT(std::fabs(halfRows.back().second), 1e-3);
}

TEST_F(Bprofile, FieldAgreesWithNumpy)
{
  if (!NumpyAvailable())
    GTEST_SKIP() << "python3 with numpy is not installed: the independent computation is skipped";
  const std::string& d = fDir.Path();
  // a film, and a half-space (thicker than the computed range), tenth parameter the exponent
  WriteText("half.yfl", NonlocalYfl("1e9", "1 2 3 4 5 6 7 8 9 10", "       10 n          3.0       0         none\n"));
  // d and n go to the script as text and must repeat what the yfl file says. film.yfl has no tenth
  // parameter, so the script is given 4 as the exponent that the function has to use by itself.
  struct Case {
    std::string yfl, step, d, n;
  };
  for (const Case& c : {Case{"film.yfl", "0.1", "150", "4"}, Case{"half.yfl", "0.5", "1e9", "3"}}) {
    const Result r = RunBprofile(d, {c.yfl, "--out", "B.dat", "--step", c.step});
    ASSERT_EQ(r.code, 0) << r.out;
    pxelo::PProcessOptions o;
    o.workingDir = d;
    std::string out;
    o.captureStdout = &out;
    o.stderrToStdout = true;
    // The script does not read the yfl file. The number of points repeats the startup file from
    // SetUp, and the other values repeat t, d, l, xi0, lambdaL, B0 and dead from NonlocalYfl, so a
    // change there is needed here too.
    const auto check = pxelo::RunProcess(
        {"/usr/bin/python3", kCheck, "B.dat", "262144", "0.3", c.d, "500", "100", "40", "100", "3.05", c.n}, o);
    EXPECT_TRUE(check.Succeeded()) << c.yfl << ": " << check.Describe() << "\n" << out;
    std::cout << c.yfl << ": " << out;
  }
}

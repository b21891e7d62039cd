// The startup file: where it is looked for, the default file, and what
// reading it gives; the colour registry behind the colour list.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "PColorRegistry.h"
#include "PStartupHandler.h"
#include "YflTestUtil.h"

namespace
{

// Reads in binary mode so that the bytes arrive unchanged. A file that cannot be opened gives an
// empty string, not an error.
std::string ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Holds a data path but no markers or colours, so a handler that reads it has to fall back on its
// built-in lists for those two.
const char* const kMinimal =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xelofit>\n  <data_path>/here</data_path>\n</xelofit>\n";

// A directory per test with the four places a startup file may lie; the
// environment and the working directory are restored afterwards.
class StartupEnv : public testing::Test
{
protected:
  // The three variables are cleared so that a startup file of the user running the tests cannot be
  // found. The working directory changes last, to an empty directory, so "./xelofit_startup.xml"
  // exists only if a test writes it.
  void SetUp() override
  {
    // a fresh directory: a name from the pid alone may meet an earlier run's files
    std::string tmpl = testing::TempDir() + "startup_XXXXXX";
    // mkdtemp replaces the X characters in the string's own buffer, so root may be taken from tmpl
    // only after this call.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
    cwd = root + "/cwd";
    home = root + "/home";
    xpath = root + "/xpath";
    rootsys = root + "/rootsys";
    // mkdir makes one level at a time, so parents stand before their children in this list.
    for (const std::string& d : {root, cwd, home, home + "/.xelofit", xpath, rootsys, rootsys + "/bin"})
      mkdir(d.c_str(), 0777);
    char buf[4096];
    oldCwd = getcwd(buf, sizeof(buf)) ? buf : ".";
    for (const char* name : {"HOME", "XELOFITPATH", "ROOTSYS"}) {
      const char* v = std::getenv(name);
      // The optional keeps an unset variable apart from one set to an empty text, which TearDown
      // has to restore differently. The value is copied before unsetenv, after which the pointer
      // from getenv may no longer be used.
      saved.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
      unsetenv(name);
    }
    ASSERT_EQ(chdir(cwd.c_str()), 0);
  }
  // Leaves the test directory before deleting it, since the working directory lies inside it.
  void TearDown() override
  {
    if (chdir(oldCwd.c_str()) != 0)
      ADD_FAILURE() << "cannot go back to " << oldCwd;
    for (const auto& s : saved) {
      if (s.second)
        setenv(s.first.c_str(), s.second->c_str(), 1);
      else
        unsetenv(s.first.c_str());
    }
    // With an error_code remove_all reports a failure instead of throwing, so leftovers do not
    // fail the test.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  // Builds a handler and keeps what it printed.
  void Construct()
  {
    // The search for the file, and the writing of a default one, happen in the constructor, so the
    // captures must be open before it runs. Environment and files have to be set up before this
    // call. A repeated call replaces the handler and both texts.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    handler = std::make_unique<PStartupHandler>();
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
  }

  std::string root, cwd, home, xpath, rootsys, oldCwd;
  // Name and former value of each variable cleared by SetUp; nullopt means it was not set.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  // Null until Construct has run.
  std::unique_ptr<PStartupHandler> handler;
  std::string out, err;
};

// Parses the handler's file; the result of parseXmlFile.
int Parse(PStartupHandler& h, const std::string& path)
{
  // The parser passes what it reads to the connected handler, which collects the values. The path
  // is separate from the handler so that a test can make it read a file other than the one it
  // found. Zero means success.
  xml::SaxParser parser;
  parser.ConnectToHandler(&h);
  return parseXmlFile(&parser, path);
}

} // namespace

// The search order with every location present or absent and every
// variable set or unset.
TEST_F(StartupEnv, SearchMatrix)
{
  // Each bit is also a position: 1 << i belongs to entry i of dirs and expected below, so the
  // three must keep the same order.
  enum Where { kCwd = 1, kHome = 2, kXPath = 4, kRootSys = 8 };
  struct Case {
    int files;    // where a startup file lies
    int env;      // which of HOME, XELOFITPATH, ROOTSYS are set (kHome, kXPath, kRootSys)
    int expected; // where it is found; 0: the default is written
    bool rootsysWarning;
  };
  // A file is found only through its variable: in the third row one lies under HOME, but HOME is
  // unset and the search moves on to XELOFITPATH. The working directory needs no variable, so kCwd
  // does not occur in env.
  const Case cases[] = {
      {kCwd | kHome | kXPath | kRootSys, kHome | kXPath | kRootSys, kCwd, false},
      {kHome | kXPath | kRootSys, kHome | kXPath | kRootSys, kHome, false},
      {kHome | kXPath | kRootSys, kXPath | kRootSys, kXPath, false}, // HOME unset
      {kXPath | kRootSys, kHome | kXPath | kRootSys, kXPath, false},
      {kXPath | kRootSys, kHome | kRootSys, kRootSys, true}, // XELOFITPATH unset
      {kRootSys, kHome | kXPath | kRootSys, kRootSys, true}, // XELOFITPATH set, no file there
      {kRootSys, kHome | kXPath, 0, false},                  // ROOTSYS unset
      {0, kHome, 0, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE("case " + std::to_string(n++));
    const std::string dirs[] = {cwd, home + "/.xelofit", xpath, rootsys + "/bin"};
    for (int i = 0; i < 4; ++i) {
      const std::string path = dirs[i] + "/xelofit_startup.xml";
      // Also removes a default file written by the row before. The row with ROOTSYS unset leaves
      // one under HOME, and without this the last row would find it instead of writing its own.
      std::remove(path.c_str());
      // For example, files = 12 (kXPath | kRootSys) writes a file for i = 2 and i = 3.
      if (c.files & (1 << i))
        std::ofstream(path) << kMinimal;
    }
    // Cleared first, so that a variable set by the previous row does not stay set in this one.
    unsetenv("HOME");
    unsetenv("XELOFITPATH");
    unsetenv("ROOTSYS");
    if (c.env & kHome)
      setenv("HOME", home.c_str(), 1);
    if (c.env & kXPath)
      setenv("XELOFITPATH", xpath.c_str(), 1);
    if (c.env & kRootSys)
      setenv("ROOTSYS", rootsys.c_str(), 1);

    Construct();
    ASSERT_TRUE(handler->StartupFileFound());
    const std::string expected[] = {"./xelofit_startup.xml", home + "/.xelofit/xelofit_startup.xml",
                                    xpath + "/xelofit_startup.xml", rootsys + "/bin/xelofit_startup.xml"};
    if (c.expected == 0) {
      EXPECT_EQ(handler->GetStartupFilePath(), home + "/.xelofit/xelofit_startup.xml");
      EXPECT_TRUE(Has(out, "**INFO** no xelofit_startup.xml file found, will write a default one."));
    } else {
      // Turns the bit back into an index: 4 gives 2, the XELOFITPATH entry. The loop needs a set
      // bit; zero is handled by the branch above.
      int idx = 0;
      while ((1 << idx) != c.expected)
        ++idx;
      EXPECT_EQ(handler->GetStartupFilePath(), expected[idx]);
      EXPECT_FALSE(Has(out, "**INFO**"));
    }
    // The same text is expected whether XELOFITPATH is unset or merely has no file in its
    // directory. Comparing two bools also checks that the other rows do not print it.
    EXPECT_EQ(Has(err, "**WARNING** XELOFITPATH environment variable not set will try " + rootsys + "/bin"),
              c.rootsysWarning)
        << err;
    // glibc prints a null string argument as "(null)", so this catches the value of an unset
    // variable slipping into a message.
    EXPECT_FALSE(Has(err, "(null)"));
  }
}

// No file anywhere: the default file is written into HOME/.xelofit (made
// when missing) and gives the 14 markers, 10 colours and nine data paths.
TEST_F(StartupEnv, DefaultFileWrittenAndRead)
{
  // SetUp made this directory; it is removed so that the handler has to create it.
  rmdir((home + "/.xelofit").c_str());
  setenv("HOME", home.c_str(), 1);
  Construct();
  ASSERT_TRUE(handler->StartupFileFound());
  EXPECT_EQ(out, "\n**INFO** no xelofit_startup.xml file found, will write a default one.\n");
  const std::string path = home + "/.xelofit/xelofit_startup.xml";
  EXPECT_EQ(handler->GetStartupFilePath(), path);

  const std::string text = ReadFile(path);
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    lines.push_back(l);
  // An assertion, because the fixed indices below go up to 54 and would run past the end of a
  // shorter file.
  ASSERT_EQ(lines.size(), 55u);
  EXPECT_EQ(lines[0], "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  EXPECT_EQ(lines[2], "    <comment>");
  EXPECT_EQ(lines[3], "        Defines default settings for the xelofit package");
  EXPECT_EQ(lines[14], "    <fourier_settings>");
  EXPECT_EQ(lines[36], "            <marker>2</marker>  <!-- thin cross -->");
  EXPECT_EQ(lines[49], "            <color>102,102,51</color> <!-- kYellow-1 -->");
  EXPECT_EQ(lines[54], "</xelofit>");

  // The default file must read without a single warning, so that whatever is written there is also
  // accepted by the reader.
  testing::internal::CaptureStderr();
  ASSERT_EQ(Parse(*handler, path), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(handler->GetMarkerList(), (PIntVector{24, 25, 26, 27, 28, 29, 30, 20, 21, 22, 23, 2, 3, 5}));
  // Colours beyond the fixed ones get their numbers from the shared registry, so the expected
  // numbers are asked from it and not written out.
  PColorRegistry& reg = PColorRegistry::Instance();
  const PIntVector colours{reg.GetColor(0, 0, 0),     reg.GetColor(255, 0, 0),    reg.GetColor(0, 255, 0),
                           reg.GetColor(0, 0, 255),   reg.GetColor(255, 0, 255),  reg.GetColor(0, 255, 255),
                           reg.GetColor(153, 0, 255), reg.GetColor(102, 102, 51), reg.GetColor(51, 102, 51),
                           reg.GetColor(153, 0, 0)};
  EXPECT_EQ(handler->GetColorList(), colours);
  EXPECT_EQ(handler->GetDataPathList().size(), 9u);
  const PYflFourierStructure fd = handler->GetFourierDefaults();
  EXPECT_EQ(fd.fUnits, FOURIER_UNIT_GAUSS);
  EXPECT_EQ(fd.fFourierPower, 0);
  EXPECT_EQ(fd.fApodization, FOURIER_APOD_NONE);
  EXPECT_EQ(fd.fPlotTag, FOURIER_PLOT_REAL_AND_IMAG);
  EXPECT_EQ(fd.fPhase, (PDoubleVector{0.0}));
  EXPECT_DOUBLE_EQ(fd.fPhaseIncrement, 1.0);
}

// When the default file cannot be written the error is printed and the
// program goes on without a file (and with the built-in lists).
TEST_F(StartupEnv, UnwritableDefaultGoesOn)
{
  // HOME/.xelofit is a plain file.
  rmdir((home + "/.xelofit").c_str());
  // With a plain file in the place of the directory, nothing can be created below it.
  std::ofstream(home + "/.xelofit") << "not a directory";
  setenv("HOME", home.c_str(), 1);
  Construct();
  EXPECT_FALSE(handler->StartupFileFound());
  EXPECT_EQ(handler->GetStartupFilePath(), "");
  EXPECT_TRUE(Has(err, "\n**ERROR** couldn't write default xelofit_startup.xml.\n")) << err;
  // Fills the empty lists without any parse, which is how a program without a startup file gets
  // its markers.
  handler->CheckLists();
  EXPECT_EQ(handler->GetMarkerList().size(), 14u);

  // HOME/.xelofit cannot be made.
  const std::string missing = root + "/no/such/home";
  // The parents of this HOME do not exist and are not made either, so creating .xelofit fails.
  // Both the cause and the general message are expected.
  setenv("HOME", missing.c_str(), 1);
  Construct();
  EXPECT_FALSE(handler->StartupFileFound());
  EXPECT_TRUE(Has(err, "\n**ERROR** couldn't create '" + missing + "/.xelofit'\n")) << err;
  EXPECT_TRUE(Has(err, "**ERROR** couldn't write default xelofit_startup.xml."));

  // HOME unset.
  unsetenv("HOME");
  Construct();
  EXPECT_FALSE(handler->StartupFileFound());
  EXPECT_TRUE(Has(err, "\n**ERROR** couldn't obtain $HOME.\n")) << err;

  // The file cannot be written (file size limit): no partial file is left.
  std::remove((home + "/.xelofit").c_str());
  mkdir((home + "/.xelofit").c_str(), 0777);
  setenv("HOME", home.c_str(), 1);
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small = old;
  // Only the soft limit is lowered; the hard one stays, so the old value can be set again. The
  // limit also binds the files in which gtest captures the output, hence the need for room for the
  // messages.
  small.rlim_cur = 512; // below the default file, above the messages
  // By default this signal ends the process when a write passes the limit. Ignored, the write
  // fails with an error that the handler can report.
  std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Construct();
  // Restored before any check, so that the test's own output is not limited.
  setrlimit(RLIMIT_FSIZE, &old);
  // A write that failed under the limit would leave the streams in an error state, and later
  // output would be lost.
  std::cout.clear();
  std::cerr.clear();
  EXPECT_FALSE(handler->StartupFileFound());
  EXPECT_TRUE(Has(err, "**ERROR** couldn't open '" + home + "/.xelofit/xelofit_startup.xml' for writing.")) << err;
  struct stat st;
  // stat has to fail: the truncated file must be gone, or the next start would find it and try to
  // read it.
  EXPECT_NE(stat((home + "/.xelofit/xelofit_startup.xml").c_str(), &st), 0);
}

// Long environment values make long paths; nothing is cut or overrun.
TEST_F(StartupEnv, LongHomePath)
{
  // The twelve names add 10 * 31 + 2 * 32 = 374 characters, slashes included, so the path passes
  // 300 however short the test directory is.
  std::string deep = home;
  for (int i = 0; i < 12; ++i) {
    deep += "/a_rather_long_directory_name_" + std::to_string(i);
    mkdir(deep.c_str(), 0777);
  }
  ASSERT_GT(deep.size(), 300u);
  setenv("HOME", deep.c_str(), 1);
  Construct();
  ASSERT_TRUE(handler->StartupFileFound());
  EXPECT_EQ(handler->GetStartupFilePath(), deep + "/.xelofit/xelofit_startup.xml");
  EXPECT_EQ(Parse(*handler, handler->GetStartupFilePath()), 0);
}

// Values of the file: accepted ones, refused ones with their warnings.
TEST_F(StartupEnv, ElementValues)
{
  // Every handler built below searches for a file too. This one in the working directory satisfies
  // them, as HOME is unset and no default could be written.
  std::ofstream("xelofit_startup.xml") << kMinimal;
  Construct();
  ASSERT_TRUE(handler->StartupFileFound());

  struct Case {
    const char* body;
    const char* warning; // "" for none
    // May be null where the warning alone is of interest.
    std::function<void(const PStartupHandler&)> check;
  };
  // A refused value leaves the default or the values already read in place: of the phases 10.5, -3
  // and x the first two remain. Settings are also taken directly under the root element, without
  // their enclosing group, and words in upper or mixed case are accepted.
  const std::vector<Case> cases = {
      {"<fourier_settings><fourier_power>21</fourier_power></fourier_settings>",
       "PStartupHandler **WARNING** fourier power '21' is not a valid number (0..20), will ignore it.",
       [](const PStartupHandler& h) { EXPECT_EQ(h.GetFourierDefaults().fFourierPower, 0); }},
      {"<fourier_settings><fourier_power>20</fourier_power><units>MHZ</units></fourier_settings>", "",
       [](const PStartupHandler& h) {
         // 20 is the highest power allowed; the row before tries 21, the first one refused.
         EXPECT_EQ(h.GetFourierDefaults().fFourierPower, 20);
         EXPECT_EQ(h.GetFourierDefaults().fUnits, FOURIER_UNIT_FREQ);
       }},
      {"<units>Kelvin</units>", "PStartupHandler **WARNING** 'Kelvin' is not a valid unit, will ignore it.",
       [](const PStartupHandler& h) { EXPECT_EQ(h.GetFourierDefaults().fUnits, FOURIER_UNIT_GAUSS); }},
      {"<plot>phase_opt_real</plot>",
       "PStartupHandler **WARNING** 'phase_opt_real' is not a valid plot option, will ignore it.",
       [](const PStartupHandler& h) { EXPECT_EQ(h.GetFourierDefaults().fPlotTag, FOURIER_PLOT_REAL_AND_IMAG); }},
      {"<apodization>STRONG</apodization><plot>Power</plot>", "",
       [](const PStartupHandler& h) {
         EXPECT_EQ(h.GetFourierDefaults().fApodization, FOURIER_APOD_STRONG);
         EXPECT_EQ(h.GetFourierDefaults().fPlotTag, FOURIER_PLOT_POWER);
       }},
      {"<apodization>hard</apodization>",
       "PStartupHandler **WARNING** 'hard' is not a valid apodization, will ignore it.", nullptr},
      {"<phase>10.5</phase><phase>-3</phase><phase>x</phase><phase_increment>0.25</phase_increment>",
       "PStartupHandler **WARNING** 'x' is not a valid phase, will ignore it.",
       [](const PStartupHandler& h) {
         EXPECT_EQ(h.GetFourierDefaults().fPhase, (PDoubleVector{10.5, -3.0}));
         EXPECT_DOUBLE_EQ(h.GetFourierDefaults().fPhaseIncrement, 0.25);
       }},
      {"<phase_increment>fast</phase_increment>",
       "PStartupHandler **WARNING** 'fast' is not a valid phase increment, will ignore it.", nullptr},
      {"<marker_list><marker>21</marker></marker_list>", "",
       [](const PStartupHandler& h) { EXPECT_EQ(h.GetMarkerList(), PIntVector{21}); }},
      {"<marker>x1</marker>", "PStartupHandler **WARNING** 'x1' is not a number, will ignore it",
       [](const PStartupHandler& h) { EXPECT_EQ(h.GetMarkerList().size(), 14u); }},
      {"<color>255,0</color>", "PStartupHandler **WARNING** '255,0' is not a rbg code, will ignore it", nullptr},
      {"<color>255,x,0</color>", "PStartupHandler **WARNING** g within the rgb code is not a number, will ignore it",
       nullptr},
      {"<color>-1,0,0</color>", "PStartupHandler **WARNING** r within the rgb code is not a number, will ignore it",
       nullptr},
      {"<color>0,0,b</color>", "PStartupHandler **WARNING** b within the rgb code is not a number, will ignore it",
       nullptr},
      {"<color_list><color>0,0,255</color><color>12,34,56</color></color_list>", "",
       [](const PStartupHandler& h) {
         // Pure blue has the fixed number 4, while 12,34,56 gets its number from the registry. The
         // two colours given replace the built-in list and do not extend it.
         EXPECT_EQ(h.GetColorList(), (PIntVector{4, PColorRegistry::Instance().GetColor(12, 34, 56)}));
       }},
      {"<data_path>/a/b</data_path><data_path>/c</data_path>", "",
       [](const PStartupHandler& h) {
         EXPECT_EQ(h.GetDataPathList(), (PStringVector{"/a/b", "/c"}));
       }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE("case " + std::to_string(n++) + ": " + c.body);
    // A new handler for each row, so that values from an earlier row cannot pass for the result of
    // this one.
    PStartupHandler h;
    const std::string path =
        WriteTempFile("values.xml", std::string("<?xml version=\"1.0\"?>\n<xelofit>") + c.body + "</xelofit>\n");
    // Opened after the handler is built, so the text holds nothing but what the parse prints.
    testing::internal::CaptureStderr();
    ASSERT_EQ(Parse(h, path), 0);
    const std::string warn = testing::internal::GetCapturedStderr();
    // Compared as a whole, so a second warning would fail the row as well.
    if (*c.warning)
      EXPECT_EQ(warn, std::string("\n") + c.warning + "\n");
    else
      EXPECT_EQ(warn, "");
    // Calling an empty std::function throws, so rows without a check are skipped here.
    if (c.check)
      c.check(h);
  }
}

// Without marker and colour lists the built-in ones are used; the last four
// built-in colours are not those of the default file.
TEST_F(StartupEnv, BuiltInLists)
{
  std::ofstream("xelofit_startup.xml") << kMinimal;
  Construct();
  ASSERT_EQ(Parse(*handler, handler->GetStartupFilePath()), 0);
  // The path in the file stands alone; the built-in paths are not added to it.
  EXPECT_EQ(handler->GetDataPathList(), PStringVector{"/here"});
  EXPECT_EQ(handler->GetMarkerList().size(), 14u);
  PColorRegistry& reg = PColorRegistry::Instance();
  const PIntVector colours = handler->GetColorList();
  ASSERT_EQ(colours.size(), 10u);
  EXPECT_EQ(colours[0], 1);
  EXPECT_EQ(colours[1], 2);
  EXPECT_EQ(colours[6], reg.GetColor(156, 0, 255));
  // The built-in violet has 156 as its red part, the default file 153. The registry must keep such
  // close colours apart, or this difference would go unnoticed.
  EXPECT_NE(colours[6], reg.GetColor(153, 0, 255));
  EXPECT_EQ(colours[9], reg.GetColor(156, 48, 0));
}

TEST_F(StartupEnv, ParseFailures)
{
  std::ofstream("xelofit_startup.xml") << kMinimal;
  Construct();
  // A file that cannot be found gives exactly 1, while for malformed XML any value but zero will
  // do.
  EXPECT_EQ(Parse(*handler, root + "/missing.xml"), 1);
  // The marker element is not closed, so the end tag of the root does not match.
  const std::string bad = WriteTempFile("bad.xml", "<xelofit><marker>1</xelofit>");
  testing::internal::CaptureStderr();
  EXPECT_NE(Parse(*handler, bad), 0);
  // The prefix fits warnings and errors alike, as the kind of message is left open.
  EXPECT_TRUE(Has(testing::internal::GetCapturedStderr(), "PStartupHandler **"));
}

TEST(ColorRegistry, NumbersAndComponents)
{
  // The registry is one object for the whole process, so other tests may have added colours
  // already. New numbers are therefore checked against a lower bound and each other, not against
  // exact values.
  PColorRegistry& reg = PColorRegistry::Instance();
  EXPECT_EQ(reg.GetColor(255, 255, 255), 0);
  EXPECT_EQ(reg.GetColor(0, 0, 0), 1);
  EXPECT_EQ(reg.GetColor(255, 0, 0), 2);
  EXPECT_EQ(reg.GetColor(0, 255, 255), 7);
  const int a = reg.GetColor(1, 2, 3);
  const int b = reg.GetColor(3, 2, 1);
  EXPECT_GE(a, PColorRegistry::kFirstFreeIndex);
  EXPECT_NE(a, b);
  // Asking again for a known colour returns its number and does not add another entry.
  EXPECT_EQ(reg.GetColor(1, 2, 3), a);
  // Starting from -1, which is no valid component, shows that GetRGB really filled in the three
  // values.
  int r = -1, g = -1, bl = -1;
  ASSERT_TRUE(reg.GetRGB(b, r, g, bl));
  EXPECT_EQ(r, 3);
  EXPECT_EQ(g, 2);
  EXPECT_EQ(bl, 1);
  // Components are limited to 0..255 before the lookup: 300 counts as 255 and -5 as 0, so both
  // calls mean the same colour.
  EXPECT_EQ(reg.GetColor(300, -5, 128), reg.GetColor(255, 0, 128));
  // A number that no colour has been given is reported by the return value.
  EXPECT_FALSE(reg.GetRGB(999, r, g, bl));
}

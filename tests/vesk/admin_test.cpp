// The plotter's settings: finding or writing "vesk_startup.xml", reading
// recent files, dark theme, markers and colours, and writing the recent
// files back (atomically, only into the local or the home copy).
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "PveskAdmin.h"
#include "PveskReporter.h"
#include "Unprivileged.h"
#include "VeskTestUtil.h"

// Each test puts a settings file into a fresh working directory or leaves it out, builds a
// PveskAdmin on it, and checks what the getters return and what a Recorder collected. Where saving
// matters, the admin lives in an inner block or lambda, and the file is read back only after that
// scope has ended. The fixture's directory is both HOME and working directory, so the local and
// the home copy of the settings start out absent. The resource set is registered before each test
// body runs.
static void InitVeskResources()
{
  // The macro declares an external function, so it has to be expanded outside any namespace;
  // inside the unnamed one below, it would not link.
  Q_INIT_RESOURCE(vesk);
}

namespace
{
using namespace vesktest;

// Stands in for the user: reports are kept in the order they arrive, so a test can check the
// count, the wording and which came first. A request for text is always declined.
struct Recorder : PveskReporter {
  struct Entry {
    Kind kind;
    QString title, text;
  };
  std::vector<Entry> seen;
  void Report(Kind kind, const QString& title, const QString& text) override { seen.push_back({kind, title, text}); }
  bool GetText(const QString&, const QString&, const QString&, QString&) override { return false; }
  QString Texts() const
  {
    QString all;
    for (const Entry& e : seen)
      all += e.title + ": " + e.text + "\n";
    return all;
  }
};

// Both arguments must end their own lines with a newline, because the block tags are expected on
// lines of their own; without it, the closing tag would share a line with the last entry.
std::string Settings(const std::string& recent, const std::string& rest = std::string())
{
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vesk>\n    <recent_files>\n" + recent + "    </recent_files>\n" +
         rest + "</vesk>\n";
}

class AdminTest : public ::testing::Test
{
protected:
  void SetUp() override { InitVeskResources(); }
  // As a member, this is built before SetUp and the test body, so HOME and the working directory
  // are already switched when the first PveskAdmin appears.
  WorkDir dir{::testing::UnitTest::GetInstance()->current_test_info()->name()};
  Recorder rec;
  std::string Home() const { return dir / ".xelofit/vesk/vesk_startup.xml"; }
};

TEST_F(AdminTest, WritesTheDefaultFileIntoHomeAndReadsItsStyles)
{
  {
    PveskAdmin admin(&rec);
    EXPECT_TRUE(rec.seen.empty()) << rec.Texts().toStdString();
    EXPECT_EQ(admin.fileName().toStdString(), Home());
    ASSERT_EQ(admin.getMarkers().size(), 16);
    EXPECT_EQ(admin.getMarker(5).getMarker(), 47);
    EXPECT_DOUBLE_EQ(admin.getMarker(2).getMarkerSize(), 1.5);
    EXPECT_EQ(admin.getMarker(16).getMarker(), 20); // past the end: the default marker
    EXPECT_DOUBLE_EQ(admin.getMarker(-1).getMarkerSize(), 1.0);
    ASSERT_EQ(admin.getColors().size(), 10);
    EXPECT_EQ(admin.getColors()[8].getName(), "kGreen-1"); // its trailing comma dropped
    EXPECT_FALSE(admin.getDarkThemeFlag());
    int r, g, b;
    admin.getColor("kViolet-3", r, g, b);
    EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({153, 0, 255}));
    admin.getColor("kviolet-3", r, g, b);
    // The name lookup is case-sensitive, and -1 in all three parts means that no colour was found.
    EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({-1, -1, -1}));
    // positions count from 0; every accepted position names a colour
    admin.getColor(9, r, g, b);
    EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({153, 0, 0}));
    // With ten colours, 9 is the last position, so 10 is the first one past the end and -1 the
    // nearest below the start.
    for (int idx : {10, -1}) {
      admin.getColor(idx, r, g, b);
      EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({-1, -1, -1})) << idx;
    }
  }
  EXPECT_NE(Slurp(Home()).find("<marker>47,1.3</marker>"), std::string::npos);
}

TEST_F(AdminTest, RecentFilesKeepFiveMostRecentFirstAndAreSavedEscaped)
{
  std::string seven;
  // The last line of the file is the most recent: P1 to P7 give P7, P6, P5, P4, P3, and P1 and P2
  // drop out.
  for (int i = 1; i <= 7; ++i)
    seven += "    <path_file_name>P" + std::to_string(i) + "</path_file_name>\n";
  Spit("vesk_startup.xml", Settings(seven, "    <!-- <path_file_name>old</path_file_name> -->\n"));
  ::chmod("vesk_startup.xml", 0640);
  {
    PveskAdmin admin(&rec);
    ASSERT_EQ(admin.getNumRecentFiles(), 5);
    EXPECT_EQ(admin.getRecentFile(0), "P7");
    EXPECT_EQ(admin.getRecentFile(4), "P3");
    EXPECT_EQ(admin.getRecentFile(5), "");
    EXPECT_EQ(admin.getRecentFile(-1), "");
    admin.addRecentFile("P5"); // present: keeps its place
    EXPECT_EQ(admin.getRecentFile(0), "P7");
    admin.addRecentFile("p5"); // differs in case: a new entry
    admin.addRecentFile("a&b<c>.db");
    EXPECT_EQ(admin.getRecentFile(0), "a&b<c>.db");
    // The list is now a&b<c>.db, p5, P7, P6, P5: each of the two new entries pushed one out at the
    // end, first P3, then P4.
    EXPECT_EQ(admin.getNumRecentFiles(), 5);
  }
  const std::string saved = Slurp("vesk_startup.xml");
  EXPECT_NE(saved.find("    <recent_files>\n    <path_file_name>a&amp;b&lt;c&gt;.db</path_file_name>\n"
                       "    <path_file_name>p5</path_file_name>\n    <path_file_name>P7</path_file_name>\n"),
            std::string::npos)
      << saved;
  EXPECT_EQ(saved.find("old"), std::string::npos); // every such line goes, comments too
  struct stat st;
  ASSERT_EQ(::stat("vesk_startup.xml", &st), 0);
  // The mask removes the file type bits, which stat returns together with the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0640u); // the rewrite keeps the mode
  PveskAdmin again(&rec);
  // The saved order is newest first, but reading takes the last line as newest, so the list comes
  // back reversed: P5 is at position 0 and the newest entry at 4.
  EXPECT_EQ(again.getRecentFile(4), "a&b<c>.db"); // read back last one first
}

// The recent files saved by an unprivileged user into the home copy in a
// folder the user cannot write to, with another hard link: written into
// that file (a replacement once failed there and would break the link).
TEST_F(AdminTest, RecentFilesAreSavedInPlaceWhereAReplacementWouldNotKeepTheFile)
{
  {
    PveskAdmin first(&rec);
  } // the default home copy
  const std::string link = dir / "settings-link.xml";
  ASSERT_EQ(::link(Home().c_str(), link.c_str()), 0);
  unprivileged::OwnTree(dir.Path());
  // Without write permission on the folder, no temporary file can be created or renamed there,
  // while the settings file itself can still be opened for writing.
  const std::string folder = dir / ".xelofit/vesk";
  ::chmod(folder.c_str(), 0555);
  const unprivileged::FileId before = unprivileged::IdOf(Home());
  {
    // Declared before the admin and so destroyed after it: the admin's destructor still runs as
    // the unprivileged user.
    unprivileged::Scope saver;
    PveskAdmin admin(&rec);
    admin.addRecentFile("new.db");
  }
  ::chmod(folder.c_str(), 0755);
  EXPECT_TRUE(rec.seen.empty()) << rec.Texts().toStdString();
  EXPECT_NE(Slurp(Home()).find("<path_file_name>new.db</path_file_name>"), std::string::npos);
  EXPECT_EQ(Slurp(link), Slurp(Home()));
  // A replacement by rename would bring a new inode number; the same number shows that the old
  // file was written into.
  EXPECT_EQ(unprivileged::IdOf(Home()).ino, before.ino);
}

TEST_F(AdminTest, ElementTextsAsTheFileHoldsThem)
{
  // The counts are what must be accepted from the element, and an empty warning means that nothing
  // may be reported. Values out of range warn, while a wrong number of fields or a non-number is
  // dropped silently. The dark theme text must match exactly, without trimming or case folding.
  struct Case {
    std::string element;
    int markers, colors;
    bool dark;
    QString warning;
  } cases[] = {
      {"<marker>24</marker>", 1, 0, false, ""},
      {"<marker>50,1.0</marker>", 0, 0, false, "Found Marker (50) not in the expected range.\nWill ignore it."},
      {"<marker>20,1,3</marker><marker>x,1</marker>", 0, 0, false, ""},
      {"<color>1,2,3</color>", 0, 1, false, ""},
      {"<color>256,0,0,kRed</color>", 0, 0, false, "Found Color (256,0,0) not in the expected range.\nWill ignore it."},
      {"<color>1,2</color><color>1,2,x</color>", 0, 0, false, ""},
      {"<dark_theme>yes</dark_theme>", 0, 0, true, ""},
      {"<dark_theme>1</dark_theme>", 0, 0, true, ""},
      {"<dark_theme>true</dark_theme>", 0, 0, true, ""},
      {"<dark_theme>True</dark_theme>", 0, 0, false, ""},
      {"<dark_theme> yes</dark_theme>", 0, 0, false, ""},
  };
  for (const Case& c : cases) {
    Spit("vesk_startup.xml", Settings("", c.element + "\n"));
    // A recorder for each case, so that one case's warning is not counted in the next.
    Recorder r;
    PveskAdmin admin(&r);
    EXPECT_EQ(admin.getMarkers().size(), c.markers) << c.element;
    EXPECT_EQ(admin.getColors().size(), c.colors) << c.element;
    EXPECT_EQ(admin.getDarkThemeFlag(), c.dark) << c.element;
    if (c.warning.isEmpty()) {
      EXPECT_TRUE(r.seen.empty()) << c.element << r.Texts().toStdString();
    } else {
      ASSERT_EQ(r.seen.size(), 1u) << c.element;
      EXPECT_EQ(r.seen[0].title, "WARNING");
      EXPECT_EQ(r.seen[0].text, c.warning);
    }
    if (c.colors == 1) {
      EXPECT_EQ(admin.getColors()[0].getName(), "");
    }
  }
}

TEST_F(AdminTest, BrokenAndMissingFilesAreReported)
{
  // not well-formed: the reader's position, then the general message
  Spit("vesk_startup.xml", "<vesk><marker>20</vesk>\n");
  {
    PveskAdmin admin(&rec);
    ASSERT_EQ(rec.seen.size(), 2u) << rec.Texts().toStdString();
    EXPECT_EQ(rec.seen[0].title, "**ERROR**");
    EXPECT_TRUE(rec.seen[0].text.contains(" Line 1, column ")) << rec.seen[0].text.toStdString();
    EXPECT_TRUE(rec.seen[1].text.startsWith("Error parsing vesk_startup.xml settings file."));
    EXPECT_EQ(admin.getMarkers().size(), 1); // what was read before the error stays
  }
  // no "<recent_files>" line: left untouched
  const std::string noBlock = "<vesk>\n</vesk>\n";
  Spit("vesk_startup.xml", noBlock);
  // This complaint goes to the error stream and not to the reporter, hence the capture. The admin
  // is gone when the lambda returns, so its destructor's output is caught too.
  const Output o = Capture([&] {
    PveskAdmin admin(&rec);
    admin.addRecentFile("x.db");
    return 0;
  });
  EXPECT_NE(o.err.find("seems to be corrupt."), std::string::npos);
  EXPECT_EQ(Slurp("vesk_startup.xml"), noBlock);
}

TEST_F(AdminTest, NoPathFromAnUnsetHomeAndNoSaveIntoOtherCandidates)
{
  fs::create_directories(dir / "xfp");
  Spit(dir / "xfp/vesk_startup.xml", Settings("    <path_file_name>A</path_file_name>\n"));
  EnvVar xfp("XELOFITPATH", (dir / "xfp").c_str());
  // Overrides the HOME set by the fixture. An empty value put in front of "/.xelofit" would give a
  // path at the file system root, which the checks below rule out.
  EnvVar home("HOME", "");
  EnvVar root("ROOTSYS", nullptr);
  {
    PveskAdmin admin(&rec);
    EXPECT_EQ(admin.getRecentFile(0), "A");
  }
  ASSERT_EQ(rec.seen.size(), 1u) << rec.Texts().toStdString();
  // The copy found through XELOFITPATH is read but not written back, and the user hears of it
  // once.
  EXPECT_EQ(rec.seen[0].text, "Failed to write vesk_startup.xml. Neither a local nor a global copy found.");
  EXPECT_FALSE(fs::exists("/.xelofit/vesk/vesk_startup.xml"));

  // nothing anywhere and no home: nothing is created, the user is told
  EnvVar noXfp("XELOFITPATH", nullptr);
  // A new recorder, since the first already holds the message about the failed write.
  Recorder r;
  PveskAdmin none(&r);
  ASSERT_GE(r.seen.size(), 1u);
  EXPECT_TRUE(r.seen[0].text.startsWith("Couldn't find the vesk_startup.xml settings file."))
      << r.Texts().toStdString();
  EXPECT_FALSE(fs::exists("/.xelofit/vesk"));
}

} // namespace

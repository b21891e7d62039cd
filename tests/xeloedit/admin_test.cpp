// The editor's settings: the preferences file, the recent files and the
// theory-function table.
#include "EditorTestUtil.h"
#include "PAdmin.h"
#include "PTheory.h"

using namespace edtest;

namespace
{

class AdminTest : public EditorTest
{
protected:
  QString HomePrefs() const { return home.filePath(".xelofit/xeloedit/xeloedit_startup.xml"); }
};

TEST_F(AdminTest, DefaultsWithoutAFileAndTheFileBelowHomeIsTheDefault)
{
  PAdmin admin;
  EXPECT_EQ(admin.getDefaultPrefPathName(), HomePrefs());
  EXPECT_EQ(admin.getTimeout(), 3600);
  EXPECT_TRUE(admin.getEstimateN0Flag());
  EXPECT_TRUE(admin.getEnableXeloT0Flag());
  EXPECT_FALSE(admin.getDarkThemeIconsMenuFlag());
  EXPECT_EQ(admin.getNumRecentFiles(), 0);
  EXPECT_EQ(admin.getDefaultOpenPath(), QDir::currentPath());
  EXPECT_FALSE(admin.getExecPath().isEmpty());
  for (const char* key :
       {"main", "title", "parameters", "theory", "functions", "run", "fourier", "plot", "xeloFT", "yfl2data"})
    EXPECT_TRUE(admin.getHelpUrl(key).isEmpty()) << key;
  // The stored batch options start as a bare yfl2data run.
  const PYfl2DataParam& batch = admin.getYfl2DataParam();
  const struct {
    const char* what;
    bool value, expected;
  } flags[] = {
      {"write data header", batch.writeDataHeader, true},
      {"chain fit", batch.chainFit, true},
      {"open files after fitting", batch.openFilesAfterFitting, false},
      {"estimate N0", batch.estimateN0, false},
      {"keep minuit2 output", batch.keepMinuit2Output, false},
      {"fit only", batch.fitOnly, false},
  };
  for (const auto& f : flags)
    EXPECT_EQ(f.value, f.expected) << f.what;
  EXPECT_EQ(batch.templateRunNumber, -1);
  EXPECT_TRUE(batch.runList.empty() && batch.yflFileExtension.empty() && batch.dataOutputFileName.empty());
  EXPECT_TRUE(Messages().empty());

  // A file in the working directory comes first.
  WriteText(Work("xeloedit_startup.xml"), QString::fromUtf8(writePrefsXml(PAdminValues{})));
  PAdmin local;
  EXPECT_EQ(local.getDefaultPrefPathName(), QDir::currentPath() + "/xeloedit_startup.xml");
}

TEST(AdminXml, EveryValueSurvivesWritingAndReading)
{
  PAdminValues v;
  v.execPath = "/opt/xelo/bin";
  v.defaultOpenPath = "/data/2024";
  v.timeout = -7;
  v.keepMinuit2Output = v.dumpAscii = v.titleFromDataFile = v.chisqPerRunBlock = true;
  v.estimateN0 = v.enableXeloT0 = false;
  v.darkThemeIconsMenu = v.xeloviewFourier = v.xeloviewOneToOne = true;
  v.fontName = "DejaVu Sans Mono";
  v.fontSize = 13;
  v.helpUrls["main"] = "https://docs.example/x?a=1&b=<2>";
  v.helpUrls["yfl2data"] = "file:///doc/yfl2data.html";
  v.recentFiles = QStringList{"/d/a & b.yfl", "/d/<c>.yfl"};
  v.yfl2data.runList = "2345 2350-2360";
  v.yfl2data.runListFileName = "L\u00e4ufe \u00b5SR \u03c3.txt";
  v.yfl2data.templateRunNumber = 2345;
  v.yfl2data.chainFit = false;
  v.yfl2data.globalPlus = true;

  PAdminValues r;
  QString error;
  ASSERT_TRUE(readPrefsXml(writePrefsXml(v), r, error)) << error.toStdString();
  EXPECT_EQ(writePrefsXml(r), writePrefsXml(v));
  EXPECT_EQ(r.recentFiles, v.recentFiles);
  EXPECT_EQ(r.helpUrls, v.helpUrls);
  EXPECT_EQ(r.timeout, -7);
  EXPECT_EQ(r.yfl2data.runList, "2345 2350-2360");
  EXPECT_EQ(r.yfl2data.runListFileName, "L\u00e4ufe \u00b5SR \u03c3.txt");
  EXPECT_FALSE(r.yfl2data.chainFit);

  // Faults name the place; the values stay as they were.
  struct Bad {
    const char* xml;
    const char* what;
  } bad[] = {
      {"<xeloedit><general><timeout>ten</timeout></general></xeloedit>", "bad value 'ten' of 'timeout'"},
      {"<xeloedit><general><dump_root>maybe</dump_root></general></xeloedit>", "bad value"},
      {"<other/>", "not a xeloedit preferences file"},
      {"<xeloedit><general><timeout>1</general></xeloedit>", "line 1"},
      {"<xeloedit><general>", "line 1"},
  };
  for (const Bad& b : bad) {
    PAdminValues keep = v;
    EXPECT_FALSE(readPrefsXml(b.xml, keep, error)) << b.xml;
    EXPECT_TRUE(error.contains(b.what)) << b.xml << ": " << error.toStdString();
    EXPECT_EQ(keep.execPath, v.execPath);
  }
  // Elements of other versions are passed over; missing ones keep their defaults.
  ASSERT_TRUE(readPrefsXml("<xeloedit><general><future>1</future><timeout>5</timeout></general></xeloedit>", r, error));
  EXPECT_EQ(r.timeout, 5);
  EXPECT_TRUE(r.estimateN0);
}

TEST_F(AdminTest, RecentFilesNewestFirstAtMostFiveWrittenAtOnce)
{
  {
    PAdmin admin;
    for (int i = 1; i <= 7; ++i)
      admin.addRecentFile(QString("/d/%1.yfl").arg(i));
    admin.addRecentFile("/d/4.yfl");
    EXPECT_EQ(admin.getNumRecentFiles(), 5);
    EXPECT_EQ(admin.getRecentFile(0), "/d/4.yfl");
    EXPECT_EQ(admin.getRecentFile(1), "/d/7.yfl");
    EXPECT_EQ(admin.getRecentFile(4), "/d/3.yfl");
    EXPECT_EQ(admin.getRecentFile(5), "");
    // A value changed in memory is not written with them.
    admin.setTimeout(5);
    admin.addRecentFile("/d/8.yfl");
  }
  PAdmin again;
  EXPECT_EQ(again.getNumRecentFiles(), 5);
  EXPECT_EQ(again.getRecentFile(0), "/d/8.yfl");
  EXPECT_EQ(again.getTimeout(), 3600);
}

TEST_F(AdminTest, ABrokenPreferencesFileIsReportedAndNotOverwritten)
{
  QDir().mkpath(QFileInfo(HomePrefs()).absolutePath());
  const QString broken = "<xeloedit><general><timeout>1</timeout>";
  WriteText(HomePrefs(), broken);
  PAdmin admin;
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].title, "WARNING");
  EXPECT_TRUE(Messages()[0].text.contains(HomePrefs()));
  EXPECT_EQ(admin.getTimeout(), 3600);
  admin.addRecentFile("/d/a.yfl");
  EXPECT_EQ(ReadText(HomePrefs()), broken);
  // Saving on purpose replaces it.
  EXPECT_TRUE(admin.savePrefs(HomePrefs()));
  EXPECT_TRUE(admin.loadPrefs(HomePrefs()));
  EXPECT_EQ(admin.getRecentFile(0), "/d/a.yfl");
  EXPECT_FALSE(admin.loadPrefs(Work("missing.xml")));
}

TEST_F(AdminTest, WithoutHomeNothingIsWritten)
{
  qunsetenv("HOME");
  PAdmin admin;
  EXPECT_EQ(admin.getDefaultPrefPathName(), "");
  admin.addRecentFile("/d/a.yfl");
  EXPECT_EQ(admin.getRecentFile(0), "/d/a.yfl");
  EXPECT_FALSE(QFileInfo::exists("/.xelofit/xeloedit/xeloedit_startup.xml"));
  EXPECT_TRUE(QDir(work.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST(AdminTheory, TableFollowsTheFitsFunctionsWithDistinctLabels)
{
  PAdmin admin;
  ASSERT_EQ(admin.getTheoryItemCount(), static_cast<unsigned int>(THEORY_MAX));
  QStringList labels;
  for (unsigned int i = 0; i < admin.getTheoryItemCount(); ++i) {
    const PTheoryItem* item = admin.getTheoryItem(i);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->name, fgTheoDataBase[i].fName);
    EXPECT_EQ(item->comment, fgTheoDataBase[i].fComment);
    EXPECT_EQ(item->params, static_cast<int>(fgTheoDataBase[i].fNoOfParam));
    EXPECT_NE(item->label, item->name) << "no label for " << item->name.toStdString();
    labels << item->label;
  }
  EXPECT_EQ(labels.removeDuplicates(), 0);
  EXPECT_EQ(admin.getTheoryItem(admin.getTheoryItemCount()), nullptr);
  EXPECT_EQ(admin.getTheoryItem(2)->name, "simplExpo");
  EXPECT_EQ(admin.getTheoryItem(2)->params, 1);
}

} // namespace

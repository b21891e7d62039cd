// The window with the bundled example's fit description, in the plain and
// the dark icon set, written as PNG files into the build tree.
#include <QProcess>

#include "EditorTestUtil.h"
#include "PAdmin.h"
#include "PChangeDefaultPathsDialog.h"
#include "PFindReplaceDialogs.h"
#include "PPrefsDialog.h"
#include "PXeloEditAbout.h"

#include <QTabWidget>

using namespace edtest;

namespace
{

// Renders real widgets with grab() and saves them as PNG files, checking that each file is written
// and not nearly empty rather than comparing pixels. The two example tests share Picture(), which
// generates the data, stores preferences, starts the window on the result and saves it. Dialogs
// needs no main window: it builds each dialog directly and passes it to a local lambda that shows
// and saves it.
class PicturesTest : public EditorTest
{
protected:
  // The example of scripts/run-example.sh, made by its generator.
  QString MakeExample()
  {
    QProcess gen;
    gen.start(GEN_BIN, {work.path(), "tf_100G", "--histos", "4", "--bins", "16000", "--commands",
                        "MIGRAD\nHESSE\nMINOS\nSAVE\n"});
    // These checks only record a failure and go on; Picture() stops the test if the .yfl file is
    // absent.
    EXPECT_TRUE(gen.waitForFinished(60000));
    EXPECT_EQ(gen.exitCode(), 0) << gen.readAllStandardError().toStdString();
    return Work("tf_100G.yfl");
  }

  void Picture(bool dark, const QString& name)
  {
    const QString yfl = MakeExample();
    ASSERT_TRUE(QFile::exists(yfl));
    PAdminValues v;
    v.darkThemeIconsMenu = v.darkThemeIconsToolbar = dark;
    v.fontName = "DejaVu Sans Mono";
    v.fontSize = 10;
    QDir().mkpath(home.filePath(".xelofit/xeloedit"));
    // The preferences have to be on disk before Start() creates the window, or the icon set and
    // font chosen here would come too late.
    WriteText(home.filePath(".xelofit/xeloedit/xeloedit_startup.xml"), QString::fromUtf8(writePrefsXml(v)));

    auto w = Start({yfl});
    if (dark) {
      QPalette p;
      p.setColor(QPalette::Window, QColor(0x2d, 0x31, 0x36));
      p.setColor(QPalette::WindowText, QColor(0xe6, 0xe6, 0xe6));
      p.setColor(QPalette::Base, QColor(0x1f, 0x22, 0x26));
      p.setColor(QPalette::Text, QColor(0xe6, 0xe6, 0xe6));
      p.setColor(QPalette::Button, QColor(0x3a, 0x3f, 0x44));
      p.setColor(QPalette::ButtonText, QColor(0xe6, 0xe6, 0xe6));
      // Set on the window, not on the application: its child widgets inherit the colours, while
      // later tests keep the default ones.
      w->setPalette(p);
    }
    w->resize(1150, 820);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    w->currentEditor()->moveCursor(QTextCursor::Start);
    w->currentCursorPosition();
    // Runs the event loop briefly so that pending repaints are done before the grab.
    QTest::qWait(50);
    QDir().mkpath(PICTURE_DIR);
    const QString out = QString(PICTURE_DIR) + "/" + name;
    ASSERT_TRUE(w->grab().save(out));
    EXPECT_GT(QFileInfo(out).size(), 10000);
    EXPECT_EQ(Titles(*w), QStringList{"tf_100G.yfl"});
    EXPECT_TRUE(w->currentEditor()->toPlainText().contains("FITPARAMETER"));
  }
};

TEST_F(PicturesTest, ExampleInThePlainIconSet)
{
  Picture(false, "xeloedit-example-plain.png");
}

TEST_F(PicturesTest, ExampleInTheDarkIconSet)
{
  Picture(true, "xeloedit-example-dark.png");
}

// The smaller dialogs, each as it opens.
TEST_F(PicturesTest, Dialogs)
{
  QDir().mkpath(PICTURE_DIR);
  // A failed ASSERT returns from the lambda only, so the dialogs after it are still tried.
  auto save = [](QWidget& w, const QString& name) {
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QString out = QString(PICTURE_DIR) + "/" + name;
    ASSERT_TRUE(w.grab().save(out));
    EXPECT_GT(QFileInfo(out).size(), 2000);
  };
  // Both dialogs hold a pointer to this object, so it is declared before them and destroyed after
  // them.
  PFindReplaceData data;
  data.findText = "TFieldCos";
  data.replaceText = "bessel";
  PFindDialog find(&data, false);
  save(find, "xeloedit-find.png");
  PReplaceDialog replace(&data, true);
  save(replace, "xeloedit-replace.png");
  PReplaceConfirmationDialog confirm;
  save(confirm, "xeloedit-replace-confirmation.png");

  PAdmin admin;
  PPrefsDialog prefs(&admin);
  auto* tabs = prefs.findChild<QTabWidget*>("fTabWidget");
  // The order must match the tabs: index 2 is saved as xeloedit-prefs-xeloview.png.
  const char* pages[] = {"general", "xelofit", "xeloview", "xelot0"};
  for (int i = 0; i < 4; ++i) {
    tabs->setCurrentIndex(i);
    save(prefs, QString("xeloedit-prefs-%1.png").arg(pages[i]));
  }

  // Must exist before the dialog below is constructed, as isValid() is checked straight
  // afterwards.
  WriteText(Work("xelofit_startup.xml"), "<?xml version=\"1.0\"?>\n<xelofit>\n"
                                         "    <data_path>/data/xelo/psi/gps</data_path>\n"
                                         "    <data_path>/data/xelo/psi/dolly</data_path>\n"
                                         "    <data_path>/data/xelo/triumf/mud</data_path>\n</xelofit>\n");
  PChangeDefaultPathsDialog paths;
  ASSERT_TRUE(paths.isValid());
  save(paths, "xeloedit-data-paths.png");

  PXeloEditAbout about;
  save(about, "xeloedit-about.png");
}

} // namespace

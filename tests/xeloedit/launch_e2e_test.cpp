// End to end: the example fit description of the README opened in the
// editor, fitted from the menu by the real xelofit, the tab reloaded with
// the fitted values, and the viewer started on it (a stand-in viewer). The
// output window with the fit's output and the window afterwards are written
// as PNG files into the build tree.
#include <QMenu>
#include <QPlainTextEdit>

#include "LaunchTestUtil.h"

using namespace edtest;

namespace
{

class EndToEnd : public LaunchTest
{
protected:
  // The README's example, made smaller so that the fit takes a fraction of
  // a second: 2 histograms of 2000 bins, MIGRAD only.
  QString MakeExample()
  {
    QProcess gen;
    gen.start(GEN_BIN, {work.path(), "tf_100G", "--histos", "2", "--bins", "2000", "--commands", "MIGRAD\nSAVE\n"});
    EXPECT_TRUE(gen.waitForFinished(60000));
    EXPECT_EQ(gen.exitCode(), 0) << gen.readAllStandardError().toStdString();
    return Work("tf_100G.yfl");
  }

  static void Save(QWidget* w, const QString& name)
  {
    QDir().mkpath(PICTURE_DIR);
    const QString out = QString(PICTURE_DIR) + "/" + name;
    ASSERT_TRUE(w->grab().save(out));
    EXPECT_GT(QFileInfo(out).size(), 10000);
  }
};

TEST_F(EndToEnd, FitFromTheMenuReloadsTheFittedValuesAndTheViewerStartsOnThem)
{
  const QString yfl = MakeExample();
  const QString before = ReadText(yfl);
  ASSERT_TRUE(before.contains("FITPARAMETER"));
  ASSERT_TRUE(QFile::link(XELOFIT_BIN, bin.filePath("xelofit")));
  Stub("xeloview", "");
  Settings([](PAdminValues& v) {
    v.fontName = "DejaVu Sans Mono";
    v.fontSize = 10;
  });

  auto w = Start({yfl});
  w->resize(1100, 800);
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  ASSERT_EQ(w->currentEditor()->toPlainText(), before);

  QMenu* menu = MenuOf(*w, "&XeloFit");
  QString shown;
  WhenModal<PFitOutputHandler>([&](PFitOutputHandler* out) {
    EXPECT_TRUE(QTest::qWaitFor([out]() { return out->button()->text() == "Done"; }, 60000));
    QTest::qWait(100);
    shown = out->output()->toPlainText();
    Save(out, "xeloedit-fit-output.png");
    out->button()->click();
  });
  ActionOf(menu, "&Fit")->trigger();

  EXPECT_TRUE(shown.contains("chisq =")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("done ...")) << shown.toStdString();
  // The tab shows the fitted file, the copy holds the text before the fit.
  const QString after = ReadText(yfl);
  EXPECT_NE(after, before);
  EXPECT_TRUE(after.contains("STATISTIC"));
  EXPECT_EQ(ReadText(Work("tf_100G.ybak")), before);
  EXPECT_EQ(Titles(*w), QStringList{"tf_100G.yfl"});
  EXPECT_EQ(w->currentEditor()->toPlainText(), after);
  EXPECT_TRUE(Messages().empty());
  w->currentEditor()->moveCursor(QTextCursor::Start);
  QTest::qWait(50);
  Save(w.get(), "xeloedit-after-fit.png");

  ActionOf(menu, "&View")->trigger();
  const StubRecord r = WaitRecord("xeloview");
  EXPECT_EQ(r.args, (QStringList{"tf_100G.yfl", "--timeout", "3600"}));
  EXPECT_EQ(r.cwd, Canonical(work.path()));
  EXPECT_EQ(r.fileText, after);
  ExpectChildEnvironment(r, "xeloview");
  WaitChildrenEnded(*w);
  EXPECT_TRUE(Messages().empty());
}

} // namespace

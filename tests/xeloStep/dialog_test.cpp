// The step tool's dialog as its user drives it: checking rows, the fixed
// parameters, automatic, factor and absolute steps, editing a step, saving
// and cancelling; its command line; and its picture.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "PDialogs.h"
#include "PXeloStep.h"
#include "PXeloStepMain.h"
#include "QtToolTestUtil.h"

using namespace xelostep;

namespace
{

QByteArray Slurp(const QString& path)
{
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class StepDialogTest : public ::testing::Test
{
protected:
  QTemporaryDir dir;
  xelo::gui::PScriptedDialogs dialogs;
  QString file;
  std::unique_ptr<PXeloStep> step;

  void SetUp() override
  {
    xelo::gui::SetDialogs(&dialogs);
    file = dir.filePath("2041_tf_histo.yfl");
    ASSERT_TRUE(QFile::copy(QString(XELO_TEST_DATA_DIR) + "/xeloStep/fitted.yfl", file));
    QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
  }
  void TearDown() override
  {
    step.reset();
    xelo::gui::SetDialogs(nullptr);
  }

  void Open()
  {
    step = std::make_unique<PXeloStep>(file);
    ASSERT_TRUE(step->isValid());
    step->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(step.get()));
  }

  QTableWidget* Table() { return step->table(); }
  void Press(QWidget* w, const char* name)
  {
    auto* b = w->findChild<QPushButton*>(name);
    ASSERT_NE(b, nullptr) << name;
    QTest::mouseClick(b, Qt::LeftButton);
  }
  QStringList Checked()
  {
    QStringList c;
    for (int i = 0; i < Table()->rowCount(); ++i)
      if (Table()->item(i, 0)->checkState() == Qt::Checked)
        c << Table()->item(i, 0)->text();
    return c;
  }
  QStringList Steps()
  {
    QStringList s;
    for (int i = 0; i < Table()->rowCount(); ++i) {
      s << Table()->item(i, 2)->text();
      EXPECT_EQ(s.last(), step->params()[i].step) << i; // the table and the list in step
    }
    return s;
  }
  // A click on the check box of a row's name, as the user does.
  void ClickCheck(int row)
  {
    QRect r = Table()->visualItemRect(Table()->item(row, 0));
    QTest::mouseClick(Table()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(r.left() + 10, r.center().y()));
  }
  QStringList MessageTexts()
  {
    QStringList t;
    for (const auto& m : dialogs.Of(xelo::gui::PDialogRequest::Type::Message))
      t << m.title + ": " + m.text;
    return t;
  }
};

TEST_F(StepDialogTest, TheTableShowsTheParameters)
{
  Open();
  EXPECT_EQ(step->windowTitle(), "xeloStep");
  ASSERT_EQ(Table()->rowCount(), 7);
  EXPECT_EQ(Table()->horizontalHeaderItem(2)->text(), "step");
  EXPECT_EQ(Table()->item(3, 0)->text(), "Phase_F");
  EXPECT_EQ(Table()->item(3, 1)->text(), "10.8");
  EXPECT_EQ(Steps(), (QStringList{"-0.0021", "-0.0063", "-0.00011", "-0.9", "-1.2", "0", "0.01"}));
  EXPECT_FALSE(Table()->item(0, 1)->flags() & Qt::ItemIsEditable);
  EXPECT_TRUE(Table()->item(0, 2)->flags() & Qt::ItemIsEditable);
  EXPECT_TRUE(Checked().isEmpty());
}

TEST_F(StepDialogTest, CheckingRowsLeavesTheFixedOnesOut)
{
  Open();
  Press(step.get(), "fCheckAll_pushButton");
  EXPECT_EQ(Checked(), (QStringList{"Asym", "Sigma", "Freq", "Phase_F", "N0_F", "lambda"}));
  Press(step.get(), "fUncheckAll_pushButton");
  EXPECT_TRUE(Checked().isEmpty());

  ClickCheck(5); // Bkg_F has step 0
  EXPECT_TRUE(Checked().isEmpty());
  EXPECT_EQ(MessageTexts(), QStringList{"WARNING: You cannot select a fixed value (step == 0)."});
  ClickCheck(1);
  EXPECT_EQ(Checked(), QStringList{"Sigma"});

  dialogs.texts.push_back("_F");
  Press(step.get(), "fCheckSpecific_pushButton");
  EXPECT_EQ(Checked(), (QStringList{"Sigma", "Phase_F", "N0_F"})); // never unchecks; Bkg_F stays out
  const auto asked = dialogs.Of(xelo::gui::PDialogRequest::Type::Text);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "Enter Param Name Template");
  EXPECT_EQ(asked[0].text, "Template:");
  dialogs.texts.push_back("a"); // letter case counts
  Press(step.get(), "fCheckSpecific_pushButton");
  EXPECT_EQ(Checked(), (QStringList{"Sigma", "Phase_F", "N0_F", "lambda"}));
  Press(step.get(), "fUncheckAll_pushButton");
  Press(step.get(), "fCheckSpecific_pushButton"); // cancelled
  EXPECT_TRUE(Checked().isEmpty());
  dialogs.texts.push_back("");
  Press(step.get(), "fCheckSpecific_pushButton"); // an empty template fits every name
  EXPECT_EQ(Checked().size(), 6);
}

TEST_F(StepDialogTest, AutomaticFactorAndAbsoluteSteps)
{
  Open();
  Press(step.get(), "fModifyAuto_pushButton"); // every row but the fixed one
  EXPECT_EQ(Steps(), (QStringList{"0.002151", "0.03472", "0.00135547", "5", "11.023", "0", "0.05"}));

  PModSelect* mod = step->modSelect();
  ClickCheck(0);
  ClickCheck(6);
  Press(step.get(), "fModifySelected_pushButton");
  ASSERT_TRUE(mod->isVisible());
  EXPECT_FALSE(mod->isModal());
  EXPECT_EQ(mod->windowTitle(), "Modify Selected");
  auto* factor = mod->findChild<QLineEdit*>("fFactor_lineEdit");
  EXPECT_EQ(factor->text(), "0.01");
  factor->selectAll();
  QTest::keyClicks(factor, "0.5");
  Press(mod, "fScaleByFactor_pushButton");
  EXPECT_FALSE(mod->isVisible());
  EXPECT_EQ(mod->result(), QDialog::Accepted);
  EXPECT_EQ(Steps(), (QStringList{"0.10755", "0.03472", "0.00135547", "5", "11.023", "0", "0.25"}));

  Press(step.get(), "fModifySelected_pushButton");
  auto* absolute = mod->findChild<QCheckBox*>("fAbsVal_checkBox");
  absolute->setChecked(true);
  EXPECT_EQ(mod->findChild<QPushButton*>("fScaleByFactor_pushButton")->text(), "Set Abs. Value");
  EXPECT_EQ(mod->findChildren<QLabel*>().front()->text(), "Value");
  factor->selectAll();
  QTest::keyClicks(factor, "0.02");
  Press(mod, "fScaleByFactor_pushButton");
  EXPECT_EQ(Steps(), (QStringList{"0.02", "0.03472", "0.00135547", "5", "11.023", "0", "0.02"}));
  absolute->setChecked(false);
  EXPECT_EQ(mod->findChild<QPushButton*>("fScaleByFactor_pushButton")->text(), "Scale by &Factor");
  EXPECT_EQ(mod->findChildren<QLabel*>().front()->text(), "Factor");

  Press(step.get(), "fModifySelected_pushButton");
  Press(mod, "fScaleAuto_pushButton"); // the rules, for the checked rows only
  EXPECT_EQ(Steps(), (QStringList{"0.002151", "0.03472", "0.00135547", "5", "11.023", "0", "0.05"}));
  Press(step.get(), "fModifySelected_pushButton");
  Press(mod, "fCancel_pushButton");
  EXPECT_EQ(mod->result(), QDialog::Rejected);
}

TEST_F(StepDialogTest, EditingAStep)
{
  Open();
  Table()->item(2, 2)->setText("0.0001");
  EXPECT_EQ(step->params()[2].step, "0.0001");
  Table()->item(2, 2)->setText("small");
  EXPECT_EQ(Table()->item(2, 2)->text(), "0.0001");
  EXPECT_EQ(step->params()[2].step, "0.0001");
}

TEST_F(StepDialogTest, SaveRewritesTheFileInPlace)
{
  Open();
  const QByteArray before = Slurp(file);
  Press(step.get(), "fModifyAuto_pushButton");
  Press(step.get(), "fSaveAndQuit_pushButton");
  EXPECT_EQ(step->result(), QDialog::Accepted);
  EXPECT_FALSE(step->isVisible());
  QByteArray expected = before;
  expected.replace("        1 Asym        0.2151    -0.0021   0.0021     0 0.3\n",
                   "        1 Asym        0.2151     0.002151   0.0021     0          0.3        \n");
  expected.replace("        7 lambda      0.5       0.01      none\n",
                   "        7 lambda      0.5        0.05       none       \n");
  expected.replace("  chisq = 11873.4, NDF = 11705, chisq/NDF = 1.014387\n", "*** FIT DID NOT CONVERGE ***\n");
  const QByteArray after = Slurp(file);
  EXPECT_TRUE(after.contains("# relaxation of the silver background\n"));
  EXPECT_TRUE(after.contains("        6 Bkg_F       5.12       0          none       \n"));
  EXPECT_TRUE(after.contains("        4 Phase_F     10.8       5          0.9        \n"));
  const QList<QByteArray> a = after.split('\n'), e = expected.split('\n');
  ASSERT_EQ(a.size(), e.size());
  for (int i = 0; i < a.size(); ++i)
    if (!a[i].startsWith("        ")) {
      EXPECT_EQ(a[i], e[i]) << i; // every other line as it was
    }
  struct stat st {
  };
  ASSERT_EQ(stat(QFile::encodeName(file).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u); // the mode is kept
}

TEST_F(StepDialogTest, CancelLeavesTheFile)
{
  Open();
  const QByteArray before = Slurp(file);
  Press(step.get(), "fModifyAuto_pushButton");
  Press(step.get(), "fCancel_pushButton");
  EXPECT_EQ(step->result(), QDialog::Rejected);
  EXPECT_EQ(Slurp(file), before);
}

TEST_F(StepDialogTest, AFailedSaveIsReportedAndTheDialogStays)
{
  Open();
  // the file now leads to one that reads but cannot be replaced
  QFile::remove(file);
  ASSERT_TRUE(QFile::link("/proc/version", file));
  Press(step.get(), "fModifyAuto_pushButton");
  Press(step.get(), "fSaveAndQuit_pushButton");
  EXPECT_TRUE(step->isVisible());
  EXPECT_EQ(MessageTexts(), QStringList{"ERROR: Couldn't write yfl-file: " + file + " (status=-2)"});
}

TEST_F(StepDialogTest, AFileGoneBeforeTheSaveIsReported)
{
  Open();
  // the file is replaced by a folder of the same name: nothing can be read
  QFile::remove(file);
  QDir().mkpath(file);
  Press(step.get(), "fSaveAndQuit_pushButton");
  EXPECT_TRUE(step->isVisible());
  EXPECT_EQ(MessageTexts(), QStringList{"ERROR: Couldn't write yfl-file: " + file + " (status=-1)"});
}

TEST_F(StepDialogTest, FilesThatCannotBeRead)
{
  const QString bad = dir.filePath("bad.yfl");
  QFile f(bad);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("FITPARAMETER\n 1 a 1 0.1\nTHEORY\n");
  f.close();
  for (const auto& [path, status] : std::vector<std::pair<QString, int>>{{bad, -2}, {dir.filePath("none.yfl"), -1}}) {
    dialogs.requests.clear();
    PXeloStep s(path);
    EXPECT_FALSE(s.isValid());
    EXPECT_EQ(MessageTexts(),
              QStringList{QString("ERROR: Failed to read yfl-file: %1 (status=%2)").arg(path).arg(status)});
  }
}

TEST_F(StepDialogTest, Pictures)
{
  // started by the editor: the file's name, in the file's folder
  const QString cwd = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  file = "2041_tf_histo.yfl";
  Open();
  QDir::setCurrent(cwd);
  step->resize(560, 430);
  EXPECT_GE(step->width(), step->findChild<QLabel*>("fTitle_label")->sizeHint().width());
  ClickCheck(0);
  ClickCheck(1);
  Press(step.get(), "fModifyAuto_pushButton");
  QTest::qWait(30);
  QDir().mkpath(PICTURE_DIR);
  ASSERT_TRUE(step->grab().save(QString(PICTURE_DIR) + "/xeloStep-dialog.png"));
  Press(step.get(), "fModifySelected_pushButton");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(step->modSelect()));
  QTest::qWait(30);
  ASSERT_TRUE(step->modSelect()->grab().save(QString(PICTURE_DIR) + "/xeloStep-modify-selected.png"));
}

using qttool::ProgramRun;

ProgramRun Program(const QStringList& args)
{
  return qttool::RunProgram(XELOSTEP_BIN, args);
}

TEST(StepCommandLine, UsageVersionAndExitCodes)
{
  const QString usage = "\nusage: xeloStep <fln> | [-v | --version] | [-h | --help]\n       <fln>: yfl-file name.\n"
                        "       -v, --version: print the current git-version to the stdout\n"
                        "       -h, --help: print this help\n\n\n";
  EXPECT_EQ(StepUsage(), usage);
  for (const QStringList& args : {QStringList{}, QStringList{"a.yfl", "b.yfl"}}) {
    const ProgramRun r = Program(args);
    EXPECT_EQ(r.rc, 1) << args.join(" ").toStdString();
    EXPECT_EQ(r.out, usage);
  }
  for (const char* help : {"-h", "--help"}) {
    const ProgramRun r = Program({help});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, usage);
  }
  const ProgramRun v = Program({"-v"});
  EXPECT_EQ(v.rc, 0);
  EXPECT_TRUE(v.out.startsWith("\nxeloStep - git-branch: ")) << v.out.toStdString();
  EXPECT_TRUE(v.out.contains(", git-rev: "));
  // any other option is refused, never opened as the file
  const ProgramRun x = Program({"-x.yfl"});
  EXPECT_EQ(x.rc, 1);
  EXPECT_EQ(x.out, "\n>> xeloStep: **ERROR** unknown option '-x.yfl' (a file whose name begins with '-' is given as "
                   "./-x.yfl).\n" +
                       usage);
}

} // namespace

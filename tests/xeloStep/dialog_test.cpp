// The step tool's dialog as its user drives it: checking rows, the fixed
// parameters, automatic, factor and absolute steps, editing a step, saving
// and cancelling; its command line; and its picture.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>

#include <sys/resource.h>
#include <sys/stat.h>

#include "PDialogs.h"
#include "PFileUtil.h"
#include "PXeloStep.h"
#include "PXeloStepMain.h"
#include "PlantedLink.h"
#include "QtToolTestUtil.h"
#include "TypedNumbers.h"
#include "Unprivileged.h"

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

// What a user types as a factor, in the C and a comma-decimal locale: a
// complete finite number is taken exactly, anything else refused with the
// field's message (it once set every checked step to 0, fixing them).
TEST_F(StepDialogTest, TypedFactorsAreTakenExactlyOrRefused)
{
  const std::map<QString, QStringList> scaled = {
      {"1e-3", {"0.0002151", "0.0005"}}, {"2", {"0.4302", "1"}}, {"0.123456789", {"0.0265556", "0.0617284"}}};
  // a number, but no factor: 0 would fix every checked parameter
  const std::map<QString, QString> noFactor = {
      {"2.5e-330", "Factor: '2.5e-330' is 0, which fixes the parameters; a number other than 0 is needed."}};
  for (const char* name : typednumbers::kLocales) {
    typednumbers::ScopedLocale locale(name);
    ASSERT_TRUE(locale.ok());
    for (const typednumbers::Typed& t : typednumbers::kTyped) {
      SCOPED_TRACE(std::string(name) + " '" + t.typed.toStdString() + "'");
      dialogs.requests.clear();
      Open();
      ClickCheck(0); // Asym 0.2151
      ClickCheck(6); // lambda 0.5
      Press(step.get(), "fModifySelected_pushButton");
      PModSelect* mod = step->modSelect();
      auto* factor = mod->findChild<QLineEdit*>("fFactor_lineEdit");
      factor->selectAll();
      QTest::keyClick(factor, Qt::Key_Backspace);
      QTest::keyClicks(factor, t.typed);
      EXPECT_EQ(factor->text(), t.shown);
      const QStringList before = Steps();
      Press(mod, "fScaleByFactor_pushButton");
      const QString message =
          noFactor.count(t.typed) ? noFactor.at(t.typed) : t.message(typednumbers::Kind::Real, "Factor");
      if (message.isEmpty()) {
        EXPECT_TRUE(MessageTexts().isEmpty());
        EXPECT_FALSE(mod->isVisible());
        QStringList expected = before;
        expected[0] = scaled.at(t.typed)[0];
        expected[6] = scaled.at(t.typed)[1];
        EXPECT_EQ(Steps(), expected);
      } else {
        EXPECT_EQ(MessageTexts(), QStringList{"ERROR: " + message});
        EXPECT_TRUE(mod->isVisible()); // the user can mend the factor
        EXPECT_EQ(Steps(), before);
      }
    }
  }
}

// A step typed into the table, in both locales: what xelofit reads as a
// finite number is kept as typed; "inf", "nan", "1e400", "0,5" are refused
// with the cell's message and the step stays.
TEST_F(StepDialogTest, TypedStepsAreTakenExactlyOrRefused)
{
  const struct {
    QString typed;
    QString message; // empty: taken
  } cases[] = {
      {"0,5", "step of Freq: '0,5' is no number: the decimal mark is a point."},
      {"", "step of Freq: a number is needed."},
      {"-", "step of Freq: '-' is no number."},
      {"inf", "step of Freq: 'inf' is no number."},
      {"nan", "step of Freq: 'nan' is no number."},
      {"1e400", "step of Freq: '1e400' is beyond the range of numbers."},
      {"1.5e400", "step of Freq: '1.5e400' is beyond the range of numbers."},
      {"2.5e-330", ""}, // 0 as xelofit reads it: the parameter is fixed, as with "0"
      {"1e-3", ""},
      {"2", ""},
      {"0.123456789", ""},
  };
  for (const char* name : typednumbers::kLocales) {
    typednumbers::ScopedLocale locale(name);
    ASSERT_TRUE(locale.ok());
    Open();
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(name) + " '" + c.typed.toStdString() + "'");
      dialogs.requests.clear();
      const QString before = step->params()[2].step;
      QTableWidgetItem* item = Table()->item(2, 2);
      Table()->scrollToItem(item);
      QTest::mouseClick(Table()->viewport(), Qt::LeftButton, Qt::NoModifier, Table()->visualItemRect(item).center());
      QTest::keyClick(Table()->viewport(), Qt::Key_F2); // the edit key
      QPointer<QLineEdit> editor = Table()->viewport()->findChild<QLineEdit*>();
      ASSERT_NE(editor, nullptr);
      editor->selectAll();
      QTest::keyClick(editor, Qt::Key_Backspace);
      QTest::keyClicks(editor, c.typed);
      QTest::keyClick(editor, Qt::Key_Return);
      // the view commits the edit from its event loop
      for (int i = 0; i < 200 && editor; ++i)
        QTest::qWait(5);
      ASSERT_TRUE(editor.isNull());
      if (c.message.isEmpty()) {
        EXPECT_TRUE(MessageTexts().isEmpty());
        EXPECT_EQ(step->params()[2].step, c.typed);
      } else {
        EXPECT_EQ(MessageTexts(), QStringList{"ERROR: " + c.message});
        EXPECT_EQ(step->params()[2].step, before);
      }
      EXPECT_EQ(Steps()[2], step->params()[2].step);
    }
  }
}

// Steps set by a factor or the rules are numbers xelofit takes for a free
// parameter: a factor or a new step that is not finite or is 0 is refused,
// naming the parameter, and no step changes; a parameter whose value is 0
// keeps its step. (Factor 1e307 once wrote "inf", factor 2 on a value of 0
// the step 0, which fixed the parameter.)
TEST_F(StepDialogTest, ScaledStepsAreFiniteAndNotZero)
{
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write("steps at the ends of the range\nFITPARAMETER\n"
          "        1 Asym        0.2       0.01      none\n"
          "        2 Bkg_1       0         0.5       none\n"
          "        3 Big         1e300     1e298     none\n"
          "        4 Tiny        1e-322    1e-323    none\n"
          "THEORY\nasymmetry 1\n");
  f.close();
  Open();
  PModSelect* mod = step->modSelect();
  auto* factor = mod->findChild<QLineEdit*>("fFactor_lineEdit");
  const auto scale = [&](const QString& typed) {
    dialogs.requests.clear();
    Press(step.get(), "fModifySelected_pushButton");
    factor->selectAll();
    QTest::keyClick(factor, Qt::Key_Backspace);
    QTest::keyClicks(factor, typed);
    Press(mod, "fScaleByFactor_pushButton");
  };
  Press(step.get(), "fCheckAll_pushButton");
  ASSERT_EQ(Checked().size(), 4);

  scale("2");
  EXPECT_TRUE(MessageTexts().isEmpty()) << MessageTexts().join("|").toStdString();
  EXPECT_EQ(Steps(), (QStringList{"0.4", "0.5", "2e+300", "1.97626e-322"})); // Bkg_1 keeps its step
  EXPECT_FALSE(mod->isVisible());

  const QStringList before = Steps();
  const struct {
    QString factor;
    QString message;
  } refused[] = {
      {"1e307", "step of Big: 1e300 times 1e+307 is beyond the range of numbers; no step is changed."},
      {"1e-10", "step of Tiny: 1e-322 times 1e-10 is 0, which fixes the parameter; no step is changed."},
      {"0", "Factor: '0' is 0, which fixes the parameters; a number other than 0 is needed."},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.factor.toStdString());
    scale(r.factor);
    EXPECT_EQ(MessageTexts(), QStringList{"ERROR: " + r.message});
    EXPECT_TRUE(mod->isVisible()); // the user can mend the factor
    EXPECT_EQ(Steps(), before);
    Press(mod, "fCancel_pushButton");
  }
  // an absolute value is the step of every checked row, of Bkg_1 too
  mod->findChild<QCheckBox*>("fAbsVal_checkBox")->setChecked(true);
  scale("0.02");
  EXPECT_EQ(Steps(), (QStringList{"0.02", "0.02", "0.02", "0.02"}));
  mod->findChild<QCheckBox*>("fAbsVal_checkBox")->setChecked(false);

  // the rules: Tiny's new step would be 0
  dialogs.requests.clear();
  Press(step.get(), "fModifyAuto_pushButton");
  EXPECT_EQ(MessageTexts(), QStringList{"ERROR: step of Tiny: 1e-322 times 0.01 is 0, which fixes the parameter; no "
                                        "step is changed."});
  EXPECT_EQ(Steps(), (QStringList{"0.02", "0.02", "0.02", "0.02"}));
  ClickCheck(3); // Tiny left out
  dialogs.requests.clear();
  Press(step.get(), "fModifySelected_pushButton");
  Press(mod, "fScaleAuto_pushButton");
  EXPECT_TRUE(MessageTexts().isEmpty());
  EXPECT_EQ(Steps(), (QStringList{"0.002", "0.02", "1e+298", "0.02"}));
  Press(step.get(), "fSaveAndQuit_pushButton");
  EXPECT_TRUE(Slurp(file).contains("        2 Bkg_1       0          0.02       none       \n"))
      << Slurp(file).toStdString();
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

// Save&Quit by an unprivileged user in a folder the user cannot write to
// (the file is writable) and of a file with another hard link: the steps
// are written into the same file, the other name shows them too. (The
// replacement once failed in the folder and broke the link.)
TEST_F(StepDialogTest, SaveWritesInPlaceWhereAReplacementWouldNotKeepTheFile)
{
  QTemporaryDir shared;
  ASSERT_TRUE(shared.isValid());
  chmod(QFile::encodeName(shared.path()).constData(), 0755);
  QStringList files;
  for (const char* name : {"read-only folder", "hard link"}) {
    const QString d = shared.filePath(name);
    ASSERT_TRUE(QDir().mkpath(d));
    const QString f = d + "/2041_tf_histo.yfl";
    ASSERT_TRUE(QFile::copy(file, f));
    QFile(f).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    unprivileged::Own(QFile::encodeName(f).toStdString());
    if (std::string(name) == "hard link") {
      ASSERT_EQ(link(QFile::encodeName(f).constData(), QFile::encodeName(d + "/other.yfl").constData()), 0);
    }
    unprivileged::Own(QFile::encodeName(d).toStdString());
    chmod(QFile::encodeName(d).constData(), std::string(name) == "hard link" ? 0755 : 0555);
    files << f;
  }
  unprivileged::Scope saver;
  for (const QString& f : files) {
    SCOPED_TRACE(f.toStdString());
    dialogs.requests.clear();
    const unprivileged::FileId before = unprivileged::IdOf(QFile::encodeName(f).toStdString());
    file = f;
    Open();
    Press(step.get(), "fModifyAuto_pushButton");
    Press(step.get(), "fSaveAndQuit_pushButton");
    EXPECT_TRUE(MessageTexts().isEmpty()) << MessageTexts().join("|").toStdString();
    EXPECT_EQ(step->result(), QDialog::Accepted);
    const QByteArray after = Slurp(f);
    EXPECT_TRUE(after.contains("        7 lambda      0.5        0.05       none       \n"));
    const unprivileged::FileId id = unprivileged::IdOf(QFile::encodeName(f).toStdString());
    EXPECT_EQ(id.ino, before.ino);
    EXPECT_EQ(id.links, before.links);
    const QString other = QFileInfo(f).path() + "/other.yfl";
    if (QFileInfo::exists(other)) {
      EXPECT_EQ(Slurp(other), after);
    }
  }
}

// A fit description that is a link another user planted in a shared
// folder, both ways round: it is read, but Save&Quit is refused with a
// message; the link and its target stay as they were.
TEST_F(StepDialogTest, SaveNeverFollowsALinkPlantedInASharedFolder)
{
  const QByteArray text = Slurp(file);
  chmod(QFile::encodeName(dir.path()).constData(), 0755);
  for (const auto way : {planted::EWay::kRootSaves, planted::EWay::kUserSaves}) {
    SCOPED_TRACE(planted::WayName(way));
    planted::Site site;
    std::string why;
    if (!planted::MakeSite(dir.filePath("planted").toStdString(), way, text.toStdString(), site, why))
      GTEST_SKIP() << why;
    ASSERT_TRUE(planted::Plant(site, "2041_tf_histo.yfl", why)) << why;
    dialogs.requests.clear();
    file = QString::fromStdString(site.Link("2041_tf_histo.yfl"));
    {
      std::unique_ptr<unprivileged::Scope> saver;
      if (way == planted::EWay::kUserSaves)
        saver = std::make_unique<unprivileged::Scope>();
      Open();
      Press(step.get(), "fModifyAuto_pushButton");
      Press(step.get(), "fSaveAndQuit_pushButton");
      EXPECT_TRUE(step->isVisible());
      step.reset();
    }
    EXPECT_TRUE(site.VictimKept());
    EXPECT_TRUE(planted::LinkKept(site, "2041_tf_histo.yfl"));
    ASSERT_EQ(MessageTexts().size(), 1);
    EXPECT_TRUE(MessageTexts()[0].contains("symbolic link")) << MessageTexts()[0].toStdString();
  }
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
  const QByteArray before = Slurp(file);
  // the disk fills while the new text is written (a file size limit)
  Press(step.get(), "fModifyAuto_pushButton");
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small{static_cast<rlim_t>(before.size() / 2), saved.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Press(step.get(), "fSaveAndQuit_pushButton");
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(step->isVisible());
  EXPECT_EQ(Slurp(file), before);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"2041_tf_histo.yfl"}); // nothing left
  // with the writer's reason
  ASSERT_EQ(MessageTexts().size(), 1);
  EXPECT_EQ(MessageTexts()[0], "ERROR: Couldn't write yfl-file: " + file + " (status=-2)\ncannot write '" + file +
                                   "': " + std::strerror(EFBIG));
}

// A fit (or another program) rewrote the file after the dialog read it:
// the save would write the values read then and undo the fit, so it is
// refused with a message, whatever the change (the file replaced, as a fit
// writes back; changed in place; a link to another file put there); the
// dialog stays and the file keeps the other program's text.
TEST_F(StepDialogTest, ASaveAfterTheFileChangedIsRefused)
{
  const QByteArray original = Slurp(file);
  const QByteArray fitted = QByteArray(original).replace("chisq = 11873.4", "chisq = 11000.0");
  const struct {
    const char* change;
    std::function<void()> make;
  } cases[] = {
      {"a fit wrote its results back",
       [&] { ASSERT_TRUE(pxelo::WriteFileAtomic(QFile::encodeName(file).toStdString(), fitted.toStdString())); }},
      {"changed in place",
       [&] {
         QFile f(file);
         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
         f.write(fitted);
       }},
      {"a link to another file", [&] {
         QFile::remove(file);
         ASSERT_TRUE(QFile::link("/proc/version", file));
       }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    QFile::remove(file);
    ASSERT_TRUE(QFile::copy(QString(XELO_TEST_DATA_DIR) + "/xeloStep/fitted.yfl", file));
    dialogs.requests.clear();
    Open();
    c.make();
    const QByteArray changed = Slurp(file);
    Press(step.get(), "fModifyAuto_pushButton");
    Press(step.get(), "fSaveAndQuit_pushButton");
    EXPECT_TRUE(step->isVisible());
    EXPECT_EQ(Slurp(file), changed);
    ASSERT_EQ(MessageTexts().size(), 1);
    EXPECT_TRUE(MessageTexts()[0].startsWith("ERROR: The yfl-file " + file +
                                             " changed since it was read (a fit or another program rewrote it): "
                                             "nothing is written. Reload it: open it in the step tool again.\n"))
        << MessageTexts()[0].toStdString();
    step.reset();
  }
}

// While a fit (or the t0 setter) holds the fit description's lock, the save
// is refused with a message; the dialog stays and saves once it is free.
TEST_F(StepDialogTest, ASaveWhileTheFileIsLockedIsRefused)
{
  Open();
  const QByteArray before = Slurp(file);
  pxelo::PFileLock fit;
  ASSERT_EQ(fit.Acquire(QFile::encodeName(file).toStdString()), pxelo::PFileLock::EResult::kLocked);
  Press(step.get(), "fModifyAuto_pushButton");
  Press(step.get(), "fSaveAndQuit_pushButton");
  EXPECT_TRUE(step->isVisible());
  EXPECT_EQ(MessageTexts(), QStringList{"ERROR: The yfl-file " + file +
                                        " is locked by another program that fits or rewrites it; nothing is written."});
  EXPECT_EQ(Slurp(file), before);
  fit.Release();
  Press(step.get(), "fSaveAndQuit_pushButton");
  EXPECT_EQ(step->result(), QDialog::Accepted);
  EXPECT_NE(Slurp(file), before);
}

TEST_F(StepDialogTest, AFileGoneBeforeTheSaveIsReported)
{
  Open();
  // the file is replaced by a folder of the same name: nothing can be read
  QFile::remove(file);
  QDir().mkpath(file);
  Press(step.get(), "fSaveAndQuit_pushButton");
  EXPECT_TRUE(step->isVisible());
  EXPECT_EQ(MessageTexts(), QStringList{"ERROR: Couldn't write yfl-file: " + file + " (status=-1)\ncannot read '" +
                                        file + "': file to open is a directory"});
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

// The Help button of every block and option dialog, the option dialogs of
// the Fourier tool and the batch program, and each dialog filled with an
// example, written as a picture.
#include <QDialogButtonBox>
#include <QPlainTextEdit>

#include "BlockTestUtil.h"
#include "PAdmin.h"
#include "PGetFourierBlockDialog.h"
#include "PGetFunctionsBlockDialog.h"
#include "PGetParameterBlockDialog.h"
#include "PGetPlotBlockDialog.h"
#include "PGetTheoryBlockDialog.h"
#include "PGetTitleBlockDialog.h"
#include "PGetXeloFTOptionsDialog.h"
#include "PRunBlockDialogs.h"
#include "PYfl2DataDialog.h"

using namespace edtest;
using xelo::gui::BoxKind;
using xelo::gui::PDialogRequest;

namespace
{

// Adds to the shared fixture a view of the help requests. The tests below drive real dialogs,
// while questions to the user, such as message boxes, file choices and browser calls, are recorded
// in `dialogs` and answered from there.
class OptionDialogTest : public EditorTest
{
protected:
  // Returns a fresh filtered copy on each call, so a test that clears `dialogs.requests` sees the
  // effect at its next call and not in a vector it already holds.
  std::vector<PDialogRequest> Urls() const { return dialogs.Of(PDialogRequest::Type::OpenUrl); }
};

// --- help -------------------------------------------------------------------

using Factory = std::function<std::unique_ptr<QDialog>(const QString& url)>;

// Pairs a label for failure messages with a factory that builds the dialog for a given help
// address. Nothing is built until a factory is called. The lambdas capture the three pointers
// themselves, so the objects behind them have to outlive every use of the returned vector.
std::vector<std::pair<const char*, Factory>> AllDialogs(PAdmin* admin, PYfl2DataParam* record, QList<QString>* prev)
{
  // The list `prev` points to is dereferenced inside its lambda, so that dialog sees its contents
  // at the time of building, not at the time this table is made.
  return {
      {"title", [](const QString& u) { return std::make_unique<PGetTitleBlockDialog>(u); }},
      {"parameters", [](const QString& u) { return std::make_unique<PGetParameterBlockDialog>(u); }},
      {"theory", [admin](const QString& u) { return std::make_unique<PGetTheoryBlockDialog>(admin, u); }},
      {"functions", [](const QString& u) { return std::make_unique<PGetFunctionsBlockDialog>(u); }},
      {"asymmetry", [](const QString& u) { return std::make_unique<PGetAsymmetryRunBlockDialog>(u); }},
      {"single histogram", [](const QString& u) { return std::make_unique<PGetSingleHistoRunBlockDialog>(u, true); }},
      {"x/y", [](const QString& u) { return std::make_unique<PGetNonXeloRunBlockDialog>(u); }},
      {"fourier", [](const QString& u) { return std::make_unique<PGetFourierBlockDialog>(u); }},
      {"plot", [](const QString& u) { return std::make_unique<PGetPlotBlockDialog>(u); }},
      {"xeloFT", [prev](const QString& u) { return std::make_unique<PGetXeloFTOptionsDialog>("/w/a.yfl", *prev, u); }},
      {"yfl2data", [record](const QString& u) { return std::make_unique<PYfl2DataDialog>(record, u); }},
  };
}

// Runs each dialog through three clicks on Help: without an address, with an address the browser
// takes, and with one it refuses. The record is cleared before each click, so the counts that
// follow belong to that click alone.
TEST_F(OptionDialogTest, HelpWithAndWithoutAddress)
{
  PAdmin admin;
  PYfl2DataParam record;
  QList<QString> prev;
  const QString url = "https://docs.example.org/xelo/user-guide.html?section=a&b=c";
  for (const auto& [what, make] : AllDialogs(&admin, &record, &prev)) {
    // No address: the notice, nothing opened.
    dialogs.requests.clear();
    // A null string stands for "no address configured"; the dialog has to explain itself with a
    // notice instead of asking for an empty address to be opened.
    auto d = make(QString());
    EXPECT_TRUE(d->isModal()) << what;
    EXPECT_EQ(d->parentWidget(), nullptr) << what;
    d->show();
    Click(d.get(), "fHelp_pushButton");
    // An ASSERT and not an EXPECT, because the next lines index element 0. A failure here leaves
    // the whole test, so the dialogs later in the table are then not tried.
    ASSERT_EQ(Messages().size(), 1u) << what;
    EXPECT_EQ(Messages()[0].kind, BoxKind::Information);
    EXPECT_EQ(S(Messages()[0].title), "INFO");
    EXPECT_EQ(S(Messages()[0].text), "Will eventually show a help window");
    EXPECT_TRUE(Urls().empty()) << what;
    // Asking for help must not close the dialog, or the user would lose what was typed so far.
    EXPECT_TRUE(d->isVisible()) << what;

    // An address: handed to the browser unchanged, no box.
    dialogs.requests.clear();
    // The new dialog is built before the assignment destroys the old one, so for a moment both
    // exist.
    d = make(url);
    d->show();
    Click(d.get(), "fHelp_pushButton");
    ASSERT_EQ(Urls().size(), 1u) << what;
    EXPECT_EQ(S(Urls()[0].text), S(url));
    EXPECT_TRUE(Messages().empty()) << what;

    // A browser that does not open: the box with the (escaped) link.
    dialogs.requests.clear();
    // The same dialog is clicked again with the browser set to fail. The switch is turned back
    // right after the click, because the next dialog in the loop expects its address to open.
    dialogs.urlOpens = false;
    Click(d.get(), "fHelp_pushButton");
    dialogs.urlOpens = true;
    ASSERT_EQ(Messages().size(), 1u) << what;
    EXPECT_EQ(Messages()[0].kind, BoxKind::Critical);
    EXPECT_EQ(S(Messages()[0].title), "FATAL ERROR");
    // The text is compared whole, since the address sits inside HTML here: the "&" between the
    // query parts has to become "&amp;" in the href, while the request checked above carries the
    // plain "&".
    EXPECT_EQ(S(Messages()[0].text),
              "<p>Sorry: Couldn't open default web-browser for the help.<br>Please try: <a "
              "href=\"https://docs.example.org/xelo/user-guide.html?section=a&amp;b=c\">xelofit docu</a> in your "
              "web-browser.");
    EXPECT_TRUE(d->isVisible()) << what;
  }
}

// The tab hands each block dialog the address of its key.
TEST_F(OptionDialogTest, EachBlockDialogGetsTheAddressOfItsKey)
{
  // Gives each key its own address, so that a dialog wired to the wrong key shows up as a wrong
  // file name.
  PAdminValues v;
  const char* keys[] = {"title", "parameters", "theory", "functions", "run", "fourier", "plot"};
  for (const char* k : keys)
    v.helpUrls[k] = QString("file:///usr/share/doc/xelo/%1.html").arg(k);
  // The preferences are written before PAdmin is built; the addresses reach the tab only by way of
  // this file and the admin object.
  WriteText(Work("xeloedit_startup.xml"), QString::fromUtf8(writePrefsXml(v)));
  PAdmin admin;
  PSubTextEdit tab(&admin);
  // Nine insert operations share seven keys: the asymmetry, single-histogram and x/y dialogs all
  // use "run". For "theory" the expected address therefore ends in theory.html, and for each of
  // the three run dialogs in run.html.
  const struct {
    void (PSubTextEdit::*op)();
    const char* key;
  } ops[] = {{&PSubTextEdit::insertTitle, "title"},         {&PSubTextEdit::insertParameterBlock, "parameters"},
             {&PSubTextEdit::insertTheoryBlock, "theory"},  {&PSubTextEdit::insertFunctionBlock, "functions"},
             {&PSubTextEdit::insertAsymRunBlock, "run"},    {&PSubTextEdit::insertSingleHistRunBlock, "run"},
             {&PSubTextEdit::insertNonXeloRunBlock, "run"}, {&PSubTextEdit::insertFourierBlock, "fourier"},
             {&PSubTextEdit::insertPlotBlock, "plot"}};
  for (const auto& o : ops) {
    dialogs.requests.clear();
    // The reaction is set up before the insert is called, because it has to act while the dialog
    // is open; the check after the call counts on the dialog being finished by then.
    WhenActive<QDialog>([](QDialog* d) {
      Click(d, "fHelp_pushButton");
      // Cancelling ends the dialog without a block, which is what lets the final check expect an
      // empty text.
      Click(d, "fCancel_pushButton");
    });
    (tab.*o.op)();
    ASSERT_EQ(Urls().size(), 1u) << o.key;
    EXPECT_EQ(S(Urls()[0].text), QString("file:///usr/share/doc/xelo/%1.html").arg(o.key).toStdString());
  }
  // After nine cancelled inserts the text is still empty, so neither Help nor Cancel leaves
  // anything in the editor.
  EXPECT_EQ(S(tab.toPlainText()), "");
}

// --- Fourier-tool options -----------------------------------------------------

QStringList Accept(PGetXeloFTOptionsDialog& d)
{
  // Builds the option list from the present state of the form. The dialog needs no exec() or OK
  // click for this, and the tests call it repeatedly on one dialog, between edits.
  return d.getXeloFTOptions();
}

// Starts from an empty previous list, so what comes out is the form's own defaults.
TEST_F(OptionDialogTest, XeloFTOptionsFromAnEmptyList)
{
  QList<QString> prev;
  PGetXeloFTOptionsDialog d("/w/run.yfl", prev, "");
  EXPECT_EQ(d.windowTitle(), "xeloFT Options");
  EXPECT_EQ(S(Find<QLineEdit>(&d, "fPacking_lineEdit")->text()), "1");
  // The untouched form still gives two options: the apodization is written even when it is "none",
  // and the packing field starts at 1.
  EXPECT_EQ(Accept(d), (QStringList{"-ap", "none", "-pa", "1"}));

  // Histogram numbers with runs of blanks give no empty item; blanks alone
  // give the option word alone; half a range gives nothing.
  TypeInto(&d, "fHistoList_lineEdit", "1  3 5");
  // Only the start bin is filled in. The end stays empty, so no "-br" appears in the list expected
  // next.
  TypeInto(&d, "fBkgRangeStartBin_lineEdit", "10");
  EXPECT_EQ(Accept(d), (QStringList{"-ap", "none", "--histo", "1", "3", "5", "-pa", "1"}));
  TypeInto(&d, "fHistoList_lineEdit", "   ");
  EXPECT_EQ(Accept(d), (QStringList{"-ap", "none", "--histo", "-pa", "1"}));
}

// Follows one dialog through a chain of edits. Each step builds on the ticks and texts left by the
// step before, so the order of the blocks matters.
TEST_F(OptionDialogTest, XeloFTFileSelectionAndExclusions)
{
  QList<QString> prev;
  PGetXeloFTOptionsDialog d("/w/run.yfl", prev, "");
  auto* current = Find<QCheckBox>(&d, "fCurrentYflFile_checkBox");
  auto* all = Find<QCheckBox>(&d, "fAllYflFiles_checkBox");

  // Prepared answers are taken in order, one entry per file question: the first goes to the yfl
  // selector, the second to the data selector. Once the queue is empty, a question counts as
  // cancelled, which later steps rely on.
  dialogs.files.push_back({"/data/a/run1.yfl", "/data/b/run2.yfl"});
  dialogs.files.push_back({"/raw/2023/deltat_1234.root", "/raw/2023/deltat_1235.bin"});
  Click(&d, "fYflFileSelector_pushButton");
  Click(&d, "fDataFileSelector_pushButton");
  const auto opens = dialogs.Of(PDialogRequest::Type::OpenFileNames);
  ASSERT_EQ(opens.size(), 2u);
  EXPECT_EQ(S(opens[0].title), "Open yfl-File(s)");
  EXPECT_EQ(S(opens[0].text), "./");
  // The field shows bare file names, while the option list below still holds the full paths. The
  // two files lie in different directories, so the paths could not be rebuilt from the field text.
  EXPECT_EQ(S(Find<QLineEdit>(&d, "fYflFileSelector_lineEdit")->text()), "run1.yfl run2.yfl");
  EXPECT_EQ(S(Find<QLineEdit>(&d, "fDataFileSelector_lineEdit")->text()), "deltat_1234.root deltat_1235.bin");
  // The yfl files lead the list without an option word; the data files follow behind "-df".
  EXPECT_EQ(Accept(d), (QStringList{"/data/a/run1.yfl", "/data/b/run2.yfl", "-df", "/raw/2023/deltat_1234.root",
                                    "/raw/2023/deltat_1235.bin", "-ap", "none", "-pa", "1"}));

  // A cancelled selection changes nothing.
  Click(&d, "fYflFileSelector_pushButton");
  // The queue of answers is empty here, so this third question comes back without files and the
  // earlier choice stays.
  EXPECT_EQ(S(Find<QLineEdit>(&d, "fYflFileSelector_lineEdit")->text()), "run1.yfl run2.yfl");

  // "Current yfl-File" empties both selections and leads the list alone.
  all->setChecked(true);
  // Ticking this box has three effects: "all" is unticked, the chosen files are dropped, and the
  // path given to the constructor becomes the first item of the list.
  current->setChecked(true);
  EXPECT_FALSE(all->isChecked());
  EXPECT_EQ(S(Find<QLineEdit>(&d, "fDataFileSelector_lineEdit")->text()), "");
  EXPECT_EQ(Accept(d), (QStringList{"/w/run.yfl", "-ap", "none", "-pa", "1"}));
  // The exclusion works in the other direction too. "All" stays ticked from here until the reset
  // at the end.
  all->setChecked(true);
  EXPECT_FALSE(current->isChecked());

  // The two averages exclude each other.
  auto* avg = Find<QCheckBox>(&d, "fAveragedView_checkBox");
  auto* perSet = Find<QCheckBox>(&d, "fAveragePerDataSet_checkBox");
  avg->setChecked(true);
  perSet->setChecked(true);
  // Ticking either average unticks the other. The averaged view is the one left on, which is where
  // the "-a" further down comes from.
  EXPECT_FALSE(avg->isChecked());
  avg->setChecked(true);
  EXPECT_FALSE(perSet->isChecked());

  // The template file: asked for when ticked; a cancelled question unticks.
  auto* create = Find<QCheckBox>(&d, "fCreateYflFile_checkBox");
  create->setChecked(true);
  // Ticking asks for a file name at once. With no answer queued the box has to fall back to
  // unticked, since the option would have no path to go with it.
  EXPECT_FALSE(create->isChecked());
  dialogs.files.push_back({"/w/template.yfl"});
  create->setChecked(true);
  EXPECT_TRUE(create->isChecked());
  const auto saves = dialogs.Of(PDialogRequest::Type::SaveFileName);
  // The cancelled question was recorded as well, hence two requests, and the one that got an
  // answer is at index 1.
  ASSERT_EQ(saves.size(), 2u);
  EXPECT_EQ(S(saves[1].title), "Create yfl-file");
  // Only the end of the list is compared: "-a" from the average still ticked, packing 1, and the
  // template path as the last item.
  EXPECT_TRUE(Accept(d).join(' ').endsWith("-a -pa 1 --create-yfl-file /w/template.yfl")) << S(Accept(d).join(' '));
  create->setChecked(false);
  EXPECT_FALSE(Accept(d).contains("--create-yfl-file"));

  // Reset All empties the packing too.
  Click(&d, "fResetAll_pushButton");
  // A reset form is not the same as a fresh one: a new dialog starts with packing 1 and gives "-pa
  // 1", while after the reset "-pa" is missing and only the apodization remains.
  EXPECT_EQ(Accept(d), (QStringList{"-ap", "none"}));
  EXPECT_FALSE(all->isChecked());
  EXPECT_FALSE(avg->isChecked());
}

// Checks that the list is a full record of the form: options taken from one dialog and handed to a
// second one have to give the same list again.
TEST_F(OptionDialogTest, XeloFTListFedBackRestoresTheForm)
{
  QList<QString> prev;
  PGetXeloFTOptionsDialog first("/w/run.yfl", prev, "");
  dialogs.files.push_back({"/data/a/run1.yfl", "/data/a/run2.yfl"});
  dialogs.files.push_back({"/raw/run1.root"});
  // The third answer is used up when Fill ticks the create box, after the two selector clicks have
  // taken the first two.
  dialogs.files.push_back({"/w/tmpl.yfl"});
  Click(&first, "fYflFileSelector_pushButton");
  Click(&first, "fDataFileSelector_pushButton");
  Fill(&first, {{{"fBkgRangeStartBin_lineEdit", "10"},
                 {"fBkgRangeEndBin_lineEdit", "90"},
                 {"fPacking_lineEdit", "5"},
                 {"fTimeRangeStart_lineEdit", "0.1"},
                 {"fTimeRangeEnd_lineEdit", "9.5"},
                 {"fHistoList_lineEdit", "1 2 3 4"},
                 {"fT0_lineEdit", "100 101 100 102"},
                 {"fFourierPower_lineEdit", "11"},
                 {"fLifetimeCorrection_lineEdit", "0.25"},
                 {"fFourierRangeStart_lineEdit", "0"},
                 {"fFourierRangeEnd_lineEdit", "2.5"},
                 {"fFourierTitle_lineEdit", "Ag, TF 100 G"}},
                {{"fApodization_comboBox", "medium"},
                 {"fFourierOption_comboBox", "real+imag"},
                 {"fFourierUnits_comboBox", "MHz"}},
                {{"fAveragePerDataSet_checkBox", true}, {"fCreateYflFile_checkBox", true}}});
  const QStringList list = Accept(first);
  // Values with several parts are split into items, while the title stays one item despite its
  // blanks and comma. Repeated t0 values are kept, as each belongs to a position: "100 101 100
  // 102" gives four items. A range start of 0 counts as filled in, so "-fr" appears.
  EXPECT_EQ(list, (QStringList{"/data/a/run1.yfl",
                               "/data/a/run2.yfl",
                               "-df",
                               "/raw/run1.root",
                               "-br",
                               "10",
                               "90",
                               "-fo",
                               "real+imag",
                               "-ap",
                               "medium",
                               "-fp",
                               "11",
                               "-u",
                               "MHz",
                               "-fr",
                               "0",
                               "2.5",
                               "-tr",
                               "0.1",
                               "9.5",
                               "--histo",
                               "1",
                               "2",
                               "3",
                               "4",
                               "-ad",
                               "--t0",
                               "100",
                               "101",
                               "100",
                               "102",
                               "-pa",
                               "5",
                               "--title",
                               "Ag, TF 100 G",
                               "--create-yfl-file",
                               "/w/tmpl.yfl",
                               "-lc",
                               "0.25"}));

  QList<QString> again = list;
  // Counted before the second dialog is built. Restoring has to tick the create box, which asks
  // for a file name when a user does it, but here the path is already in the list.
  const size_t asked = dialogs.requests.size();
  PGetXeloFTOptionsDialog second("/w/run.yfl", again, "");
  EXPECT_EQ(dialogs.requests.size(), asked); // the filling asks nothing
  EXPECT_EQ(Accept(second), list);
  // The list holds full paths, and the restored field shows the bare names again.
  EXPECT_EQ(S(Find<QLineEdit>(&second, "fYflFileSelector_lineEdit")->text()), "run1.yfl run2.yfl");
  EXPECT_EQ(S(Find<QComboBox>(&second, "fFourierUnits_comboBox")->currentText()), "MHz");
  EXPECT_TRUE(Find<QCheckBox>(&second, "fCreateYflFile_checkBox")->isChecked());
  // The restored yfl files are not the second dialog's own file, so they count as a selection and
  // not as the current file.
  EXPECT_FALSE(Find<QCheckBox>(&second, "fCurrentYflFile_checkBox")->isChecked());
  // This field was left empty and the list says nothing about it, so the second form must not
  // invent a value.
  EXPECT_EQ(S(Find<QLineEdit>(&second, "fBkgList_lineEdit")->text()), "");

  // A current ".ybak" copy is emitted first but not read back.
  QList<QString> ybak = {"/w/run.ybak", "-ap", "weak", "-pa", "2"};
  PGetXeloFTOptionsDialog third("/w/run.ybak", ybak, "");
  // The list's first item equals the dialog's own path, yet it is missing from the result. The
  // rest is read back: "weak", and packing 2 in place of the default 1.
  EXPECT_EQ(Accept(third), (QStringList{"-ap", "weak", "-pa", "2"}));
}

// --- batch options ------------------------------------------------------------

struct Yfl2DataView {
  // 0 means the runs come from the run list, 1 from the run-list file, and -1 that neither was
  // given.
  int tag;
  // The template run is held as the text shown in the field, so an empty field stays distinct from
  // a typed number.
  QString runList, runListFile, templ;
  bool fitOnly, createOnly, global, globalPlus;
};

// Takes a snapshot of the form by position. The values have to stand in the order of the struct's
// members: two swapped check boxes would still compile and compare the wrong flags.
Yfl2DataView View(PYfl2DataDialog& d)
{
  return {d.getRunTag(),
          Find<QLineEdit>(&d, "fRunList_lineEdit")->text(),
          Find<QLineEdit>(&d, "fRunListFileName_lineEdit")->text(),
          Find<QLineEdit>(&d, "fTemplateRunNumber_lineEdit")->text(),
          Find<QCheckBox>(&d, "fFitOnly_checkBox")->isChecked(),
          Find<QCheckBox>(&d, "fCreateYflFileOnly_checkBox")->isChecked(),
          Find<QCheckBox>(&d, "fGlobal_checkBox")->isChecked(),
          Find<QCheckBox>(&d, "fGlobalPlus_checkBox")->isChecked()};
}

// Each case gives a record, the form expected when the dialog opens on it, and the template run
// the record holds once the form has been written back.
TEST_F(OptionDialogTest, BatchDialogOpensFromTheRecord)
{
  const struct {
    const char* what;
    PYfl2DataParam record;
    Yfl2DataView view;
    // Kept apart from the view because the empty field has a number of its own in the record: -1.
    int templateAfterOk;
  } cases[] = {
      {"empty",
       [] {
         PYfl2DataParam p;
         p.writeDataHeader = p.chainFit = p.openFilesAfterFitting = p.estimateN0 = false;
         return p;
       }(),
       {-1, "", "", "", false, false, false, false},
       -1},
      {"run list and file",
       [] {
         // When both sources are set, the run list wins: the tag is 0, the file field is empty,
         // and writing back clears the file name in the record too.
         PYfl2DataParam p;
         p.runList = "2047 2049-2051";
         p.runListFileName = "runs.txt";
         return p;
       }(),
       {0, "2047 2049-2051", "", "", false, false, false, false},
       -1},
      {"file only",
       [] {
         // With no run list the file name is used and the tag is 1. The template 2046 survives the
         // way into the form and back.
         PYfl2DataParam p;
         p.runListFileName = "runs.txt";
         p.templateRunNumber = 2046;
         return p;
       }(),
       {1, "", "runs.txt", "2046", false, false, false, false},
       2046},
      {"fit only empties the template",
       [] {
         // Contradictory settings are resolved on opening: "fit only" beats "create only" and
         // drops the template, so 99 turns into -1 in the record.
         PYfl2DataParam p;
         p.runList = "100";
         p.templateRunNumber = 99;
         p.fitOnly = true;
         p.createYflFileOnly = true;
         return p;
       }(),
       {0, "100", "", "", true, false, false, false},
       -1},
      {"both global flags",
       [] {
         // Both flags are shown as they stand in the record. The exclusion tested further down
         // comes from clicks and is not applied on filling.
         PYfl2DataParam p;
         p.runList = "100";
         p.global = p.globalPlus = true;
         return p;
       }(),
       {0, "100", "", "", false, false, true, true},
       -1},
  };
  for (const auto& c : cases) {
    // The dialog writes through the pointer it is given, so it works on a copy and leaves the
    // const table alone.
    PYfl2DataParam record = c.record;
    PYfl2DataDialog d(&record, "");
    EXPECT_EQ(d.windowTitle(), "yfl2data input");
    // Taken before getYfl2DataParam() is called, so it shows the form as opened.
    const Yfl2DataView v = View(d);
    EXPECT_EQ(v.tag, c.view.tag) << c.what;
    EXPECT_EQ(S(v.runList), S(c.view.runList)) << c.what;
    EXPECT_EQ(S(v.runListFile), S(c.view.runListFile)) << c.what;
    EXPECT_EQ(S(v.templ), S(c.view.templ)) << c.what;
    EXPECT_EQ(v.fitOnly, c.view.fitOnly) << c.what;
    EXPECT_EQ(v.createOnly, c.view.createOnly) << c.what;
    EXPECT_EQ(v.global, c.view.global) << c.what;
    EXPECT_EQ(v.globalPlus, c.view.globalPlus) << c.what;
    // This call does more than return the pointer: it writes the form into the record. The three
    // checks after it depend on it having run.
    EXPECT_EQ(d.getYfl2DataParam(), &record);
    EXPECT_EQ(record.templateRunNumber, c.templateAfterOk) << c.what;
    EXPECT_EQ(record.runListFileName, S(c.view.runListFile)) << c.what;
    EXPECT_EQ(d.getRunTag(), c.view.tag) << c.what;
  }
}

// Sets every text and flag away from a plain start, reads the record back, and then goes on with
// the same dialog to try the fields that affect each other.
TEST_F(OptionDialogTest, BatchDialogWritesEveryField)
{
  PYfl2DataParam record;
  // Set beforehand so that unticking the box has something to clear; otherwise the later check for
  // false could pass without any write.
  record.keepMinuit2Output = true;
  PYfl2DataDialog d(&record, "");
  Fill(&d, {{{"fRunList_lineEdit", "2047:2051:2 2060"},
             {"fYflFileExtension_lineEdit", "_tf_h13"},
             {"fTemplateRunNumber_lineEdit", "0042"},
             {"fDataOutputFileName_lineEdit", "tf_scan.db"},
             {"fParamList_lineEdit", "1 3-7"}},
            {},
            {{"fWriteDataHeader_checkBox", false},
             {"fIgnoreDataHeaderInfo_checkBox", true},
             {"fKeepMinuit2Output_checkBox", false},
             {"fEstimateN0_checkBox", true},
             {"fWriteColumnData_checkBox", true},
             {"fRecreateDataFile_checkBox", true},
             {"fChainFit_checkBox", false},
             {"fOpenFilesAfterFitting_checkBox", true},
             {"fWritePerRunBlockChisq_checkBox", true},
             {"fTitleFromData_checkBox", true},
             {"fCreateYflFileOnly_checkBox", true}}});
  // Clicks on the global boxes exclude each other.
  QTest::mouseClick(Find<QCheckBox>(&d, "fGlobal_checkBox"), Qt::LeftButton);
  // The first click ticked "global". This one ticks "global plus" and unticks "global", and the
  // third turns it round again, so the record is expected to hold global true and globalPlus
  // false.
  QTest::mouseClick(Find<QCheckBox>(&d, "fGlobalPlus_checkBox"), Qt::LeftButton);
  EXPECT_FALSE(Find<QCheckBox>(&d, "fGlobal_checkBox")->isChecked());
  QTest::mouseClick(Find<QCheckBox>(&d, "fGlobal_checkBox"), Qt::LeftButton);
  EXPECT_FALSE(Find<QCheckBox>(&d, "fGlobalPlus_checkBox")->isChecked());

  PYfl2DataParam* p = d.getYfl2DataParam();
  EXPECT_EQ(d.getRunTag(), 0);
  EXPECT_EQ(p->runList, "2047:2051:2 2060");
  EXPECT_EQ(p->runListFileName, "");
  EXPECT_EQ(p->yflFileExtension, "_tf_h13");
  // Leading zeros are read as decimal: "0042" is 42, not the octal 34.
  EXPECT_EQ(p->templateRunNumber, 42);
  EXPECT_EQ(p->dataOutputFileName, "tf_scan.db");
  EXPECT_EQ(p->paramList, "1 3-7");
  EXPECT_FALSE(p->writeDataHeader);
  EXPECT_TRUE(p->ignoreDataHeaderInfo);
  EXPECT_FALSE(p->keepMinuit2Output);
  EXPECT_TRUE(p->estimateN0);
  EXPECT_TRUE(p->writeColumnData);
  EXPECT_TRUE(p->recreateDataFile);
  EXPECT_FALSE(p->chainFit);
  EXPECT_TRUE(p->openFilesAfterFitting);
  EXPECT_TRUE(p->writePerRunBlockChisq);
  EXPECT_TRUE(p->titleFromData);
  // "Create only" goes together with a template run; it is "fit only" that shuts out both.
  EXPECT_TRUE(p->createYflFileOnly);
  EXPECT_FALSE(p->fitOnly);
  EXPECT_TRUE(p->global);
  EXPECT_FALSE(p->globalPlus);

  // Typing a run-list file after the run list, and back.
  TypeInto(&d, "fRunListFileName_lineEdit", "runs.txt");
  // The source typed last wins: typing a file name empties the run list and moves the tag to 1,
  // and typing a run moves it back to 0.
  EXPECT_EQ(d.getRunTag(), 1);
  EXPECT_EQ(S(Find<QLineEdit>(&d, "fRunList_lineEdit")->text()), "");
  TypeInto(&d, "fRunList_lineEdit", "12");
  EXPECT_EQ(d.getRunTag(), 0);
  EXPECT_EQ(S(Find<QLineEdit>(&d, "fRunListFileName_lineEdit")->text()), "");
  // Emptying the run field by hand keeps the tag.
  TypeInto(&d, "fRunList_lineEdit", "");
  // An empty run field can thus go with tag 0, while a dialog opened on an empty record has -1.
  // The tag alone does not prove that there are runs.
  EXPECT_EQ(d.getRunTag(), 0);

  // "Fit Only" and "Create yfl-File only" exclude each other; a template
  // run unticks "Fit Only", "Fit Only" empties the template.
  auto* fitOnly = Find<QCheckBox>(&d, "fFitOnly_checkBox");
  auto* createOnly = Find<QCheckBox>(&d, "fCreateYflFileOnly_checkBox");
  // "Create only" and the template "0042" are both still set from the filling above, so this one
  // tick has to clear two things.
  fitOnly->setChecked(true);
  EXPECT_FALSE(createOnly->isChecked());
  EXPECT_EQ(S(Find<QLineEdit>(&d, "fTemplateRunNumber_lineEdit")->text()), "");
  TypeInto(&d, "fTemplateRunNumber_lineEdit", "7");
  EXPECT_FALSE(fitOnly->isChecked());
  fitOnly->setChecked(true);
  // The same pair in the other direction: now "create only" is ticked last and "fit only" has to
  // give way.
  createOnly->setChecked(true);
  EXPECT_FALSE(fitOnly->isChecked());
}

// A template run that is no run number means no template, never run 0.
TEST_F(OptionDialogTest, BatchTemplateRunThatIsNoNumber)
{
  // The boundary is between "0", a valid run, and input without a usable number, which gives -1. A
  // lone sign, a negative number and letters all end there, and so does 99999999999, which is
  // beyond the 2147483647 a 32-bit int can hold.
  const struct {
    const char* typed;
    int run;
  } cases[] = {{"", -1}, {"-", -1}, {"+", -1}, {"0", 0}, {"007", 7}, {"-5", -1}, {"99999999999", -1}, {"abc", -1}};
  for (const auto& c : cases) {
    PYfl2DataParam record;
    // Starting from 3 shows that the old template is really replaced: a bad entry must not leave
    // the earlier run in place.
    record.templateRunNumber = 3;
    PYfl2DataDialog d(&record, "");
    TypeInto(&d, "fTemplateRunNumber_lineEdit", c.typed);
    EXPECT_EQ(d.getYfl2DataParam()->templateRunNumber, c.run) << c.typed;
  }
}

// Typing changes the form only. The record keeps its run list "5" as long as nobody asks the
// dialog to write back, and a cancelled dialog must not do so by itself.
TEST_F(OptionDialogTest, BatchDialogCancelLeavesTheRecord)
{
  PYfl2DataParam record;
  record.runList = "5";
  // Has to be set up before exec(), which blocks in its own event loop until the dialog is closed;
  // without this the test would hang there.
  WhenActive<PYfl2DataDialog>([](PYfl2DataDialog* d) {
    TypeInto(d, "fRunList_lineEdit", "6 7");
    Click(d, "fCancel_pushButton");
  });
  PYfl2DataDialog d(&record, "");
  EXPECT_EQ(d.exec(), QDialog::Rejected);
  EXPECT_EQ(record.runList, "5");
}

} // namespace

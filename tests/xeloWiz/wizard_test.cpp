// xeloWiz driven page by page as its user drives it: the pages' rules, the
// file written on Finish, the log for the editor, and a template saved in
// one run that comes back in the next.
#include <QCheckBox>
#include <QDateTime>
#include <QScrollArea>

#include "PConclusionPage.h"
#include "PParamPages.h"
#include "PTheoPage.h"
#include "PXeloWizMain.h"
#include "PYflWriter.h"
#include "PlantedLink.h"
#include "TypedNumbers.h"
#include "Unprivileged.h"
#include "WizardDriver.h"

using namespace wiztest;
using namespace xelowiz;
using Type = xelo::gui::PDialogRequest::Type;

namespace
{

// Reads the texts from the widgets, not from the stored answers, so it shows what the user sees
// before Next stores anything. The five columns are joined by four bars: "Asym_0|0.2|0.02||" is a
// row with both bounds empty.
QStringList RowTexts(PParamTablePage* page)
{
  QStringList t;
  for (const PParamGui& r : page->rows())
    t << QStringList{r.name->text(), r.value->text(), r.step->text(), r.boundLow->text(), r.boundHigh->text()}.join(
        "|");
  return t;
}

// Cuts the text at the statistic block, so two texts generated at different moments can be
// compared. What follows the marker is dropped as well and needs a check of its own. Text without
// the marker comes back whole.
QString WithoutStamp(QString text)
{
  const qsizetype at = text.indexOf("STATISTIC --- ");
  return at < 0 ? text : text.left(at);
}

TEST_F(WizardTest, IntroPageRules)
{
  Start();
  auto* run = Find<QLineEdit>("fRunNumber_lineEdit");
  EXPECT_EQ(run->text(), "-1");
  EXPECT_EQ(Find<QLineEdit>("fYear_lineEdit")->text(), QString::number(QDate::currentDate().year()));
  EXPECT_FALSE(NextEnabled());
  // Next depends on the run number field: the preset -1 and an empty field keep it disabled, 2041
  // enables it.
  Type(run, "2041");
  EXPECT_TRUE(NextEnabled());
  Type(run, "");
  EXPECT_FALSE(NextEnabled());
  Type(run, "2041");

  // the defaults of the built-in definitions
  auto* institute = Find<QComboBox>("fInstitute_comboBox");
  auto* instrument = Find<QComboBox>("fInstrument_comboBox");
  auto* fitType = Find<QComboBox>("fFitType_comboBox");
  EXPECT_EQ(institute->currentText(), "KXN");
  EXPECT_EQ(instrument->currentText(), "VUQ");
  EXPECT_EQ(fitType->currentText(), "Single Histo");

  // Both choices are turned back to single histo with a warning each, which is why two equal
  // messages are expected after the loop.
  for (const char* other : {"Mu Minus", "UnDef"}) {
    Choose(fitType, other);
    EXPECT_EQ(fitType->currentText(), "Single Histo") << other;
  }
  EXPECT_EQ(MessageTexts(), QStringList(2, "WARNING: Currently only fit type: single histo and asymmetry available."));
  dialogs.requests.clear();
  Choose(fitType, "Asymmetry");
  EXPECT_TRUE(dialogs.requests.empty());

  auto* measure = Find<QComboBox>("fTypeOfMeasure_comboBox");
  Choose(measure, "ZF"); // a single "Default" setup: no question
  EXPECT_TRUE(dialogs.requests.empty());
  EXPECT_EQ(data->getSetup(), "Default");
  // Answers are queued before the action that asks for them, because the question is put and
  // answered inside Choose.
  dialogs.texts.push_back("Spin rotated");
  Choose(measure, "TF");
  ASSERT_EQ(dialogs.requests.size(), 1u);
  EXPECT_EQ(dialogs.requests[0].title, "Choose Setup:");
  EXPECT_EQ(dialogs.requests[0].text, "TF");
  EXPECT_EQ(dialogs.requests[0].items, (QStringList{"Default", "Spin rotated"}));
  EXPECT_EQ(data->getSetup(), "Spin rotated");
  dialogs.requests.clear();
  Choose(measure, "TF"); // asked again, cancelled: the setup stays
  EXPECT_EQ(dialogs.requests.size(), 1u);
  EXPECT_EQ(data->getSetup(), "Spin rotated");
  dialogs.requests.clear();
  Choose(measure, "LF");
  EXPECT_EQ(MessageTexts(), QStringList{"INFO: Not yet implemented."});
  // The refused choice still has an effect: the setup goes from "Spin rotated" back to "Default".
  EXPECT_EQ(data->getSetup(), "Default");

  auto* t0 = Find<QComboBox>("fT0_comboBox");
  dialogs.texts.push_back("250");
  Choose(t0, "enter here");
  EXPECT_EQ(data->getT0(), 250);

  // another institute empties the instrument choice: Next is refused
  // until an instrument is chosen again; no instrument, no setup
  Choose(institute, "UnDef");
  EXPECT_EQ(instrument->currentText(), "UnDef");
  // Only the "UnDef" entry is left, so no instrument of the former institute can be picked by
  // mistake.
  EXPECT_EQ(instrument->count(), 1);
  dialogs.requests.clear();
  Choose(measure, "ZF");
  EXPECT_EQ(MessageTexts(), QStringList{"ERROR: Didn't find any setup for:\nInstitute: UnDef\nInstrument: UnDef"});
  Next();
  EXPECT_EQ(wiz->currentId(), 0);
  // Choosing the institute again does not bring the former instrument back, so the following Next
  // is refused too.
  Choose(institute, "KXN");
  Next();
  EXPECT_EQ(wiz->currentId(), 0);
  Choose(instrument, "KESTREL");
  Next();
  EXPECT_EQ(wiz->currentId(), 1);
  EXPECT_EQ(data->getRunNumber(), 2041);
  EXPECT_EQ(data->getInstrument(), "KESTREL");
  // Stored codes, not positions in the boxes: 3 stands for Asymmetry, 1 for ZF and a t0 tag of 2
  // for "enter here". ZF was chosen while no instrument was set; the missing setup did not undo
  // that choice.
  EXPECT_EQ(data->getFitType(), 3);
  EXPECT_EQ(data->getTypeOfMeasure(), 1);
  EXPECT_EQ(data->getT0Tag(), 2);
  EXPECT_EQ(wiz->currentPage()->subTitle(), "Now you will need to enter your theory. Fit type: Asymmetry");
}

TEST_F(WizardTest, AFitTypeThePageDoesNotOfferIsRefused)
{
  // The defaults file has to exist before Start. Its "single histo" differs from the offered
  // "Single Histo" in case, so no entry matches and the box stands at index -1.
  WriteText(Work("xeloWiz.xml"), "<d><institute>KXN</institute><instrument>VUQ</instrument>"
                                 "<fit_type>single histo</fit_type></d>");
  Start();
  EXPECT_EQ(Find<QComboBox>("fFitType_comboBox")->currentIndex(), -1);
  // Run number and type of measurement are filled in, so the missing fit type is the only thing
  // left that can hold the page.
  Type(Find<QLineEdit>("fRunNumber_lineEdit"), "7");
  Choose(Find<QComboBox>("fTypeOfMeasure_comboBox"), "ZF");
  Next();
  EXPECT_EQ(wiz->currentId(), 0); // no fit type -1 for the writer
  Choose(Find<QComboBox>("fFitType_comboBox"), "Single Histo");
  Next();
  EXPECT_EQ(wiz->currentId(), 1);
}

TEST_F(WizardTest, TheoryPageSnippetsAndTemplates)
{
  Start();
  Intro(42, "ZF", "Single Histo");
  Next();
  auto* theo = Find<QPlainTextEdit>("fTheo_plainTextEdit");
  auto* select = Find<QComboBox>("fTheoSelect_comboBox");
  auto* edit = Find<QCheckBox>("fEditTemplate_checkBox");
  EXPECT_EQ(select->itemText(0), "T: TF Gaussian damping");
  EXPECT_FALSE(edit->isVisible());

  // The snippet uses the abbreviation and suggests numbers: a map for the parameter flagged as
  // one, a plain number for the other. A second press adds "+" and starts a new block, in which
  // the map number moves on to map2 while the parameter number stays 2.
  Choose(select, "TFieldCos");
  Press("fAdd_pushButton");
  EXPECT_EQ(theo->toPlainText(), "tf map1 2");
  Press("fAdd_pushButton");
  EXPECT_EQ(theo->toPlainText(), "tf map1 2\n+\ntf map2 2");
  Choose(select, "T: ZF Kubo-Toyabe"); // a template into a field in use: no template of the answers
  Press("fAdd_pushButton");
  EXPECT_EQ(data->getTemplateIdx(), -1);
  EXPECT_TRUE(edit->isVisible());

  Press("fClearAll_pushButton");
  EXPECT_EQ(theo->toPlainText(), "");
  EXPECT_FALSE(edit->isVisible());
  // Into an empty field the same button does more: the template becomes part of the answers (index
  // 0) and the text is locked, so theory and template parameters stay in step until the user asks
  // to edit.
  Choose(select, "T: TF Gaussian damping");
  Press("fAdd_pushButton");
  EXPECT_EQ(theo->toPlainText(), "asymmetry 1\nsimpleGss 2\nTFieldCos map1 3");
  EXPECT_TRUE(theo->isReadOnly());
  EXPECT_EQ(data->getTemplateIdx(), 0);
  EXPECT_EQ(data->getTemplate().getPreDefName(), "T: TF Gaussian damping");
  // The click is aimed at the left edge because a check box reacts only on its indicator and
  // label; the middle of a wide widget can lie beside both. Ticking it unlocks the text and gives
  // up the template.
  QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(8, edit->height() / 2));
  EXPECT_FALSE(theo->isReadOnly());
  EXPECT_EQ(data->getTemplateIdx(), -1);
  EXPECT_FALSE(edit->isVisible());

  dialogs.requests.clear();
  Press("fCheck_pushButton");
  EXPECT_EQ(MessageTexts(), QStringList{"Check Theory: Theory seems to be OK."});
  EXPECT_EQ(data->getNoOfParam(), 0); // the check alone changes nothing
  // The text fields are emptied with Clear before new text is typed, whereas Type alone replaces
  // what a line edit holds.
  Clear(theo);
  Type(theo, "asymmetry 1\nbessel 2");
  dialogs.requests.clear();
  Next(); // refused with the check's message
  EXPECT_EQ(wiz->currentId(), 1);
  EXPECT_EQ(MessageTexts(), QStringList{"Check Theory: **ERROR** in line 2.\n bessel takes 2 parameter."});
}

TEST_F(WizardTest, OnlyCommentsGoStraightToTheParameters)
{
  Start();
  Intro(42, "ZF", "Single Histo");
  Next();
  // A theory without functions, maps and parameters is valid, so the pages for functions (3) and
  // maps (2) are skipped.
  Type(Find<QPlainTextEdit>("fTheo_plainTextEdit"), "# nothing yet\n% still nothing");
  Next();
  EXPECT_EQ(wiz->currentId(), 4);
  EXPECT_EQ(data->getNoOfParam(), 0);
}

TEST_F(WizardTest, FunctionOneIsNotFunctionTen)
{
  Start();
  Intro(42, "ZF", "Single Histo");
  Next();
  auto* theo = Find<QPlainTextEdit>("fTheo_plainTextEdit");
  // Only fun10 is used here, so only its placeholder may appear. The name begins with "fun1",
  // which is what a plain text search would trip over later.
  Type(theo, "asymmetry 1\nsimplExpo fun10");
  Next();
  ASSERT_EQ(wiz->currentId(), 3);
  auto* fun = Find<QPlainTextEdit>("fFunc_plainTextEdit");
  EXPECT_EQ(fun->toPlainText(), "fun10 = ??");
  Clear(fun);
  Type(fun, "fun10 = par1 * 2");
  Back();
  Clear(theo);
  // Now fun1 is used as well. It has to get a placeholder of its own although "fun10" already
  // contains its name, and the text typed for fun10 has to survive the way back and forth.
  Type(theo, "asymmetry fun1\nsimplExpo fun10");
  Next();
  ASSERT_EQ(wiz->currentId(), 3);
  EXPECT_EQ(fun->toPlainText(), "fun1 = ??\nfun10 = par1 * 2");

  // functions the theory no longer uses go, missing ones get a placeholder
  Back();
  // Put straight into the answers, as leftovers of an earlier theory. The next theory uses neither
  // of them and no longer uses fun10, so just fun1 and fun3 may remain.
  data->setFunc(2, "fun2 = par1");
  data->setFunc(5, "fun5 = par1");
  Clear(theo);
  Type(theo, "asymmetry fun1\nsimplExpo fun3");
  Next();
  EXPECT_EQ(fun->toPlainText(), "fun1 = ??\nfun3 = ??");
}

// Walks the longest path through the wizard. The page ids are 0 intro, 1 theory, 2 maps, 3
// functions, 4 parameters, 5 fit information and 6 conclusion, but functions come before maps,
// because a function can bring in further maps and parameters that the later pages must show.
TEST_F(WizardTest, FunctionsMapsAndParameterPages)
{
  Start();
  Intro(42, "ZF", "Single Histo");
  Next();
  Type(Find<QPlainTextEdit>("fTheo_plainTextEdit"), "asymmetry 1\nsimpleGss fun2\nTFieldCos map1 fun1");
  Next();
  ASSERT_EQ(wiz->currentId(), 3);
  auto* fun = Find<QPlainTextEdit>("fFunc_plainTextEdit");
  Clear(fun);
  // The functions are typed out of order and followed by a line that is none. The order is put
  // right when the page is shown again, and the stray line is not counted: two functions are
  // stored.
  Type(fun, "fun2 = par12 * 0.1\nfun1 = gamma_mu * par1 + map2\nnot a function");
  Next();
  ASSERT_EQ(wiz->currentId(), 2);
  // par1 is known (Asym_0), par12 new; map2 from the functions joins map1
  EXPECT_EQ(data->getParam(0).getName(), "Asym_0");
  EXPECT_EQ(data->getNoOfParam(), 2);
  EXPECT_EQ(data->getParam(1).getName(), "par12");
  // A parameter known only from a function has no definition to take a start value from, so it
  // begins with value 0 and step 0.1.
  EXPECT_EQ(data->getParam(1).getStep(), 0.1);
  EXPECT_EQ(data->getNoOfFunc(), 2);

  auto* maps = dynamic_cast<PParamTablePage*>(wiz->currentPage());
  ASSERT_NE(maps, nullptr);
  // Both maps show the same value and step, whether the theory or a function brought them in.
  EXPECT_EQ(RowTexts(maps), (QStringList{"Ph_1|3.45|0.01||", "map2|3.45|0.01||"}));
  Type(maps->rows()[1].name, "relPh");
  Next();
  EXPECT_EQ(data->getMap(1).getName(), "relPh");
  EXPECT_EQ(data->getMap(1).getValue(), 3.45);
  EXPECT_EQ(data->getMap(1).getStep(), 0.01);
  EXPECT_EQ(data->getMap(1).getPosErr(), "none");
  EXPECT_EQ(data->getMap(1).getBoundLow(), "");

  ASSERT_EQ(wiz->currentId(), 4);
  auto* params = dynamic_cast<PParamTablePage*>(wiz->currentPage());
  EXPECT_EQ(RowTexts(params), (QStringList{"Asym_0|0.2|0.02||", "par12|0|0.1||"}));
  // One field is emptied while the other row gets good values. The refusal must not cost the user
  // those: after the correction below they are stored without being typed again.
  Type(params->rows()[0].value, "");
  Type(params->rows()[1].value, "1.5e-7");
  Type(params->rows()[1].boundLow, "0");
  Type(params->rows()[1].boundHigh, "1e-6");
  Next();
  // an emptied value is no 0.0: refused with the field's message
  ASSERT_EQ(wiz->currentId(), 4);
  EXPECT_EQ(MessageTexts().last(), "ERROR: Value of Asym_0: a number is needed.");
  Type(params->rows()[0].value, "0");
  Next();
  EXPECT_EQ(data->getParam(0).getValue(), 0.0);
  EXPECT_EQ(data->getParam(1).getValue(), 1.5e-7);
  // Bounds are kept as text, so "1e-6" stays as typed. The value is kept as a number, which is why
  // 1.5e-7 reads 1.5e-07 once the rows are built from the answers.
  EXPECT_EQ(data->getParam(1).getBoundHigh(), "1e-6");

  // Back shows the page as it was left; the next entry with Next builds
  // the rows anew from the answers, typed bounds kept
  Back();
  EXPECT_EQ(RowTexts(params), (QStringList{"Asym_0|0|0.02||", "par12|1.5e-7|0.1|0|1e-6"}));
  Back();
  ASSERT_EQ(wiz->currentId(), 2);
  Next();
  EXPECT_EQ(RowTexts(params), (QStringList{"Asym_0|0|0.02||", "par12|1.5e-07|0.1|0|1e-6"}));

  // back to the theory: a new check replaces the parameters; the
  // functions, stored on Back, come back sorted
  Back();
  Back();
  ASSERT_EQ(wiz->currentId(), 3);
  Back();
  ASSERT_EQ(wiz->currentId(), 1);
  EXPECT_EQ(data->getFunc(1), "fun1 = gamma_mu * par1 + map2");
  Next();
  ASSERT_EQ(wiz->currentId(), 3);
  EXPECT_EQ(fun->toPlainText(), "fun1 = gamma_mu * par1 + map2\nfun2 = par12 * 0.1");
  Next();
  ASSERT_EQ(wiz->currentId(), 2);
  EXPECT_EQ(maps->rows().size(), 2);
  // Five columns times three lines makes 15 fields. More than that would mean the rows of the
  // earlier visit were still in the layout beneath the new ones.
  EXPECT_EQ(maps->findChild<QScrollArea*>()->widget()->findChildren<QLineEdit*>().size(), 15); // header + 2 rows
  Next();
  // The values typed before, 0 and 1.5e-7, are gone: passing the theory page again starts the
  // parameters from their defaults.
  EXPECT_EQ(RowTexts(params), (QStringList{"Asym_0|0.2|0.02||", "par12|0|0.1||"}));
}

TEST_F(WizardTest, FitInfoPage)
{
  ToFitInfoPage();
  ASSERT_EQ(wiz->currentId(), 5);
  EXPECT_EQ(Find<QPlainTextEdit>("fCmd_plainTextEdit")->toPlainText(),
            "#MAX_LIKELIHOOD\nPRINT_LEVEL 2\nMINIMIZE\nMINOS\nSAVE");
  // Two fields are wrong at once. The test corrects them one after the other, and Next has to hold
  // the page until both are right.
  Type(Find<QLineEdit>("fPacking_lineEdit"), "-4");
  Type(Find<QLineEdit>("fFitRangeStart_lineEdit"), "1e");
  Type(Find<QLineEdit>("fFitRangeEnd_lineEdit"), "8.5");
  Next();
  // not a number: refused with the field's message, the page stays
  EXPECT_EQ(wiz->currentId(), 5);
  EXPECT_EQ(MessageTexts().last(), "ERROR: Fit Range start: '1e' is no number.");
  Type(Find<QLineEdit>("fFitRangeStart_lineEdit"), "0.5");
  Next();
  // a negative packing is refused as the reader refuses it (it once became 4)
  EXPECT_EQ(wiz->currentId(), 5);
  EXPECT_EQ(MessageTexts().last(), "ERROR: Packing: -4 is not allowed, it must be at least 1.");
  Type(Find<QLineEdit>("fPacking_lineEdit"), "4");
  Next();
  EXPECT_EQ(data->getPacking(), 4);
  EXPECT_EQ(data->getFitStart(), 0.5);
  EXPECT_EQ(data->getFitEnd(), 8.5);
  EXPECT_EQ(wiz->currentId(), 6);
}

// What a user types into the fit range and the packing, in the C and a
// comma-decimal locale: taken exactly and written as typed (the shortest
// text that reads back), or refused with the field's message and the user
// kept on the page ("9,5" once became the default 10, packing 0 went into
// the file, "0.123456789" was written as 0.123457, "2.5e-330" as 2 in the
// comma locale).
TEST_F(WizardTest, TypedFitRangeAndPackingAreTakenExactlyOrRefused)
{
  using typednumbers::Kind;
  // the texts written for a typed number that are not the typed text
  const std::map<QString, QString> kWritten = {{"1e-3", "0.001"}, {"2.5e-330", "0"}};
  for (const char* name : typednumbers::kLocales) {
    typednumbers::ScopedLocale locale(name);
    // Without this stop, a locale that could not be set would let the loop run on in the old one
    // and prove nothing about the decimal comma.
    ASSERT_TRUE(locale.ok());
    ToFitInfoPage();
    // The instrument is needed further down to build the text directly from the answers, without
    // finishing the wizard and writing a file for each number.
    const PInstrument* vuq = admin->getInstrument("KXN", "VUQ");
    ASSERT_NE(vuq, nullptr);
    ASSERT_EQ(wiz->currentId(), 5);
    auto* start = Find<QLineEdit>("fFitRangeStart_lineEdit");
    auto* end = Find<QLineEdit>("fFitRangeEnd_lineEdit");
    auto* packing = Find<QLineEdit>("fPacking_lineEdit");
    // Pairs each field with the kind of number it takes and the name its messages use, so the
    // packing is judged as a whole number and the range ends as real ones.
    const struct {
      QLineEdit* field;
      Kind kind;
      QString name;
    } fields[] = {
        {start, Kind::Real, "Fit Range start"}, {end, Kind::Real, "Fit Range end"}, {packing, Kind::Whole, "Packing"}};
    for (const auto& f : fields) {
      for (const typednumbers::Typed& t : typednumbers::kTyped) {
        SCOPED_TRACE(std::string(name) + " " + f.name.toStdString() + " '" + t.typed.toStdString() + "'");
        dialogs.requests.clear();
        // The three fields are set to good values before one of them is overwritten. A bad text
        // left by the round before would otherwise cause the refusal, and the stored values could
        // not be told apart.
        Type(start, "0.25");
        Type(end, "9.5");
        Type(packing, "3");
        Type(f.field, t.typed);
        // What the field shows is compared separately, because it need not be what was typed: a
        // field may drop characters it does not accept.
        EXPECT_EQ(f.field->text(), t.shown);
        Next();
        const QString message = t.message(f.kind, f.name);
        if (!message.isEmpty()) {
          EXPECT_EQ(wiz->currentId(), 5);
          EXPECT_EQ(MessageTexts(), QStringList{"ERROR: " + message});
          // The page did not change, so the Back at the end of the loop must be left out here.
          continue;
        }
        EXPECT_TRUE(MessageTexts().isEmpty());
        ASSERT_EQ(wiz->currentId(), 6);
        const double typed = t.typed.toDouble();
        EXPECT_EQ(data->getFitStart(), f.field == start ? typed : 0.25);
        EXPECT_EQ(data->getFitEnd(), f.field == end ? typed : 9.5);
        EXPECT_EQ(data->getPacking(), f.field == packing ? static_cast<int>(typed) : 3);
        // Built while the locale is still set, so a number formatted with a decimal comma would
        // show in the lines compared below.
        const QString text = SingleHistoText(*data, *vuq, *vuq->getTFSetup("Default"), "");
        const QString written = kWritten.count(t.typed) ? kWritten.at(t.typed) : t.typed;
        // Both numbers go in with one arg call, which fills the two places in a single pass. The
        // line breaks and spaces are part of the search, so a number with extra digits does not
        // match.
        const QString fit = QString("\nfit            %1   %2\n")
                                .arg(f.field == start ? written : "0.25", f.field == end ? written : "9.5");
        EXPECT_TRUE(text.contains(fit)) << text.toStdString();
        EXPECT_TRUE(text.contains(QString("\npacking        %1\n").arg(f.field == packing ? written : "3")));
        Back();
      }
    }
    // a packing below 1 is refused as the reader refuses it
    for (const char* refused : {"0", "-4"}) {
      dialogs.requests.clear();
      Type(packing, refused);
      Next();
      EXPECT_EQ(wiz->currentId(), 5);
      EXPECT_EQ(MessageTexts(),
                QStringList{QString("ERROR: Packing: %1 is not allowed, it must be at least 1.").arg(refused)});
    }
    // Ends this wizard before the locale is put back and before the next round starts its own.
    wiz.reset();
  }
}

// What a user types as a parameter's value or step, in the C and a
// comma-decimal locale: kept as typed into the answers and the written
// parameter line, or refused with the field's message (the page rounded
// them to six digits).
TEST_F(WizardTest, TypedParameterValuesAndStepsAreTakenExactlyOrRefused)
{
  // The two inputs whose written form differs: 1e-3 has the shorter form 0.001, and 2.5e-330 is
  // below the smallest double and becomes 0. In this function the name hides the result code
  // kWritten that other tests compare with.
  const std::map<QString, QString> kWritten = {{"1e-3", "0.001"}, {"2.5e-330", "0"}};
  for (const char* name : typednumbers::kLocales) {
    typednumbers::ScopedLocale locale(name);
    ASSERT_TRUE(locale.ok());
    Start();
    Intro(42, "ZF", "Single Histo");
    Next();
    // One parameter and no map or function, so Next leads straight to the parameter page with a
    // single row.
    Type(Find<QPlainTextEdit>("fTheo_plainTextEdit"), "asymmetry 1");
    Next();
    ASSERT_EQ(wiz->currentId(), 4);
    auto* params = dynamic_cast<PParamTablePage*>(wiz->currentPage());
    ASSERT_NE(params, nullptr);
    ASSERT_EQ(params->rows().size(), 1);
    for (const bool step : {false, true}) {
      for (const typednumbers::Typed& t : typednumbers::kTyped) {
        SCOPED_TRACE(std::string(name) + (step ? " step '" : " value '") + t.typed.toStdString() + "'");
        dialogs.requests.clear();
        // The field is looked up again in each round instead of being kept, because the page can
        // build its rows anew and the old widgets would then be gone.
        QLineEdit* field = step ? params->rows()[0].step : params->rows()[0].value;
        Type(params->rows()[0].value, "0.2");
        Type(params->rows()[0].step, "0.02");
        Type(field, t.typed);
        EXPECT_EQ(field->text(), t.shown);
        Next();
        const QString message = t.message(typednumbers::Kind::Real, step ? "Step of Asym_0" : "Value of Asym_0");
        if (!message.isEmpty()) {
          EXPECT_EQ(wiz->currentId(), 4);
          EXPECT_EQ(MessageTexts(), QStringList{"ERROR: " + message});
          continue;
        }
        ASSERT_EQ(wiz->currentId(), 5);
        EXPECT_TRUE(MessageTexts().isEmpty());
        const QString written = kWritten.count(t.typed) ? kWritten.at(t.typed) : t.typed;
        const PParam p = data->getParam(0);
        // Formats the stored number again and compares the texts, which shows lost digits that a
        // tolerant comparison of numbers would let pass.
        EXPECT_EQ(Num(step ? p.getStep() : p.getValue()), written);
        // The column that was not under test has to keep its default, so value and step cannot
        // have been swapped.
        EXPECT_EQ(Num(step ? p.getValue() : p.getStep()), step ? "0.2" : "0.02");
        Back();
      }
    }
    wiz.reset();
  }
}

// A TF run on VUQ from the first page to Finish.
TEST_F(WizardTest, FinishWritesTheFileAndTheLog)
{
  Start();
  // The last argument answers the setup question, which TF on this instrument raises and ZF does
  // not.
  Intro(2041, "TF", "Single Histo", "Default");
  Next();
  Type(Find<QPlainTextEdit>("fTheo_plainTextEdit"), "asymmetry 1\nsimpleGss 2\nTFieldCos map1 3");
  Next();
  ASSERT_EQ(wiz->currentId(), 2);
  Next();
  auto* params = dynamic_cast<PParamTablePage*>(wiz->currentPage());
  ASSERT_EQ(params->rows().size(), 3);
  EXPECT_EQ(RowTexts(params), (QStringList{"Asym_0|0.2|0.02||", "Sigma_0|0.3|0.03||", "Freq_0|1.3555|0.13555||"}));
  // The three edits cover different parts of the written lines: a single bound, a changed step and
  // a step with more than six digits.
  Type(params->rows()[1].boundLow, "0");
  Type(params->rows()[2].step, "0.001");
  Type(params->rows()[0].step, "0.123456789"); // written as typed, not as 0.123457
  Next();
  Next();
  ASSERT_EQ(wiz->currentId(), 6);
  const QString out = Work("fits");
  // The folder is made first, then queued as the answer to the file dialog that the button opens.
  QDir().mkpath(out);
  dialogs.files.push_back({out});
  Press("fSaveAsYflFile_pushButton");
  EXPECT_EQ(Find<QLineEdit>("fPath_lineEdit")->text(), out);
  // Cleared just before Finish, so the check for no requests further down speaks for Finish alone.
  dialogs.requests.clear();
  Finish();

  EXPECT_EQ(wiz->result(), 1);
  EXPECT_EQ(wiz->writeResult(), kWritten);
  EXPECT_TRUE(dialogs.requests.empty()) << MessageTexts().join("|").toStdString();
  EXPECT_EQ(data->getYflFilePath(), out);
  // The name is put together from the run number, the type of measurement and the fit type.
  EXPECT_EQ(data->getYflFileName(), "2041_tf_histo.yfl");
  const QString text = ReadText(out + "/2041_tf_histo.yfl");
  const PInstrument* vuq = admin->getInstrument("KXN", "VUQ");
  // The file must equal what the writer produces from the stored answers. The part after the stamp
  // is left out here, and the ending is checked separately below.
  EXPECT_EQ(WithoutStamp(text), WithoutStamp(SingleHistoText(*data, *vuq, *vuq->getTFSetup("Default"), "")));
  // With one bound set both columns are written, and the missing upper one reads "none". The
  // Freq_0 line has no bounds and ends after the fourth column.
  EXPECT_TRUE(text.contains("        2  Sigma_0    0.3        0.03       none       0          none       \n"));
  EXPECT_TRUE(text.contains("        3  Freq_0     1.3555     0.001      none       \n"));
  EXPECT_TRUE(text.contains("        1  Asym_0     0.2        0.123456789 none       \n")) << text.toStdString();
  // The map is written out as parameters that follow the typed ones. This one has value 90 and
  // step 12.3, not the general 3.45 and 0.01 of the map page.
  EXPECT_TRUE(text.contains("        7  Ph_1_Up    90         12.3       none       \n")) << text.toStdString();
  // The run number is filled up with zeros to five digits: 2041 becomes 02041.
  EXPECT_TRUE(text.contains("RUN d2024/vuq_24_02041 VUQ KXN KXN-BIN\n"));
  EXPECT_TRUE(text.endsWith("*** FIT DID NOT CONVERGE ***\n"));

  // The log for the editor is written by this step, not by Finish, so it has to be called before
  // the log is read.
  EXPECT_EQ(FinishWizard(wiz->result(), wiz->writeResult(), true, *data), 1);
  EXPECT_EQ(ReadText(home.filePath(".xelofit/xeloedit/xeloWiz.log")),
            "path-file-name: " + out + "/2041_tf_histo.yfl\n");
}

TEST_F(WizardTest, AsymmetryWithTheT0TypedIn)
{
  Start();
  // Queued before Intro, which picks "enter here" and so raises the question. ZF has a single
  // setup and asks nothing, so the 250 cannot go to the wrong dialog.
  dialogs.texts.push_back("250");
  Intro(7, "ZF", "Asymmetry", QString(), "enter here");
  Next();
  Type(Find<QPlainTextEdit>("fTheo_plainTextEdit"), "asymmetry 1\nstatGssKt 2");
  // Theory to parameters, to fit information, to conclusion: no map or function page lies between.
  for (int i = 0; i < 3; ++i)
    Next();
  ASSERT_EQ(wiz->currentId(), 6);
  Finish();
  ASSERT_EQ(wiz->writeResult(), kWritten) << MessageTexts().join("|").toStdString();
  // No folder was chosen, so the file is expected in the working folder.
  const QString text = ReadText(Work("7_zf_asym.yfl"));
  EXPECT_TRUE(text.startsWith("7_zf_asym.yfl\n"));
  // The typed 250 stands for both detectors and lies between the end of the background at 230 and
  // the start of the data at 258. The run number 7 is filled up to 00007.
  EXPECT_TRUE(text.contains("RUN d2024/vuq_24_00007 VUQ KXN KXN-BIN\nalpha       3\n"
                            "map         0    0    0    0    0    0    0    0    0    0\n"
                            "forward     1\nbackward    3\nbackground  50      230    50      230\n"
                            "data        258   11990    258   11990\nt0          250   250\n"))
      << text.toStdString();
  EXPECT_TRUE(text.contains("runs   1-2\n"));
}

TEST_F(WizardTest, NothingIsWrittenWhenTheWriterCannot)
{
  Start();
  // The answers are set directly, past the pages and their rules, to reach the refusals of the
  // writer itself.
  data->setRunNumber(5);
  data->setTypeOfMeasure(2);
  data->setInstitute("KXN");
  struct Case {
    QString instrument, setup;
    int fitType;
    int result;
    QString message;
  };
  const std::vector<Case> cases = {
      {"NONE", "Default", 1, kNoInstrument, "ERROR: No setups found for KXN: NONE"},
      {"VUQ", "Other", 1, kNoSetup, "ERROR: No setups found for KXN: VUQ: Other"},
      {"VUQ", "Default", 2, kFitTypeNotWritten,
       "ERROR: Fit type 'Single Histo RRF' cannot be written by the wizard yet (only single histo and "
       "asymmetry).\nNo yfl-file has been generated."},
  };
  // An old log is laid out so that the first case shows it being removed. The later cases show
  // that none is created.
  WriteText(home.filePath(".xelofit/xeloedit/xeloWiz.log"), "path-file-name: ./old.yfl\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.toStdString());
    dialogs.requests.clear();
    data->setInstrument(c.instrument);
    data->setSetup(c.setup);
    data->setFitType(c.fitType);
    // Emptied for each case, so that no file name is carried over from the one before.
    data->setYflFileName("");
    EXPECT_EQ(wiz->writeYflFile(1), c.result);
    EXPECT_EQ(MessageTexts(), QStringList{c.message});
    EXPECT_TRUE(QDir(work.path()).entryList(QDir::Files).isEmpty()); // no half-written file
    // no log for the editor (an old one goes), no xelot0
    qputenv("XELOFITPATH", "/nonexistent");
    data->setT0Tag(1);
    // The user accepted the wizard, but the failed write decides the exit code, whichever way the
    // third argument is set.
    EXPECT_EQ(FinishWizard(1, wiz->writeResult(), true, *data), kExitNotWritten);
    EXPECT_FALSE(QFileInfo::exists(home.filePath(".xelofit/xeloedit/xeloWiz.log")));
    EXPECT_EQ(FinishWizard(1, wiz->writeResult(), false, *data), kExitNotWritten);
    EXPECT_EQ(Messages().size(), 1u);
    // The environment belongs to the whole process, so the setting must not reach the tests that
    // follow.
    qunsetenv("XELOFITPATH");
  }
  // A wizard that was not accepted is turned away whatever the answers are.
  EXPECT_EQ(wiz->writeYflFile(0), kNotAccepted);
  data->setRunNumber(-1);
  data->setYflFileName("");
  // The answers still hold the fit type refused in the last case, yet the run number is what is
  // reported, so it is looked at earlier.
  EXPECT_EQ(wiz->writeYflFile(1), kNoRunNumber);
}

TEST_F(WizardTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo)
{
  Start();
  data->setRunNumber(5);
  data->setTypeOfMeasure(2);
  data->setInstrument("VUQ");
  data->setSetup("Default");
  // A name already set is used as it is, in place of one built from run number and fit type.
  data->setYflFileName("mine.yfl");
  WriteText(Work("mine.yfl"), "hand-edited\n");
  // No answer is queued for the question, and anything but a Yes has to leave the file alone.
  EXPECT_EQ(wiz->writeYflFile(1), kKeptExisting);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].kind, xelo::gui::BoxKind::Question);
  EXPECT_EQ(ReadText(Work("mine.yfl")), "hand-edited\n");
  dialogs.buttons.push_back(QMessageBox::Yes);
  EXPECT_EQ(wiz->writeYflFile(1), kWritten);
  // The new content begins with the name of the file, which proves that the hand-edited text was
  // replaced.
  EXPECT_TRUE(ReadText(Work("mine.yfl")).startsWith("mine.yfl\n"));
}

// A template saved by an unprivileged user into a function-definition file
// in a folder the user cannot write to, with another hard link to it: the
// template goes into that very file (the replacement once failed there and
// would have broken the link).
TEST_F(WizardTest, ATemplateIsSavedInPlaceWhereAReplacementWouldNotKeepTheFile)
{
  ToFitInfoPage();
  Next();
  ASSERT_EQ(wiz->currentId(), 6);
  const QString funcs = User("xelofit_funcs.xml");
  const QString link = home.filePath("funcs-link.xml");
  // A second name for the same file. Renaming a new file over the first name would leave this one
  // with the old content, which is how a replacement would show.
  ASSERT_EQ(::link(QFile::encodeName(funcs).constData(), QFile::encodeName(link).constData()), 0);
  // Others need to pass through this folder, since a temporary folder is open to its owner only.
  chmod(QFile::encodeName(home.path()).constData(), 0755);
  unprivileged::OwnTree(home.path().toStdString());
  // The folder allows no new, renamed or removed entries, but the file in it stays writable for
  // its owner, so writing into the file itself is the way left. This comes after the change of
  // ownership because the folder has to refuse its own new owner.
  chmod(QFile::encodeName(QFileInfo(funcs).path()).constData(), 0555);
  const unprivileged::FileId before = unprivileged::IdOf(QFile::encodeName(funcs).toStdString());
  {
    // Only the save runs as the unprivileged user. Root ignores permission bits, so without this
    // the closed folder would hold nobody back.
    unprivileged::Scope saver;
    dialogs.texts.push_back("<new>");
    dialogs.texts.push_back("Mine");
    Press("fSaveAsTemplate_pushButton");
  }
  // Opened again so that the temporary tree can be removed afterwards.
  chmod(QFile::encodeName(QFileInfo(funcs).path()).constData(), 0755);
  EXPECT_TRUE(Messages().empty()) << MessageTexts().join("|").toStdString();
  EXPECT_TRUE(ReadText(funcs).contains("<pre_def_name>T: Mine</pre_def_name>"));
  EXPECT_EQ(ReadText(link), ReadText(funcs));
  const unprivileged::FileId after = unprivileged::IdOf(QFile::encodeName(funcs).toStdString());
  // The same inode and still two links: the file was written in place, not exchanged for a new
  // one.
  EXPECT_EQ(after.ino, before.ino);
  EXPECT_EQ(after.links, 2u);
}

// Saved in one run, offered in the next with its parameters and bounds.
TEST_F(WizardTest, ASavedTemplateComesBack)
{
  Start();
  Intro(42, "ZF", "Single Histo");
  Next();
  Choose(Find<QComboBox>("fTheoSelect_comboBox"), "T: ZF Kubo-Toyabe");
  Press("fAdd_pushButton");
  Next();
  ASSERT_EQ(wiz->currentId(), 4);
  auto* params = dynamic_cast<PParamTablePage*>(wiz->currentPage());
  // the template's parameters, bounds included
  EXPECT_EQ(RowTexts(params), (QStringList{"Asym|0.22|0.01|0|0.3", "Sigma|0.35|0.03|0|"}));
  Type(params->rows()[1].name, "Sigma_Ag");
  Type(params->rows()[1].value, "0.42");
  // The template had a lower bound only. The upper one added here has to pass through the answers
  // and the saved file and come back in the second run.
  Type(params->rows()[1].boundHigh, "2");
  Next();
  // bounds from the template are kept on Next
  EXPECT_EQ(data->getParam(0).getBoundLow(), "0");
  EXPECT_EQ(data->getParam(0).getBoundHigh(), "0.3");
  Next();
  ASSERT_EQ(wiz->currentId(), 6);

  const QString funcs = User("xelofit_funcs.xml");
  // Kept to compare with the backup, which has to hold the file as it was before the first save.
  const QString before = ReadText(funcs);
  // Two questions follow: which template to replace, where "<new>" stands for none, and then the
  // name. The characters in the name are ones that XML has to escape.
  dialogs.texts.push_back("<new>");
  dialogs.texts.push_back("Ag & Cu <ZF>");
  Press("fSaveAsTemplate_pushButton");
  ASSERT_EQ(dialogs.Of(Type::Item).size(), 1u);
  EXPECT_EQ(dialogs.Of(Type::Item)[0].items.first(), "<new>");
  EXPECT_EQ(dialogs.Of(Type::Item)[0].items.size(), 5);
  EXPECT_TRUE(Messages().empty()) << MessageTexts().join("|").toStdString();
  EXPECT_EQ(ReadText(funcs + ".backup"), before);
  EXPECT_TRUE(ReadText(funcs).contains("<pre_def_name>T: Ag &amp; Cu &lt;ZF&gt;</pre_def_name>"));

  // cancelling either question leaves the file as it is
  const QString saved = ReadText(funcs);
  // The first press finds no answer and is cancelled at the choice of the template. The second
  // gets "<new>" and is cancelled at the name.
  Press("fSaveAsTemplate_pushButton");
  dialogs.texts.push_back("<new>");
  Press("fSaveAsTemplate_pushButton");
  EXPECT_EQ(ReadText(funcs), saved);
  Finish();

  // the next start offers it; its parameters come back on the parameter page
  wiz.reset();
  dialogs.requests.clear();
  Start();
  Intro(43, "ZF", "Single Histo");
  Next();
  auto* select = Find<QComboBox>("fTheoSelect_comboBox");
  Choose(select, "T: Ag & Cu <ZF>");
  Press("fAdd_pushButton");
  EXPECT_EQ(Find<QPlainTextEdit>("fTheo_plainTextEdit")->toPlainText(), "asymmetry 1\nstatGssKt 2");
  Next();
  ASSERT_EQ(wiz->currentId(), 4);
  // Looked up again because the old pointer belonged to the wizard that was ended.
  params = dynamic_cast<PParamTablePage*>(wiz->currentPage());
  EXPECT_EQ(RowTexts(params), (QStringList{"Asym|0.22|0.01|0|0.3", "Sigma_Ag|0.42|0.03|0|2"}));

  // saving it again under its name replaces exactly its block
  Type(params->rows()[1].value, "0.5");
  Next();
  Next();
  const int count = ReadText(funcs).count("<theo_template>");
  // Picking an existing name instead of "<new>" needs no second answer.
  dialogs.texts.push_back("T: Ag & Cu <ZF>");
  Press("fSaveAsTemplate_pushButton");
  const QString after = ReadText(funcs);
  // An unchanged count with the new value in and the old one out means the block was exchanged,
  // not added beside the old one.
  EXPECT_EQ(after.count("<theo_template>"), count);
  EXPECT_TRUE(after.contains("name=\"Sigma_Ag\" value=\"0.5\""));
  EXPECT_FALSE(after.contains("value=\"0.42\""));
  EXPECT_EQ(ReadText(funcs + ".backup"), before); // the first version stays the backup
}

TEST_F(WizardTest, TheoryWindowAndHelp)
{
  Start();
  dialogs.requests.clear();
  Click(wiz->button(QWizard::HelpButton));
  EXPECT_EQ(MessageTexts(), QStringList{"Help: Eventually there will be a help here."});
  Intro(42, "ZF", "Single Histo");
  Next();
  Type(Find<QPlainTextEdit>("fTheo_plainTextEdit"), "asymmetry 1\nstatGssKt 2");
  Next();
  Press("fShowTheo_pushButton");
  // The window is searched below the current page, of which it is a child.
  auto* show = wiz->currentPage()->findChild<PShowTheo*>();
  ASSERT_NE(show, nullptr);
  // Not modal, so the user can keep the theory in view while filling in the page.
  EXPECT_FALSE(show->isModal());
  EXPECT_EQ(show->windowTitle(), "used Theory");
  EXPECT_EQ(show->findChild<QPlainTextEdit*>("fTheory_plainTextEdit")->toPlainText(), "asymmetry 1\nstatGssKt 2");
  // This theory uses no functions, so the window leaves out their text field instead of showing an
  // empty one.
  EXPECT_EQ(show->findChild<QPlainTextEdit*>("fFunctions_plainTextEdit"), nullptr);
  QTest::mouseClick(show->findChild<QPushButton*>("fCancel_pushButton"), Qt::LeftButton);
  EXPECT_FALSE(show->isVisible());
}

} // namespace

// The wizard's files where another user planted a link in a shared folder
// (both ways round): the new fit description, the log for the editor and
// the first backup of the function definitions are never written through it.
TEST_F(WizardTest, OwnFilesNeverFollowAPlantedLink)
{
  ToFitInfoPage();
  Next();
  ASSERT_EQ(wiz->currentId(), 6);
  // Read while HOME still points to the first home; each planted site below gets a copy of this
  // content.
  const QByteArray funcs = ReadText(User("xelofit_funcs.xml")).toUtf8();
  const QByteArray oldHome = qgetenv("HOME");
  // The sites lie below this folder, and the unprivileged user has to be able to pass through it.
  chmod(QFile::encodeName(work.path()).constData(), 0755);
  // One row for each file the wizard writes: its name, the folder the link goes into, the content
  // of the file the link points to, and the action that writes. The action returns what the wizard
  // said, so one check serves the three rows.
  const struct {
    const char* name;
    const char* folder; // below the new home
    const char* victim; // empty: the link dangles
    std::function<QString(const QString& folder)> write;
  } rows[] = {
      {"mine.yfl", "shared", "hand-edited\n",
       [this](const QString& folder) {
         dialogs.files.push_back({folder});
         Press("fSaveAsYflFile_pushButton");
         // The user agrees to replace the existing file, and the write still has to fail: a Yes
         // does not extend to the target of a link.
         dialogs.buttons.push_back(QMessageBox::Yes);
         EXPECT_EQ(wiz->writeYflFile(1), kCannotWrite);
         return MessageTexts().join("|");
       }},
      {"xeloWiz.log", ".xelofit/xeloedit", "path-file-name: ./theirs.yfl\n",
       [this](const QString&) {
         QString error;
         EXPECT_FALSE(WriteWizLog(*data, error));
         return error;
       }},
      {"xelofit_funcs.xml.backup", ".xelofit/xeloWiz", "",
       [this](const QString&) {
         dialogs.texts.push_back("<new>");
         dialogs.texts.push_back("Mine");
         Press("fSaveAsTemplate_pushButton");
         // A link in the place of the backup is no reason to refuse the template, so the save goes
         // through without a message.
         EXPECT_TRUE(Messages().empty()) << MessageTexts().join("|").toStdString();
         // There is no message to return, so the wording the common check looks for is supplied
         // here. What counts for this row are the checks on the target and on the link.
         return QString("symbolic link");
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // With kUserSaves the action runs as the unprivileged user, otherwise with the rights the test
    // itself has.
    for (const auto way : {planted::EWay::kRootSaves, planted::EWay::kUserSaves}) {
      SCOPED_TRACE(planted::WayName(way));
      const std::string top = Work("planted").toStdString();
      planted::Site site;
      std::string why;
      // If the site cannot be set up, the reason is given and the rest of the test is skipped, the
      // remaining rows included.
      if (!planted::MakeSite(top, way, row.victim, site, why, row.folder))
        GTEST_SKIP() << why;
      qputenv("HOME", QByteArray::fromStdString(top));
      QDir().mkpath(QString::fromStdString(top) + "/.xelofit/xeloWiz");
      WriteText(QString::fromStdString(top) + "/.xelofit/xeloWiz/xelofit_funcs.xml", QString::fromUtf8(funcs));
      // The unprivileged user needs to own these files to save into them.
      if (way == planted::EWay::kUserSaves)
        unprivileged::OwnTree(top + "/.xelofit");
      // Open to all with the sticky bit, like a shared temporary folder: anyone may add an entry,
      // but an ordinary user may not remove those of others. It is set after the change of
      // ownership and before the link is planted.
      chmod(site.folder.c_str(), 01777);
      ASSERT_TRUE(planted::Plant(site, row.name, why)) << why;
      data->setRunNumber(5);
      data->setYflFileName("mine.yfl");
      dialogs.requests.clear();
      QString said;
      {
        // Held by a pointer because the change of user applies to one of the two ways only. It
        // ends with this block, so the environment and the checks below are handled with the
        // test's own rights.
        std::unique_ptr<unprivileged::Scope> saver;
        if (way == planted::EWay::kUserSaves)
          saver = std::make_unique<unprivileged::Scope>();
        said = row.write(QString::fromStdString(site.folder));
      }
      // Put back before the checks, so a later row or test does not start with the planted home.
      qputenv("HOME", oldHome);
      // Three things together: the target kept its content, or stayed absent where the link
      // dangles; the link itself is still there; and the reason given names the symbolic link.
      EXPECT_TRUE(site.VictimKept()) << planted::Slurp(site.victim);
      EXPECT_TRUE(planted::LinkKept(site, row.name));
      EXPECT_TRUE(said.contains("symbolic link")) << said.toStdString();
    }
  }
}

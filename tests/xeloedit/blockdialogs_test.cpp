// The editor tab's block insertion, driven as the user drives it: the block
// dialog filled under the offscreen platform, the byte-exact text inserted at
// the cursor, and the tab's whole text read back by the suite's
// fit-description reader into the values entered.
#include <QPlainTextEdit>
#include <QSpinBox>

#include <cmath>

#include "BlockTestUtil.h"
#include "PAdmin.h"
#include "PGetFourierBlockDialog.h"
#include "PGetFunctionsBlockDialog.h"
#include "PGetParameterBlockDialog.h"
#include "PGetPlotBlockDialog.h"
#include "PGetTheoryBlockDialog.h"
#include "PGetTitleBlockDialog.h"
#include "PRunBlockDialogs.h"
#include "PTheory.h"
#include "StrUtil.h"
#include "TypedNumbers.h"

using namespace edtest;
using xelo::gui::BoxKind;
using xelo::gui::PDialogRequest;

namespace
{

const QString kSep63 = QString(63, '#');
const QString kSep53 = QString(53, '#');

// A complete fit description in parts; a test replaces one part by what a
// dialog inserts.
struct Yfl {
  QString title = "dialog test\n";
  QString params = kSep63 + "\nFITPARAMETER\n"
                            "        1 alpha      1.0    0.01   none\n"
                            "        2 asym       0.2    0.01   none\n"
                            "        3 rate       0.5    0.01   none   0   none\n"
                            "        4 field      100    0.1    none\n"
                            "        5 phase      12.5   1.0    none\n"
                            "        6 norm       1000   1.0    none\n"
                            "        7 bkg        10     1.0    none\n"
                            "        8 sigma      0.3    0.01   none\n"
                            "        9 beta       1.0    0      none\n"
                            "       10 amp2       0.1    0.01   none\n";
  // Every parameter in use (the reader fixes unused ones).
  QString theory = kSep63 + "\nTHEORY\nasymmetry 2\nsimplExpo 3\nTFieldCos 5 4\n+\nasymmetry 10\nsimpleGss 8\n"
                            "+\nconst 6\n+\nconst 7\n+\nconst 9\n";
  QString functions;
  QString run = kSep63 + "\nRUN data/2023/run_001234 B1 KXN ROOT-NPP   (name beamline institute data-file-format)\n"
                         "fittype         2         (asymmetry fit)\n"
                         "alpha           1\n"
                         "map             1  2  3  4  0  0  0  0  0  0\n"
                         "forward         1\n"
                         "backward        2\n"
                         "background      10   100   10   100\n"
                         "data            120   2000   120   2000\n"
                         "fit             0.1   10\n"
                         "packing         4\n";
  QString commands = kSep63 + "\nCOMMANDS\nMINIMIZE\nSAVE\nEND RETURN\n";
  QString fourier;
  QString plot = kSep63 + "\nPLOT 2\nruns 1\nrange 0 10\n";
  QString statistic = kSep63 + "\nSTATISTIC --- 2024-05-02 10:11:12\nchisq = ????, NDF = ????, chisq/NDF = ????\n";

  QString Text() const { return title + params + theory + functions + run + commands + fourier + plot + statistic; }
  // The text before and after part, which is left out.
  std::pair<QString, QString> Around(QString Yfl::*part) const
  {
    Yfl y = *this;
    y.*part = "\x01";
    const QStringList two = y.Text().split("\x01");
    return {two[0], two[1]};
  }
};

class BlockDialogTest : public EditorTest
{
protected:
  std::unique_ptr<PAdmin> admin;
  std::unique_ptr<PSubTextEdit> tab;

  void SetUp() override
  {
    EditorTest::SetUp();
    admin = std::make_unique<PAdmin>();
    tab = std::make_unique<PSubTextEdit>(admin.get());
  }

  // Inserts into part of y with op, the dialog driven by drive; returns the
  // inserted text.
  template <class D>
  QString Insert(const Yfl& y, QString Yfl::*part, void (PSubTextEdit::*op)(), std::function<void(D*)> drive)
  {
    const auto [pre, post] = y.Around(part);
    return InsertBetween<D>(*tab, op, pre, post, drive);
  }

  std::unique_ptr<PYflHandler> ReadTab() { return ReadYfl(Work("tab.yfl"), tab->toPlainText()); }

  // The (kind, text) of the message boxes shown so far.
  std::vector<std::pair<BoxKind, std::string>> Boxes() const
  {
    std::vector<std::pair<BoxKind, std::string>> b;
    for (const auto& r : Messages())
      b.emplace_back(r.kind, S(r.text));
    return b;
  }
};

// --- title ----------------------------------------------------------------

TEST_F(BlockDialogTest, TitleLine)
{
  const struct {
    QString typed;
    QString inserted;
    std::string title;
  } cases[] = {{"La2-xSrxCuO4, ZF, T = 5 K", "La2-xSrxCuO4, ZF, T = 5 K\n", "La2-xSrxCuO4, ZF, T = 5 K"},
               {"", "\n", ""}};
  for (const auto& c : cases) {
    Yfl y;
    const QString got = Insert<PGetTitleBlockDialog>(y, &Yfl::title, &PSubTextEdit::insertTitle, [&](auto* d) {
      EXPECT_EQ(d->windowTitle(), "Get Title");
      TypeInto(d, "fTitle_lineEdit", c.typed);
      Click(d, "fOk_pushButton");
    });
    EXPECT_EQ(S(got), S(c.inserted));
    auto h = ReadTab();
    ASSERT_TRUE(h);
    EXPECT_EQ(*h->GetYflTitle(), c.title);
  }
}

// Every dialog-based insertion inserts nothing when cancelled.
TEST_F(BlockDialogTest, CancelInsertsNothing)
{
  void (PSubTextEdit::*ops[])() = {&PSubTextEdit::insertTitle,           &PSubTextEdit::insertParameterBlock,
                                   &PSubTextEdit::insertTheoryBlock,     &PSubTextEdit::insertFunctionBlock,
                                   &PSubTextEdit::insertAsymRunBlock,    &PSubTextEdit::insertSingleHistRunBlock,
                                   &PSubTextEdit::insertNonXeloRunBlock, &PSubTextEdit::insertFourierBlock,
                                   &PSubTextEdit::insertPlotBlock};
  for (auto op : ops) {
    const QString got = InsertBetween<QDialog>(*tab, op, "before\n", "after\n", [](QDialog* d) {
      if (QLineEdit* e = d->findChild<QLineEdit*>())
        QTest::keyClicks(e, "12");
      Click(d, "fCancel_pushButton");
    });
    EXPECT_EQ(S(got), "");
  }
  EXPECT_TRUE(Messages().empty());
}

// --- FITPARAMETER ---------------------------------------------------------

struct ParamInput {
  const char* name;
  const char* value;
  const char* step;
  const char* lower;
  const char* upper;
};

void EnterParam(QWidget* d, const ParamInput& p)
{
  TypeInto(d, "fName_lineEdit", p.name);
  TypeInto(d, "fValue_lineEdit", p.value);
  TypeInto(d, "fStep_lineEdit", p.step);
  TypeInto(d, "fLower_lineEdit", p.lower);
  TypeInto(d, "fUpper_lineEdit", p.upper);
}

TEST_F(BlockDialogTest, ParameterBlockLineByLine)
{
  const struct {
    ParamInput in;
    bool byReturn;
    const char* line;
  } entries[] = {
      {{"alpha", "1", "0", "none", "none"}, false, "         1 alpha        1         0         none       "},
      {{"asym", "0.2", "0.01", "0", "0.33"},
       true,
       "         2 asym         0.2       0.01      none       0         0.33      "},
      {{"lambda", "-1.5e-2", "1e-3", "none", "5"},
       false,
       "         3 lambda       -1.5e-2   1e-3      none       none      5         "},
      {{"asymmetry_second", "0.05", "0.01", "none", "none"},
       true,
       "         4 asymmetry_second 0.05      0.01      none       "},
      {{"field", "100.125", "0.5", "none", "none"}, false, "         5 field        100.125   0.5       none       "},
      {{"phase", "-12", "1", "-180", "180"},
       false,
       "         6 phase        -12       1         none       -180      180       "},
      {{"norm", "1000", "1", "none", "none"}, false, "         7 norm         1000      1         none       "},
      {{"bkg", "10", "1", "none", "none"}, false, "         8 bkg          10        1         none       "},
      {{"sigma", "0.3", "0.01", "none", "none"}, false, "         9 sigma        0.3       0.01      none       "},
      {{"ten", "2.5", "0.1", "none", "none"}, true, "        10 ten          2.5       0.1       none       "},
      {{"eleven", "3", "0", "none", "none"}, false, "        11 eleven       3         0         none       "},
  };
  // Refused entries: the box, no line, the fields and the number kept. A
  // name the reader cannot take as one (a blank splits the line, "#" is a
  // comment, the reader's names are shorter than 256 characters) is
  // refused with its reason (they once went into the block); a decimal
  // comma gets the numeric fields' one message.
  const std::string longName(256, 'n');
  const struct {
    ParamInput in;
    std::string error;
  } refused[] = {
      {{"", "1", "0.1", "none", "none"}, "empty parameter name not allowed!"},
      {{"my param", "1", "0.1", "none", "none"},
       "invalid parameter name 'my param'! The name of the parameter is one word, without blanks."},
      {{"a#b", "1", "0.1", "none", "none"},
       "invalid parameter name 'a#b'! A '#' begins a comment in a fit description."},
      {{longName.c_str(), "1", "0.1", "none", "none"},
       "invalid parameter name! The name of the parameter (less than 256 character) has 256 characters."},
      {{"x", "abc", "0.1", "none", "none"}, "empty parameter value not allowed!"}, // the validator takes no letters
      {{"x", "1", "", "none", "none"}, "empty parameter step not allowed!"},
      {{"x", "-", "0.1", "none", "none"}, "Value: '-' is no number."},
      {{"x", "1e", "0.1", "none", "none"}, "Value: '1e' is no number."},
      {{"x", "0,5", "0.1", "none", "none"}, "Value: '0,5' is no number: the decimal mark is a point."},
      {{"x", "1", "-", "none", "none"}, "Step: '-' is no number."},
      {{"x", "1", "0.1", "low", "none"}, "invalid lower boundary! Must be a double are the key word 'none'"},
      {{"x", "1", "0.1", "0,5", "none"}, "Lower: '0,5' is no number: the decimal mark is a point."},
      {{"x", "1", "0.1", "none", ""}, "invalid upper boundary! Must be a double are the key word 'none'"},
  };

  Yfl y;
  y.theory += "+\nconst 11\n";
  const QString got =
      Insert<PGetParameterBlockDialog>(y, &Yfl::params, &PSubTextEdit::insertParameterBlock, [&](auto* d) {
        auto* text = Find<QPlainTextEdit>(d, "fParam_plainTextEdit");
        auto* number = Find<QSpinBox>(d, "fParamNo_spinBox");
        const QString header = text->toPlainText();
        for (const auto& r : refused) {
          dialogs.requests.clear();
          EnterParam(d, r.in);
          QTest::keyClick(Find<QLineEdit>(d, "fStep_lineEdit"), Qt::Key_Return);
          ASSERT_EQ(Messages().size(), 1u) << r.error;
          EXPECT_EQ(Messages()[0].kind, BoxKind::Critical);
          EXPECT_EQ(S(Messages()[0].title), "ERROR");
          EXPECT_EQ(S(Messages()[0].text), r.error);
          EXPECT_EQ(text->toPlainText(), header);
          EXPECT_EQ(number->value(), 1);
          EXPECT_EQ(S(Find<QLineEdit>(d, "fName_lineEdit")->text()), r.in.name);
          EXPECT_TRUE(d->isVisible()); // Return did not close the dialog
        }
        dialogs.requests.clear();
        for (const auto& e : entries) {
          EnterParam(d, e.in);
          if (e.byReturn)
            QTest::keyClick(Find<QLineEdit>(d, "fValue_lineEdit"), Qt::Key_Return);
          else
            Click(d, "fAdd_pushButton");
          EXPECT_TRUE(d->isVisible());
          EXPECT_EQ(S(Find<QLineEdit>(d, "fName_lineEdit")->text()), "");
          EXPECT_EQ(S(Find<QLineEdit>(d, "fLower_lineEdit")->text()), "none");
          EXPECT_EQ(S(Find<QLineEdit>(d, "fUpper_lineEdit")->text()), "none");
        }
        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(number->value(), 12);
        Click(d, "fOk_pushButton");
      });

  QString expected = kSep63 + "\nFITPARAMETER\n#      Nr. Name        Value     Step      Pos_Error  Boundaries";
  for (const auto& e : entries)
    expected += QString("\n") + e.line;
  EXPECT_EQ(S(got), S(expected + "\n"));

  // The reader gives back every entry.
  auto h = ReadTab();
  ASSERT_TRUE(h);
  const PYflParamList& p = *h->GetYflParamList();
  ASSERT_EQ(p.size(), std::size(entries));
  for (size_t i = 0; i < p.size(); ++i) {
    const ParamInput& in = entries[i].in;
    EXPECT_EQ(p[i].fNo, static_cast<int>(i + 1));
    EXPECT_EQ(p[i].fName, in.name);
    EXPECT_DOUBLE_EQ(p[i].fValue, strutil::Atof(in.value));
    EXPECT_DOUBLE_EQ(p[i].fStep, strutil::Atof(in.step));
    EXPECT_FALSE(p[i].fPosErrorPresent);
    EXPECT_EQ(p[i].fLowerBoundaryPresent, std::string(in.lower) != "none") << in.name;
    EXPECT_EQ(p[i].fUpperBoundaryPresent, std::string(in.upper) != "none") << in.name;
    if (p[i].fLowerBoundaryPresent) {
      EXPECT_DOUBLE_EQ(p[i].fLowerBoundary, strutil::Atof(in.lower));
    }
    if (p[i].fUpperBoundaryPresent) {
      EXPECT_DOUBLE_EQ(p[i].fUpperBoundary, strutil::Atof(in.upper));
    }
  }
}

// What a user types into the value, step and boundary fields, in the C and
// a comma-decimal locale: added exactly as typed, or refused with the
// field's own message ("1e400" once went into the block, and xelofit
// refuses the line).
TEST_F(BlockDialogTest, TypedParameterEntriesAreTakenExactlyOrRefused)
{
  const struct {
    const char* field;
    const char* name;
    bool validated; // the field has a number validator (and its messages)
    const char* empty;
    const char* invalid; // of a bound that is neither a number nor "none"
  } fields[] = {
      {"fValue_lineEdit", "Value", true, "empty parameter value not allowed!", ""},
      {"fStep_lineEdit", "Step", true, "empty parameter step not allowed!", ""},
      {"fLower_lineEdit", "Lower", false, "invalid lower boundary! Must be a double are the key word 'none'",
       "invalid lower boundary! Must be a double are the key word 'none'"},
      {"fUpper_lineEdit", "Upper", false, "invalid upper boundary! Must be a double are the key word 'none'",
       "invalid upper boundary! Must be a double are the key word 'none'"},
  };
  for (const char* name : typednumbers::kLocales) {
    typednumbers::ScopedLocale locale(name);
    ASSERT_TRUE(locale.ok());
    Yfl y;
    Insert<PGetParameterBlockDialog>(y, &Yfl::params, &PSubTextEdit::insertParameterBlock, [&](auto* d) {
      auto* text = Find<QPlainTextEdit>(d, "fParam_plainTextEdit");
      int added = 0;
      for (const auto& f : fields) {
        for (const typednumbers::Typed& t : typednumbers::kTyped) {
          SCOPED_TRACE(std::string(name) + " " + f.field + " '" + S(t.typed) + "'");
          dialogs.requests.clear();
          const std::string entry = "p" + std::to_string(added + 1);
          EnterParam(d, {entry.c_str(), "1", "0.1", "none", "none"});
          TypeInto(d, f.field, t.typed);
          const QString shown = f.validated ? t.shown : t.typed;
          EXPECT_EQ(Find<QLineEdit>(d, f.field)->text(), shown);
          const QString before = text->toPlainText();
          Click(d, "fAdd_pushButton");
          const bool taken = t.message(typednumbers::Kind::Real, "").isEmpty();
          if (taken) {
            ++added;
            EXPECT_TRUE(Messages().empty());
            EXPECT_TRUE(text->toPlainText().section('\n', -1).contains(" " + t.typed + " "))
                << S(text->toPlainText().section('\n', -1));
          } else {
            ASSERT_EQ(Messages().size(), 1u);
            // one message for a decimal comma in every field
            const QString message = t.message(typednumbers::Kind::Real, f.name);
            const bool fieldMessage = f.validated || t.typed.contains(',');
            EXPECT_EQ(S(Messages()[0].text), shown.isEmpty() ? f.empty : fieldMessage ? S(message) : f.invalid);
            EXPECT_EQ(text->toPlainText(), before);
          }
        }
      }
      // the theory's parameters up to 10
      for (; added < 10; ++added) {
        EnterParam(d, {("p" + std::to_string(added + 1)).c_str(), "1", "0.1", "none", "none"});
        Click(d, "fAdd_pushButton");
      }
      Click(d, "fOk_pushButton");
    });
    // what was added reads back
    EXPECT_TRUE(ReadTab()) << S(tab->toPlainText());
  }
}

TEST_F(BlockDialogTest, ParameterBlockAcceptedEmptyIsTheHeader)
{
  const QString got = InsertBetween<PGetParameterBlockDialog>(*tab, &PSubTextEdit::insertParameterBlock, "", "",
                                                              [](auto* d) { Click(d, "fOk_pushButton"); });
  EXPECT_EQ(S(got), S(kSep63 + "\nFITPARAMETER\n#      Nr. Name        Value     Step      Pos_Error  Boundaries\n"));
}

// --- THEORY ---------------------------------------------------------------

TEST_F(BlockDialogTest, TheoryBlockFromTheTable)
{
  Yfl y;
  const QString got = Insert<PGetTheoryBlockDialog>(y, &Yfl::theory, &PSubTextEdit::insertTheoryBlock, [&](auto* d) {
    EXPECT_EQ(d->windowTitle(), "Get Theory");
    auto* box = Find<QComboBox>(d, "fTheoryFunction_comboBox");
    EXPECT_EQ(static_cast<unsigned>(box->count()), admin->getTheoryItemCount());
    Choose(d, "fTheoryFunction_comboBox", "Asymmetry");
    EXPECT_EQ(S(d->getTheoFuncString()), "asymmetry   1   ");
    Click(d, "fMultiply_pushButton");
    Choose(d, "fTheoryFunction_comboBox", "Simple Exponential");
    Click(d, "fPlus_pushButton");
    Choose(d, "fTheoryFunction_comboBox", "TF Cosine");
    Click(d, "fMultiply_pushButton");
    Click(d, "fMultiply_pushButton"); // twice: the same line twice
    Click(d, "fOk_pushButton");
  });
  EXPECT_EQ(S(got), S(kSep53 + "\nTHEORY\nasymmetry   1   \nsimplExpo   1   (rate)\n+\n"
                               "TFieldCos   1   2   (phase frequency)\nTFieldCos   1   2   (phase frequency)\n"));
  auto h = ReadTab();
  ASSERT_TRUE(h);
  std::vector<std::string> lines;
  for (const auto& l : *h->GetYflTheory())
    lines.push_back(l.fLine);
  EXPECT_EQ(lines, (std::vector<std::string>{"THEORY", "asymmetry   1   ", "simplExpo   1   (rate)", "+",
                                             "TFieldCos   1   2   (phase frequency)",
                                             "TFieldCos   1   2   (phase frequency)"}));
  PTheory theory(h.get(), 0);
  EXPECT_TRUE(theory.IsValid());
}

// Every function of the table, as the dialog writes it, is a THEORY line
// the theory accepts (userFcn and polynom need the user's own entries).
TEST_F(BlockDialogTest, EveryTheoryTableLineIsValid)
{
  for (unsigned int i = 0; i < admin->getTheoryItemCount(); ++i) {
    const PTheoryItem* item = admin->getTheoryItem(i);
    if (item->name == "userFcn" || item->name == "polynom")
      continue;
    Yfl y;
    const QString got = Insert<PGetTheoryBlockDialog>(y, &Yfl::theory, &PSubTextEdit::insertTheoryBlock, [&](auto* d) {
      Find<QComboBox>(d, "fTheoryFunction_comboBox")->setCurrentIndex(static_cast<int>(i));
      Click(d, "fMultiply_pushButton");
      Click(d, "fOk_pushButton");
    });
    EXPECT_TRUE(got.startsWith(kSep53 + "\nTHEORY\n" + item->name + "   1   ")) << S(got);
    auto h = ReadTab();
    ASSERT_TRUE(h);
    PTheory theory(h.get(), 0);
    EXPECT_TRUE(theory.IsValid()) << S(got);
  }
}

TEST_F(BlockDialogTest, TheoryDialogWithoutTable)
{
  const QString got = InsertBetween<PGetTheoryBlockDialog>(*tab, &PSubTextEdit::insertTheoryBlock, "", "", [](auto* d) {
    Click(d, "fPlus_pushButton");
    Click(d, "fOk_pushButton");
  });
  // This tab has a settings object; one without gets an empty list.
  EXPECT_TRUE(got.startsWith(kSep53 + "\nTHEORY\nconst   1   \n+\n")) << S(got);
  PSubTextEdit bare(nullptr);
  const QString none =
      InsertBetween<PGetTheoryBlockDialog>(bare, &PSubTextEdit::insertTheoryBlock, "", "", [](auto* d) {
        EXPECT_EQ(Find<QComboBox>(d, "fTheoryFunction_comboBox")->count(), 0);
        Click(d, "fPlus_pushButton");
        Click(d, "fOk_pushButton");
      });
  EXPECT_EQ(S(none), S(kSep53 + "\nTHEORY\n????\n+\n"));
}

// --- FUNCTIONS ------------------------------------------------------------

TEST_F(BlockDialogTest, FunctionsBlock)
{
  const char* const kStart = "a function has to start with 'funX' (X a number).\nNeeds to be fixed.";
  const char* const kEquals = "a function has to start with 'funX =' (X a positive number).\nNeeds to be fixed.";
  const char* const kTwo = "a function cannot contain more than one function,\ni.e. fun2 = fun1 + par1 is not OK.";
  const struct {
    const char* input;
    const char* error; // nullptr: added
  } inputs[] = {{"fun1 = gamma_mu * par4", nullptr},
                {"Fun2 = par1", kStart},
                {"fun = par1", kEquals},
                {"fun2 = fun1 + par1", kTwo},
                {"fun2 = FUN1 + par1", kTwo},
                {"  fun2= par2/map4 * sin(par3*par5)", nullptr},
                {"", nullptr}}; // an empty input does nothing
  Yfl y;
  const QString got =
      Insert<PGetFunctionsBlockDialog>(y, &Yfl::functions, &PSubTextEdit::insertFunctionBlock, [&](auto* d) {
        EXPECT_EQ(d->windowTitle(), "Get Functions");
        auto* input = Find<QLineEdit>(d, "fFunctionInput_lineEdit");
        EXPECT_EQ(QApplication::focusWidget(), input); // the input has the focus when the dialog opens
        for (const auto& in : inputs) {
          dialogs.requests.clear();
          TypeInto(d, "fFunctionInput_lineEdit", in.input);
          QTest::keyClick(input, Qt::Key_Return); // Return adds; it does not close
          EXPECT_TRUE(d->isVisible());
          if (in.error) {
            ASSERT_EQ(Messages().size(), 1u);
            EXPECT_EQ(S(Messages()[0].title), "addFunction");
            EXPECT_EQ(S(Messages()[0].text), in.error);
            EXPECT_EQ(S(input->text()), in.input); // the input stays
          } else {
            EXPECT_TRUE(Messages().empty()) << in.input;
            EXPECT_EQ(S(input->text()), "");
          }
        }
        Click(d, "fOk_pushButton");
      });
  EXPECT_EQ(S(got), S(kSep53 + "\nFUNCTIONS\nfun1 = gamma_mu * par4\n  fun2= par2/map4 * sin(par3*par5)\n\n"));
  auto h = ReadTab();
  ASSERT_TRUE(h);
  EXPECT_EQ(h->GetNoOfFuncs(), 2u);
  EXPECT_EQ(h->GetFuncNo(0), 1);
  EXPECT_EQ(h->GetFuncNo(1), 2);
}

// --- RUN blocks -------------------------------------------------------------

const char* const kBkgAsym =
    "Either <b>background</b> or <b>backgr.fix</b> is needed!\nWill set <b>background</b> to 0..10, please correct!";
const char* const kBkgSingle = "Either <b>background</b>, <b>backgr.fix</b>, or <b>backgr.fit</b> is needed!\nWill "
                               "set <b>background</b> to 0..10, please correct!";
const char* const kData = "Not all Data entries are present.Fix is needed!\nWill not set anything!";
const char* const kT0 = "T0's not given, assume that they are present in the data file!";
const char* const kFit = "No valid fit range is given.Fix is needed!\nWill add a default one!";
const char* const kPacking = "No valid packing/binning is given.Fix is needed!\nWill add a default one!";
const char* const kMap = "Given map not valid, will add a default map line";
const char* const kXY = "Not all xy-data entries are present.Fix is needed!\nWill not set anything!";

const Form kAsymHeader = {{{"fRunFileName_lineEdit", "data/2023/run_001234"}, {"fBeamline_lineEdit", "b1"}},
                          {{"fInstitute_comboBox", "KXN"}, {"fFileFormat_comboBox", "ROOT-NPP"}},
                          {}};

Form Join(Form a, const Form& b)
{
  a.fields.insert(a.fields.end(), b.fields.begin(), b.fields.end());
  a.combos.insert(a.combos.end(), b.combos.begin(), b.combos.end());
  a.checks.insert(a.checks.end(), b.checks.begin(), b.checks.end());
  return a;
}

struct RunCase {
  const char* what;
  Form form;
  std::string block;
  std::vector<std::pair<BoxKind, std::string>> boxes;
  std::function<void(const PYflRunBlock&)> check; // null: the block is not complete
};

class RunBlockTest : public BlockDialogTest
{
public:
  template <class D> void Run(void (PSubTextEdit::*op)(), const std::vector<RunCase>& cases)
  {
    for (const RunCase& c : cases) {
      dialogs.requests.clear();
      Yfl y;
      const QString got = Insert<D>(y, &Yfl::run, op, [&](D* d) {
        Fill(d, c.form);
        Click(d, "fOk_pushButton");
      });
      EXPECT_EQ(S(got), c.block) << c.what;
      EXPECT_EQ(Boxes(), c.boxes) << c.what;
      for (const auto& r : Messages())
        EXPECT_EQ(S(r.title), "ERROR");
      if (c.check) {
        auto h = ReadTab();
        ASSERT_TRUE(h) << c.what;
        ASSERT_EQ(h->GetNoOfRuns(), 1u);
        c.check(h->GetYflRunList()->at(0));
      }
    }
  }
};

const std::string kRunAsym = "RUN data/2023/run_001234 B1 KXN ROOT-NPP   (name beamline institute data-file-format)\n"
                             "fittype         2         (asymmetry fit)\n";

TEST_F(RunBlockTest, AsymmetryBlocks)
{
  const Form full = Join(kAsymHeader, {{{"fAlpha_lineEdit", "1"},
                                        {"fBeta_lineEdit", "9"},
                                        {"fForwardHistoNo_lineEdit", "1"},
                                        {"fBackwardHistoNo_lineEdit", "2"},
                                        {"fDataForwardStart_lineEdit", "120"},
                                        {"fDataForwardEnd_lineEdit", "2000"},
                                        {"fDataBackwardStart_lineEdit", "121"},
                                        {"fDataBackwardEnd_lineEdit", "2001"},
                                        {"fBackgroundForwardStart_lineEdit", "10"},
                                        {"fBackgroundForwardEnd_lineEdit", "100"},
                                        {"fBackgroundBackwardStart_lineEdit", "11"},
                                        {"fBackgroundBackwardEnd_lineEdit", "101"},
                                        {"fT0Forward_lineEdit", "110"},
                                        {"fT0Backward_lineEdit", "111"},
                                        {"fFitRangeStart_lineEdit", "0.1"},
                                        {"fFitRangeEnd_lineEdit", "9.5"},
                                        {"fPacking_lineEdit", "4"}},
                                       {},
                                       {}});
  const std::string fullBlock = kRunAsym + "alpha           1\nbeta            9\n"
                                           "map             0  0  0  0  0  0  0  0  0\n"
                                           "forward         1\nbackward        2\n"
                                           "background      10   100   11   101\n"
                                           "data            120   2000   121   2001\n"
                                           "t0              110   111\n"
                                           "fit             0.1   9.5\n"
                                           "packing         4\n\n";
  Form fixed = full;
  fixed.fields.push_back({"fBackgroundForwardFix_lineEdit", "12.5"});
  fixed.fields.push_back({"fBackgroundBackwardFix_lineEdit", "13.25"});
  Form halfRange = full; // only the forward part of the range: reported missing
  halfRange.fields.push_back({"fBackgroundBackwardStart_lineEdit", ""});
  Form badMap = full;
  badMap.fields.push_back({"fMap_lineEdit", "1 a"});
  Form oneT0 = full;
  oneT0.fields.push_back({"fT0Backward_lineEdit", ""});

  auto replace = [](std::string s, const std::string& from, const std::string& to) {
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  Run<PGetAsymmetryRunBlockDialog>(
      &PSubTextEdit::insertAsymRunBlock,
      {
          {"complete",
           full,
           fullBlock,
           {},
           [](const PYflRunBlock& r) {
             EXPECT_EQ(*r.GetRunName(), "data/2023/run_001234");
             EXPECT_EQ(*r.GetBeamline(), "B1");
             EXPECT_EQ(*r.GetInstitute(), "KXN");
             EXPECT_EQ(*r.GetFileFormat(), "ROOT-NPP");
             EXPECT_EQ(r.GetFitType(), 2);
             EXPECT_EQ(r.GetAlphaParamNo(), 1);
             EXPECT_EQ(r.GetBetaParamNo(), 9);
             EXPECT_EQ(r.GetForwardHistoNo(0), 1);
             EXPECT_EQ(r.GetBackwardHistoNo(0), 2);
             EXPECT_EQ((std::vector<int>{r.GetBkgRange(0), r.GetBkgRange(1), r.GetBkgRange(2), r.GetBkgRange(3)}),
                       (std::vector<int>{10, 100, 11, 101}));
             EXPECT_EQ((std::vector<int>{r.GetDataRange(0), r.GetDataRange(1), r.GetDataRange(2), r.GetDataRange(3)}),
                       (std::vector<int>{120, 2000, 121, 2001}));
             EXPECT_EQ(r.GetT0BinSize(), 2u);
             EXPECT_DOUBLE_EQ(r.GetT0Bin(0), 110);
             EXPECT_DOUBLE_EQ(r.GetT0Bin(1), 111);
             EXPECT_DOUBLE_EQ(r.GetFitRange(0), 0.1);
             EXPECT_DOUBLE_EQ(r.GetFitRange(1), 9.5);
             EXPECT_EQ(r.GetPacking(), 4);
           }},
          {"fixed background wins",
           fixed,
           replace(fullBlock, "background      10   100   11   101\n", "backgr.fix      12.5   13.25\n"),
           {},
           [](const PYflRunBlock& r) {
             EXPECT_DOUBLE_EQ(r.GetBkgFix(0), 12.5);
             EXPECT_DOUBLE_EQ(r.GetBkgFix(1), 13.25);
             EXPECT_EQ(r.GetBkgRange(0), -1);
           }},
          {"incomplete background range",
           halfRange,
           replace(fullBlock, "background      10   100   11   101\n", "background      0  10  0  10\n"),
           {{BoxKind::Critical, kBkgAsym}},
           nullptr},
          {"invalid map",
           badMap,
           replace(fullBlock, "map             0  0  0  0  0  0  0  0  0\n",
                   "map             0  0  0  0  0  0  0  0  0  0\n"),
           {{BoxKind::Critical, kMap}},
           [](const PYflRunBlock& r) { EXPECT_EQ(r.GetMap()->size(), 10u); }},
          {"one t0",
           oneT0,
           replace(fullBlock, "t0              110   111\n", ""),
           {{BoxKind::Warning, kT0}},
           [](const PYflRunBlock& r) { EXPECT_EQ(r.GetT0BinSize(), 0u); }},
          {"every field empty",
           {{{"fPacking_lineEdit", ""}}, {}, {}},
           "RUN   KXN NeXuS   (name beamline institute data-file-format)\nfittype         2         (asymmetry fit)\n"
           "map             0  0  0  0  0  0  0  0  0\nforward         \nbackward        \n"
           "background      0  10  0  10\nfit             0.0   10.0\npacking         1\n",
           {{BoxKind::Critical, kBkgAsym},
            {BoxKind::Critical, kData},
            {BoxKind::Warning, kT0},
            {BoxKind::Critical, kFit},
            {BoxKind::Critical, kPacking}},
           nullptr},
      });
}

const std::string kRunSingle = "RUN data/2023/run_001234 B1 KXN ROOT-NPP   (name beamline institute data-file-format)\n"
                               "fittype         0         (single histogram fit)\n";

// Every field of the single-histogram dialog filled.
const Form kSingleFull = Join(kAsymHeader, {{{"fForwardHistoNo_lineEdit", "3"},
                                             {"fNorm_lineEdit", "6"},
                                             {"fDataStart_lineEdit", "120"},
                                             {"fDataEnd_lineEdit", "6000"},
                                             {"fBackgroundStart_lineEdit", "20"},
                                             {"fBackgroundEnd_lineEdit", "95"},
                                             {"fT0_lineEdit", "110"},
                                             {"fLifetime_lineEdit", "9"},
                                             {"fFitRangeStart_lineEdit", "0.05"},
                                             {"fFitRangeEnd_lineEdit", "12"},
                                             {"fPacking_lineEdit", "8"}},
                                            {},
                                            {}});

TEST_F(RunBlockTest, SingleHistogramBlocks)
{
  const Form& full = kSingleFull;
  const std::string fullBlock = kRunSingle + "map             0  0  0  0  0  0  0  0  0\n"
                                             "forward         3\nnorm            6\nlifetime        9\n"
                                             "lifetimecorrection\n"
                                             "background      20   95\n"
                                             "t0              110\n"
                                             "data            120   6000\n"
                                             "fit             0.05   12\n"
                                             "packing         8\n\n";
  auto with = [](Form f, std::vector<std::pair<const char*, QString>> more,
                 std::vector<std::pair<const char*, bool>> checks = {}) {
    f.fields.insert(f.fields.end(), more.begin(), more.end());
    f.checks.insert(f.checks.end(), checks.begin(), checks.end());
    return f;
  };
  auto replace = [](std::string s, const std::string& from, const std::string& to) {
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  const std::string bkgLine = "background      20   95\n";
  Run<PGetSingleHistoRunBlockDialog>(
      &PSubTextEdit::insertSingleHistRunBlock,
      {
          {"complete",
           full,
           fullBlock,
           {},
           [](const PYflRunBlock& r) {
             EXPECT_EQ(r.GetFitType(), 0);
             EXPECT_EQ(r.GetForwardHistoNo(0), 3);
             EXPECT_EQ(r.GetNormParamNo(), 6);
             EXPECT_EQ(r.GetLifetimeParamNo(), 9);
             EXPECT_TRUE(r.IsLifetimeCorrected());
             EXPECT_EQ(r.GetBkgRange(0), 20);
             EXPECT_EQ(r.GetBkgRange(1), 95);
             EXPECT_DOUBLE_EQ(r.GetT0Bin(0), 110);
             EXPECT_EQ(r.GetDataRange(0), 120);
             EXPECT_EQ(r.GetDataRange(1), 6000);
             EXPECT_DOUBLE_EQ(r.GetFitRange(0), 0.05);
             EXPECT_DOUBLE_EQ(r.GetFitRange(1), 12);
             EXPECT_EQ(r.GetPacking(), 8);
           }},
          {"fixed background",
           with(full, {{"fBackgroundFix_lineEdit", "17.5"}}),
           replace(fullBlock, bkgLine, "backgr.fix      17.5\n"),
           {},
           [](const PYflRunBlock& r) { EXPECT_DOUBLE_EQ(r.GetBkgFix(0), 17.5); }},
          {"fitted background wins",
           with(full, {{"fBackgroundFix_lineEdit", "17.5"}, {"fBackgroundFit_lineEdit", "7"}}),
           replace(fullBlock, bkgLine, "backgr.fit      7\n"),
           {},
           [](const PYflRunBlock& r) { EXPECT_EQ(r.GetBkgFitParamNo(), 7); }},
          {"only the end of the range",
           with(full, {{"fBackgroundStart_lineEdit", ""}}),
           replace(fullBlock, bkgLine, "background      0  10\n"),
           {{BoxKind::Critical, kBkgSingle}},
           nullptr},
          {"no lifetime, no correction",
           with(full, {{"fLifetime_lineEdit", ""}}, {{"fLifetimeCorrection_checkBox", false}}),
           replace(fullBlock, "lifetime        9\nlifetimecorrection\n", ""),
           {},
           [](const PYflRunBlock& r) {
             EXPECT_EQ(r.GetLifetimeParamNo(), -1);
             EXPECT_FALSE(r.IsLifetimeCorrected());
           }},
          {"no t0, half data, half fit, no packing",
           with(full, {{"fT0_lineEdit", ""},
                       {"fDataEnd_lineEdit", ""},
                       {"fFitRangeEnd_lineEdit", ""},
                       {"fPacking_lineEdit", ""}}),
           kRunSingle + "map             0  0  0  0  0  0  0  0  0\nforward         3\nnorm            6\n"
                        "lifetime        9\nlifetimecorrection\nbackground      20   95\n"
                        "fit             0.0   10.0\npacking         1\n",
           {{BoxKind::Warning, kT0},
            {BoxKind::Critical, kData},
            {BoxKind::Critical, kFit},
            {BoxKind::Critical, kPacking}},
           nullptr},
      });
}

// What a user types into a RUN dialog's real and whole-number fields, in
// the C and a comma-decimal locale: written exactly as typed, an empty field
// is an entry not given (the default line and its message), anything else is
// refused with the field's message and the dialog stays.
TEST_F(RunBlockTest, TypedNumbersAreTakenExactlyOrRefused)
{
  const struct {
    const char* field;
    typednumbers::Kind kind;
    const char* name;
    const char* written; // %1 the text typed
    const char* missing; // the message of an entry not given
  } fields[] = {
      {"fFitRangeStart_lineEdit", typednumbers::Kind::Real, "Fit Range Start", "fit             %1   12\n", kFit},
      {"fPacking_lineEdit", typednumbers::Kind::Whole, "Packing", "packing         %1\n", kPacking},
  };
  for (const char* name : typednumbers::kLocales) {
    typednumbers::ScopedLocale locale(name);
    ASSERT_TRUE(locale.ok());
    for (const auto& f : fields) {
      for (const typednumbers::Typed& t : typednumbers::kTyped) {
        SCOPED_TRACE(std::string(name) + " " + f.field + " '" + S(t.typed) + "'");
        dialogs.requests.clear();
        const QString message = t.message(f.kind, f.name);
        Yfl y;
        const QString got = Insert<PGetSingleHistoRunBlockDialog>(
            y, &Yfl::run, &PSubTextEdit::insertSingleHistRunBlock, [&](PGetSingleHistoRunBlockDialog* d) {
              Fill(d, kSingleFull);
              TypeInto(d, f.field, t.typed);
              EXPECT_EQ(Find<QLineEdit>(d, f.field)->text(), t.shown);
              Click(d, "fOk_pushButton");
              if (!t.shown.isEmpty() && !message.isEmpty()) {
                EXPECT_TRUE(d->isVisible());
                EXPECT_EQ(Boxes(), (std::vector<std::pair<BoxKind, std::string>>{{BoxKind::Critical, S(message)}}));
                Click(d, "fCancel_pushButton");
              }
            });
        if (t.shown.isEmpty()) {
          EXPECT_EQ(Boxes(), (std::vector<std::pair<BoxKind, std::string>>{{BoxKind::Critical, f.missing}}));
        } else if (message.isEmpty()) {
          EXPECT_TRUE(Messages().empty());
          EXPECT_TRUE(got.contains(QString(f.written).arg(t.typed))) << S(got);
          EXPECT_TRUE(ReadTab());
        } else {
          EXPECT_EQ(got, ""); // nothing inserted
        }
      }
    }
  }
}

// A packing below 1, which xelofit refuses, is refused at OK with the
// reader's reason; the dialog stays and nothing is inserted (the RUN dialogs
// once inserted "packing 0").
// The other numeric fields of the block dialogs with the same typed texts,
// in both locales: the fixed background, the Fourier range and the plot's
// time range take a number as typed or refuse it with the field's message
// ("1.5e400" once went into the block in the comma locale).
TEST_F(RunBlockTest, TypedNumbersInTheOtherBlockFields)
{
  for (const char* name : typednumbers::kLocales) {
    typednumbers::ScopedLocale locale(name);
    ASSERT_TRUE(locale.ok());
    for (const typednumbers::Typed& t : typednumbers::kTyped) {
      if (t.shown.isEmpty())
        continue; // an entry not given: the blocks' own tests
      SCOPED_TRACE(std::string(name) + " '" + S(t.typed) + "'");
      const auto expect = [&](const QString& got, const QString& field, const QString& written) {
        const QString message = t.message(typednumbers::Kind::Real, field);
        if (message.isEmpty()) {
          EXPECT_TRUE(Messages().empty()) << S(field);
          EXPECT_TRUE(got.contains(written)) << S(field) << "\n" << S(got);
        } else {
          EXPECT_EQ(Boxes(), (std::vector<std::pair<BoxKind, std::string>>{{BoxKind::Critical, S(message)}}))
              << S(field);
          EXPECT_FALSE(got.contains(t.typed)) << S(field) << "\n" << S(got);
        }
      };
      dialogs.requests.clear();
      Yfl y;
      QString got = Insert<PGetSingleHistoRunBlockDialog>(y, &Yfl::run, &PSubTextEdit::insertSingleHistRunBlock,
                                                          [&](PGetSingleHistoRunBlockDialog* d) {
                                                            Fill(d, kSingleFull);
                                                            TypeInto(d, "fBackgroundFix_lineEdit", t.typed);
                                                            Click(d, "fOk_pushButton");
                                                            if (d->isVisible())
                                                              Click(d, "fCancel_pushButton");
                                                          });
      expect(got, "Background Fix", "backgr.fix      " + t.typed + "\n");

      dialogs.requests.clear();
      got = Insert<PGetFourierBlockDialog>(y, &Yfl::fourier, &PSubTextEdit::insertFourierBlock,
                                           [&](PGetFourierBlockDialog* d) {
                                             TypeInto(d, "fRangeLow_lineEdit", t.typed);
                                             TypeInto(d, "fRangeUp_lineEdit", "200");
                                             Click(d, "fOk_pushButton");
                                             if (d->isVisible())
                                               Click(d, "fCancel_pushButton");
                                           });
      expect(got, "Range Low", "range " + t.typed + " 200\n");

      dialogs.requests.clear();
      got = Insert<PGetPlotBlockDialog>(y, &Yfl::plot, &PSubTextEdit::insertPlotBlock, [&](PGetPlotBlockDialog* d) {
        TypeInto(d, "fRunList_lineEdit", "1");
        TypeInto(d, "fXRangeLow_lineEdit", t.typed);
        TypeInto(d, "fXRangeUp_lineEdit", "10");
        Click(d, "fAdd_pushButton");
        Click(d, "fOk_pushButton");
      });
      // the bound in its column of 8, or followed by one blank
      const QString column = t.typed.size() >= 8 ? t.typed + " " : t.typed.leftJustified(8);
      expect(got, "X Range Low", "range    " + column + "10");
    }
  }
}

TEST_F(RunBlockTest, PackingBelowOneIsRefused)
{
  const Form asym = Join(kAsymHeader, {{{"fForwardHistoNo_lineEdit", "1"},
                                        {"fBackwardHistoNo_lineEdit", "2"},
                                        {"fDataForwardStart_lineEdit", "120"},
                                        {"fDataForwardEnd_lineEdit", "2000"},
                                        {"fDataBackwardStart_lineEdit", "121"},
                                        {"fDataBackwardEnd_lineEdit", "2001"},
                                        {"fBackgroundForwardStart_lineEdit", "10"},
                                        {"fBackgroundForwardEnd_lineEdit", "100"},
                                        {"fBackgroundBackwardStart_lineEdit", "11"},
                                        {"fBackgroundBackwardEnd_lineEdit", "101"},
                                        {"fT0Forward_lineEdit", "110"},
                                        {"fT0Backward_lineEdit", "111"},
                                        {"fFitRangeStart_lineEdit", "0.1"},
                                        {"fFitRangeEnd_lineEdit", "9.5"}},
                                       {},
                                       {}});
  const auto check = [&](auto* kind, const char* what, void (PSubTextEdit::*op)(), const Form& form) {
    using D = std::remove_pointer_t<decltype(kind)>;
    for (const std::string packing : {"0", "-3", "1"}) {
      SCOPED_TRACE(std::string(what) + " '" + packing + "'");
      dialogs.requests.clear();
      Yfl y;
      const QString got = Insert<D>(y, &Yfl::run, op, [&](D* d) {
        Fill(d, form);
        TypeInto(d, "fPacking_lineEdit", QString::fromStdString(packing));
        Click(d, "fOk_pushButton");
        if (d->isVisible())
          Click(d, "fCancel_pushButton");
      });
      if (packing == "1") {
        EXPECT_TRUE(Messages().empty());
        EXPECT_TRUE(got.contains("packing         1\n")) << S(got);
      } else {
        EXPECT_EQ(Boxes(),
                  (std::vector<std::pair<BoxKind, std::string>>{
                      {BoxKind::Critical, "Packing: " + packing + " is not allowed, it must be at least 1."}}));
        EXPECT_EQ(got, "");
      }
    }
  };
  check(static_cast<PGetAsymmetryRunBlockDialog*>(nullptr), "asymmetry", &PSubTextEdit::insertAsymRunBlock, asym);
  check(static_cast<PGetSingleHistoRunBlockDialog*>(nullptr), "single histogram",
        &PSubTextEdit::insertSingleHistRunBlock, kSingleFull);
}

TEST_F(RunBlockTest, NonXeloBlocks)
{
  const Form header = {{{"fRunFileName_lineEdit", "data/sample_T10K.dat"}, {"fBeamline_lineEdit", "lab"}},
                       {{"fInstitute_comboBox", "RAL"}},
                       {}};
  const std::string head = "RUN data/sample_T10K.dat LAB RAL DB   (name beamline institute data-file-format)\n"
                           "fittype         8         (non xelo fit)\n";
  Run<PGetNonXeloRunBlockDialog>(
      &PSubTextEdit::insertNonXeloRunBlock,
      {
          {"columns",
           Join(header, {{{"fMap_lineEdit", ""},
                          {"fXData_lineEdit", "1"},
                          {"fYData_lineEdit", "2"},
                          {"fFitRangeStart_lineEdit", "0"},
                          {"fFitRangeEnd_lineEdit", "300"}},
                         {},
                         {}}),
           head + "map             \nxy-data         1   2\nfit             0   300\npacking         1\n",
           {},
           [](const PYflRunBlock& r) {
             EXPECT_EQ(*r.GetFileFormat(), "DB");
             EXPECT_EQ(*r.GetInstitute(), "RAL");
             EXPECT_EQ(r.GetFitType(), 8);
             EXPECT_EQ(r.GetXDataIndex(), 1);
             EXPECT_EQ(r.GetYDataIndex(), 2);
             EXPECT_DOUBLE_EQ(r.GetFitRange(1), 300);
             EXPECT_EQ(r.GetPacking(), 1);
           }},
          {"labels, ASCII",
           Join(header, {{{"fXData_lineEdit", "temp"},
                          {"fYData_lineEdit", "sigma"},
                          {"fFitRangeStart_lineEdit", "2"},
                          {"fFitRangeEnd_lineEdit", "300"}},
                         {{"fFileFormat_comboBox", "ASCII"}},
                         {}}),
           "RUN data/sample_T10K.dat LAB RAL ASCII   (name beamline institute data-file-format)\n"
           "fittype         8         (non xelo fit)\n"
           "map             0  0  0  0  0  0  0  0  0  0\nxy-data         temp   sigma\n"
           "fit             2   300\npacking         1\n",
           {},
           [](const PYflRunBlock& r) {
             EXPECT_EQ(*r.GetXDataLabel(), "temp");
             EXPECT_EQ(*r.GetYDataLabel(), "sigma");
           }},
          {"untouched",
           {},
           "RUN   KXN DB   (name beamline institute data-file-format)\nfittype         8         (non xelo fit)\n"
           "map             0  0  0  0  0  0  0  0  0  0\nfit             0.0   10.0\npacking         1\n",
           {{BoxKind::Critical, kXY}, {BoxKind::Critical, kFit}},
           nullptr},
          {"map with a minus sign",
           Join(header, {{{"fMap_lineEdit", "-1"},
                          {"fXData_lineEdit", "1"},
                          {"fYData_lineEdit", "2"},
                          {"fFitRangeStart_lineEdit", "0"},
                          {"fFitRangeEnd_lineEdit", "300"}},
                         {},
                         {}}),
           head + "map             0  0  0  0  0  0  0  0  0  0\nxy-data         1   2\nfit             0   300\n"
                  "packing         1\n",
           {{BoxKind::Critical, kMap}},
           [](const PYflRunBlock& r) { EXPECT_EQ(r.GetMap()->size(), 10u); }},
      });
}

// --- FOURIER --------------------------------------------------------------

TEST_F(BlockDialogTest, FourierBlocks)
{
  const QString head = kSep63 + "\nFOURIER\n";
  const struct {
    const char* what;
    Form form;
    QString block;
    std::function<void(const PYflFourierStructure&)> check;
  } cases[] = {
      {"untouched",
       {},
       head + "units Gauss\napodization None\nplot Power\n",
       [](const PYflFourierStructure& f) {
         EXPECT_EQ(f.fUnits, FOURIER_UNIT_GAUSS);
         EXPECT_EQ(f.fApodization, FOURIER_APOD_NONE);
         EXPECT_EQ(f.fPlotTag, FOURIER_PLOT_POWER);
         EXPECT_EQ(f.fFourierPower, -1);
         EXPECT_TRUE(f.fPhase.empty());
       }},
      {"everything",
       {{{"fFourierPower_lineEdit", "12"},
         {"fPhase_lineEdit", "par5"},
         {"fPhaseCorrectionRangeLow_lineEdit", "0.5"},
         {"fPhaseCorrectionRangeUp_lineEdit", "20"},
         {"fRangeLow_lineEdit", "0"},
         {"fRangeUp_lineEdit", "50.5"}},
        {{"fUnits_comboBox", "Tesla"}, {"fApodization_comboBox", "Strong"}, {"fPlot_comboBox", "Real & Imag"}},
        {}},
       head + "units Tesla\nfourier_power 12\napodization Strong\nplot real_and_imag\nphase par5\n"
              "range_for_phase_correction 0.5 20\nrange 0 50.5\n",
       [](const PYflFourierStructure& f) {
         EXPECT_EQ(f.fUnits, FOURIER_UNIT_TESLA);
         EXPECT_EQ(f.fFourierPower, 12);
         EXPECT_EQ(f.fApodization, FOURIER_APOD_STRONG);
         EXPECT_EQ(f.fPlotTag, FOURIER_PLOT_REAL_AND_IMAG);
         EXPECT_EQ(f.fPhaseParamNo, std::vector<int>{5});
         ASSERT_EQ(f.fPhase.size(), 1u);
         EXPECT_DOUBLE_EQ(f.fPhase[0], 12.5); // the start value of parameter 5
         EXPECT_DOUBLE_EQ(f.fRangeForPhaseCorrection[0], 0.5);
         EXPECT_DOUBLE_EQ(f.fRangeForPhaseCorrection[1], 20);
         EXPECT_DOUBLE_EQ(f.fPlotRange[0], 0);
         EXPECT_DOUBLE_EQ(f.fPlotRange[1], 50.5);
       }},
      {"phase value, half ranges",
       {{{"fPhase_lineEdit", "-15"}, {"fPhaseCorrectionRangeLow_lineEdit", "0.5"}, {"fRangeUp_lineEdit", "20"}},
        {{"fUnits_comboBox", "Mc/s"}, {"fApodization_comboBox", "Weak"}, {"fPlot_comboBox", "Real"}},
        {}},
       head + "units Mc/s\napodization Weak\nplot Real\nphase -15\n",
       [](const PYflFourierStructure& f) {
         EXPECT_EQ(f.fUnits, FOURIER_UNIT_CYCLES);
         EXPECT_EQ(f.fPlotTag, FOURIER_PLOT_REAL);
         EXPECT_EQ(f.fPhase, std::vector<double>{-15});
         EXPECT_DOUBLE_EQ(f.fPlotRange[0], -1);
       }},
      {"MHz, phase plot",
       {{}, {{"fUnits_comboBox", "MHz"}, {"fApodization_comboBox", "Medium"}, {"fPlot_comboBox", "Phase"}}, {}},
       head + "units MHz\napodization Medium\nplot Phase\n",
       [](const PYflFourierStructure& f) {
         EXPECT_EQ(f.fUnits, FOURIER_UNIT_FREQ);
         EXPECT_EQ(f.fApodization, FOURIER_APOD_MEDIUM);
         EXPECT_EQ(f.fPlotTag, FOURIER_PLOT_PHASE);
       }},
  };
  for (const auto& c : cases) {
    Yfl y;
    const QString got =
        Insert<PGetFourierBlockDialog>(y, &Yfl::fourier, &PSubTextEdit::insertFourierBlock, [&](auto* d) {
          EXPECT_EQ(d->windowTitle(), "Get Fourier");
          Fill(d, c.form);
          Click(d, "fOk_pushButton");
        });
    EXPECT_EQ(S(got), S(c.block + "\n")) << c.what;
    EXPECT_TRUE(Messages().empty()) << c.what;
    auto h = ReadTab();
    ASSERT_TRUE(h) << c.what;
    c.check(*h->GetYflFourierList());
  }
}

TEST_F(BlockDialogTest, FourierPhaseIsCheckedOnLeavingAndOnOk)
{
  const char* const kPhase =
      "Allowed phase entries are either a parameter number,\n or an parXX entry, where XX is a parameter number";
  Yfl y;
  const QString got = Insert<PGetFourierBlockDialog>(y, &Yfl::fourier, &PSubTextEdit::insertFourierBlock, [&](auto* d) {
    auto* phase = Find<QLineEdit>(d, "fPhase_lineEdit");
    // Leaving the field with a bad entry: the box, the field emptied.
    TypeInto(d, "fPhase_lineEdit", "x5");
    Find<QLineEdit>(d, "fRangeLow_lineEdit")->setFocus();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(S(Messages()[0].text), kPhase);
    EXPECT_EQ(S(phase->text()), "");
    // A context menu or another window taking the focus checks nothing.
    TypeInto(d, "fPhase_lineEdit", "pa");
    for (Qt::FocusReason reason : {Qt::PopupFocusReason, Qt::ActiveWindowFocusReason}) {
      QFocusEvent out(QEvent::FocusOut, reason);
      QApplication::sendEvent(phase, &out);
    }
    EXPECT_EQ(Messages().size(), 1u);
    EXPECT_EQ(S(phase->text()), "pa");
    // Return in the field with a bad entry reaches OK without leaving the
    // field: checked again, the dialog stays open.
    TypeInto(d, "fPhase_lineEdit", "par3par4");
    QTest::keyClick(phase, Qt::Key_Return);
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_EQ(S(Messages()[1].text), kPhase);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(S(phase->text()), "");
    // A good entry is taken.
    TypeInto(d, "fPhase_lineEdit", "par10");
    QTest::keyClick(phase, Qt::Key_Return);
  });
  EXPECT_EQ(Messages().size(), 2u);
  EXPECT_TRUE(got.contains("\nphase par10\n")) << S(got);
  auto h = ReadTab();
  ASSERT_TRUE(h);
  EXPECT_DOUBLE_EQ(h->GetYflFourierList()->fPhase.at(0), 0.1); // start value of parameter 10
}

// --- PLOT -----------------------------------------------------------------

TEST_F(BlockDialogTest, PlotBlocks)
{
  Yfl y;
  y.run += y.run; // two RUN blocks to show
  const struct {
    const char* type;
    ParamInput range; // runs, x low, x up, y low, y up
    bool byReturn;
    const char* error;
    bool warning;
  } adds[] = {
      {"Asymmetry", {"1", "0", "10", "", ""}, false, nullptr, false},
      {"Asymmetry", {"1 2", "", "10", "", ""}, true, "empty lower time-/x-range name not allowed!", false},
      {"Asymmetry", {"1 2", "0", "", "", ""}, false, "empty upper time-/x-range name not allowed!", false},
      {"Single Histo", {"1 2", "0.12345678", "8", "-0.3", "0.3"}, true, nullptr, false},
      {"Asymmetry", {"2", "0", "5.5", "-0.25", ""}, false, nullptr, true},
  };
  const QString got = Insert<PGetPlotBlockDialog>(y, &Yfl::plot, &PSubTextEdit::insertPlotBlock, [&](auto* d) {
    EXPECT_EQ(d->windowTitle(), "Get Plot");
    auto* text = Find<QPlainTextEdit>(d, "fPlot_plainTextEdit");
    for (const auto& a : adds) {
      dialogs.requests.clear();
      const QString before = text->toPlainText();
      Choose(d, "fType_comboBox", a.type);
      TypeInto(d, "fRunList_lineEdit", a.range.name);
      TypeInto(d, "fXRangeLow_lineEdit", a.range.value);
      TypeInto(d, "fXRangeUp_lineEdit", a.range.step);
      TypeInto(d, "fYRangeLow_lineEdit", a.range.lower);
      TypeInto(d, "fYRangeUp_lineEdit", a.range.upper);
      if (a.byReturn)
        QTest::keyClick(Find<QLineEdit>(d, "fRunList_lineEdit"), Qt::Key_Return);
      else
        Click(d, "fAdd_pushButton");
      EXPECT_TRUE(d->isVisible());
      if (a.error) {
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_EQ(S(Messages()[0].text), a.error);
        EXPECT_EQ(text->toPlainText(), before);
        EXPECT_EQ(S(Find<QLineEdit>(d, "fRunList_lineEdit")->text()), a.range.name); // fields kept
      } else {
        EXPECT_EQ(Messages().size(), a.warning ? 1u : 0u);
        EXPECT_EQ(S(Find<QLineEdit>(d, "fRunList_lineEdit")->text()), "");
        EXPECT_EQ(S(Find<QComboBox>(d, "fType_comboBox")->currentText()), a.type); // the type stays
      }
    }
    Click(d, "fOk_pushButton");
  });
  EXPECT_EQ(S(got),
            S(kSep63 + "\nPLOT 2   (asymmetry plot)\nruns     1\nrange    0       10      \n\n"
                       "\nPLOT 0   (single histo plot)\nruns     1 2\nrange    0.12345678 8       -0.3    0.3\n\n"
                       "\nPLOT 2   (asymmetry plot)\nruns     2\nrange    0       5.5     \n\n"));
  auto h = ReadTab();
  ASSERT_TRUE(h);
  const PYflPlotList& plots = *h->GetYflPlotList();
  ASSERT_EQ(plots.size(), 3u);
  EXPECT_EQ(plots[0].fPlotType, 2);
  EXPECT_EQ(plots[0].fRuns, std::vector<int>{1});
  EXPECT_EQ(plots[0].fTmin, std::vector<double>{0});
  EXPECT_EQ(plots[0].fTmax, std::vector<double>{10});
  EXPECT_TRUE(plots[0].fYmin.empty());
  EXPECT_EQ(plots[1].fPlotType, 0);
  EXPECT_EQ(plots[1].fRuns, (std::vector<int>{1, 2}));
  EXPECT_EQ(plots[1].fTmin, std::vector<double>{0.12345678});
  EXPECT_EQ(plots[1].fYmin, std::vector<double>{-0.3});
  EXPECT_EQ(plots[1].fYmax, std::vector<double>{0.3});
  EXPECT_EQ(plots[2].fRuns, std::vector<int>{2});
  EXPECT_EQ(plots[2].fTmax, std::vector<double>{5.5});
  EXPECT_TRUE(plots[2].fYmin.empty()); // the half y range was left out
}

TEST_F(BlockDialogTest, PlotFieldEmptiedByHandStartsWithTheSeparatorAgain)
{
  const QString got = InsertBetween<PGetPlotBlockDialog>(*tab, &PSubTextEdit::insertPlotBlock, "", "", [](auto* d) {
    const Form f = {{{"fRunList_lineEdit", "1"}, {"fXRangeLow_lineEdit", "0"}, {"fXRangeUp_lineEdit", "10"}},
                    {{"fType_comboBox", "MuMinus"}},
                    {}};
    Fill(d, f);
    Click(d, "fAdd_pushButton");
    Find<QPlainTextEdit>(d, "fPlot_plainTextEdit")->clear();
    Fill(d, f);
    Click(d, "fAdd_pushButton");
    Click(d, "fOk_pushButton");
  });
  EXPECT_EQ(S(got), S(kSep63 + "\nPLOT 4   (mu minus plot)\nruns     1\nrange    0       10      \n\n\n"));
}

// --- all blocks one after the other ------------------------------------------

// The blocks as the menu inserts them, each at the end of the text: the file
// the tab then holds is a complete fit description.
TEST_F(BlockDialogTest, AllBlocksInSequenceMakeAFitDescription)
{
  auto at = [this](auto op, auto drive) {
    tab->moveCursor(QTextCursor::End);
    WhenActive<QDialog>(drive);
    ((*tab).*op)();
  };
  tab->clear();
  at(&PSubTextEdit::insertTitle, [](QDialog* d) {
    TypeInto(d, "fTitle_lineEdit", "Ag foil, TF 100 G, 300 K");
    Click(d, "fOk_pushButton");
  });
  at(&PSubTextEdit::insertParameterBlock, [](QDialog* d) {
    const ParamInput ps[] = {{"alpha", "1", "0.01", "none", "none"},
                             {"asym", "0.25", "0.01", "0", "0.33"},
                             {"rate", "0.1", "0.01", "none", "none"},
                             {"phase", "5", "1", "none", "none"},
                             {"field", "100", "0.1", "none", "none"}};
    for (const auto& p : ps) {
      EnterParam(d, p);
      Click(d, "fAdd_pushButton");
    }
    Click(d, "fOk_pushButton");
  });
  at(&PSubTextEdit::insertTheoryBlock, [](QDialog* d) {
    for (const char* f : {"Asymmetry", "Simple Exponential", "TF Cosine"}) {
      Choose(d, "fTheoryFunction_comboBox", f);
      Click(d, "fMultiply_pushButton");
    }
    // the placeholders become the parameters of this fit
    auto* text = Find<QPlainTextEdit>(d, "fTheoryBlock_plainTextEdit");
    text->setPlainText(text->toPlainText()
                           .replace("asymmetry   1", "asymmetry   2")
                           .replace("simplExpo   1", "simplExpo   3")
                           .replace("TFieldCos   1   2", "TFieldCos   4   fun1"));
    Click(d, "fOk_pushButton");
  });
  at(&PSubTextEdit::insertFunctionBlock, [](QDialog* d) {
    TypeInto(d, "fFunctionInput_lineEdit", "fun1 = gamma_mu * par5");
    Click(d, "fAdd_pushButton");
    Click(d, "fOk_pushButton");
  });
  at(&PSubTextEdit::insertAsymRunBlock, [](QDialog* d) {
    Fill(d, Join(kAsymHeader, {{{"fAlpha_lineEdit", "1"},
                                {"fForwardHistoNo_lineEdit", "1"},
                                {"fBackwardHistoNo_lineEdit", "2"},
                                {"fDataForwardStart_lineEdit", "120"},
                                {"fDataForwardEnd_lineEdit", "8000"},
                                {"fDataBackwardStart_lineEdit", "120"},
                                {"fDataBackwardEnd_lineEdit", "8000"},
                                {"fBackgroundForwardFix_lineEdit", "0"},
                                {"fBackgroundBackwardFix_lineEdit", "0"},
                                {"fT0Forward_lineEdit", "100"},
                                {"fT0Backward_lineEdit", "100"},
                                {"fFitRangeStart_lineEdit", "0.1"},
                                {"fFitRangeEnd_lineEdit", "8"}},
                               {},
                               {}}));
    Click(d, "fOk_pushButton");
  });
  tab->moveCursor(QTextCursor::End);
  tab->insertCommandBlock();
  at(&PSubTextEdit::insertFourierBlock, [](QDialog* d) {
    Fill(d, {{{"fPhase_lineEdit", "par4"}}, {}, {}});
    Click(d, "fOk_pushButton");
  });
  at(&PSubTextEdit::insertPlotBlock, [](QDialog* d) {
    Fill(d, {{{"fRunList_lineEdit", "1"}, {"fXRangeLow_lineEdit", "0"}, {"fXRangeUp_lineEdit", "8"}},
             {{"fType_comboBox", "Asymmetry"}},
             {}});
    Click(d, "fAdd_pushButton");
    Click(d, "fOk_pushButton");
  });
  tab->moveCursor(QTextCursor::End);
  tab->insertStatisticBlock();
  EXPECT_TRUE(Messages().empty());

  auto h = ReadTab();
  ASSERT_TRUE(h) << S(tab->toPlainText());
  EXPECT_EQ(*h->GetYflTitle(), "Ag foil, TF 100 G, 300 K");
  EXPECT_EQ(h->GetNoOfParams(), 5u);
  EXPECT_EQ(h->GetNoOfFuncs(), 1u);
  EXPECT_EQ(h->GetNoOfRuns(), 1u);
  EXPECT_DOUBLE_EQ(h->GetYflRunList()->at(0).GetBkgFix(0), 0);
  EXPECT_EQ(h->GetYflFourierList()->fPhaseParamNo, std::vector<int>{4});
  EXPECT_EQ(h->GetYflPlotList()->size(), 1u);
  EXPECT_EQ(tab->getFitType(), 2);
  PTheory theory(h.get(), 0);
  EXPECT_TRUE(theory.IsValid());
}

// --- fixed templates and the theory menu --------------------------------------

TEST_F(BlockDialogTest, TemplatesAndTheoryFunctionLines)
{
  tab->clear();
  tab->insertCommandBlock();
  tab->insertCommandBlock(); // twice: two complete blocks
  const QString commands = kSep63 + "\nCOMMANDS\nSET BATCH\nSTRATEGY 1\nMINIMIZE\n#MINOS\nSAVE\nEND RETURN\n\n";
  EXPECT_EQ(S(tab->toPlainText()), S(commands + commands));

  tab->clear();
  tab->insertStatisticBlock();
  const QString stat = tab->toPlainText();
  const QRegularExpression re("^#{63}\nSTATISTIC --- \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\n"
                              "chisq = \\?\\?\\?\\?, NDF = \\?\\?\\?\\?, chisq/NDF = \\?\\?\\?\\?\n\n$");
  EXPECT_TRUE(re.match(stat).hasMatch()) << S(stat);

  const struct {
    const char* label;
    const char* line;
  } functions[] = {{"Simple Exponential", "simplExpo   1   (rate)\n"},
                   {"Internal Field", "internFld   1   2   3   4   5   (fraction phase frequency Trate Lrate)\n"},
                   {"User Function", "userFcn   libMyLibrary.so  TMyFunction  \n"},
                   {"simple exponential", ""}, // labels are compared exactly
                   {"No Such Function", ""}};
  for (const auto& f : functions) {
    tab->setPlainText("a\nb");
    QTextCursor c = tab->textCursor();
    c.setPosition(2);
    tab->setTextCursor(c);
    tab->insertTheoryFunction(f.label);
    EXPECT_EQ(S(tab->toPlainText()), "a\n" + std::string(f.line) + "b") << f.label;
  }
  // A selection is replaced.
  tab->setPlainText("xx OLD yy");
  QTextCursor c = tab->textCursor();
  c.setPosition(3);
  c.setPosition(6, QTextCursor::KeepAnchor);
  tab->setTextCursor(c);
  tab->insertTheoryFunction("Asymmetry");
  EXPECT_EQ(S(tab->toPlainText()), "xx asymmetry   1   \n yy");
  EXPECT_TRUE(Messages().empty());
}

// The tab reads the fit type from its whole text (the rules: blocktext_test).
TEST_F(BlockDialogTest, FitTypeOfTheTab)
{
  tab->setPlainText("# fittype 4\nRUN a B1 KXN MUD\nfittype         2         (asymmetry fit)\n");
  EXPECT_EQ(tab->getFitType(), 4);
  tab->setPlainText("FITTYPE 2");
  EXPECT_EQ(tab->getFitType(), -1);
}

} // namespace

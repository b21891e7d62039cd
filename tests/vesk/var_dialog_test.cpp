// The variable dialog: its quick checks and their boxes, the names of a
// collection, the error-log view, and adding variables to the window.
#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "GuiTestUtil.h"
#include "PVarDialog.h"

namespace
{
using namespace vesktest;

// Drives the variable dialog as a user would: a test opens DB files, brings the dialog up with
// "add var", fills editor and collection list, then presses buttons by their label. What happened
// is read back from the message boxes, the dialogs left among the application's top-level widgets,
// and the handlers the main window holds. The dialog must be brought up before the helpers that go
// through Dlg() are used.
class VarDialogTest : public GuiTest
{
protected:
  PVarDialog* Dlg() { return gui->varDialog(); }
  // The text must match the label with its mnemonic "&". A label that matches nothing clicks
  // nothing and raises no failure here, so a renamed button shows up only in later expectations.
  void Press(const QString& text)
  {
    for (QPushButton* b : Dlg()->findChildren<QPushButton*>())
      if (b->text() == text)
        QTest::mouseClick(b, Qt::LeftButton);
  }
  // Clearing first makes the selection exactly these rows, and an empty list leaves none. Rows
  // must exist, since item() gives null beyond the end.
  void Select(std::initializer_list<int> rows)
  {
    Dlg()->collList()->clearSelection();
    for (int r : rows)
      Dlg()->collList()->item(r)->setSelected(true);
  }
  template <class T> static QList<T*> TopLevel()
  {
    QList<T*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* t = qobject_cast<T*>(w))
        out << t;
    return out;
  }
  void TearDown() override
  {
    // Runs before the base teardown, so no report is left for the next test, which expects exactly
    // one. The loop walks a returned list, so deleting inside it is fine.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<PVarErrorDialog*>(w) || qobject_cast<PShowVarNameDialog*>(w))
        delete w;
    GuiTest::TearDown();
  }
};

TEST_F(VarDialogTest, QuickChecksNameWhatIsWrong)
{
  Open({"a.db", "b.db"});
  Cmd("add var");
  ASSERT_NE(Dlg(), nullptr);
  const QString err = "**ERROR**|";
  struct Case {
    QString text;
    bool select;
    QString box; // empty: the main window is asked
  } cases[] = {
      {"", true, err + "No input available."},
      {"var x = 1\nvar xErr = 1", false, err + "One or more collection(s) need to linked to the variable(s)."},
      {"x = 1", true, err + "<b>NO</b> 'var' definition found."},
      {"y = 1 var", true, err + "found 'var' without <var_name>."},
      {"var sigSC = $Sigma", true,
       err + "found &lt;var_name&gt;=sigSC without corresponding sigSCErr.<br>Both, a variable <b>and</b> its "
             "corresponding error variable needs to be defined."},
      {"var s = $Nope\nvar sErr = $NopeErr", true, err + "Identifier 'Nope' not present in selected collection 'a.db'"},
      {"var sigSC = pow(abs(pow($Sigma,2.0)-pow(0.11,2.0)),0.5)\nvar sigSCErr = $SigmaErr", true,
       "INFO|Parsing successful."},
  };
  for (const Case& c : cases) {
    Dlg()->editor()->setPlainText(c.text);
    if (c.select)
      Select({0});
    else
      Select({});
    Press("Chec&k");
    // Expecting a single entry each round relies on Boxes() handing over only what came since its
    // last call.
    EXPECT_EQ(Boxes(), QStringList{c.box}) << c.text.toStdString();
  }
  // "var " without a later "=": nothing at all
  Dlg()->editor()->setPlainText("var x\nvar xErr");
  Select({0});
  Press("Chec&k");
  Press("&Add");
  EXPECT_EQ(Boxes(), QStringList{});
  EXPECT_TRUE(gui->varHandlers().isEmpty());
  Press("&Help");
  const QStringList help = Boxes();
  ASSERT_EQ(help.size(), 1);
  EXPECT_TRUE(help[0].startsWith("Var Help|Syntax: var <var_name> = <expr>.\n")) << help[0].toStdString();
}

TEST_F(VarDialogTest, AParseErrorShowsAndConsumesTheLog)
{
  Open({"a.db"});
  Cmd("add var");
  // Nothing is selected here, so the test relies on the only collection being selected already;
  // otherwise the missing-collection box would come first.
  Dlg()->editor()->setPlainText("var s = $Sigma +* 2\nvar sErr = $SigmaErr");
  Press("Chec&k");
  EXPECT_EQ(Boxes(), QStringList{});
  const auto shown = TopLevel<PVarErrorDialog>();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown[0]->message().startsWith("Parse error(s):\n")) << shown[0]->message().toStdString();
  // The heading line alone has 16 characters, so this asks for some report text after it.
  EXPECT_GT(shown[0]->message().size(), 20);
  EXPECT_FALSE(fs::exists(dir.ErrLog()));

  struct Width {
    // The length includes the line feeds. Longer lines want more width: 100/2 = 50 characters per
    // feed gives 900, 300/12 = 25 gives 500, 600/40 = 15 gives 300. The 40/0 row covers a message
    // with no feed to divide by.
    int length, lineFeeds, width;
  } widths[] = {{100, 2, 900}, {10, 1, 300}, {40, 0, 300}, {600, 40, 300}, {300, 12, 500}};
  for (const Width& w : widths) {
    QString msg(w.length - w.lineFeeds, u'x');
    msg += QString(w.lineFeeds, u'\n');
    PVarErrorDialog d(msg);
    EXPECT_EQ(d.minimumWidth(), w.width) << w.length << "/" << w.lineFeeds;
    // The dialog lives on the stack, so Qt must not delete it on close.
    d.setAttribute(Qt::WA_DeleteOnClose, false);
  }
}

// The parse report in the system's fixed font: the "^~~" marker stands
// under the place it marks (a proportional font once moved it).
TEST_F(VarDialogTest, TheParseReportUsesTheFixedFont)
{
  Open({"a.db"});
  Cmd("add var");
  Dlg()->editor()->setPlainText("var s = $Sigma +* 2\nvar sErr = $SigmaErr");
  Press("Chec&k");
  const auto shown = TopLevel<PVarErrorDialog>();
  ASSERT_EQ(shown.size(), 1);
  const QString report = shown[0]->message();
  EXPECT_TRUE(report.contains("^~~")) << report.toStdString();
  auto* text = shown[0]->findChild<QPlainTextEdit*>();
  ASSERT_NE(text, nullptr);
  // QFontInfo tells the font really in use, where QFont holds only the request.
  EXPECT_TRUE(QFontInfo(text->font()).fixedPitch()) << text->font().family().toStdString();
  const QFontMetrics m(text->font());
  EXPECT_EQ(m.horizontalAdvance("iiiiiiiiii"), m.horizontalAdvance("$$$$$$$$$$"));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shown[0]));
  QDir().mkpath(PICTURE_DIR);
  EXPECT_TRUE(shown[0]->grab().save(QString(PICTURE_DIR) + "/vesk-parse-report.png"));
}

TEST_F(VarDialogTest, ShowsTheNamesOfOneCollection)
{
  Open({"a.db", "b.db"});
  Cmd("add var");
  Select({0, 1});
  Press("Show&VarName");
  EXPECT_EQ(Boxes(), QStringList{"**ERROR**|Currently only the vars of a single collection can be shown."});
  Select({});
  Press("Show&VarName");
  EXPECT_EQ(Boxes(), QStringList{"**ERROR**|At least one collection needs to be selected."});
  // Current row and selection both point at b.db, so they cannot disagree.
  Dlg()->collList()->setCurrentRow(1);
  Select({1});
  Press("Show&VarName");
  const auto shown = TopLevel<PShowVarNameDialog>();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0]->windowTitle(), "Variable Names");
  QStringList labels;
  for (QLabel* l : shown[0]->findChildren<QLabel*>())
    labels << l->text();
  EXPECT_TRUE(labels.contains("b.db"));
  const auto* list = shown[0]->findChild<QListWidget*>();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->item(0)->text(), " 0 : dataT");
  EXPECT_EQ(list->item(1)->text(), " 1 : dataB");
  // Compared with the list's own count, so the number of variables in the file is not fixed here.
  EXPECT_TRUE(labels.contains(QString("#variables: %1").arg(list->count())));
}

TEST_F(VarDialogTest, AddBuildsOneHandlerPerCollectionAndVariable)
{
  Open({"a.db", "b.db"});
  Cmd("add var");
  Dlg()->editor()->setPlainText("var s2 = 2 * $Sigma\nvar s2Err = 2 * $SigmaErr\n"
                                "var a2 = 2 * $Asym\nvar a2Err = 2 * $AsymErr");
  Select({0, 1});
  Press("&Add");
  Press("&Add"); // the second replaces the first
  EXPECT_EQ(Boxes(), QStringList{});
  // Two collections times two variables; the Err definitions get no handler of their own.
  // Collections form the outer order: a.db s2, a.db a2, b.db s2, b.db a2.
  ASSERT_EQ(gui->varHandlers().size(), 4);
  EXPECT_EQ(gui->varHandlers()[0].getCollName(), "a.db");
  EXPECT_EQ(gui->varHandlers()[1].getVariableName(), "a2");
  EXPECT_EQ(gui->varHandlers()[2].getCollName(), "b.db");
  bool ok = false;
  // The error comes from a2Err, twice the 0.0017 of the first run.
  EXPECT_DOUBLE_EQ(gui->getPosErr("b.db", "a2", ok).value(0), 2 * 0.0017);
  EXPECT_TRUE(ok);
}

} // namespace

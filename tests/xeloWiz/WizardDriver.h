// Driving the wizard window as its user does: keys into the fields,
// choices in the combo boxes, the Next, Back and Finish buttons.
#ifndef WIZARD_DRIVER_H
#define WIZARD_DRIVER_H

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <memory>

#include "PAdmin.h"
#include "PXeloWiz.h"
#include "WizTestUtil.h"

namespace wiztest
{

class WizardTest : public WizTest
{
protected:
  std::unique_ptr<xelowiz::PAdmin> admin;
  std::unique_ptr<xelowiz::PYflData> data;
  std::unique_ptr<xelowiz::PXeloWiz> wiz;

  // A wizard over the program's built-in definitions (or those of the
  // working directory).
  void Start()
  {
    admin = std::make_unique<xelowiz::PAdmin>();
    ASSERT_TRUE(admin->isValid()) << MessageTexts().join("|").toStdString();
    data = std::make_unique<xelowiz::PYflData>();
    wiz = std::make_unique<xelowiz::PXeloWiz>(admin.get(), data.get());
    wiz->resize(760, 620);
    wiz->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wiz.get()));
  }

  template <class T> T* Find(const char* name, int page = -1)
  {
    QWidget* w = page < 0 ? wiz->currentPage() : wiz->page(page);
    T* t = w->findChild<T*>(name);
    EXPECT_NE(t, nullptr) << name;
    return t;
  }

  static void Type(QLineEdit* e, const QString& text)
  {
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, text);
  }

  static void Type(QPlainTextEdit* e, const QString& text)
  {
    e->setFocus();
    e->moveCursor(QTextCursor::End);
    for (QChar c : text) {
      if (c == '\n')
        QTest::keyClick(e, Qt::Key_Return);
      else
        QTest::keyClicks(e, QString(c));
    }
  }

  static void Clear(QPlainTextEdit* e)
  {
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
  }

  // Opens the box's list and clicks the item, as the user does; choosing
  // the item already shown activates it again.
  static void Choose(QComboBox* box, const QString& text)
  {
    const int target = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    ASSERT_GE(target, 0) << text.toStdString();
    box->showPopup();
    QAbstractItemView* view = box->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    const QRect r = view->visualRect(view->model()->index(target, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    QTest::qWait(10);
    ASSERT_FALSE(view->isVisible());
  }

  void Click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
  void Press(const char* name) { Click(Find<QPushButton>(name)); }
  void Next() { Click(wiz->button(QWizard::NextButton)); }
  void Back() { Click(wiz->button(QWizard::BackButton)); }
  void Finish() { Click(wiz->button(QWizard::FinishButton)); }
  bool NextEnabled() const { return wiz->button(QWizard::NextButton)->isEnabled(); }

  // The first page filled in: run, year, the type of measurement, with the
  // answer to the setup question when the instrument asks one.
  void Intro(int run, const QString& measure, const QString& fitType, const QString& setup = QString(),
             const QString& t0 = "from data file")
  {
    Type(Find<QLineEdit>("fRunNumber_lineEdit", 0), QString::number(run));
    Type(Find<QLineEdit>("fYear_lineEdit", 0), "2024");
    Choose(Find<QComboBox>("fFitType_comboBox", 0), fitType);
    if (!setup.isEmpty())
      dialogs.texts.push_back(setup);
    Choose(Find<QComboBox>("fTypeOfMeasure_comboBox", 0), measure);
    Choose(Find<QComboBox>("fT0_comboBox", 0), t0);
  }

  // A new wizard led to its fit-info page (page 5), the theory a bare
  // asymmetry.
  void ToFitInfoPage()
  {
    Start();
    Intro(42, "ZF", "Single Histo");
    Next();
    Type(Find<QPlainTextEdit>("fTheo_plainTextEdit"), "asymmetry 1");
    Next();
    Next();
  }
};

} // namespace wiztest

#endif

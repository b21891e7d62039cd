// Helpers of the block- and option-dialog tests: filling forms as the user
// does (typing into the fields, so the validators act), running a tab's
// insert operation against a dialog driven from the event loop, and reading
// a tab's text with the suite's fit-description reader.
#ifndef BLOCK_TEST_UTIL_H
#define BLOCK_TEST_UTIL_H

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <memory>
#include <utility>
#include <vector>

#include "EditorTestUtil.h"
#include "PYflHandler.h"

namespace edtest
{

template <class T> T* Find(QWidget* w, const char* name)
{
  T* c = w->findChild<T*>(name);
  EXPECT_NE(c, nullptr) << name;
  return c;
}

// Field values of a form: line edits get the text typed in, combo boxes
// the item with that text chosen, check boxes set.
struct Form {
  std::vector<std::pair<const char*, QString>> fields;
  std::vector<std::pair<const char*, QString>> combos;
  std::vector<std::pair<const char*, bool>> checks;
};

inline void TypeInto(QWidget* dlg, const char* name, const QString& text)
{
  QLineEdit* e = Find<QLineEdit>(dlg, name);
  if (e == nullptr)
    return;
  e->setFocus();
  e->selectAll();
  QTest::keyClick(e, Qt::Key_Backspace);
  QTest::keyClicks(e, text);
}

inline void Choose(QWidget* dlg, const char* name, const QString& item)
{
  QComboBox* c = Find<QComboBox>(dlg, name);
  if (c == nullptr)
    return;
  const int i = c->findText(item);
  EXPECT_GE(i, 0) << name << " has no item " << item.toStdString();
  c->setCurrentIndex(i);
}

inline void Fill(QWidget* dlg, const Form& form)
{
  for (const auto& [name, text] : form.fields)
    TypeInto(dlg, name, text);
  for (const auto& [name, item] : form.combos)
    Choose(dlg, name, item);
  for (const auto& [name, on] : form.checks)
    if (QCheckBox* b = Find<QCheckBox>(dlg, name))
      b->setChecked(on);
}

inline void Click(QWidget* dlg, const char* button)
{
  if (QPushButton* b = Find<QPushButton>(dlg, button))
    QTest::mouseClick(b, Qt::LeftButton);
}

// Runs drive on the next modal dialog of type D once it is the active window
// (focus changes need that); a dialog that drive leaves open (after a failed
// assertion) is closed, so that the test goes on.
template <class D> void WhenActive(std::function<void(D*)> drive)
{
  WhenModal<D>([drive](D* d) {
    EXPECT_TRUE(QTest::qWaitForWindowActive(d));
    drive(d);
    if (d->isVisible()) {
      ADD_FAILURE() << "the dialog was left open";
      d->reject();
    }
  });
}

// The tab's text between prefix and suffix after op ran with the dialog
// driven by drive (which ends it, e.g. by clicking OK). The cursor stands
// between prefix and suffix.
template <class D, class Op>
QString InsertBetween(PSubTextEdit& tab, Op op, const QString& prefix, const QString& suffix,
                      std::function<void(D*)> drive)
{
  tab.setPlainText(prefix + suffix);
  QTextCursor c = tab.textCursor();
  c.setPosition(static_cast<int>(prefix.size()));
  tab.setTextCursor(c);
  WhenActive<D>(drive);
  (tab.*op)();
  const QString all = tab.toPlainText();
  EXPECT_TRUE(all.startsWith(prefix) && all.endsWith(suffix));
  return all.mid(prefix.size(), all.size() - prefix.size() - suffix.size());
}

// The fit description text read by the suite's reader from path; null when
// the reader refuses it.
inline std::unique_ptr<PYflHandler> ReadYfl(const QString& path, const QString& text)
{
  WriteText(path, text);
  auto h = std::make_unique<PYflHandler>(QFile::encodeName(path).constData());
  const int status = h->ReadYflFile();
  EXPECT_EQ(status, PYFL_SUCCESS) << "the reader refuses:\n" << text.toStdString();
  if (status != PYFL_SUCCESS)
    return nullptr;
  return h;
}

inline std::string S(const QString& s)
{
  return s.toStdString();
}

} // namespace edtest

#endif

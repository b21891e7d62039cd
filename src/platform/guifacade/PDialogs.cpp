/*
 * Puts user prompts behind one replaceable object: callers ask Dialogs(), which gives the facade
 * set by SetDialogs() or else a Qt-backed one. The Qt methods hand over to Qt's own dialogs and
 * return once the user has answered. The scripted methods first append to requests and then
 * answer, mostly from the front of a queue. The file, folder and print methods share files, and
 * Text and Item share texts, so a test must fill those queues in the order in which the program
 * will ask.
 */
#include "PDialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

namespace xelo::gui
{

namespace
{
// Held without ownership or a lock: the installed object must outlive its use here, and
// SetDialogs(nullptr) must come before it is destroyed.
PDialogs* gInstalled = nullptr;

// An empty queue and an empty entry both give an empty list, which the callers treat as cancelled.
// With the entries {"a", "b"} and {"c"}, OpenFileName returns "a" and drops "b", and the next file
// request gets "c".
QStringList NextFiles(std::deque<QStringList>& files)
{
  if (files.empty())
    return {};
  QStringList f = files.front();
  files.pop_front();
  return f;
}
} // namespace

PDialogs& Dialogs()
{
  // Built on the first call, even when another facade is installed, and kept until the program
  // ends. The choice is made anew on each call, so a reference kept from before SetDialogs() still
  // means the old facade.
  static PQtDialogs real;
  return gInstalled ? *gInstalled : real;
}

void SetDialogs(PDialogs* d)
{
  gInstalled = d;
}

QMessageBox::StandardButton PQtDialogs::Message(QWidget* parent, BoxKind kind, const QString& title,
                                                const QString& text, QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton)
{
  switch (kind) {
  case BoxKind::Information:
    return QMessageBox::information(parent, title, text, buttons, defaultButton);
  case BoxKind::Warning:
    return QMessageBox::warning(parent, title, text, buttons, defaultButton);
  case BoxKind::Critical:
    return QMessageBox::critical(parent, title, text, buttons, defaultButton);
  case BoxKind::Question:
    return QMessageBox::question(parent, title, text, buttons, defaultButton);
  }
  // Reached only when kind holds none of the enumerators; the switch has no default, so a compiler
  // can warn when a new one is not handled.
  return QMessageBox::NoButton;
}

QString PQtDialogs::OpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
  return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QStringList PQtDialogs::OpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                      const QString& filter)
{
  return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString PQtDialogs::SaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
  return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString PQtDialogs::ExistingDirectory(QWidget* parent, const QString& caption, const QString& dir)
{
  return QFileDialog::getExistingDirectory(parent, caption, dir);
}

QString PQtDialogs::Text(QWidget* parent, const QString& title, const QString& label, const QString& text, bool* ok)
{
  return QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, ok);
}

QString PQtDialogs::Item(QWidget* parent, const QString& title, const QString& label, const QStringList& items,
                         int current, bool* ok)
{
  // The false makes the list read-only: the user picks one of items and cannot type another text.
  return QInputDialog::getItem(parent, title, label, items, current, false, ok);
}

int PQtDialogs::Integer(QWidget* parent, const QString& title, const QString& label, int value, int min, int max,
                        bool* ok)
{
  // The 1 is the step of the spin box. The box itself keeps the number within min and max, so the
  // check that the base class makes on its text is not needed here.
  return QInputDialog::getInt(parent, title, label, value, min, max, 1, ok);
}

bool PQtDialogs::OpenUrl(const QUrl& url)
{
  return QDesktopServices::openUrl(url);
}

int PQtDialogs::Choice(QWidget* parent, BoxKind kind, const QString& title, const QString& text,
                       const QStringList& customButtons, QMessageBox::StandardButtons standardButtons)
{
  QMessageBox::Icon icon = QMessageBox::Information;
  switch (kind) {
  case BoxKind::Information:
    icon = QMessageBox::Information;
    break;
  case BoxKind::Warning:
    icon = QMessageBox::Warning;
    break;
  case BoxKind::Critical:
    icon = QMessageBox::Critical;
    break;
  case BoxKind::Question:
    icon = QMessageBox::Question;
    break;
  }
  QMessageBox box(icon, title, text, standardButtons, parent);
  // Filled in the order of customButtons, so a position here is also the index to return. The box
  // owns the buttons, and the pointers hold only while it lives.
  std::vector<QAbstractButton*> custom;
  for (const QString& label : customButtons)
    custom.push_back(box.addButton(label, QMessageBox::AcceptRole));
  // Blocks until the box is closed; clickedButton() has its answer only after that.
  box.exec();
  for (std::size_t i = 0; i < custom.size(); ++i)
    if (box.clickedButton() == custom[i])
      return static_cast<int>(i);
  // No custom button matched. With customButtons {"Save", "Discard"}, Discard gives 1, while a
  // standard Cancel button ends here.
  return -1;
}

bool PQtDialogs::PrintSetup(QWidget* parent, QPrinter* printer)
{
  // The dialog works on the caller's printer directly, so accepted settings are found there and
  // only the verdict is returned.
  QPrintDialog dialog(printer, parent);
  return dialog.exec() == QDialog::Accepted;
}

void PQtDialogs::AboutQt(QWidget* parent, const QString& title)
{
  QMessageBox::aboutQt(parent, title);
}

// The parameter is called buttonSet because one called buttons would hide the queue of answers.
QMessageBox::StandardButton PScriptedDialogs::Message(QWidget*, BoxKind kind, const QString& title, const QString& text,
                                                      QMessageBox::StandardButtons buttonSet,
                                                      QMessageBox::StandardButton defaultButton)
{
  requests.push_back({PDialogRequest::Type::Message, kind, title, text, {}, buttonSet, defaultButton});
  // A queued answer is returned as it is, even when buttonSet does not contain it.
  if (!buttons.empty()) {
    const auto b = buttons.front();
    buttons.pop_front();
    return b;
  }
  if (defaultButton != QMessageBox::NoButton)
    return defaultButton;
  // Ok is tried before Yes. Question() with its default arguments offers Yes and No without a
  // default button, so an empty queue answers Yes; a box with only Cancel gives NoButton.
  if (buttonSet & QMessageBox::Ok)
    return QMessageBox::Ok;
  if (buttonSet & QMessageBox::Yes)
    return QMessageBox::Yes;
  return QMessageBox::NoButton;
}

QString PScriptedDialogs::OpenFileName(QWidget*, const QString& caption, const QString& dir, const QString&)
{
  requests.push_back({PDialogRequest::Type::OpenFileName, BoxKind::Information, caption, dir, {}});
  const QStringList f = NextFiles(files);
  return f.isEmpty() ? QString() : f.front();
}

QStringList PScriptedDialogs::OpenFileNames(QWidget*, const QString& caption, const QString& dir, const QString&)
{
  requests.push_back({PDialogRequest::Type::OpenFileNames, BoxKind::Information, caption, dir, {}});
  return NextFiles(files);
}

QString PScriptedDialogs::SaveFileName(QWidget*, const QString& caption, const QString& dir, const QString&)
{
  requests.push_back({PDialogRequest::Type::SaveFileName, BoxKind::Information, caption, dir, {}});
  const QStringList f = NextFiles(files);
  return f.isEmpty() ? QString() : f.front();
}

QString PScriptedDialogs::ExistingDirectory(QWidget*, const QString& caption, const QString& dir)
{
  requests.push_back({PDialogRequest::Type::ExistingDirectory, BoxKind::Information, caption, dir, {}});
  const QStringList f = NextFiles(files);
  return f.isEmpty() ? QString() : f.front();
}

// Integer() is not overridden by this class, so the base version lands here: it is recorded as a
// Text request and uses up an entry of texts. A queued "7" for a range of 1 to 5 then counts as
// cancelled.
QString PScriptedDialogs::Text(QWidget*, const QString& title, const QString& label, const QString&, bool* ok)
{
  requests.push_back({PDialogRequest::Type::Text, BoxKind::Information, title, label, {}});
  // Starts as a null string, so an empty queue reads as cancelled. A queued QString("") is empty
  // but not null and counts as an accepted empty answer.
  QString answer;
  if (!texts.empty()) {
    answer = texts.front();
    texts.pop_front();
  }
  if (ok)
    *ok = !answer.isNull();
  return answer;
}

QString PScriptedDialogs::Item(QWidget*, const QString& title, const QString& label, const QStringList& items, int,
                               bool* ok)
{
  // The offered items are recorded, but the answer is not compared with them, and the preselected
  // index is not kept.
  requests.push_back({PDialogRequest::Type::Item, BoxKind::Information, title, label, items});
  QString answer;
  if (!texts.empty()) {
    answer = texts.front();
    texts.pop_front();
  }
  if (ok)
    *ok = !answer.isNull();
  return answer;
}

bool PScriptedDialogs::OpenUrl(const QUrl& url)
{
  requests.push_back({PDialogRequest::Type::OpenUrl, BoxKind::Information, {}, url.toString(), {}});
  return urlOpens;
}

int PScriptedDialogs::Choice(QWidget*, BoxKind kind, const QString& title, const QString& text,
                             const QStringList& customButtons, QMessageBox::StandardButtons standardButtons)
{
  requests.push_back({PDialogRequest::Type::Choice, kind, title, text, customButtons, standardButtons});
  if (choices.empty())
    return -1;
  // Not checked against the number of customButtons; the test must queue an index that fits.
  const int c = choices.front();
  choices.pop_front();
  return c;
}

bool PScriptedDialogs::PrintSetup(QWidget*, QPrinter* printer)
{
  requests.push_back({PDialogRequest::Type::PrintSetup, BoxKind::Information, {}, {}, {}});
  const QStringList f = NextFiles(files);
  // The entry is already taken from files at this point, so a null printer uses one up too.
  // isEmpty() has to come first, since front() needs a list with at least one name.
  if (f.isEmpty() || f.front().isEmpty() || printer == nullptr)
    return false;
  // Set explicitly so that the output is PDF whatever suffix the file name has.
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(f.front());
  return true;
}

void PScriptedDialogs::AboutQt(QWidget*, const QString& title)
{
  requests.push_back({PDialogRequest::Type::AboutQt, BoxKind::Information, title, {}, {}});
}

std::vector<PDialogRequest> PScriptedDialogs::Of(PDialogRequest::Type type) const
{
  // Holds copies, so the result stays as it is when later requests are recorded.
  std::vector<PDialogRequest> out;
  for (const auto& r : requests)
    if (r.type == type)
      out.push_back(r);
  return out;
}

} // namespace xelo::gui

// The Qt programs ask the user through this facade only: message boxes,
// file and folder dialogs, simple input dialogs and the desktop's browser.
// Tests install a PScriptedDialogs that answers from a queue and records
// every request, so no dialog ever waits for a person.
#ifndef XELO_PDIALOGS_H
#define XELO_PDIALOGS_H

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <vector>

class QPrinter;
class QWidget;

namespace xelo::gui
{

enum class BoxKind { Information, Warning, Critical, Question };

class PDialogs
{
public:
  virtual ~PDialogs() = default;

  virtual QMessageBox::StandardButton Message(QWidget* parent, BoxKind kind, const QString& title, const QString& text,
                                              QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                              QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) = 0;
  // Empty result: cancelled.
  virtual QString OpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) = 0;
  virtual QStringList OpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter) = 0;
  virtual QString SaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) = 0;
  virtual QString ExistingDirectory(QWidget* parent, const QString& caption, const QString& dir) = 0;
  // ok is false when cancelled.
  virtual QString Text(QWidget* parent, const QString& title, const QString& label, const QString& text, bool* ok) = 0;
  virtual QString Item(QWidget* parent, const QString& title, const QString& label, const QStringList& items,
                       int current, bool* ok) = 0;
  // Opens a help page or other address in the desktop's browser.
  virtual bool OpenUrl(const QUrl& url) = 0;
  // A message box with buttons of its own (customButtons, accept role) and
  // standard ones: the index of the custom button chosen, or -1 for a
  // standard button or a closed box.
  virtual int Choice(QWidget* parent, BoxKind kind, const QString& title, const QString& text,
                     const QStringList& customButtons, QMessageBox::StandardButtons standardButtons)
  {
    (void)parent, (void)kind, (void)title, (void)text, (void)customButtons, (void)standardButtons;
    return -1;
  }
  // The print dialog over printer; false when cancelled.
  virtual bool PrintSetup(QWidget* parent, QPrinter* printer)
  {
    (void)parent, (void)printer;
    return false;
  }
  // Qt's own about box.
  virtual void AboutQt(QWidget* parent, const QString& title) { (void)parent, (void)title; }
  // A whole number from min to max (value at start); ok is false when
  // cancelled. Unless a facade offers its own, the answer comes from Text()
  // and a text that is no number in range counts as cancelled.
  virtual int Integer(QWidget* parent, const QString& title, const QString& label, int value, int min, int max,
                      bool* ok)
  {
    bool answered = false;
    const QString text = Text(parent, title, label, QString::number(value), &answered);
    bool number = false;
    const int v = text.toInt(&number);
    const bool good = answered && number && v >= min && v <= max;
    if (ok)
      *ok = good;
    return good ? v : value;
  }

  // Conveniences over Message().
  void Information(QWidget* parent, const QString& title, const QString& text)
  {
    Message(parent, BoxKind::Information, title, text);
  }
  void Warning(QWidget* parent, const QString& title, const QString& text)
  {
    Message(parent, BoxKind::Warning, title, text);
  }
  void Critical(QWidget* parent, const QString& title, const QString& text)
  {
    Message(parent, BoxKind::Critical, title, text);
  }
  QMessageBox::StandardButton Question(QWidget* parent, const QString& title, const QString& text,
                                       QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                       QMessageBox::StandardButton defaultButton = QMessageBox::NoButton)
  {
    return Message(parent, BoxKind::Question, title, text, buttons, defaultButton);
  }
};

// The real dialogs (QMessageBox, QFileDialog, QInputDialog, QDesktopServices).
class PQtDialogs : public PDialogs
{
public:
  QMessageBox::StandardButton Message(QWidget* parent, BoxKind kind, const QString& title, const QString& text,
                                      QMessageBox::StandardButtons buttons,
                                      QMessageBox::StandardButton defaultButton) override;
  QString OpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override;
  QStringList OpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                            const QString& filter) override;
  QString SaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override;
  QString ExistingDirectory(QWidget* parent, const QString& caption, const QString& dir) override;
  QString Text(QWidget* parent, const QString& title, const QString& label, const QString& text, bool* ok) override;
  QString Item(QWidget* parent, const QString& title, const QString& label, const QStringList& items, int current,
               bool* ok) override;
  bool OpenUrl(const QUrl& url) override;
  int Choice(QWidget* parent, BoxKind kind, const QString& title, const QString& text, const QStringList& customButtons,
             QMessageBox::StandardButtons standardButtons) override;
  bool PrintSetup(QWidget* parent, QPrinter* printer) override;
  void AboutQt(QWidget* parent, const QString& title) override;
  int Integer(QWidget* parent, const QString& title, const QString& label, int value, int min, int max,
              bool* ok) override;
};

// One request as a scripted facade saw it.
struct PDialogRequest {
  enum class Type {
    Message,
    OpenFileName,
    OpenFileNames,
    SaveFileName,
    ExistingDirectory,
    Text,
    Item,
    OpenUrl,
    Choice,
    PrintSetup,
    AboutQt
  };
  Type type;
  BoxKind kind = BoxKind::Information;                               // for messages
  QString title;                                                     // title or caption
  QString text;                                                      // message text, label, start folder or URL
  QStringList items;                                                 // for Item; the custom buttons of Choice
  QMessageBox::StandardButtons buttons = QMessageBox::NoButton;      // for messages and Choice
  QMessageBox::StandardButton defaultButton = QMessageBox::NoButton; // for messages
};

// Answers from queues filled by the test; an empty queue gives the default
// (the default button, or the first of Ok/Yes; cancelled file dialogs; ok=false).
class PScriptedDialogs : public PDialogs
{
public:
  std::deque<QMessageBox::StandardButton> buttons;
  std::deque<QStringList> files; // one entry per file request (OpenFileName uses the first name)
  std::deque<QString> texts;     // answers of Text and Item; a null QString means cancel
  std::deque<int> choices;       // answers of Choice; empty: -1 (a standard button)
  // PrintSetup takes the next entry of files: its first name becomes the
  // printer's PDF output file; an empty entry or queue cancels.
  bool urlOpens = true;
  std::vector<PDialogRequest> requests;

  QMessageBox::StandardButton Message(QWidget* parent, BoxKind kind, const QString& title, const QString& text,
                                      QMessageBox::StandardButtons buttons,
                                      QMessageBox::StandardButton defaultButton) override;
  QString OpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override;
  QStringList OpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                            const QString& filter) override;
  QString SaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override;
  QString ExistingDirectory(QWidget* parent, const QString& caption, const QString& dir) override;
  QString Text(QWidget* parent, const QString& title, const QString& label, const QString& text, bool* ok) override;
  QString Item(QWidget* parent, const QString& title, const QString& label, const QStringList& items, int current,
               bool* ok) override;
  bool OpenUrl(const QUrl& url) override;
  int Choice(QWidget* parent, BoxKind kind, const QString& title, const QString& text, const QStringList& customButtons,
             QMessageBox::StandardButtons standardButtons) override;
  bool PrintSetup(QWidget* parent, QPrinter* printer) override;
  void AboutQt(QWidget* parent, const QString& title) override;

  // Requests of one type, in order.
  std::vector<PDialogRequest> Of(PDialogRequest::Type type) const;
};

// The facade the programs use; PQtDialogs unless a test installed another.
PDialogs& Dialogs();
// Installs d (not owned; nullptr restores the real dialogs).
void SetDialogs(PDialogs* d);

} // namespace xelo::gui

#endif

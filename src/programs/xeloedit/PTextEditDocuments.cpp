// Documents: new, open, recent files, reload, save, save as, print, close,
// exit, and loading and saving the preferences.
#include "PTextEdit.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileSystemWatcher>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include <string>

#include "PAdmin.h"
#include "PDialogs.h"
#include "PFileUtil.h"
#include "PSubTextEdit.h"

using xelo::gui::BoxKind;
using xelo::gui::Dialogs;

namespace
{

// Marks a document that has no file yet. fFilenames holds this untranslated text and the
// comparisons use it, while the tab shows its translation.
const char* const kNoname = "noname";
// The name a tab shows, kept with its editor (a document's own title goes
// with every new text).
const char* const kTabName = "xeloTabName";

// Drops every "&", so that the text of a menu entry can serve as a path.
QString Bare(QString text)
{
  return text.remove('&');
}

// Close (or OK) and Cancel, Cancel the default; true unless Cancel was chosen.
bool Confirm(QWidget* parent, const QString& text)
{
  return Dialogs().Message(parent, BoxKind::Warning, QObject::tr("WARNING"), text,
                           QMessageBox::Close | QMessageBox::Cancel, QMessageBox::Cancel) != QMessageBox::Cancel;
}

} // namespace

// An editor without an entry in fFilenames counts as unnamed too, because value() then gives an
// empty string.
bool PTextEdit::isNoname(const QString& path)
{
  return path.isEmpty() || path == kNoname;
}

// The editor comes back without a tab and without an entry in fFilenames; the caller adds both.
PSubTextEdit* PTextEdit::newEditor()
{
  PSubTextEdit* e = new PSubTextEdit(fAdmin);
  if (fAdmin)
    e->setFont(QFont(fAdmin->getFontName(), fAdmin->getFontSize()));
  // the title follows the document, whatever its name holds ("*", "&")
  connect(e->document(), &QTextDocument::modificationChanged, this, [this, e](bool) { refreshTitle(e); });
  return e;
}

// An index outside the row gives a null widget, hence false.
bool PTextEdit::isModified(int index) const
{
  const PSubTextEdit* e = qobject_cast<PSubTextEdit*>(fTabWidget->widget(index));
  return e != nullptr && e->document()->isModified();
}

void PTextEdit::refreshTitle(PSubTextEdit* editor)
{
  // The document can report a change before its editor has a tab; there is nothing to label then.
  const int idx = fTabWidget->indexOf(editor);
  if (idx < 0)
    return;
  QString title = editor->property(kTabName).toString();
  // A modified "a&b.yfl" becomes "a&&b.yfl*", which the tab shows as "a&b.yfl*".
  title.replace('&', "&&"); // no accelerator
  fTabWidget->setTabText(idx, title + (editor->document()->isModified() ? "*" : ""));
}

bool PTextEdit::anyModified() const
{
  for (int i = 0; i < fTabWidget->count(); ++i)
    if (isModified(i))
      return true;
  return false;
}

void PTextEdit::focusCurrent()
{
  if (PSubTextEdit* e = currentEditor())
    e->viewport()->setFocus();
}

// Closes a tab without asking; callers settle unsaved changes first. The entry in fFilenames goes
// before the editor is deleted, so the map keeps no pointer to a dead editor.
void PTextEdit::removeTab(int index)
{
  QWidget* w = fTabWidget->widget(index);
  PSubTextEdit* e = qobject_cast<PSubTextEdit*>(w);
  if (e && fFilenames.contains(e)) {
    const QString path = fFilenames.take(e);
    // The closed tab's entry is already taken out, so a match here is another tab on the same
    // path, which still needs the watch.
    bool stillOpen = false;
    for (auto it = fFilenames.cbegin(); it != fFilenames.cend(); ++it)
      stillOpen = stillOpen || it.value() == path;
    if (!isNoname(path) && !stillOpen)
      fFileSystemWatcher->removePath(path);
  }
  // QTabWidget only lets go of the page and does not delete it, so the editor is deleted here.
  fTabWidget->removeTab(index);
  delete w;
}

// Opens a file in a new tab, at the end of the row for index -1, otherwise at that index. A path
// that is no regular file is skipped silently, which openYfl2DataResults relies on for results
// that were not produced.
void PTextEdit::load(const QString& fileName, const int index)
{
  if (!QFileInfo(fileName).isFile())
    return;

  PSubTextEdit* e = newEditor();
  e->setProperty(kTabName, QFileInfo(fileName).fileName());
  if (index == -1)
    fTabWidget->addTab(e, QString());
  else
    fTabWidget->insertTab(index, e, QString());
  refreshTitle(e);

  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    return; // the empty tab stays, without a file

  fAdmin->addRecentFile(fileName);
  fillRecentFiles();
  fFileSystemWatcher->addPath(fileName);
  // Latin-1 files stay Latin-1, every byte the user does not edit is kept
  e->setFileBytes(PDocumentBytes(file.readAll()));
  // The text is decoded from the bytes stored just before, and those bytes stay with the editor
  // for writeFile to encode against. The connections follow only afterwards, so that filling in
  // the text does not trigger them.
  e->setPlainText(e->fileBytes().Text());
  e->document()->setModified(false);
  doConnections(e);
  fTabWidget->setCurrentWidget(e);
  e->viewport()->setFocus();
  fFilenames.remove(e);
  fFilenames.insert(e, fileName);
}

void PTextEdit::fileNew()
{
  PSubTextEdit* e = newEditor();
  doConnections(e);
  e->setProperty(kTabName, tr(kNoname));
  fTabWidget->addTab(e, QString());
  refreshTitle(e);
  fTabWidget->setCurrentWidget(e);
  fFilenames.insert(e, kNoname);
  e->viewport()->setFocus();
}

// Compares absolute paths, so a relative name finds its tab, but links are not resolved. The first
// match wins, and idx is set only when the result is true.
bool PTextEdit::fileAlreadyOpen(QFileInfo& finfo, int& idx)
{
  for (int i = 0; i < fTabWidget->count(); ++i) {
    PSubTextEdit* e = qobject_cast<PSubTextEdit*>(fTabWidget->widget(i));
    if (e == nullptr || !fFilenames.contains(e))
      continue;
    if (QFileInfo(fFilenames.value(e)).absoluteFilePath() == finfo.absoluteFilePath()) {
      idx = i;
      return true;
    }
  }
  return false;
}

// The tab is made current first because fileReload works on the current one. The question must
// come here, since fileReload discards changes without asking.
void PTextEdit::reloadOpenTab(int index)
{
  fTabWidget->setCurrentIndex(index);
  if (isModified(index) && !Confirm(this, tr("Do you really want to close this file.\nChanges will be lost")))
    return;
  fileReload();
}

// Only the first tab is looked at. A tab left by a failed open has no entry, does not equal
// kNoname and therefore stays.
void PTextEdit::dropUntouchedNoname()
{
  if (fTabWidget->count() == 0)
    return;
  PSubTextEdit* e = qobject_cast<PSubTextEdit*>(fTabWidget->widget(0));
  if (e && fFilenames.value(e) == kNoname && !e->document()->isModified())
    removeTab(0);
}

void PTextEdit::fileOpen()
{
  const QStringList names = Dialogs().OpenFileNames(this, tr("Open yfl-/ybak-File"), fLastDirInUse,
                                                    tr("yfl-Files (*.yfl);;yfl-Files (*.yfl *.ybak);;All Files (*)"));
  if (!names.isEmpty())
    fLastDirInUse = QFileInfo(names.front()).absolutePath();

  for (const QString& name : names) {
    QFileInfo info(name);
    int idx = 0;
    if (fileAlreadyOpen(info, idx))
      reloadOpenTab(idx);
    else
      load(name, -1);
  }
  dropUntouchedNoname();
}

// Works only as the slot of a menu action, since the path comes from sender().
void PTextEdit::fileOpenRecent()
{
  QAction* a = qobject_cast<QAction*>(sender());
  if (a == nullptr)
    return;
  // The action's data is preferred because it needs no stripping; the visible text is the
  // fallback.
  const QString path = a->data().isValid() ? a->data().toString() : Bare(a->text());

  QFileInfo info(path);
  int idx = 0;
  if (fileAlreadyOpen(info, idx)) {
    reloadOpenTab(idx);
  } else if (QFileInfo::exists(path)) {
    load(path, -1);
  } else {
    // Returning here keeps an untouched noname tab, as nothing was opened to take its place.
    Dialogs().Critical(this, tr("ERROR"), tr("File '%1' does not exist.\nWill not do anything.").arg(path));
    return;
  }
  dropUntouchedNoname();
}

// Reloading means closing the tab and loading the file into a new editor, so undo history and
// cursor position are lost. Unsaved changes go without a question.
void PTextEdit::fileReload()
{
  PSubTextEdit* e = currentEditor();
  if (e == nullptr)
    return;
  const QString path = fFilenames.value(e);
  if (isNoname(path)) {
    Dialogs().Critical(this, tr("ERROR"), tr("Cannot reload a file not previously saved ;-)"));
    return;
  }
  // A file gone from the disk: the tab holds the only copy of the text.
  if (!QFileInfo(path).isFile()) {
    Dialogs().Critical(this, tr("ERROR"), tr("File '%1' does not exist.\nWill not do anything.").arg(path));
    return;
  }
  // Path and index are read before the close, which removes both. With tab 1 of three closed, the
  // new editor is inserted at 1 again and the row keeps its order.
  const int idx = fTabWidget->currentIndex();
  fileClose(false);
  load(path, idx);
}

// With check false nothing is asked. After a Cancel the editor lives on, which is how reloadTab
// notices that the user kept the tab.
void PTextEdit::fileClose(const bool check)
{
  if (fTabWidget->count() == 0)
    return;
  const int idx = fTabWidget->currentIndex();
  if (check && isModified(idx) && !Confirm(this, tr("Do you really want to close this file.\nChanges will be lost")))
    return;
  removeTab(idx);
  focusCurrent();
}

// Encodes the whole text before the disk is touched, so text that cannot be encoded leaves the
// file alone. The editor gets the new bytes only after a successful write; until then they still
// describe the old file.
bool PTextEdit::writeFile(PSubTextEdit* editor, const QString& path, QString* error)
{
  QByteArray bytes;
  if (!editor->fileBytes().Encode(editor->toPlainText(), bytes, error))
    return false;
  std::string why;
  const bool ok = pxelo::WriteFileAtomic(QFile::encodeName(path).toStdString(), bytes.toStdString(), &why);
  if (!ok && error)
    *error = QString::fromStdString(why);
  if (ok)
    editor->setFileBytes(PDocumentBytes(bytes));
  return ok;
}

// True only when the text has reached the file. A cancelled name dialog and a failed write both
// give false, and launching and swapping stop on that.
bool PTextEdit::saveCurrent(bool askName)
{
  PSubTextEdit* e = currentEditor();
  if (e == nullptr)
    return false;
  // Remembers whether there was an entry at all, so that a failed write can restore the map
  // exactly, including a missing entry.
  const bool hadEntry = fFilenames.contains(e);
  const QString old = fFilenames.value(e);
  if (askName || isNoname(old)) {
    const QString name = Dialogs().SaveFileName(this, tr("Save yfl-/ybak-file As"), hadEntry ? old : kNoname,
                                                tr("yfl-Files (*.yfl *.ybak);;All Files (*)"));
    if (name.isEmpty())
      return false;
    fFilenames.insert(e, name);
  }
  const QString path = fFilenames.value(e);
  QString error;
  if (!writeFile(e, path, &error)) {
    // The tab keeps its file and its mark; the old file is untouched.
    if (hadEntry)
      fFilenames.insert(e, old);
    else
      fFilenames.remove(e);
    Dialogs().Critical(this, tr("ERROR"), tr("Couldn't save the file!") + "\n" + error);
    return false;
  }
  e->setProperty(kTabName, QFileInfo(path).fileName());
  e->document()->setModified(false);
  // Needed although modificationChanged also refreshes the title: saving an unmodified document
  // under a new name changes no state and sends no signal.
  refreshTitle(e);
  return true;
}

// The watcher is paused around the write so that the editor's own change raises no reload
// question. It is re-armed even when the save was cancelled or failed.
void PTextEdit::fileSave()
{
  if (currentEditor() == nullptr)
    return;
  pauseFileSystemWatcher();
  saveCurrent(false);
  fileSystemWatcherActivation();
}

void PTextEdit::fileSaveAs()
{
  if (currentEditor() == nullptr)
    return;
  pauseFileSystemWatcher();
  saveCurrent(true);
  fileSystemWatcherActivation();
}

void PTextEdit::fileSystemWatcherActivation()
{
  // One timer: a later re-arming replaces an earlier one, and a pause drops
  // it, so that no old re-arming wakes the watcher during a run.
  if (fWatcherTimer == nullptr) {
    fWatcherTimer = new QTimer(this);
    fWatcherTimer->setSingleShot(true);
    connect(fWatcherTimer, &QTimer::timeout, this, &PTextEdit::setFileSystemWatcherActive);
  }
  // The notice of the editor's own write arrives through the event loop after the save has
  // returned, so the watcher must sleep a little longer. Saves at 0 and 1500 ms wake it at 3500
  // ms, not at 2000.
  fWatcherTimer->start(2000);
}

// Only the flag changes; the paths remain watched, and fileChanged still runs to watch a replaced
// file again.
void PTextEdit::pauseFileSystemWatcher()
{
  fFileSystemWatcherActive = false;
  if (fWatcherTimer)
    fWatcherTimer->stop();
}

void PTextEdit::setFileSystemWatcherActive()
{
  fFileSystemWatcherActive = true;
}

// False means that one of the two message boxes was cancelled. A cancelled file dialog gives true
// with an empty path, so callers must look at the path too.
bool PTextEdit::prefsPath(bool forSaving, QString& path)
{
  const int choice =
      Dialogs().Choice(nullptr, BoxKind::Question, QString(), tr("Which Preferences do you want to open?"),
                       {tr("Default"), tr("Custom")}, QMessageBox::Cancel);
  if (choice < 0)
    return false;
  // The choice is the position in the list above: 0 is Default, 1 is Custom.
  if (choice == 0) {
    path = fAdmin->getDefaultPrefPathName();
    return Dialogs().Message(this, BoxKind::Information, tr("INFO"),
                             tr("Current Default Preferences Path-Name:\n") + path,
                             QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) != QMessageBox::Cancel;
  }
  if (forSaving)
    path = Dialogs().SaveFileName(this, tr("Save Prefs As"), PAdmin::kPrefFileName,
                                  tr("xml-Files (*.xml);;All Files (*)"));
  else
    path = Dialogs().OpenFileName(this, tr("Open Prefs"), fLastDirInUse, tr("xml-Files (*.xml);; All Files (*)"));
  return true;
}

void PTextEdit::fileOpenPrefs()
{
  QString path;
  if (!prefsPath(false, path))
    return;
  if (fAdmin->loadPrefs(path))
    Dialogs().Information(nullptr, tr("INFO"), tr("Prefs from '") + path + tr("' loaded."));

  // The icons are brought in line with the settings now in fAdmin.
  if (getTheme()) {
    switchMenuIcons();
    switchToolbarIcons();
  }
  followIconSettings();
}

void PTextEdit::fileSavePrefs()
{
  QString path;
  // The empty path is a cancelled file dialog.
  if (!prefsPath(true, path) || path.isEmpty())
    return;
  if (fAdmin->savePrefs(path))
    Dialogs().Information(nullptr, tr("INFO"), tr("Prefs to '") + path + tr("' saved."));
  else
    Dialogs().Critical(this, tr("ERROR"),
                       tr("Couldn't save the preferences to '%1':\n%2").arg(path, fAdmin->getLastError()));
}

void PTextEdit::filePrint()
{
  if (currentEditor() == nullptr)
    return;
  QPrinter printer(QPrinter::HighResolution);
  printer.setFullPage(true);
  if (!Dialogs().PrintSetup(this, &printer))
    return;
  statusBar()->showMessage(tr("Printing..."));
  // Stays empty for a real printer, which is then painted on directly.
  const QString file = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
  if (file.isEmpty()) {
    printTo(printer);
    return;
  }
  // A PDF file is made in memory and written through the output helper (the
  // printer would open the file by name, through any link).
  QByteArray pdf;
  QBuffer buffer(&pdf);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    // printTo derives margin, line height and page size from the device, so resolution and layout
    // are copied before painting to match the print setup.
    writer.setResolution(printer.resolution());
    writer.setPageLayout(printer.pageLayout());
    writer.setCreator(printer.creator());
    writer.setTitle(printer.docName());
    printTo(writer);
  }
  std::string why;
  if (!pxelo::WriteFileAtomic(QFile::encodeName(file).toStdString(), pdf.toStdString(), &why))
    Dialogs().Critical(this, tr("ERROR"), tr("Couldn't print to the file!") + "\n" + QString::fromStdString(why));
}

// Paints the current text onto any paged device, one text line per printed line. Long lines are
// not wrapped.
void PTextEdit::printTo(QPagedPaintDevice& printer)
{
  PSubTextEdit* e = currentEditor();
  if (e == nullptr)
    return;
  QPainter p;
  if (!p.begin(&printer))
    return;

  QFont font = e->font();
  font.setPointSize(10);
  p.setFont(font);
  const int L = p.fontMetrics().lineSpacing();
  // Two centimetres in device units: at 1200 dpi, 1200 * 2 / 2.54 gives 944.
  const int margin = static_cast<int>(printer.logicalDpiY() * 2 / 2.54);
  const int width = printer.width();
  const int height = printer.height();
  const int flags = Qt::TextExpandTabs | Qt::TextDontClip;

  const QString path = fFilenames.value(e, kNoname);
  // Without a file on disk the date is invalid and its text empty.
  const QString modified = QFileInfo(path).lastModified().toString("dd.MM.yyyy - hh:mm:ss");
  int y = 0;
  // Draws three lines at the top margin and sets y to 3.5 line heights. With L = 40 they stand at
  // 0, 40 and 80 below the margin and the text starts at 140.
  auto header = [&]() {
    QFont small = font;
    small.setPointSize(8);
    p.setFont(small);
    p.drawText(margin, margin, width, L, flags, path);
    p.drawText(margin, margin + L, width, L, flags, tr("last modified: ") + modified);
    p.drawText(margin, margin + 2 * L, width, L, flags, QString(37, '-'));
    p.setFont(font);
    y = static_cast<int>(1.5 * L + 2 * L);
  };

  // An empty document still gives one empty line, so its page gets a header.
  const QStringList lines = e->toPlainText().split('\n');
  bool first = true;
  for (const QString& line : lines) {
    if (first) {
      header();
      first = false;
    } else if (margin + y > height - margin) {
      // With height 1000, margin 100 and L = 40, lines go at y = 140 to 780, 17 of them; at 820
      // the sum 920 exceeds 900 and a new page starts.
      printer.newPage();
      header();
    }
    p.drawText(margin, margin + y, width, L, flags, line);
    y += L;
  }
  p.end();
}

void PTextEdit::fileCloseAll()
{
  if (currentEditor() == nullptr)
    return;
  if (anyModified() &&
      !Confirm(this, tr("Do you really want to close all files.\nChanges of unsaved files will be lost")))
    return;
  // The one question above covers all tabs, so each is removed unasked.
  while (fTabWidget->count() > 0) {
    removeTab(fTabWidget->currentIndex());
    focusCurrent();
  }
}

void PTextEdit::fileCloseAllOthers()
{
  if (currentEditor() == nullptr)
    return;
  if (anyModified() &&
      !Confirm(this, tr("Do you really want to close all files.\nChanges of unsaved files will be lost")))
    return;
  const QString title = fTabWidget->tabText(fTabWidget->currentIndex());
  int i = 0;
  // The index moves on only past a kept tab, since a removal shifts the next one into its place.
  // With A, B, C and B current, A goes at 0, B stays at 0, C goes at 1.
  while (fTabWidget->count() > 1 && i < fTabWidget->count()) {
    if (fTabWidget->tabText(i) != title)
      removeTab(i);
    else
      ++i;
  }
  focusCurrent();
}

void PTextEdit::fileExit()
{
  if (anyModified() && !Confirm(this, tr("Do you really want to exit from the applcation.\nChanges will be lost")))
    return;
  // The window is closed here, without its close event asking again; the
  // quit that follows closes the other windows.
  fExitConfirmed = true;
  // Qualified because the class has its own close signal, which hides QWidget::close.
  const bool closed = QWidget::close();
  // Reset in case the window refused to close, so that a later close asks again.
  fExitConfirmed = false;
  if (closed)
    QCoreApplication::quit();
}

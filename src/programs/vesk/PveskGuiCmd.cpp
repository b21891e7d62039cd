// The command line of the main window and its history file.
#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcessEnvironment>
#include <QTextStream>

#include <iostream>

#include "PDialogs.h"
#include "PFileUtil.h"
#include "PveskGui.h"
#include "PveskText.h"

using xelo::gui::Dialogs;

namespace
{
// Once the list holds this many entries, eventFilter() drops the oldest before it appends, so a
// 51st command pushes out the first.
constexpr int kMaxHistory = 50;
// Stored history entries keep this prefix, because eventFilter() saves the raw line; handleCmds()
// strips it before it looks at the command.
const char* kPrompt = "$ ";
} // namespace

// Records entered lines and walks through them with the arrow keys. fHistoryPos runs from 0
// (oldest) to n, where n is one past the newest entry and stands for an empty prompt. With three
// entries and the position at 3, Up shows entry 2, and Down then returns to 3 and the bare prompt.
bool PveskGui::eventFilter(QObject* obj, QEvent* ev)
{
  // A negative position means it has not been placed yet; it starts just behind the newest entry,
  // so the first Up shows the latest command.
  if (fHistoryPos < 0)
    fHistoryPos = static_cast<int>(fCmdHistory.size());
  if (obj != fCmdLine || ev->type() != QEvent::KeyPress)
    return QObject::eventFilter(obj, ev);
  const int key = static_cast<QKeyEvent*>(ev)->key();
  const int n = static_cast<int>(fCmdHistory.size());
  if (key == Qt::Key_Return) {
    const QString text = fCmdLine->text();
    // A line already stored is neither added again nor moved to the end, and it is not echoed a
    // second time in the history pane.
    if (!fCmdHistory.contains(text)) {
      if (fCmdHistory.size() >= kMaxHistory)
        fCmdHistory.removeFirst();
      fCmdHistory.append(text);
      fCmdLineHistory->insertPlainText(text + "\n");
      fCmdLineHistory->ensureCursorVisible();
    }
  } else if (key == Qt::Key_Up) {
    if (fHistoryPos > 0)
      --fHistoryPos;
    // The flush command empties the list without touching fHistoryPos, so the position can lie
    // beyond the end and must be checked before it is used as an index.
    if (fHistoryPos < n)
      fCmdLine->setText(fCmdHistory[fHistoryPos]);
  } else if (key == Qt::Key_Down) {
    if (fHistoryPos < n)
      ++fHistoryPos;
    fCmdLine->setText(fHistoryPos < n ? fCmdHistory[fHistoryPos] : QString(kPrompt));
  }
  // False lets the key travel on to the line edit; returning true here would swallow Return and
  // all typed characters.
  return false;
}

// Runs the typed command. Whole commands are compared first and ignore case; the prefix tests
// after them are case-sensitive and take the first match, so a new command must stand before any
// shorter prefix that would also match it. Text that fits nothing brings up the help.
void PveskGui::handleCmds()
{
  // The text has to be read before the next line puts the bare prompt back.
  QString cmd = fCmdLine->text();
  fCmdLine->setText(kPrompt);
  // Only "$" followed by a space is removed, so "$ path $HOME/m" becomes "path $HOME/m" and the
  // variable survives for setMacroPath().
  cmd = cmd.trimmed().remove(kPrompt).trimmed();
  auto is = [&](const char* word) { return cmd.compare(QLatin1String(word), Qt::CaseInsensitive) == 0; };
  const QStringList words = cmd.split(' ', Qt::SkipEmptyParts);
  // Guards the access to words[1] below: a command without an argument is reported and the caller
  // skips its action. Words after the second are ignored.
  auto needWord = [&](const char* name) {
    if (words.size() < 2) {
      Dialogs().Critical(this, "ERROR", QString("Found command '%1' without variable.").arg(name));
      return false;
    }
    return true;
  };

  if (is("exit") || is("quit")) {
    aboutToQuit();
  } else if (is("load") || is("open")) {
    fileOpen();
  } else if (is("dump collections")) {
    toolDumpCollections();
  } else if (is("dump XY")) {
    toolDumpXY();
  } else if (is("refresh")) {
    refresh();
  } else if (is("plot")) {
    plot();
  } else if (cmd.startsWith("macro")) {
    if (words.size() == 2) {
      // The name is handed over through the member; createMacro() clears it again after a
      // successful write.
      fMacroName = words[1];
      createMacro();
    } else {
      Dialogs().Critical(this, "ERROR", QString("wrong macro cmd: %1.\nPlease check the help.").arg(cmd));
    }
  } else if (cmd.startsWith("path")) {
    Dialogs().Information(this, "INFO", "set's eventually the path for the macros to be saved.");
    if (words.size() == 2)
      setMacroPath(words[1]);
    else
      Dialogs().Critical(this, "ERROR", QString("wrong path cmd: %1.\nPlease check the help.").arg(cmd));
  } else if (cmd.startsWith("select") || cmd.startsWith("sc")) {
    selectCollection(cmd);
  } else if (cmd.startsWith("x")) {
    if (needWord("x"))
      addX(words[1]);
  } else if (cmd.startsWith("y")) {
    if (needWord("y"))
      addY(words[1]);
  } else if (cmd.startsWith("ditto")) {
    addDitto();
  } else if (cmd.startsWith("rmx")) {
    if (needWord("rmx"))
      removeX(words[1]);
  } else if (cmd.startsWith("rmy")) {
    if (needWord("rmy"))
      removeY(words[1]);
  } else if (cmd.startsWith("norm")) {
    // With a missing or surplus word the flag stays empty and ends in the error branch, which
    // leaves the setting as it is.
    const QString flag = words.size() == 2 ? words[1].trimmed() : QString();
    if (flag.compare("true", Qt::CaseInsensitive) == 0)
      fNormalizeAction->setChecked(true);
    else if (flag.compare("false", Qt::CaseInsensitive) == 0)
      fNormalizeAction->setChecked(false);
    else
      Dialogs().Critical(this, "ERROR", "found wrong norm cmd, will ignore it.");
  } else if (cmd.startsWith("add var")) {
    addVar();
  } else if (cmd.startsWith("flush")) {
    // Only the list and the pane are emptied here; the history file changes when writeCmdHistory()
    // runs during aboutToQuit().
    fCmdHistory.clear();
    fCmdLine->setText(kPrompt);
    fCmdLineHistory->clear();
    fCmdLineHistory->insertPlainText("$");
  } else {
    helpCmds();
  }
}

// Stores the macro directory and expands a leading "~" or environment variable. With HOME set to
// /home/u, "~/macros" turns into "$HOME/macros", the name is cut at the slash to HOME, and the
// result is "/home/u/macros". A path that does not begin with "$" after the tilde step is kept as
// it stands.
void PveskGui::setMacroPath(const QString& word)
{
  fMacroPath = QString(word).replace("~", "$HOME");
  if (!fMacroPath.startsWith("$"))
    return;
  QString name = QString(fMacroPath).remove("$");
  const qsizetype slash = name.indexOf('/');
  // Without a slash the whole rest is the variable name, as in "$HOME".
  if (slash > 0)
    name = name.left(slash);
  const QString value = QProcessEnvironment::systemEnvironment().value(name);
  if (!value.isEmpty()) {
    fMacroPath.replace("$" + name, value);
  } else {
    // An unset or empty variable leaves no directory at all, and createMacro() then uses the bare
    // file name.
    fMacroPath.clear();
    Dialogs().Critical(this, "ERROR", QString("Environment variable '%1' not present. Typo?!").arg("$" + name));
  }
}

void PveskGui::helpCmds()
{
  // The pieces are shown as rich text, so angle brackets around placeholders must be written as
  // entities or they would be taken for tags.
  const QStringList pieces{
      "<b>help:</b> this help.",
      "<b>add var</b>: allows to add a variable which is formula of collection vars.",
      "<b>ditto</b>: addX/Y for the new selection as for the previous ones.",
      "<b>dump collections:</b> dumps all currently loaded collections.",
      "<b>dump XY:</b> dumps X/Y tree.",
      "<b>exit/quit:</b> close vesk.",
      "<b>load:</b> calls the open file dialog.",
      "<b>norm &lt;flag&gt;:</b> normalize plots to maximum if &lt;flag&gt; is true",
      "<b>macro &lt;fln&gt;:</b> saves the X/Y data as a ROOT macro (*.C).",
      "<b>path &lt;macroPath&gt;:</b> sets the path to the place where the macros will be saved.",
      "<b>plot:</b> plot the X/Y data.",
      "<b>refresh:</b> refresh the currently selected collection.",
      "<b>select &lt;nn&gt;:</b> select collection in GUI.",
      "&nbsp;&nbsp;&nbsp;&nbsp;&lt;nn&gt; is either the collection name or the row number.",
      "<b>x &lt;param_name&gt; / y &lt;param_name&gt;:</b> add the parameter to the select axis.",
      "<b>rmx &lt;param_name&gt; / rmy &lt;param_name&gt;:</b> remove the parameter of the select axis.",
      "<b>flush:</b> flush the history buffer."};
  Dialogs().Information(this, "cmd help", pieces.join("<br>"));
}

// Replaces the in-memory history with the entries of the file. If there is no directory or the
// file cannot be read, the method returns before the clear and the current list stays.
void PveskGui::readCmdHistory()
{
  const QString dir = vesk::VeskDir();
  if (dir.isEmpty())
    return;
  // a regular file only: a pipe in its place is never waited on
  std::string text, why;
  if (!pxelo::ReadFileWithState(QFile::encodeName(dir + "/vesk_history.txt").toStdString(), text, nullptr, why)) {
    std::cerr << std::endl
              << "***********" << std::endl
              << "**WARNING** readCmdHistory(): couldn't open vesk_history.txt for reading ..." << std::endl
              << "***********" << std::endl;
    return;
  }
  fCmdHistory.clear();
  QString all = QString::fromUtf8(text);
  QTextStream in(&all, QIODevice::ReadOnly | QIODevice::Text);
  while (!in.atEnd()) {
    const QString line = in.readLine();
    // Lines starting with "%" are the header and footer that writeCmdHistory() puts around the
    // entries, not commands.
    if (line.isEmpty() || line.startsWith("%"))
      continue;
    fCmdHistory << line;
  }
}

// Writes one entry per line, oldest first, so that readCmdHistory() restores the same order.
// Failure is only reported on the error stream and does not stop the quit procedure that calls
// this.
void PveskGui::writeCmdHistory()
{
  const QString dir = vesk::VeskDir();
  if (dir.isEmpty())
    return;
  // Creates the directory, with missing parents, before the file is written into it.
  QDir().mkpath(dir);
  QString text = "% vesk history file\n% " + QDateTime::currentDateTime().toString("HH:mm:ss - yy/MM/dd") + "\n";
  for (const QString& entry : fCmdHistory)
    text += entry + "\n";
  text += "% end vesk history file\n";
  std::string why;
  if (!pxelo::WriteFileAtomic((dir + "/vesk_history.txt").toLocal8Bit().toStdString(), text.toUtf8().toStdString(),
                              &why))
    std::cerr << std::endl
              << "***********" << std::endl
              << "**WARNING** writeCmdHistory(): couldn't write vesk_history.txt: " << why << std::endl
              << "***********" << std::endl;
}

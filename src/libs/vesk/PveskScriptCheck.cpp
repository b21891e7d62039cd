/*
 * Turns a plotter script into clean command lines and checks them all before any of them runs. The
 * reader strips comments and squeezes white space, and the checker relies on that form because it
 * recognises a command by how its line starts. The checker walks the lines once, in script order,
 * counting loads and noting variables, so a link can only refer to a load and a variable that
 * stand above it. The first faulty command prints its message on standard error and ends the check
 * with a negative code.
 */
#include "PveskScriptCheck.h"

#include <QFile>
#include <QTextStream>

#include <iostream>

#include "PFileUtil.h"
#include "PveskText.h"

namespace
{

constexpr const char* kStars16 = "****************";

// An empty line (unless leadingEmpty is false), sixteen asterisks, the
// lines, sixteen asterisks.
void FrameA(const QStringList& lines, bool leadingEmpty = true)
{
  if (leadingEmpty)
    std::cerr << std::endl;
  std::cerr << kStars16 << std::endl;
  for (const QString& l : lines)
    std::cerr << l.toUtf8().constData() << std::endl;
  std::cerr << kStars16 << std::endl;
}

QString Found(const QString& line, const char* rest)
{
  return QStringLiteral("**SYNTAX ERROR** found '") + line + QStringLiteral("'. ") + QLatin1String(rest);
}

// The "$" parts of a path argument name set, non-empty variables.
int CheckPathVariables(const QString& line, const QString& command)
{
  // The line has been normalised, so exactly one blank follows the command word and what remains
  // is the path: "savePath $HOME/plots" leaves "$HOME/plots", and of its parts "$HOME" and "plots"
  // only the first is looked up.
  QString path = line;
  path.remove(command + u' ');
  for (const QString& part : path.split(u'/', Qt::KeepEmptyParts)) {
    // Only a part that begins with "$" is looked up. The empty part before a leading "/" passes.
    if (part.startsWith(u'$') && !vesk_bash_variable_exists(part)) {
      FrameA({QStringLiteral("**SYNTAX ERROR** found in command '") + line +
              QStringLiteral("' an empty bash variable '") + part + QStringLiteral("'.")});
      return -2;
    }
  }
  return 0;
}

// The extension of the file named in a plot or macro line, lower-cased.
QString Extension(const QString& line)
{
  // The whole line is split, not just the file name. "plot a.b.PDF" gives "pdf", while "plot fig"
  // has no dot and comes back whole as "plot fig", which matches no allowed extension.
  const QStringList parts = line.split(u'.', Qt::SkipEmptyParts);
  return parts.isEmpty() ? QString() : parts.last().toLower();
}

// Checks one "col <nn> : <var_name>" line against the loads and variables seen so far, and marks
// the variable as linked on success. Each kind of failure has its own code: -1 for the word count,
// -2 for a missing colon or a bad number, -3 for the range, -4 for an error variable and -5 for an
// unknown name.
int CheckLink(const QString& line, const QStringList& words, int loads, const QStringList& vars, QList<bool>& linked)
{
  const QStringList syntax{
      Found(line, "Syntax for variable collection linking is:"),
      QStringLiteral("   col <nn> : <var_name>. Where <nn> is the collection index, and <var_name> the variable name "
                     "to be linked.")};
  // The colon must stand alone between blanks: "col 0 : asym" has four words, "col 0: asym" only
  // three and fails.
  if (words.size() != 4) {
    FrameA(syntax);
    return -1;
  }
  if (words[2] != QStringLiteral(":")) {
    FrameA(syntax);
    return -2;
  }
  int idx = 0;
  if (!vesk::ToInt32(words[1], idx)) {
    FrameA(syntax + QStringList{QStringLiteral("   collection index is not a number here!")});
    return -2;
  }
  const QString in = QStringLiteral("**SYNTAX ERROR** in '") + line + QStringLiteral("'.");
  // loads counts the load lines above this one. After two of them 0 and 1 are valid, and 2 gives
  // -3.
  if (idx < 0 || idx >= loads) {
    FrameA({in, QStringLiteral("   Requested collection '%1' is out-of-range.").arg(idx),
            QStringLiteral("   Only %1 or present.").arg(loads),
            QStringLiteral("   Collection indexing starts at 0, not 1.")});
    return -3;
  }
  if (words[3].endsWith(QStringLiteral("Err"))) {
    FrameA({in, QStringLiteral("  Only variables can be linked, NOT error variables."),
            QStringLiteral("  Error variables are linked implicitly.")});
    return -4;
  }
  const qsizetype var = vars.indexOf(words[3]);
  if (var < 0) {
    FrameA({in, QStringLiteral("  Variable to be linked not defined yet.")});
    return -5;
  }
  // var is a valid index here as well, because the checker appends to vars and linked together.
  linked[var] = true;
  return 0;
}

} // namespace

int vesk_script_read(const char* fln, QStringList& list)
{
  QFile file(QString::fromLocal8Bit(fln));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    std::cerr << std::endl
              << "*********" << std::endl
              << "**ERROR** couldn't open '" << fln << "'." << std::endl
              << "*********" << std::endl;
    return -1;
  }
  // Reached only once the file is open, so a name that cannot be read is not registered.
  pxelo::RegisterInput(fln);
  QTextStream in(&file);
  while (!in.atEnd()) {
    // simplified() trims the line and turns each run of white space, tabs included, into one
    // blank. The comment tests here and the prefix tests of the syntax check need the first
    // character to be the first visible one.
    QString line = in.readLine().simplified();
    if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u'%') || line.startsWith(QStringLiteral("//")))
      continue;
    // Each pass cuts at the first place its marker occurs in what is left, so the line ends before
    // the earliest marker of any kind. Markers count anywhere, so "#", "%" and "//" cannot be part
    // of a file name or path.
    for (const QString& marker : {QStringLiteral("#"), QStringLiteral("%"), QStringLiteral("//")}) {
      const qsizetype at = line.indexOf(marker);
      if (at >= 0)
        line.truncate(at);
    }
    // The second simplified() drops the blank left in front of a removed comment. The result is
    // not empty, since lines that begin with a marker were skipped above.
    list.append(line.simplified());
  }
  return 0;
}

bool vesk_bash_variable_exists(const QString& str)
{
  // Only the "$" is taken off, so "$NAME" is the form understood. A lone "$" leaves an empty name
  // and counts as not set.
  QString name = str;
  name.remove(u'$');
  return !name.isEmpty() && !qEnvironmentVariable(name.toLocal8Bit().constData()).isEmpty();
}

int vesk_script_syntax_check(const QStringList& list)
{
  int loads = 0;
  QStringList vars;
  QList<bool> linked;
  for (const QString& line : list) {
    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    int rc = 0;
    // Must be tested before "load", which is a prefix of it. Otherwise a loadPath line would count
    // as a loaded collection.
    if (line.startsWith(QStringLiteral("loadPath"))) {
      if (words.size() < 2) {
        FrameA({Found(line, "<path> is missing.")});
        return -1;
      }
      rc = CheckPathVariables(line, QStringLiteral("loadPath"));
    } else if (line.startsWith(QStringLiteral("load"))) {
      if (words.size() < 2) {
        FrameA({Found(line, "At least one collection file name is expected.")});
        return -1;
      }
      // Adds one for each load line. The count is the upper limit for col indices further down,
      // and zero at the end fails the script.
      ++loads;
    } else if (line.startsWith(u'x')) {
      // One x name but one or more y names: a plot entry holds a single x label and a list of y
      // labels, as buildMacro uses them.
      if (words.size() != 2) {
        FrameA({Found(line, "Only one variable name is accepted.")});
        return -1;
      }
    } else if (line.startsWith(u'y')) {
      if (words.size() < 2) {
        FrameA({Found(line, "At least one variable name is needed.")});
        return -1;
      }
    } else if (line.startsWith(QStringLiteral("select "))) {
      // The prefix tested above includes the blank, so "selectAll" does not end up here. A bare
      // "select" matches no branch and is reported as unrecognised.
      if (words.size() != 2) {
        FrameA({Found(line, "Only one row-number of collection name is accepted.")});
        return -1;
      }
    } else if (line.startsWith(QStringLiteral("selectAll"))) {
      if (line != QStringLiteral("selectAll")) {
        FrameA({Found(line, "selectAll doesn't accept any options.")});
        return -1;
      }
    } else if (line.startsWith(QStringLiteral("savePath"))) {
      if (words.size() != 2) {
        FrameA({Found(line, "Only one save path is accepted.")});
        return -1;
      }
      // plots and macros are written there: a path from an unset variable
      // would point elsewhere (the file-system root)
      rc = CheckPathVariables(line, QStringLiteral("savePath"));
    } else if (line.startsWith(QStringLiteral("plot")) || line.startsWith(QStringLiteral("macro"))) {
      const bool plot = line.startsWith(QStringLiteral("plot"));
      if (words.size() != 2) {
        FrameA({Found(line, "Only one file name is accepted.")});
        return -1;
      }
      const QString ext = Extension(line);
      // The extension arrives in lower case, so the single entry "c" also accepts the usual "macro
      // fig.C".
      const QStringList allowed = plot ? QStringList{"pdf", "jpg", "png", "svg", "gif"} : QStringList{"c"};
      if (!allowed.contains(ext)) {
        FrameA({QStringLiteral("**SYNTAX ERROR** found extension ") + ext + QStringLiteral(" in '") + line +
                    QStringLiteral("' which is not supported."),
                plot ? QStringLiteral("   Currently only: pdf, jpg, png, svg, and gif are supported.")
                     : QStringLiteral("   Currently only: C are supported.")});
        return -2;
      }
    } else if (line.startsWith(QStringLiteral("norm"))) {
      // no arguments looked at
    } else if (line.startsWith(QStringLiteral("var"))) {
      if (words.size() < 2) {
        FrameA({QStringLiteral("**SYNTAX ERROR** found '") + line + QStringLiteral("'."),
                QStringLiteral("   Illegal variable definition.")});
        return -1;
      }
      // Only the name is taken; the expression after it is not examined here. Both lists must grow
      // together, because CheckLink uses an index found in vars on linked.
      vars.append(words[1]);
      linked.append(false);
    } else if (line.startsWith(QStringLiteral("col"))) {
      rc = CheckLink(line, words, loads, vars, linked);
    } else {
      std::cerr << "*********" << std::endl
                << "**ERROR** found unrecognized script command: '" << line.toUtf8().constData() << "'." << std::endl
                << "*********" << std::endl;
      vesk_script_syntax();
      return -3;
    }
    // rc is set only by the path and link checks; the other branches return their code directly.
    if (rc != 0)
      return rc;
  }

  // A script without any command passes with 0. One that has commands but loads nothing is
  // refused, and gets the help text as well.
  if (!list.isEmpty() && loads == 0) {
    FrameA({QStringLiteral("**SYNTAX ERROR** no data loaded.")}, false);
    vesk_script_syntax();
    return -4;
  }
  // An unlinked variable only causes a warning and the result stays 0. Names ending in "Err" are
  // left out because CheckLink refuses to link them.
  for (qsizetype i = 0; i < vars.size(); ++i) {
    if (vars[i].endsWith(QStringLiteral("Err")) || linked[i])
      continue;
    std::cerr << kStars16 << std::endl
              << "**  WARNING   **" << std::endl
              << kStars16 << std::endl
              << "  Found unlinked variable : " << vars[i].toUtf8().constData() << std::endl
              << kStars16 << std::endl;
  }
  return 0;
}

void vesk_script_syntax()
{
  std::cout << std::endl
            << "SCRIPT COMMANDS:" << std::endl
            << "   Lines starting with '#', '%', or '//' are comments and will be ignored." << std::endl
            << "   The same is true for empty lines. Comments are also allowed at the end" << std::endl
            << "   for a command, i.e. loadPath ./ # the best place ever." << std::endl
            << std::endl
            << "   load <coll>     : load a collection. <coll> is the filename of the" << std::endl
            << "                     collection (*.db, *.dat)" << std::endl
            << "   loadPath <path> : set the load path to <path>; accepting bash variables" << std::endl
            << "                     like $HOME, etc." << std::endl
            << "   x <var-name>    : set a x-axis variable. <var-name> is a data tag of" << std::endl
            << "                     the db/dat-file." << std::endl
            << "   y <var-name>    : set a y-axis variable. <var-name> is a data tag of" << std::endl
            << "                     the db/dat-file." << std::endl
            << "   select <nn>     : select collection <nn>, where <nn> is the row-number" << std::endl
            << "                     or the name of the collection to be selected." << std::endl
            << "   selectAll       : i.e. already set addX, addY will apply to ALL collections" << std::endl
            << "                     present." << std::endl
            << "   savePath <path> : sets the save path to <path>; accepting bash variables" << std::endl
            << "                     like $HOME, etc." << std::endl
            << "   plot <fln>      : where <fln> is the file name with extension under which" << std::endl
            << "                     the plot should be saved." << std::endl
            << "   macro <fln>     : where <fln> is the file name under which the root macro" << std::endl
            << "                     should be saved." << std::endl
            << "   var <var_name> = <expr> : defines a variable." << std::endl
            << "                             <expr> is a mathematical expression where" << std::endl
            << "                             collection variables are addressed via the '$'," << std::endl
            << "                             e.g. dataT is addressed by $dataT, etc." << std::endl
            << "   col <nn> : <var_name>   : links <var_name> to the collection <nn>, where" << std::endl
            << "                             <nn> is the number of the collection as defined" << std::endl
            << "                             by the order of load, starting with 0." << std::endl
            << std::endl;
}

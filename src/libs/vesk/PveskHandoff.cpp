/*
 * Turns x/y sets into a commented text file, passes that file's path through a System V message
 * queue, and parses the text back into collections for drawing, listing or export. On the sending
 * side, WriteDataText checks and formats the sets, WriteDataFile stores the result, and
 * SendPlotMessage posts the path on the queue held by PveskInstanceClaim. On the receiving side,
 * OpenOwnQueue finds the same queue through the key file, ReceivePlotMessage yields the path and
 * ReadPlotData the collections. The key file must exist before a key can be made from it, and the
 * data file should be complete before its path is sent. DataBlock and ParsePlotData share one line
 * format, so a change to either needs the matching change in the other.
 */
#include "PveskHandoff.h"

#include "PFileUtil.h"
#include "PveskText.h"
#include "StrUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <locale>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef XELO_INSTALL_BINDIR
// Fallback for builds that define no install folder; FindPlotProgram looks there last.
#define XELO_INSTALL_BINDIR "/usr/local/bin"
#endif

namespace vesk
{

namespace
{

// The reader cuts label lines at ':' and ','.
QString SafeTitle(QString t)
{
  // Each mark becomes one blank, so "a:b,c" turns into "a b c". Left in, they would add tokens to
  // the label line and shift the titles, which ParsePlotData takes from fixed positions.
  t.replace(QLatin1Char(':'), QLatin1Char(' '));
  t.replace(QLatin1Char(','), QLatin1Char(' '));
  return t;
}

// Tests UTF-16 units; a character stored as a surrogate pair fails too, since both halves lie
// above 0xff. Callers need this before toLatin1(), which cannot represent such characters and
// would yield a different path.
bool FitsLatin1(const QString& s)
{
  for (const QChar c : s)
    if (c.unicode() > 0xff)
      return false;
  return true;
}

// Bytes for system calls that take a path: the Latin-1 text decoded back
// and encoded for the file system, the same on both sides.
QByteArray SysPath(const QString& path)
{
  return QFile::encodeName(path);
}

// Layout required by msgsnd and msgrcv: a long type followed by the text. The text has 512 bytes,
// for a path of 511 and its zero; the sizes given to those calls count mtext only, not mtype.
struct MsgBuf {
  long mtype;
  char mtext[kMaxMessagePath + 1];
};

const char* const kQueueOpenError = "Couldn't open the IPC message queue.";

QString QueueRemoveError(int qid)
{
  return QStringLiteral("**ERROR** couldn't removed the message queue (msqid=%1).").arg(qid);
}

} // namespace

// ---- data file ------------------------------------------------------------

std::string NonFinitePointWarning(const std::string& yLabel, const std::string& xLabel, size_t point, double x,
                                  double y)
{
  std::ostringstream s;
  // The classic locale keeps a decimal point and no digit grouping, whatever global locale the
  // program has set.
  s.imbue(std::locale::classic());
  s << "**WARNING** " << yLabel << " against " << xLabel << ": point " << point << " (x=" << x << ", y=" << y
    << ") is not a finite number and is left out.";
  return s.str();
}

namespace
{

// The x value counts as well, so one infinite x drops the point for every y parameter of the set.
// k must be below the length of all four vectors, which WriteDataText checks before calling.
bool PointFinite(const PveskHandoffSet& set, const PveskHandoffY& y, size_t k)
{
  return std::isfinite(set.x[k]) && std::isfinite(y.value[k]) && std::isfinite(y.posErr[k]) &&
         std::isfinite(y.negErr[k]);
}

// The block of one collection: its label line and one line per point k for
// which take(k) holds; the y parameters ys of the set, each divided by its
// divisor.
QString DataBlock(const PveskHandoffSet& set, const QList<int>& ys, const std::vector<double>& divisor,
                  const std::function<bool(size_t)>& take)
{
  // The "% collName" line makes the reader start a collection and the "% end" line makes it store
  // one; other lines starting with '%' are skipped there.
  QString out = QStringLiteral("% ---------\n% collName = ") + set.collName + QStringLiteral("\n% start ---\n");
  out += QStringLiteral("xLabel: ") + SafeTitle(set.xTitle) + QStringLiteral(", ");
  for (int i = 0; i < ys.size(); ++i) {
    out += QStringLiteral("yLabel: ") + SafeTitle(set.y[ys[i]].title);
    out += (i + 1 < ys.size()) ? QStringLiteral(", ") : QStringLiteral("\n");
  }
  for (size_t k = 0; k < set.x.size(); ++k) {
    if (!take(k))
      continue;
    out += MacroNum(set.x[k]);
    for (int j : ys) {
      const PveskHandoffY& y = set.y[j];
      // The divisor is looked up by the parameter's position in the set, not in ys, so a block
      // holding only parameter 2 still uses divisor 2.
      const double d = divisor[static_cast<size_t>(j)];
      // Errors are scaled with their value to keep their relative size: value 50 with error 5 and
      // divisor 200 gives 0.25 and 0.025. Each y parameter adds three numbers after the single x.
      out += QStringLiteral(", ") + MacroNum(y.value[k] / d) + QStringLiteral(", ") + MacroNum(y.posErr[k] / d) +
             QStringLiteral(", ") + MacroNum(y.negErr[k] / d);
    }
    out += QLatin1Char('\n');
  }
  out += QStringLiteral("% end -----\n");
  return out;
}

} // namespace

// Works set by set: check the lengths, warn of non-finite points, choose the divisors, then append
// one or more blocks. A bad set discards the text of the earlier sets too, while warnings already
// added stay in the caller's list.
QString WriteDataText(const QString& dataPath, const QDateTime& now, const QList<PveskHandoffSet>& sets, bool normalize,
                      QStringList& warnings, QString& error)
{
  error.clear();
  QString out;
  out += QStringLiteral("% path file name: ") + dataPath + QLatin1Char('\n');
  out +=
      QStringLiteral("% creation time : ") + now.toString(QStringLiteral("yyyy.MM.dd - hh:mm:ss")) + QLatin1Char('\n');
  out += QStringLiteral("%\n");
  for (const PveskHandoffSet& set : sets) {
    if (set.y.isEmpty()) {
      error = QStringLiteral("No y-axis parameter for '%1', coll: '%2'").arg(set.xTitle, set.collName);
      return {};
    }
    // These length checks must come before PointFinite, which indexes all the vectors with the
    // same k.
    const size_t n = set.x.size();
    for (const PveskHandoffY& y : set.y) {
      if (y.value.size() != n || y.posErr.size() != n || y.negErr.size() != n) {
        error = QStringLiteral("Number of y-axis values of '%1' (coll: '%2') differs from the number of x-axis "
                               "values (%3).")
                    .arg(y.title, set.collName)
                    .arg(n);
        return {};
      }
    }
    // a point that is no finite number is left out, with the warning of the
    // script mode (the reader takes no such number)
    bool allFinite = true;
    // Warnings are given per y parameter, so a non-finite x in a set with three of them is
    // reported three times.
    for (const PveskHandoffY& y : set.y) {
      for (size_t k = 0; k < n; ++k) {
        if (PointFinite(set, y, k))
          continue;
        allFinite = false;
        warnings << QString::fromStdString(
            NonFinitePointWarning(y.title.toStdString(), set.xTitle.toStdString(), k, set.x[k], y.value[k]));
      }
    }
    // A divisor of 1 leaves numbers unchanged, so DataBlock can divide without knowing whether
    // normalization was asked for.
    std::vector<double> divisor(set.y.size(), 1.0);
    if (normalize) {
      for (int j = 0; j < set.y.size(); ++j) {
        // Only finite points compete, as an infinite maximum would turn the finite values into 0.
        // Values 2, 8 and 4 give divisor 8 and are written as 0.25, 1 and 0.5. If nothing exceeds
        // 0, the divisor stays 1, which avoids dividing by zero or flipping signs.
        double max = 0.0;
        for (size_t k = 0; k < n; ++k)
          if (PointFinite(set, set.y[j], k) && set.y[j].value[k] > max)
            max = set.y[j].value[k];
        if (max > 0.0)
          divisor[j] = max;
        else
          warnings << QStringLiteral("'%1' (coll: '%2') has no positive value and is not normalized.")
                          .arg(set.y[j].title, set.collName);
      }
    }
    if (allFinite) {
      QList<int> ys;
      for (int j = 0; j < set.y.size(); ++j)
        ys << j;
      out += DataBlock(set, ys, divisor, [](size_t) { return true; });
      continue;
    }
    // a line holds one point of every y parameter: each gets a block of its
    // own, with its finite points
    for (int j = 0; j < set.y.size(); ++j)
      out += DataBlock(set, {j}, divisor, [&](size_t k) { return PointFinite(set, set.y[j], k); });
  }
  return out;
}

bool WriteDataFile(const QString& dataPath, const QString& text, QString& error)
{
  std::string why;
  if (!pxelo::WriteFileAtomic(SysPath(dataPath).toStdString(), text.toUtf8().toStdString(), &why)) {
    error = QStringLiteral("Couldn't write necessary temporary file! (%1)").arg(QString::fromStdString(why));
    return false;
  }
  return true;
}

// Walks the lines with one collection under construction and copies it to out only at its "% end"
// line; a block cut off before that line is not delivered. Data lines are judged against
// labelCount, so the label line has to precede them.
int ParsePlotData(const QString& text, QList<PDataCollection>& out, QString& error, QStringList* warnings)
{
  out.clear();
  error.clear();
  PDataCollection coll;
  int labelCount = 0;
  size_t point = 0; // data lines of the collection
  const QStringList lines = text.split(QLatin1Char('\n'));
  for (QString line : lines) {
    if (line.endsWith(QLatin1Char('\r')))
      line.chop(1);
    if (line.isEmpty())
      continue;
    if (line.startsWith(QLatin1Char('%'))) {
      if (line.contains(QLatin1String("% collName"))) {
        coll = PDataCollection();
        const int eq = line.indexOf(QLatin1Char('='));
        // Skips the equals sign and the blank after it: "% collName = run A" yields "run A".
        coll.name = eq < 0 ? QString() : line.mid(eq + 2);
        labelCount = 0;
        point = 0;
      } else if (line.contains(QLatin1String("% end"))) {
        out.append(coll);
      }
      continue;
    }
    const std::string bytes = line.toStdString();
    if (line.contains(QLatin1String("xLabel:"))) {
      // Keywords and titles alternate, so "xLabel: T, yLabel: A, yLabel: B" has its titles at
      // tokens 1, 3 and 5. Fewer than four tokens means that no y title is present.
      const std::vector<std::string> tok = strutil::Tokenize(bytes, ":,");
      if (tok.size() <= 3) {
        error = QStringLiteral("**ERROR** label line doesn't contain sufficient information.");
        return -3;
      }
      coll.xLabel = QString::fromStdString(tok[1]);
      coll.yLabel.clear();
      for (size_t i = 3; i < tok.size(); i += 2)
        coll.yLabel << QString::fromStdString(tok[i]);
      // Counts the x label together with the y labels; the later loops therefore run to labelCount
      // - 1.
      labelCount = 1 + static_cast<int>(coll.yLabel.size());
      continue;
    }
    const std::vector<std::string> tok = strutil::Tokenize(bytes, ", ");
    // One x plus three numbers per y parameter: two y titles make labelCount 3 and need 7 tokens.
    // Without a label line the count is 0 and the expected number -2, which no line can match; the
    // signed cast keeps that comparison meaningful.
    if (static_cast<long>(tok.size()) != 3L * labelCount - 2) {
      error = QStringLiteral("**ERROR** number of token in data line (%1) is inconsistent with no of labels (%2).")
                  .arg(tok.size())
                  .arg(labelCount);
      return -4;
    }
    for (const std::string& t : tok) {
      if (!strutil::IsFloat(t)) {
        error =
            QStringLiteral("**ERROR** token found in data line is not a number (%1).").arg(QString::fromStdString(t));
        return -5;
      }
    }
    std::vector<double> num;
    num.reserve(tok.size());
    for (const std::string& t : tok)
      num.push_back(strutil::Atof(t));
    // The y lists are created at the first data line, so a collection with labels but no data has
    // titles and an empty yValue. Code that walks yLabel must check the size of yValue, as
    // DebugListing does.
    while (coll.yValue.size() < labelCount - 1)
      coll.yValue.append(QList<PDataPoint>());
    // a number beyond the range of a real ("-1e999") is none: its point is
    // left out, with the warning of the script mode; the line holds one
    // point of every y parameter, so the others go with it
    bool finite = true;
    for (int j = 0; j + 1 < labelCount; ++j) {
      // Parameter j has its value and two errors at at + 1 to at + 3; for j = 1 these are tokens
      // 4, 5 and 6. Token 0 is the shared x.
      const size_t at = static_cast<size_t>(3 * j);
      bool ok = std::isfinite(num[0]);
      for (size_t e = 1; e <= 3; ++e)
        ok = ok && std::isfinite(num[at + e]);
      if (!ok && warnings != nullptr)
        *warnings << QString::fromStdString(NonFinitePointWarning(
            coll.yLabel.value(j).toStdString(), coll.xLabel.toStdString(), point, num[0], num[at + 1]));
      finite = finite && ok;
    }
    // Dropped lines are counted too, so the number in a warning is the data line's position in its
    // collection, starting at 0.
    ++point;
    if (!finite) {
      // More than two labels means at least two y parameters; with just one there are no other
      // points to mention.
      if (warnings != nullptr && labelCount > 2)
        *warnings << QStringLiteral("**WARNING** the other points of that line are left out with it.");
      continue;
    }
    // x and the y values are added only after the whole line has passed, which keeps xValue and
    // each y list the same length with matching indices.
    coll.xValue.push_back(num[0]);
    for (int j = 0; j + 1 < labelCount; ++j) {
      const size_t at = static_cast<size_t>(3 * j);
      PDataPoint p;
      p.y = num[at + 1];
      p.eYpos = num[at + 2];
      p.eYneg = num[at + 3];
      coll.yValue[j].append(p);
    }
  }
  return 0;
}

int ReadPlotData(const QString& fileName, QList<PDataCollection>& out, QString& error, QStringList* warnings)
{
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) {
    // Cleared here because ParsePlotData, which otherwise does it, is not reached; the caller must
    // not mistake earlier collections for this file's.
    out.clear();
    error = QStringLiteral("**ERROR** Couldn't open ") + fileName;
    return -1;
  }
  return ParsePlotData(QString::fromUtf8(f.readAll()), out, error, warnings);
}

QString DebugListing(const QList<PDataCollection>& collections)
{
  QString s;
  for (int i = 0; i < collections.size(); ++i) {
    const PDataCollection& c = collections[i];
    s += QStringLiteral("debug> collection %1\n").arg(i);
    s += QStringLiteral("debug> name    : ") + c.name + QLatin1Char('\n');
    s += QStringLiteral("debug> x-label : ") + c.xLabel + QLatin1Char('\n');
    s += QStringLiteral("debug> x-vales : \ndebug> ");
    for (double x : c.xValue)
      s += MacroNum(x) + QStringLiteral(", ");
    s += QLatin1Char('\n');
    for (int j = 0; j < c.yLabel.size(); ++j) {
      s += QStringLiteral("debug> y-label : ") + c.yLabel[j] + QLatin1Char('\n');
      s += QStringLiteral("debug> y-values %1: \n").arg(j);
      // Titles can exist without value lists when no data line followed the labels.
      if (j < c.yValue.size())
        for (int k = 0; k < c.yValue[j].size(); ++k) {
          const PDataPoint& p = c.yValue[j][k];
          // The negative error is printed before the positive one, the reverse of the data file's
          // order.
          s += QStringLiteral("debug> %1: ").arg(k) + MacroNum(p.y) + QLatin1Char('(') + MacroNum(p.eYneg) +
               QLatin1Char('/') + MacroNum(p.eYpos) + QStringLiteral(")\n");
        }
    }
    s += QLatin1Char('\n');
  }
  return s;
}

// Places the collections side by side: each has an x column followed by value, ErrPos and ErrNeg
// for each y title. Rows are matched by index, not by x value, so one row may hold different x
// values.
QString ExportText(const QList<PDataCollection>& collections)
{
  QString s = QStringLiteral("% ");
  size_t rows = 0;
  for (int i = 0; i < collections.size(); ++i) {
    const PDataCollection& c = collections[i];
    rows = std::max(rows, c.xValue.size());
    s += c.xLabel + QStringLiteral(", ");
    for (int j = 0; j < c.yLabel.size(); ++j) {
      const QString& t = c.yLabel[j];
      s += t + QStringLiteral(", ") + t + QStringLiteral("ErrPos, ") + t + QStringLiteral("ErrNeg");
      if (!(i + 1 == collections.size() && j + 1 == c.yLabel.size()))
        s += QStringLiteral(", ");
    }
  }
  s += QLatin1Char('\n');
  for (size_t r = 0; r < rows; ++r) {
    for (int i = 0; i < collections.size(); ++i) {
      const PDataCollection& c = collections[i];
      // A collection that has run out of points still writes its x separator, so that the columns
      // of the collections after it stay in place.
      s += r < c.xValue.size() ? MacroNum(c.xValue[r]) + QStringLiteral(", ") : QStringLiteral(" , ");
      for (int j = 0; j < c.yValue.size(); ++j) {
        const bool last = i + 1 == collections.size() && j + 1 == c.yValue.size();
        if (r < static_cast<size_t>(c.yValue[j].size())) {
          const PDataPoint& p = c.yValue[j][static_cast<int>(r)];
          s += MacroNum(p.y) + QStringLiteral(", ") + MacroNum(p.eYpos) + QStringLiteral(", ") + MacroNum(p.eYneg);
          if (!last)
            s += QStringLiteral(", ");
        } else {
          // Three separators stand in for the value and its two errors.
          s += QStringLiteral(", , , ");
        }
      }
    }
    s += QLatin1Char('\n');
  }
  return s;
}

// ---- paths ----------------------------------------------------------------

bool HandoffDir(QString& dir, QString& error)
{
  const QString veskDir = VeskDir();
  if (veskDir.isEmpty()) {
    error = QStringLiteral("**ERROR** couldn't get value of the environment variable HOME.");
    return false;
  }
  dir = veskDir;
  return true;
}

bool EnsureHandoffDir(const QString& dir, QString& error)
{
  // An existing folder keeps its permissions. Only a newly made one is set to 0700 below, since
  // mkpath leaves the mode to the process's umask; parent folders created on the way are not
  // changed.
  if (QFileInfo(dir).isDir())
    return true;
  if (!QDir().mkpath(dir)) {
    error = QStringLiteral("Couldn't create the folder '%1'.").arg(dir);
    return false;
  }
  ::chmod(SysPath(dir).constData(), 0700);
  return true;
}

QString DataFilePath(const QString& dir, qint64 startSecs, qint64 pid)
{
  return QStringLiteral("%1/_vesk_%2_%3.dat").arg(dir).arg(startSecs).arg(pid);
}

QString KeyFilePath(const QString& dir, unsigned instance)
{
  return QStringLiteral("%1/_vesk_ftok_%2.dat").arg(dir).arg(instance);
}

bool CheckMessagePath(const QString& path, QString& error)
{
  // The Latin-1 test comes first because it makes path.size() equal to the number of bytes sent. A
  // path of 511 characters passes, one of 512 is refused, and so is an empty one.
  if (!FitsLatin1(path)) {
    error =
        QStringLiteral("The path '%1' holds characters outside Latin-1 and cannot be handed to vesk_plot.").arg(path);
    return false;
  }
  if (path.isEmpty() || path.size() > kMaxMessagePath) {
    error = QStringLiteral("The path '%1' is longer than %2 bytes and cannot be handed to vesk_plot.")
                .arg(path)
                .arg(kMaxMessagePath);
    return false;
  }
  return true;
}

// ---- instance claim -------------------------------------------------------

namespace
{

// Pid recorded in a key file's second line "pid <n>", or 0.
long RecordedPid(int fd)
{
  char buf[2048];
  // Reads at offset 0 without moving the file position, and leaves one byte of the buffer for the
  // closing zero.
  const ssize_t n = ::pread(fd, buf, sizeof(buf) - 1, 0);
  if (n <= 0)
    return 0;
  buf[n] = '\0';
  const char* nl = std::strchr(buf, '\n');
  if (!nl || std::strncmp(nl + 1, "pid ", 4) != 0)
    return 0;
  char* end = nullptr;
  const long pid = std::strtol(nl + 5, &end, 10);
  // The newline after the digits is required, so a record cut short, such as "pid 12" of "pid
  // 1234", does not name the wrong process. Zero makes the caller treat the file as taken.
  return (end && *end == '\n' && pid > 0) ? pid : 0;
}

// Signal 0 delivers nothing and only tests for existence. A failure with EPERM means that the
// process runs under another user, so only ESRCH counts as gone.
bool ProcessGone(long pid)
{
  return ::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH;
}

// Removes a key file left by a process that no longer runs. The lock keeps
// two claimers from both removing it; the inode check catches a file that
// was replaced meanwhile.
bool RemoveStaleKeyFile(const QByteArray& path)
{
  // A file that has already vanished counts as success: the name is free and the caller may try to
  // create it again.
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return errno == ENOENT;
  bool removed = false;
  // A claimer keeps its key file locked while it holds the claim, so failing to get the lock
  // without waiting means the instance is in use.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    struct stat a {
    }, b{};
    const long pid = RecordedPid(fd);
    if (pid > 0 && pid != ::getpid() && ProcessGone(pid) && ::fstat(fd, &a) == 0 && ::stat(path.constData(), &b) == 0 &&
        a.st_ino == b.st_ino && a.st_dev == b.st_dev)
      removed = ::unlink(path.constData()) == 0;
  }
  ::close(fd);
  return removed;
}

// Continues after partial writes: if 25 of 40 bytes are taken, the next call offers the remaining
// 15. An interrupted call is repeated; any other failure, or a write of nothing, ends with false.
bool WriteAll(int fd, const QByteArray& data)
{
  const char* p = data.constData();
  qsizetype left = data.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    p += n;
    left -= n;
  }
  return true;
}

} // namespace

PveskInstanceClaim::~PveskInstanceClaim()
{
  Release();
}

bool PveskInstanceClaim::Claim(const QString& dir, const QString& exePath, QString& error)
{
  // A second call keeps the existing claim and ignores the folder and program path passed to it.
  if (IsClaimed())
    return true;
  fQueueFailed = false;
  if (!FitsLatin1(exePath) || exePath.isEmpty()) {
    error = QStringLiteral("The program path '%1' cannot be written to the key file.").arg(exePath);
    return false;
  }
  // The trailing newline is part of the format: RecordedPid rejects a pid that is not followed by
  // one.
  const QByteArray content =
      exePath.toLatin1() + "\npid " + QByteArray::number(static_cast<qlonglong>(::getpid())) + "\n";
  for (unsigned n = 0; n < kInstanceCount; ++n) {
    const QString keyPath = KeyFilePath(dir, n);
    const QByteArray sys = SysPath(keyPath);
    // The second attempt is for a name just freed by RemoveStaleKeyFile. If another plotter
    // creates the file in between, the second open fails with EEXIST and the search moves on to
    // the next instance.
    for (int attempt = 0; attempt < 2; ++attempt) {
      const int fd = ::open(sys.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) {
        ::flock(fd, LOCK_EX);
        // Until the text is written, another claimer reads no pid and treats the file as taken. On
        // failure the file is removed, so it does not block the number.
        if (!WriteAll(fd, content) || ::fsync(fd) != 0) {
          error = QStringLiteral("Couldn't write necessary temporary file! (%1)").arg(keyPath);
          ::unlink(sys.constData());
          ::close(fd);
          return false;
        }
        int key = 0;
        int qid = -1;
        // Only possible now, since ftok reads the status of an existing file.
        bool ok = MakeQueueKey(keyPath, n, key, error);
        if (ok) {
          qid = ::msgget(static_cast<key_t>(key), IPC_CREAT | IPC_EXCL | 0600);
          // An existing queue leaves qid at -1 but ok true. That pair separates "try the next
          // instance" from a real failure, where both are negative.
          ok = qid != -1 || errno == EEXIST;
          if (!ok)
            error = QString::fromLatin1(kQueueOpenError);
        }
        if (qid == -1) {
          // a queue of this key that is not ours to use or remove: next one
          ::unlink(sys.constData());
          ::close(fd);
          // Leaves only the attempt loop, so the search goes on with the next instance; its own
          // key file has been removed by then.
          if (ok)
            break;
          fQueueFailed = true;
          return false;
        }
        // The descriptor stays open on purpose: it carries the lock that marks the instance as
        // alive, and Release closes it.
        fFd = fd;
        fInstance = static_cast<int>(n);
        fQueue = qid;
        fKeyPath = keyPath;
        return true;
      }
      // An error such as a missing folder would recur for the other numbers, so the search ends
      // here.
      if (errno != EEXIST) {
        error = QStringLiteral("Couldn't write necessary temporary file! (%1: %2)")
                    .arg(keyPath, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
      }
      if (attempt == 0 && !RemoveStaleKeyFile(sys))
        break;
    }
  }
  error = QStringLiteral("All %1 plot instances are taken (key files %2). Quit another vesk or remove the key files "
                         "of plotters that no longer run.")
              .arg(kInstanceCount)
              .arg(KeyFilePath(dir, 0) + QStringLiteral(" ... ") + KeyFilePath(dir, kInstanceCount - 1));
  return false;
}

// Forgets the claim even if the queue could not be removed, so a repeated call finds nothing to do
// and returns true. On success error is left untouched.
bool PveskInstanceClaim::Release(QString& error)
{
  bool ok = true;
  if (fQueue != -1 && IsOwnQueue(fQueue) && ::msgctl(fQueue, IPC_RMID, nullptr) == -1) {
    error = QueueRemoveError(fQueue);
    ok = false;
  }
  if (fFd >= 0) {
    struct stat a {
    }, b{};
    const QByteArray sys = SysPath(fKeyPath);
    // The name is removed only while it still refers to the file this claim opened, so a
    // replacement made by another process survives. Removal comes before the close, while the lock
    // is still held.
    if (::fstat(fFd, &a) == 0 && ::stat(sys.constData(), &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev)
      ::unlink(sys.constData());
    ::close(fFd);
  }
  fFd = -1;
  fInstance = -1;
  fQueue = -1;
  fKeyPath.clear();
  return ok;
}

void PveskInstanceClaim::Release()
{
  QString ignored;
  Release(ignored);
}

bool ReadKeyFile(const QString& keyPath, QString& exePath, QString& error)
{
  QFile f(keyPath);
  if (!f.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("**ERROR** couldn't open ") + keyPath;
    return false;
  }
  QByteArray line = f.readLine();
  while (line.endsWith('\n') || line.endsWith('\r'))
    line.chop(1);
  // Decoded as Latin-1 to match the encoding Claim writes. An empty file gives an empty path and
  // still returns true.
  exePath = QString::fromLatin1(line);
  return true;
}

// ---- message queue --------------------------------------------------------

bool MakeQueueKey(const QString& keyPath, unsigned instance, int& key, QString& error)
{
  // ftok uses only the low 8 bits of its number, so instance 256 would be treated like 0; the
  // range check prevents that.
  const key_t k =
      instance < kInstanceCount ? ::ftok(SysPath(keyPath).constData(), static_cast<int>(instance)) : key_t(-1);
  // IPC_PRIVATE has to be refused because msgget would create a new queue for it at each call, and
  // the two programs would never meet.
  if (k == static_cast<key_t>(-1) || k == IPC_PRIVATE) {
    error = QStringLiteral("Couldn't obtain necessary key to install the IPC message queue.");
    return false;
  }
  key = static_cast<int>(k);
  return true;
}

bool IsOwnQueue(int qid)
{
  struct msqid_ds ds {
  };
  if (qid < 0 || ::msgctl(qid, IPC_STAT, &ds) == -1)
    return false;
  const uid_t me = ::geteuid();
  // Creator and owner are both compared because ownership can be reassigned while the creator
  // keeps control. The mask 0077 covers group and others: mode 0600 passes, 0620 does not.
  return ds.msg_perm.uid == me && ds.msg_perm.cuid == me && (ds.msg_perm.mode & 0077) == 0;
}

bool OpenOwnQueue(int key, int& qid, QString& error)
{
  // Without IPC_CREAT this only looks up a queue, so a receiver started too early gets an error
  // instead of leaving a queue that would make Claim skip the instance.
  const int id = ::msgget(static_cast<key_t>(key), 0);
  if (id == -1 || !IsOwnQueue(id)) {
    error = QString::fromLatin1(kQueueOpenError);
    return false;
  }
  qid = id;
  return true;
}

bool SendPlotMessage(int qid, const QString& path, QString& error)
{
  // Also bounds the copy below: at most 511 bytes and the zero go into the 512 bytes of mtext.
  if (!CheckMessagePath(path, error))
    return false;
  if (!IsOwnQueue(qid)) {
    error = QString::fromLatin1(kQueueOpenError);
    return false;
  }
  MsgBuf msg{};
  msg.mtype = 1;
  const QByteArray text = path.toLatin1();
  std::memcpy(msg.mtext, text.constData(), static_cast<size_t>(text.size()));
  msg.mtext[text.size()] = '\0';
  // The size covers the text and its zero but not mtype: a path of 30 characters sends 31 bytes.
  // IPC_NOWAIT makes a full queue an error instead of blocking the plotter.
  if (::msgsnd(qid, &msg, static_cast<size_t>(text.size()) + 1, IPC_NOWAIT) == -1) {
    error = QStringLiteral("Couldn't send the IPC message.");
    return false;
  }
  return true;
}

int ReceivePlotMessage(int qid, QString& path, QString& error)
{
  if (!IsOwnQueue(qid)) {
    error = QString::fromLatin1(kQueueOpenError);
    return -1;
  }
  MsgBuf msg{};
  // MSG_NOERROR cuts an oversized message to the buffer. Without it the call would fail and leave
  // that message at the head of the queue, in the way of later ones.
  const ssize_t n = ::msgrcv(qid, &msg, sizeof(msg.mtext), 1, IPC_NOWAIT | MSG_NOERROR);
  if (n < 0) {
    // An empty queue and an interrupting signal are no failures; the caller simply asks again
    // later.
    if (errno == ENOMSG || errno == EINTR)
      return 0;
    error = QStringLiteral("**ERROR** couldn't receive from the message queue (%1).")
                .arg(QString::fromLocal8Bit(std::strerror(errno)));
    return -1;
  }
  if (n < 1)
    return 0;
  // The search for the zero stops at the received length, since a message that was cut off may not
  // contain one.
  const size_t len = ::strnlen(msg.mtext, static_cast<size_t>(n));
  path = QString::fromLatin1(msg.mtext, static_cast<qsizetype>(len));
  return 1;
}

// ---- programs -------------------------------------------------------------

QString FindPlotProgram()
{
  // The first executable match wins, so a program beside the running one is preferred to an
  // installed one. Qt's folder is asked for only when an application object exists; the /proc link
  // also works without one, and gives an empty path where it cannot be resolved.
  QStringList dirs;
  if (QCoreApplication::instance())
    dirs << QCoreApplication::applicationDirPath();
  const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  if (!self.isEmpty())
    dirs << QFileInfo(self).absolutePath();
  dirs << QStringLiteral(XELO_INSTALL_BINDIR);
  for (const QString& d : dirs) {
    const QFileInfo fi(d + QStringLiteral("/vesk_plot"));
    if (fi.isFile() && fi.isExecutable())
      return fi.absoluteFilePath();
  }
  return {};
}

} // namespace vesk

// The hand-off between the plotter `vesk` and its plot program `vesk_plot`:
// a text data file with the x/y sets of one plot, a key file naming the
// program path the queue key is made from, and one System V message per plot
// whose text is the data file's path. No widgets; every function reports a
// failure through its result and a message, none ends the process.
//
// Files live in "$HOME/.xelofit/vesk":
//   data file  "_vesk_<start seconds>_<pid>.dat"  (one per running plotter)
//   key file   "_vesk_ftok_<instance>.dat"       (claims instance 0..255)
//
// Sender (vesk), per plot:
//   QString dir; HandoffDir(dir, err)            -- refuses an unset HOME
//   EnsureHandoffDir(dir, err)                   -- creates it 0700 if missing
//   path = DataFilePath(dir, startSecs, pid)
//   text = WriteDataText(path, now, sets, normalize, warnings, err)
//   WriteDataFile(path, text, err)               -- atomic replace
//   once: PveskInstanceClaim claim; claim.Claim(dir, exePath, err)
//         (key file and the instance's own queue)
//   SendPlotMessage(claim.Queue(), path, err)
//   when quitting: remove data file; claim.Release(err) (removes the queue
//   it created and the key file)
// Receiver (vesk_plot), per tick:
//   ReadKeyFile(KeyFilePath(dir, n), exePath, err) and
//   MakeQueueKey(KeyFilePath(dir, n), n, key, err) once
//   OpenOwnQueue(key, qid, err); ReceivePlotMessage(qid, path, err)
//   ReadPlotData(path, collections, err)
//
// The queue key is made from the key file, which lives below HOME: plotters
// of other users or with another HOME never share a queue. Only a queue that
// the caller's user created and owns, and that grants nothing to others, is
// used; a queue is removed only by the claim that created it.
#ifndef PVESKHANDOFF_H
#define PVESKHANDOFF_H

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace vesk
{

// ---- data file ------------------------------------------------------------

// One y parameter of an assignment: axis title and one value, positive and
// negative error per x value (the negative error as the collection holds it).
struct PveskHandoffY {
  QString title;
  std::vector<double> value, posErr, negErr;
};

// One x/y assignment: collection name, x axis title, x values in run order.
// Titles are written as given (already substituted for display); ':' and ','
// in a title are replaced by blanks, since the reader cuts the label line
// there.
struct PveskHandoffSet {
  QString collName;
  QString xTitle;
  std::vector<double> x;
  QList<PveskHandoffY> y;
};

// The warning of a point (x, y) of yLabel against xLabel that is no finite
// number and is left out, in the script mode and on both sides of the
// hand-off.
std::string NonFinitePointWarning(const std::string& yLabel, const std::string& xLabel, size_t point, double x,
                                  double y);

// The text of the data file for the given sets. Numbers in the C locale with
// 6 significant digits (printf "%g"). With normalize, each y parameter's
// values and errors are divided by its largest value (the search starts at
// 0); a parameter with no positive value is left as it is and named in
// warnings. A point of which a value is no finite number is left out and
// named in warnings; the other y parameters of its set then get a block
// each, so that no finite point is lost. Empty result and error set when a
// set has no y parameter or a y list (or error list) differs in length from
// the x values.
QString WriteDataText(const QString& dataPath, const QDateTime& now, const QList<PveskHandoffSet>& sets, bool normalize,
                      QStringList& warnings, QString& error);

// Replaces the data file atomically with text (UTF-8); false and error when
// it could not be written completely.
bool WriteDataFile(const QString& dataPath, const QString& text, QString& error);

// One y value of a graph as read back.
struct PDataPoint {
  double y = 0.0;
  double eYpos = 0.0;
  double eYneg = 0.0; // as written in the file; its magnitude is drawn
};

// One collection of a data file as read back.
struct PDataCollection {
  QString name;
  QString xLabel;
  QStringList yLabel;
  std::vector<double> xValue;
  QList<QList<PDataPoint>> yValue; // one list per y title
};

// Reads the data text. Returns 0, or on the first bad line -2 (label line not
// tokenized), -3 (label line too short), -4 (data line with a wrong token
// count) or -5 (a token that is no number), with error holding the message;
// collections completed before the bad line stay in out. Lines of any length.
// A line with a number beyond the range of a real ("-1e999") is left out,
// with a warning for each point that is no finite number.
int ParsePlotData(const QString& text, QList<PDataCollection>& out, QString& error, QStringList* warnings = nullptr);

// As ParsePlotData on a file; -1 when the file cannot be opened.
int ReadPlotData(const QString& fileName, QList<PDataCollection>& out, QString& error, QStringList* warnings = nullptr);

// The "debug> ..." listing of the collections read.
QString DebugListing(const QList<PDataCollection>& collections);

// The export text of the drawn data: a header line, then one row per run up
// to the longest collection, with fillers for shorter ones.
QString ExportText(const QList<PDataCollection>& collections);

// ---- paths ----------------------------------------------------------------

// Largest path (in bytes, Latin-1) that fits a message text with its zero.
constexpr int kMaxMessagePath = 511;
constexpr unsigned kInstanceCount = 256;

// VeskDir(); false and error when HOME is unset or empty.
bool HandoffDir(QString& dir, QString& error);
// Creates dir (mode 0700) when it does not exist.
bool EnsureHandoffDir(const QString& dir, QString& error);

// "<dir>/_vesk_<startSecs>_<pid>.dat".
QString DataFilePath(const QString& dir, qint64 startSecs, qint64 pid);
// "<dir>/_vesk_ftok_<instance>.dat".
QString KeyFilePath(const QString& dir, unsigned instance);

// True when path fits a message (Latin-1, at most kMaxMessagePath bytes);
// otherwise error says why.
bool CheckMessagePath(const QString& path, QString& error);

// ---- instance claim -------------------------------------------------------

// Claims the first free instance 0..255 by creating its key file exclusively
// (O_CREAT|O_EXCL), so two plotters never get the same number, and creates
// the instance's queue exclusively (IPC_CREAT|IPC_EXCL, mode 0600) with the
// key made from that key file. The key file holds the executable path
// (line 1) and "pid <n>". A key file whose recorded process no longer runs
// is taken over; a key file without a pid line counts as taken. An instance
// whose key names a queue that exists already (another user's, or one left
// by a crashed plotter) is skipped and that queue left alone, so no stale or
// foreign message reaches this plotter. When all 256 are taken the claim is
// refused. The destructor releases the claim.
class PveskInstanceClaim
{
public:
  PveskInstanceClaim() = default;
  ~PveskInstanceClaim();
  PveskInstanceClaim(const PveskInstanceClaim&) = delete;
  PveskInstanceClaim& operator=(const PveskInstanceClaim&) = delete;

  // false and error on failure; QueueFailed() tells whether the queue could
  // not be created (error "Couldn't open the IPC message queue." or the
  // key's message) rather than the key file.
  bool Claim(const QString& dir, const QString& exePath, QString& error);
  bool IsClaimed() const { return fInstance >= 0; }
  bool QueueFailed() const { return fQueueFailed; }
  // -1 before a claim.
  int Instance() const { return fInstance; }
  // The queue this claim created; -1 before a claim.
  int Queue() const { return fQueue; }
  QString KeyPath() const { return fKeyPath; }
  // Removes the queue this claim created (while it is still the caller's)
  // and the key file (when it is still ours), and forgets the claim. false
  // and error "**ERROR** couldn't removed the message queue (msqid=<id>)."
  // when the queue could not be removed.
  bool Release(QString& error);
  void Release();

private:
  int fFd = -1;
  int fInstance = -1;
  int fQueue = -1;
  bool fQueueFailed = false;
  QString fKeyPath;
};

// Reads line 1 of a key file (the executable path); false and error
// "couldn't open <path>" when it cannot be read.
bool ReadKeyFile(const QString& keyPath, QString& exePath, QString& error);

// ---- message queue --------------------------------------------------------

// ftok(keyPath, instance) of an existing key file; error "Couldn't obtain
// necessary key to install the IPC message queue." when the file is missing,
// the instance is outside 0..255 or the key would be IPC_PRIVATE.
bool MakeQueueKey(const QString& keyPath, unsigned instance, int& key, QString& error);
// True when queue qid exists, was created by and belongs to the caller's
// (effective) user and grants nothing to group and others.
bool IsOwnQueue(int qid);
// Opens the existing queue of key without creating one; refused with
// "Couldn't open the IPC message queue." when there is none or it is not
// IsOwnQueue.
bool OpenOwnQueue(int key, int& qid, QString& error);
// Sends one type-1 message holding path and its zero byte, without waiting;
// refuses a path longer than kMaxMessagePath bytes and a queue that is not
// IsOwnQueue ("Couldn't open the IPC message queue."). Error "Couldn't send
// the IPC message." when the queue refuses it (also when full).
bool SendPlotMessage(int qid, const QString& path, QString& error);
// One type-1 message without waiting: 1 with path, 0 when none is waiting,
// -1 with error (also for a queue that is not IsOwnQueue). The text ends at
// its zero or at the received length.
int ReceivePlotMessage(int qid, QString& path, QString& error);

// ---- programs -------------------------------------------------------------

// The plot program: "vesk_plot" beside the running executable, then in the
// install prefix's bin folder. Empty when neither is executable.
QString FindPlotProgram();

} // namespace vesk

#endif

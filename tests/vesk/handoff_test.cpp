// The plot hand-off: data file text written and read back, the instance
// claim on the key files, paths and the message queue.
#include "PveskHandoff.h"

#include <QFile>

#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <thread>

#include "ForeignQueue.h"
#include "VeskTestUtil.h"

using namespace vesk;
using vesktest::WorkDir;

namespace
{

PveskHandoffY Y(const QString& title, std::vector<double> v, std::vector<double> p, std::vector<double> n)
{
  return PveskHandoffY{title, std::move(v), std::move(p), std::move(n)};
}

const QDateTime kNow(QDate(2026, 3, 4), QTime(5, 6, 7));

QString Write(const QList<PveskHandoffSet>& sets, bool normalize = false)
{
  QStringList warnings;
  QString error;
  const QString text = WriteDataText("/h/_vesk_1_2.dat", kNow, sets, normalize, warnings, error);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  return text;
}

// Removes a queue in teardown, also after a failure.
struct QueueGuard {
  explicit QueueGuard(int id) : qid(id) {}
  ~QueueGuard()
  {
    if (qid >= 0)
      ::msgctl(qid, IPC_RMID, nullptr);
  }
  QueueGuard(const QueueGuard&) = delete;
  QueueGuard& operator=(const QueueGuard&) = delete;
  int qid;
};

bool QueueAlive(int qid)
{
  msqid_ds ds{};
  return qid >= 0 && ::msgctl(qid, IPC_STAT, &ds) == 0;
}

// A temporary HOME with the hand-off folder, and a stand-in executable the
// queue keys are made from.
struct HandoffHome {
  explicit HandoffHome(const std::string& name) : work(name)
  {
    QString error;
    EXPECT_TRUE(HandoffDir(dir, error) && EnsureHandoffDir(dir, error)) << error.toStdString();
    exe = QString::fromStdString(work / "vesk");
    vesktest::Spit(work / "vesk", "x");
  }
  WorkDir work;
  QString dir, exe;
};

} // namespace

TEST(HandoffWriter, ExactTextOfTwoAssignments)
{
  const QList<PveskHandoffSet> sets = {
      {"scan A", "T (K)", {5, 10}, {Y("#sigma (1/#mus)", {0.25, 0.125}, {0.01, 0.02}, {-0.01, -0.03})}},
      {"scan B", "B (G)", {100}, {Y("#lambda", {1e6}, {0.5}, {-0.5}), Y("asym: x,y", {0.1234567}, {0}, {-0.001})}},
  };
  EXPECT_EQ(Write(sets).toStdString(), "% path file name: /h/_vesk_1_2.dat\n"
                                       "% creation time : 2026.03.04 - 05:06:07\n"
                                       "%\n"
                                       "% ---------\n"
                                       "% collName = scan A\n"
                                       "% start ---\n"
                                       "xLabel: T (K), yLabel: #sigma (1/#mus)\n"
                                       "5, 0.25, 0.01, -0.01\n"
                                       "10, 0.125, 0.02, -0.03\n"
                                       "% end -----\n"
                                       "% ---------\n"
                                       "% collName = scan B\n"
                                       "% start ---\n"
                                       "xLabel: B (G), yLabel: #lambda, yLabel: asym  x y\n"
                                       "100, 1e+06, 0.5, -0.5, 0.123457, 0, -0.001\n"
                                       "% end -----\n");
}

TEST(HandoffWriter, NormalizeDividesByTheLargestPositiveValue)
{
  struct Case {
    std::vector<double> values;
    double divisor;
    bool warned;
  };
  const std::vector<Case> cases = {
      {{1, 4, 2}, 4, false},
      {{-2, 3}, 3, false},
      {{-2, -3}, 1, true}, // no positive value: left alone, no division by 0
      {{0, 0}, 1, true},
  };
  for (const Case& c : cases) {
    const size_t n = c.values.size();
    std::vector<double> x(n), err(n, 0.4), neg(n, -0.2);
    for (size_t i = 0; i < n; ++i)
      x[i] = double(i);
    QStringList warnings;
    QString error;
    const QString text =
        WriteDataText("/d.dat", kNow, {{"c", "x", x, {Y("y", c.values, err, neg)}}}, true, warnings, error);
    ASSERT_TRUE(error.isEmpty());
    EXPECT_EQ(warnings.size(), c.warned ? 1 : 0) << warnings.join("|").toStdString();
    QList<PDataCollection> back;
    ASSERT_EQ(ParsePlotData(text, back, error), 0) << error.toStdString();
    ASSERT_EQ(back.size(), 1);
    for (size_t i = 0; i < n; ++i) {
      const PDataPoint& p = back[0].yValue[0][int(i)];
      EXPECT_NEAR(p.y, c.values[i] / c.divisor, 1e-5);
      EXPECT_NEAR(p.eYpos, 0.4 / c.divisor, 1e-5);
      EXPECT_NEAR(p.eYneg, -0.2 / c.divisor, 1e-5);
    }
  }
}

TEST(HandoffWriter, RefusesSetsItCannotWriteWhole)
{
  struct Case {
    const char* what;
    PveskHandoffSet set;
  };
  const std::vector<Case> cases = {
      {"no y parameter", {"c", "x", {1, 2}, {}}},
      {"short y", {"c", "x", {1, 2}, {Y("y", {1}, {0, 0}, {0, 0})}}},
      {"short pos. error", {"c", "x", {1, 2}, {Y("y", {1, 2}, {0}, {0, 0})}}},
      {"long neg. error", {"c", "x", {1, 2}, {Y("y", {1, 2}, {0, 0}, {0, 0, 0})}}},
  };
  for (const Case& c : cases) {
    QStringList warnings;
    QString error;
    EXPECT_TRUE(WriteDataText("/d.dat", kNow, {c.set}, false, warnings, error).isEmpty()) << c.what;
    EXPECT_FALSE(error.isEmpty()) << c.what;
  }
}

// A point of which a value is no finite number (a script's log(0*$Sigma)
// is -inf) is left out with the warning of the script mode, on both sides
// of the hand-off: the writer writes no such number (the reader would refuse
// the whole file), the reader leaves out a line holding one ("-1e999").
// Every finite point reaches the plot program.
TEST(HandoffRoundTrip, PointsThatAreNoFiniteNumbersAreLeftOut)
{
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    PveskHandoffSet set;
    bool normalize;
    QStringList warnings;
    // per collection read back: x values and y values
    std::vector<std::pair<std::vector<double>, std::vector<double>>> back;
  };
  const std::vector<Case> cases = {
      {"a value -inf",
       {"c", "T", {1, 2, 3}, {Y("lnS", {0.5, -inf, 0.7}, {0.1, 0.1, 0.1}, {0.1, 0.1, 0.1})}},
       false,
       {"**WARNING** lnS against T: point 1 (x=2, y=-inf) is not a finite number and is left out."},
       {{{1, 3}, {0.5, 0.7}}}},
      {"an error NaN, normalized by the largest finite value",
       {"c", "T", {1, 2, 3}, {Y("s", {2, inf, 4}, {0.1, nan, 0.1}, {0.1, 0.1, 0.1})}},
       true,
       {"**WARNING** s against T: point 1 (x=2, y=inf) is not a finite number and is left out."},
       {{{1, 3}, {0.5, 1.0}}}},
      {"two y parameters: each gets a block of its own",
       {"c", "T", {1, 2, 3}, {Y("a", {1, -inf, 3}, {0, 0, 0}, {0, 0, 0}), Y("b", {4, 5, 6}, {0, 0, 0}, {0, 0, 0})}},
       false,
       {"**WARNING** a against T: point 1 (x=2, y=-inf) is not a finite number and is left out."},
       {{{1, 3}, {1, 3}}, {{1, 2, 3}, {4, 5, 6}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QStringList warnings;
    QString error;
    const QString text = WriteDataText("/d.dat", kNow, {c.set}, c.normalize, warnings, error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(warnings, c.warnings) << warnings.join("|").toStdString();
    EXPECT_FALSE(text.contains("inf")) << text.toStdString();
    EXPECT_FALSE(text.contains("nan")) << text.toStdString();
    QList<PDataCollection> back;
    ASSERT_EQ(ParsePlotData(text, back, error), 0) << error.toStdString() << "\n" << text.toStdString();
    ASSERT_EQ(back.size(), static_cast<int>(c.back.size()));
    for (int i = 0; i < back.size(); ++i) {
      EXPECT_EQ(back[i].xValue, c.back[i].first);
      std::vector<double> y;
      for (const PDataPoint& p : back[i].yValue.value(0))
        y.push_back(p.y);
      EXPECT_EQ(y, c.back[i].second);
    }
  }

  // the reader: a line with a number beyond the range of a real
  const QString file = "% collName = c\n% start ---\nxLabel: T, yLabel: a, yLabel: b\n"
                       "1, 2, 0, 0, 5, 0, 0\n2, -1e999, 0, 0, 6, 0, 0\n3, 4, 0, 0, 7, 0, 0\n% end -----\n";
  QList<PDataCollection> back;
  QString error;
  QStringList warnings;
  ASSERT_EQ(ParsePlotData(file, back, error, &warnings), 0) << error.toStdString();
  ASSERT_EQ(back.size(), 1);
  EXPECT_EQ(back[0].xValue, (std::vector<double>{1, 3}));
  ASSERT_EQ(back[0].yValue.size(), 2);
  EXPECT_EQ(back[0].yValue[1].size(), 2);
  EXPECT_EQ(warnings, (QStringList{"**WARNING**  a against  T: point 1 (x=2, y=-inf) is not a finite number and is "
                                   "left out.",
                                   "**WARNING** the other points of that line are left out with it."}));
}

TEST(HandoffRoundTrip, WhatIsWrittenIsReadBack)
{
  struct Case {
    const char* what;
    QList<PveskHandoffSet> sets;
  };
  // 40 y parameters make a data line far beyond 1023 characters
  PveskHandoffSet wide{"wide", "T", {1.5, 2.5}, {}};
  for (int j = 0; j < 40; ++j)
    wide.y.append(Y(QString("p%1").arg(j), {-1.5e-7 * j, 3.25e12}, {0.001, 0.002}, {-0.003, -0.004}));
  const std::vector<Case> cases = {
      {"one set one y", {{"A", " T (K)", {5, 10, 20}, {Y("s", {0.3, 0.2, 0.1}, {1, 2, 3}, {-1, -2, -3})}}}},
      {"two sets", {{"A", "T", {1}, {Y("a", {1}, {0}, {0})}}, {"B b", "F", {-2, 3}, {Y("b", {4, 5}, {6, 7}, {8, 9})}}}},
      {"no runs", {{"empty", "T", {}, {Y("a", {}, {}, {})}}}},
      {"long lines", {wide}},
  };
  for (const Case& c : cases) {
    const QString text = Write(c.sets);
    QList<PDataCollection> back;
    QString error;
    ASSERT_EQ(ParsePlotData(text, back, error), 0) << c.what << ": " << error.toStdString();
    ASSERT_EQ(back.size(), c.sets.size()) << c.what;
    for (int i = 0; i < back.size(); ++i) {
      const PveskHandoffSet& s = c.sets[i];
      const PDataCollection& b = back[i];
      EXPECT_EQ(b.name, s.collName) << c.what;
      EXPECT_EQ(b.xLabel, " " + s.xTitle) << c.what; // titles keep their leading blank
      EXPECT_EQ(b.xValue, s.x) << c.what;
      ASSERT_EQ(b.yLabel.size(), s.y.size()) << c.what;
      for (int j = 0; j < s.y.size(); ++j) {
        EXPECT_EQ(b.yLabel[j], " " + s.y[j].title);
        const int n = int(s.x.size());
        ASSERT_EQ(n == 0 ? 0 : b.yValue[j].size(), n) << c.what;
        for (int k = 0; k < n; ++k) {
          EXPECT_DOUBLE_EQ(b.yValue[j][k].y, s.y[j].value[k]) << c.what;
          EXPECT_DOUBLE_EQ(b.yValue[j][k].eYpos, s.y[j].posErr[k]) << c.what;
          EXPECT_DOUBLE_EQ(b.yValue[j][k].eYneg, s.y[j].negErr[k]) << c.what; // sign kept
        }
      }
    }
  }
}

TEST(HandoffReader, BadLinesGiveTheirCodeAndKeepEarlierCollections)
{
  const QString good = "% collName = first\nxLabel: T, yLabel: a\n1, 2, 3, 4\n% end -----\n";
  struct Case {
    QString tail;
    int code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"% collName = c\n1, 2, 3, 4\n", -4,
       "**ERROR** number of token in data line (4) is inconsistent with no of labels (0)."},
      {"xLabel: T, yLabel: a, yLabel: b\n1, 2, 3, 4, 5, 6\n", -4,
       "**ERROR** number of token in data line (6) is inconsistent with no of labels (3)."},
      {"xLabel: T, yLabel: a, yLabel: b\n1 2 3 4 5 6 7\n% end\n", 0, ""},
      {"xLabel: T, yLabel:\n", -3, "**ERROR** label line doesn't contain sufficient information."},
      {"xLabel: T, yLabel: a\n1, 2, x3, 4\n", -5, "**ERROR** token found in data line is not a number (x3)."},
      {"xLabel: T, yLabel: a\n\n1, 2, 3, 4\r\n", 0, ""},
  };
  for (const Case& c : cases) {
    QList<PDataCollection> out;
    QString error;
    EXPECT_EQ(ParsePlotData(good + c.tail, out, error), c.code) << c.tail.toStdString();
    EXPECT_EQ(error.toStdString(), c.message);
    ASSERT_GE(out.size(), 1);
    EXPECT_EQ(out[0].name, "first");
  }
  QList<PDataCollection> out;
  QString error;
  EXPECT_EQ(ReadPlotData("/nonexistent/_vesk.dat", out, error), -1);
  EXPECT_EQ(error, "**ERROR** Couldn't open /nonexistent/_vesk.dat");
}

TEST(HandoffReader, CollectionWithoutDataLinesHasNoPoints)
{
  QList<PDataCollection> out;
  QString error;
  ASSERT_EQ(ParsePlotData("% collName = c\n% start ---\nxLabel: T, yLabel: a\n% end -----\n", out, error), 0);
  ASSERT_EQ(out.size(), 1);
  EXPECT_TRUE(out[0].yValue.isEmpty());
  EXPECT_EQ(out[0].yLabel, QStringList{" a"});
}

TEST(HandoffExport, ShorterCollectionsAreFilled)
{
  QList<PDataCollection> data(2);
  data[0].xLabel = " T";
  data[0].yLabel = QStringList{" a"};
  data[0].xValue = {1, 2, 3};
  data[0].yValue = {{{10, 1, -1}, {20, 2, -2}, {30, 3, -3}}};
  data[1].xLabel = " B";
  data[1].yLabel = QStringList{" b"};
  for (int r = 0; r < 5; ++r) {
    data[1].xValue.push_back(r);
    if (r == 0)
      data[1].yValue.append(QList<PDataPoint>());
    data[1].yValue[0].append({r * 0.5, 0.1, -0.1});
  }
  const QStringList lines = ExportText(data).split('\n');
  ASSERT_EQ(lines.size(), 7); // header, 5 rows, empty after the last line end
  EXPECT_EQ(lines[0], "%  T,  a,  aErrPos,  aErrNeg,  B,  b,  bErrPos,  bErrNeg");
  EXPECT_EQ(lines[1], "1, 10, 1, -1, 0, 0, 0.1, -0.1");
  EXPECT_EQ(lines[4], " , , , , 3, 1.5, 0.1, -0.1");
  EXPECT_EQ(lines[5], " , , , , 4, 2, 0.1, -0.1");
  EXPECT_TRUE(DebugListing(data).startsWith("debug> collection 0\ndebug> name    : \ndebug> x-label :  T\n"));
  EXPECT_TRUE(DebugListing(data).contains("debug> 2: 30(-3/3)\n"));
}

TEST(HandoffPaths, HomeAndMessageLimits)
{
  WorkDir w("paths");
  QString dir, error;
  {
    vesktest::EnvVar noHome("HOME", nullptr);
    EXPECT_FALSE(HandoffDir(dir, error));
    EXPECT_EQ(error, "**ERROR** couldn't get value of the environment variable HOME.");
    vesktest::EnvVar emptyHome("HOME", "");
    EXPECT_FALSE(HandoffDir(dir, error));
  }
  ASSERT_TRUE(HandoffDir(dir, error));
  EXPECT_EQ(dir.toStdString(), w.Path() + "/.xelofit/vesk");
  ASSERT_TRUE(EnsureHandoffDir(dir, error));
  EXPECT_EQ(QFile::permissions(dir) & 0x0077, 0); // nothing for group and others

  // two plotters started in the same second get different data files
  EXPECT_NE(DataFilePath(dir, 1700000000, 100), DataFilePath(dir, 1700000000, 101));
  EXPECT_EQ(KeyFilePath("/h", 7), "/h/_vesk_ftok_7.dat");

  struct Case {
    QString path;
    bool fits;
  };
  const std::vector<Case> cases = {
      {"/" + QString(510, 'a'), true},
      {"/" + QString(511, 'a'), false},
      {"/tmp/caf\u00e9.dat", true},
      {"/tmp/\u03bc.dat", false},
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CheckMessagePath(c.path, error), c.fits) << c.path.size();
}

TEST(HandoffClaim, InstancesAreExclusiveAndReleased)
{
  HandoffHome h("claim");
  const QString dir = h.dir, exe = h.exe;
  QString error;

  // key files of 0 and 1 present (no owner recorded): the claim takes 2
  vesktest::Spit(KeyFilePath(dir, 0).toStdString(), "/usr/bin/vesk\n");
  vesktest::Spit(KeyFilePath(dir, 1).toStdString(), "/usr/bin/vesk\npid " + std::to_string(::getppid()) + "\n");
  {
    PveskInstanceClaim claim;
    ASSERT_TRUE(claim.Claim(dir, exe, error)) << error.toStdString();
    EXPECT_EQ(claim.Instance(), 2);
    QString read;
    ASSERT_TRUE(ReadKeyFile(KeyFilePath(dir, 2), read, error));
    EXPECT_EQ(read, exe);
    EXPECT_TRUE(claim.Claim(dir, exe, error)); // a second call keeps the number
    EXPECT_EQ(claim.Instance(), 2);
  }
  EXPECT_FALSE(QFile::exists(KeyFilePath(dir, 2))); // released with the claim

  // a key file of a plotter that no longer runs is taken over
  const pid_t child = ::fork();
  if (child == 0)
    ::_exit(0);
  ::waitpid(child, nullptr, 0);
  vesktest::Spit(KeyFilePath(dir, 0).toStdString(), "/usr/bin/vesk\npid " + std::to_string(child) + "\n");
  PveskInstanceClaim stale;
  ASSERT_TRUE(stale.Claim(dir, exe, error));
  EXPECT_EQ(stale.Instance(), 0);

  // many plotters claiming at once never share a number
  constexpr int kClaimers = 12;
  std::vector<std::unique_ptr<PveskInstanceClaim>> claims;
  for (int i = 0; i < kClaimers; ++i)
    claims.push_back(std::make_unique<PveskInstanceClaim>());
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kClaimers; ++i)
    threads.emplace_back([&, i] {
      QString e;
      if (!claims[i]->Claim(dir, exe, e))
        ++failed;
    });
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(failed, 0);
  std::set<int> numbers;
  for (const auto& c : claims)
    numbers.insert(c->Instance());
  EXPECT_EQ(numbers.size(), size_t(kClaimers));
  EXPECT_EQ(numbers.count(0) + numbers.count(1), 0u);
}

TEST(HandoffClaim, AQueueLeftBehindIsNeitherUsedNorRemoved)
{
  HandoffHome h("stale");
  const QString dir = h.dir, exe = h.exe;
  QString error;
  // a crashed plotter left its key file and its queue with a message
  // pointing at a file that is gone
  const pid_t child = ::fork();
  if (child == 0)
    ::_exit(0);
  ::waitpid(child, nullptr, 0);
  // (a key of another process's queue, two key files whose inodes agree
  // in the bits ftok takes, is passed over with a new key file)
  int qid = -1;
  for (int attempt = 0; attempt < 20 && qid < 0; ++attempt) {
    // written beside and renamed over the old one, so that the inode is new
    const std::string keyFile = KeyFilePath(dir, 0).toStdString();
    vesktest::Spit(keyFile + ".new", exe.toStdString() + "\npid " + std::to_string(child) + "\n");
    ASSERT_EQ(std::rename((keyFile + ".new").c_str(), keyFile.c_str()), 0);
    int key = 0;
    ASSERT_TRUE(MakeQueueKey(KeyFilePath(dir, 0), 0, key, error));
    qid = ::msgget(key, IPC_CREAT | IPC_EXCL | 0600);
    if (qid < 0 && errno != EEXIST)
      break;
  }
  QueueGuard stale(qid);
  ASSERT_GE(stale.qid, 0) << std::strerror(errno);
  ASSERT_TRUE(SendPlotMessage(stale.qid, "/gone/_vesk_1_1.dat", error)) << error.toStdString();

  PveskInstanceClaim claim;
  ASSERT_TRUE(claim.Claim(dir, exe, error)) << error.toStdString();
  EXPECT_LE(claim.Instance(), 1); // the dead plotter's number, or the next when its key is the old one
  EXPECT_NE(claim.Queue(), stale.qid);
  QString path;
  EXPECT_EQ(ReceivePlotMessage(claim.Queue(), path, error), 0) << path.toStdString();
  // the old queue is not the claimant's to remove: it stays, message and all
  msqid_ds ds{};
  ASSERT_EQ(::msgctl(stale.qid, IPC_STAT, &ds), 0);
  EXPECT_EQ(ds.msg_qnum, 1u);
  const int mine = claim.Queue();
  ASSERT_TRUE(claim.Release(error)) << error.toStdString();
  EXPECT_FALSE(QueueAlive(mine));
  EXPECT_TRUE(QueueAlive(stale.qid));
}

TEST(HandoffClaim, AllInstancesTakenIsRefused)
{
  HandoffHome h("full");
  const QString dir = h.dir;
  QString error;
  for (unsigned n = 0; n < kInstanceCount; ++n)
    vesktest::Spit(KeyFilePath(dir, n).toStdString(), "/usr/bin/vesk\n");
  PveskInstanceClaim claim;
  EXPECT_FALSE(claim.Claim(dir, h.exe, error));
  EXPECT_FALSE(claim.IsClaimed());
  EXPECT_TRUE(error.startsWith("All 256 plot instances are taken")) << error.toStdString();
  EXPECT_FALSE(QFile::exists(KeyFilePath(dir, 256)));
}

TEST(HandoffQueue, OneMessagePerPlotNothingLostNothingExtra)
{
  HandoffHome h("queue");
  QString error;
  PveskInstanceClaim claim;
  ASSERT_TRUE(claim.Claim(h.dir, h.exe, error)) << error.toStdString();
  const int qid = claim.Queue();
  // the receiver finds the same queue from the key file
  int key = 0, opened = -1;
  ASSERT_TRUE(MakeQueueKey(claim.KeyPath(), unsigned(claim.Instance()), key, error)) << error.toStdString();
  ASSERT_TRUE(OpenOwnQueue(key, opened, error)) << error.toStdString();
  EXPECT_EQ(opened, qid);
  QString path;
  EXPECT_EQ(ReceivePlotMessage(qid, path, error), 0); // nothing waiting

  const QString first = "/tmp/caf\u00e9/_vesk_1_2.dat";
  ASSERT_TRUE(SendPlotMessage(qid, first, error)) << error.toStdString();
  ASSERT_TRUE(SendPlotMessage(qid, "/b.dat", error));
  EXPECT_FALSE(SendPlotMessage(qid, "/" + QString(600, 'a'), error)); // refused, not cut
  ASSERT_EQ(ReceivePlotMessage(qid, path, error), 1);
  EXPECT_EQ(path, first);
  ASSERT_EQ(ReceivePlotMessage(qid, path, error), 1);
  EXPECT_EQ(path, "/b.dat");
  EXPECT_EQ(ReceivePlotMessage(qid, path, error), 0);

  // released: the queue and the key file go
  const QString keyPath = claim.KeyPath();
  ASSERT_TRUE(claim.Release(error)) << error.toStdString();
  EXPECT_FALSE(QueueAlive(qid));
  EXPECT_FALSE(QFile::exists(keyPath));
  EXPECT_FALSE(OpenOwnQueue(key, opened, error));
  EXPECT_EQ(error, "Couldn't open the IPC message queue.");
  EXPECT_TRUE(claim.Release(error));                  // nothing left to release
  EXPECT_FALSE(MakeQueueKey(keyPath, 0, key, error)); // no key file, no key
  EXPECT_EQ(error, "Couldn't obtain necessary key to install the IPC message queue.");
  EXPECT_FALSE(MakeQueueKey(h.exe, 256, key, error)); // would alias instance 0
}

// Plotters with other HOMEs (of one user or of two) have other key files and
// so other queues, also for the same instance number and program.
TEST(HandoffQueue, EachHomeHasItsOwnQueue)
{
  HandoffHome a("home_a");
  QString error;
  PveskInstanceClaim first;
  ASSERT_TRUE(first.Claim(a.dir, a.exe, error)) << error.toStdString();
  const QString otherDir = QString::fromStdString(a.work / "other/.xelofit/vesk");
  ASSERT_TRUE(EnsureHandoffDir(otherDir, error));
  PveskInstanceClaim second;
  ASSERT_TRUE(second.Claim(otherDir, a.exe, error)) << error.toStdString();
  EXPECT_EQ(first.Instance(), 0);
  EXPECT_EQ(second.Instance(), 0);
  ASSERT_NE(first.Queue(), second.Queue());
  ASSERT_TRUE(SendPlotMessage(first.Queue(), "/a/_vesk_1_1.dat", error));
  QString path;
  EXPECT_EQ(ReceivePlotMessage(second.Queue(), path, error), 0) << path.toStdString();
  ASSERT_EQ(ReceivePlotMessage(first.Queue(), path, error), 1);
  EXPECT_EQ(path, "/a/_vesk_1_1.dat");
  // the first plotter quitting leaves the second one's queue
  const int kept = second.Queue();
  first.Release();
  EXPECT_TRUE(QueueAlive(kept));
}

// Only a queue that the caller's user created, owns and keeps to itself is
// used: one of user nobody or one open to others is refused with the open
// message, never read, written or removed.
TEST(HandoffQueue, AQueueOfAnotherUserOrOpenToOthersIsRefused)
{
  HandoffHome h("foreign");
  QString error;
  vesktest::Spit(KeyFilePath(h.dir, 7).toStdString(), h.exe.toStdString() + "\n");
  int key = 0;
  ASSERT_TRUE(MakeQueueKey(KeyFilePath(h.dir, 7), 7, key, error));

  // the caller's own queue, but readable and writable by everybody
  {
    QueueGuard open(::msgget(key, IPC_CREAT | IPC_EXCL | 0666));
    ASSERT_GE(open.qid, 0) << std::strerror(errno);
    int qid = -1;
    EXPECT_FALSE(IsOwnQueue(open.qid));
    EXPECT_FALSE(OpenOwnQueue(key, qid, error));
    EXPECT_EQ(error, "Couldn't open the IPC message queue.");
    EXPECT_FALSE(SendPlotMessage(open.qid, "/a.dat", error));
    EXPECT_EQ(error, "Couldn't open the IPC message queue.");
  }

  vesktest::ForeignQueue foreign(key, 0666, "/tmp/INJECTED-BY-NOBODY.dat");
  if (!foreign.skip.empty())
    GTEST_SKIP() << foreign.skip;
  ASSERT_TRUE(foreign.error.empty()) << foreign.error;
  int qid = -1;
  EXPECT_FALSE(IsOwnQueue(foreign.qid));
  EXPECT_FALSE(OpenOwnQueue(key, qid, error));
  EXPECT_EQ(error, "Couldn't open the IPC message queue.");
  QString path;
  EXPECT_EQ(ReceivePlotMessage(foreign.qid, path, error), -1);
  EXPECT_TRUE(path.isEmpty()) << path.toStdString();
  EXPECT_FALSE(SendPlotMessage(foreign.qid, "/secret/_vesk_1_1.dat", error));
  EXPECT_EQ(foreign.Waiting(), 1); // its message untouched, nothing added
}

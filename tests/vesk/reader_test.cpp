// The readers of the collection store: DB and column tables, well formed and
// malformed, with their exact messages; file lists and collection paths;
// lists of fit descriptions through a stand-in yfl2data (arguments, working
// directory, library path, a child that hangs).
#include <signal.h>

#include <QDir>

#include <cerrno>

#include "BoundedRun.h"
#include "PParamDataHandler.h"
#include "PProcess.h"
#include "PveskReporter.h"
#include "VeskTestUtil.h"

using namespace vesktest;

namespace
{

// A table head of 17 lines. The last one, "\-e", is the marker after which the reader expects
// parameters; the text before it is skipped.
const char* const kDbHeader = "TITLE\n>>>Put your title here<<<\n\nAbstract\n>>>Put your abstract here<<<\n\n"
                              "LABELS\nT (K)\nAsym\nSigma\nCHISQ\nNDF\nCHISQred\nRUN\n\n"
                              "Data dataT Asym Sigma CHISQ NDF CHISQred RUN\n\\-e\n";

// One run block of seven lines: six parameters as "name = value, positive error, negative error,\"
// and a closing line with the run number, three commas and the title. The title may hold commas
// itself.
std::string DbRun(int run, double temp, double sigma, const std::string& title = "tf")
{
  std::ostringstream s;
  s << "dataT = " << temp << ", 0.1, 0.1,\\\n"
    << "Asym = 0.2212, 0.0021, -0.0021,\\\n"
    << "Sigma = " << sigma << ", 0.012, -0.011,\\\n"
    << "CHISQ = 3990.2, 0, 0,\\\n"
    << "NDF = 3991, 0, 0,\\\n"
    << "CHISQred = 0.99980, 0, 0,\\\n"
    << run << ",,, " << title << "\n";
  return s.str();
}

// What one read left behind: the flag, the collection, the error text and the standard error
// output.
struct Read {
  bool valid = false;
  PveskCollection coll;
  QString error;
  std::string err;
};

Read ReadDb(const std::string& path)
{
  Read r;
  PParamDataHandler store;
  // A preset text shows whether the reader writes to the error argument; a successful read has to
  // leave it alone.
  r.error = "untouched";
  r.err = Capture([&] {
            r.coll = store.ReadDbFile(QString::fromStdString(path), r.valid, r.error);
            return 0;
          }).err;
  return r;
}

Read ReadColumns(const std::string& path)
{
  Read r;
  PParamDataHandler store;
  r.err = Capture([&] {
            r.coll = store.ReadColumnParamFile(QString::fromStdString(path), r.valid, r.error);
            return 0;
          }).err;
  return r;
}

// The frame of dashes the readers put around their messages on standard error. The messages of the
// list reader use asterisks instead in some cases, which the tests spell out.
std::string Framed(const std::string& text)
{
  return "\n----\n" + text + "\n----\n";
}

// Answers the collection-name question, counts what it was asked.
class AnsweringReporter : public PveskReporter
{
public:
  explicit AnsweringReporter(const QString& answer, bool accept = true) : fAnswer(answer), fAccept(accept) {}
  void Report(Kind, const QString&, const QString& text) override { reports.append(text); }
  // Records the question as "title|label|preset". When it plays a cancelled dialog it returns
  // false and leaves the answer untouched.
  bool GetText(const QString& title, const QString& label, const QString& preset, QString& answer) override
  {
    asked.append(title + "|" + label + "|" + preset);
    if (fAccept)
      answer = fAnswer;
    return fAccept;
  }
  QStringList asked, reports;

private:
  QString fAnswer;
  bool fAccept;
};

} // namespace

TEST(VeskDbReader, WellFormed)
{
  WorkDir dir("db_good");
  // a later marker line is skipped too; parameters after the last run line are dropped
  Spit(dir / "scan.db", std::string(kDbHeader) + DbRun(2041, 5, 0.15, "tf, T=5K,B=100G") + "\n" + DbRun(2042, 6, 0.2) +
                            "\\-e again\n" + DbRun(2043, 7, 0.25) + "dataT = 8, 0.1, 0.1,\\\n");
  const Read r = ReadDb(dir / "scan.db");
  ASSERT_TRUE(r.valid) << r.err;
  EXPECT_EQ(r.error.toStdString(), "untouched");
  EXPECT_EQ(r.err, "");
  // Three run lines give three runs: the empty line and the second marker between them end nothing
  // and count as nothing.
  ASSERT_EQ(r.coll.GetNoOfRuns(), 3);
  const PveskRun first = r.coll.GetRun(0);
  EXPECT_EQ(first.GetNumber(), 2041);
  // The commas go but the blanks stay: "tf, T=5K,B=100G" becomes "tf T=5KB=100G".
  EXPECT_EQ(first.GetName().toStdString(), "tf T=5KB=100G"); // commas of the title vanish
  ASSERT_EQ(first.GetNoOfParam(), 6);
  EXPECT_EQ(first.GetParam(2).GetName().toStdString(), "Sigma");
  EXPECT_DOUBLE_EQ(first.GetParam(2).GetValue(), 0.15);
  EXPECT_DOUBLE_EQ(first.GetParam(2).GetPosErr(), 0.012);
  EXPECT_DOUBLE_EQ(first.GetParam(2).GetNegErr(), -0.011);
  EXPECT_EQ(r.coll.GetRun(2).GetNumber(), 2043);
  // This reader sets neither name nor path. ReadParamFile() yields collections that have both, so
  // a caller of ReadDbFile() alone has to supply them.
  EXPECT_TRUE(r.coll.GetName().isEmpty());
  EXPECT_TRUE(r.coll.GetPathName().isEmpty());
}

TEST(VeskDbReader, Malformed)
{
  WorkDir dir("db_bad");
  // Run 7 gets twelve parameters and run 8 eleven. Every run of a table needs as many parameters
  // as the first one, and the message names both runs and counts.
  std::string twelve = std::string(kDbHeader), eleven;
  for (int i = 0; i < 12; ++i)
    twelve += "p" + std::to_string(i) + " = 1, 0, 0,\\\n";
  twelve += "7,,, a\n";
  for (int i = 0; i < 11; ++i)
    twelve += "p" + std::to_string(i) + " = 1, 0, 0,\\\n";
  twelve += "8,,, b\n";
  // One complete run goes in front of most of the bad lines, which shows that the failure comes
  // late and what was read before it is still in the collection.
  const std::string body = std::string(kDbHeader) + DbRun(2041, 5, 0.15);
  struct Case {
    const char* name;
    std::string text;
    std::string error; // the error text (the file name first)
    int runs;          // runs read before the failure
  };
  // A line of blanks is not an empty line: it is taken for a parameter line and fails on its token
  // count. A line of commas has no tokens at all and gets its own message. Without the marker line
  // nothing is read as a parameter, so a table that looks right otherwise ends with none found.
  const Case cases[] = {
      {"counts.db", twelve,
       ".\n  first   run (#7) has 12 params.\n  current run (#8) has 11 params.\n  Inspect your db-file!", 1},
      {"blanks.db", body + "   \n", ". # parameter tokens != 4.", 1},
      {"commas.db", body + ",,,\n", ". No parameter tokens.", 1},
      {"noequal.db", body + "Sigma 0.1, 0.01, 0.01,\\\n", ". parameter name=value token missing.", 1},
      {"twoequal.db", body + "Sigma = 0.1 = 2, 0.01, 0.01,\\\n", ". parameter name=value token missing.", 1},
      {"value.db", body + "Sigma = abc, 0.01, 0.01,\\\n", ". parameter name=value token missing or wrong?!", 1},
      {"pos.db", body + "Sigma = 0.1, x, 0.01,\\\n", ". parameter pos. error not a number?!", 1},
      {"neg.db", body + "Sigma = 0.1, 0.01, -,\\\n", ". parameter neg. error not a number?!", 1},
      {"three.db", body + "Sigma = 0.1, 0.01\\\n", ". # parameter tokens != 4.", 1},
      // not a DB table at all
      {"nomarker.db", "dataT = 5, 0.1, 0.1,\\\n2041,,, x\n", ". No parameter found.", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Spit(dir / c.name, c.text);
    const Read r = ReadDb(dir / c.name);
    EXPECT_FALSE(r.valid);
    // The '/' binds tighter than '+', so the path is complete before the error text is appended.
    const std::string expected = dir / c.name + c.error;
    EXPECT_EQ(r.error.toStdString(), expected);
    EXPECT_EQ(r.err, Framed("**ERROR** in " + expected));
    // The runs before the bad line stay in the returned collection, so a caller has to look at the
    // valid flag and not at the number of runs.
    EXPECT_EQ(r.coll.GetNoOfRuns(), c.runs);
  }
  const Read missing = ReadDb(dir / "none.db");
  EXPECT_FALSE(missing.valid);
  EXPECT_EQ(missing.error.toStdString(), "couldn't open " + dir / "none.db");
  EXPECT_EQ(missing.err, Framed("**ERROR** couldn't open " + dir / "none.db"));
  // only the header (yfl2data found no fitted run): valid and empty
  Spit(dir / "header.db", kDbHeader);
  const Read header = ReadDb(dir / "header.db");
  // The marker makes the difference to nomarker.db above: a table that reaches it and then ends is
  // a valid one without runs.
  EXPECT_TRUE(header.valid);
  EXPECT_EQ(header.coll.GetNoOfRuns(), 0);
}

TEST(VeskColumnReader, WellFormed)
{
  WorkDir dir("col_good");
  // The columns cover three kinds of error: a PosErr and NegErr pair for alpha, a single Err for
  // lambda, and none for CHISQ and NDF. The empty line between the rows is skipped.
  Spit(dir / "fit.dat", "alpha        alphaPosErr        alphaNegErr        lambda       lambdaErr       CHISQ        "
                        "NDF          CHISQred     ErrorScale   RUN\n"
                        "1.02         0.01               0.012              0.5          0.02            100          "
                        "98           1.0204       0.5          2345\n"
                        "\n"
                        "1.01 0.011 0.013 0.6 0.03 99 98 1.0102 0.5 1e+06\n");
  const Read r = ReadColumns(dir / "fit.dat");
  ASSERT_TRUE(r.valid) << r.err;
  // Unlike the DB reader, this one names the collection itself, after the file without its folder.
  EXPECT_EQ(r.coll.GetName().toStdString(), "fit.dat");
  ASSERT_EQ(r.coll.GetNoOfRuns(), 2);
  const PveskRun run = r.coll.GetRun(0);
  EXPECT_EQ(run.GetNumber(), 2345);
  // Column tables carry no titles, so the run number serves as the name of the run.
  EXPECT_EQ(run.GetName().toStdString(), "2345");
  // Ten columns make five parameters, because error columns join the parameter before them and RUN
  // becomes the run number.
  ASSERT_EQ(run.GetNoOfParam(), 5);
  const char* const names[] = {"alpha", "lambda", "CHISQ", "NDF", "CHISQred"};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(run.GetParam(static_cast<unsigned>(i)).GetName().toStdString(), names[i]);
  EXPECT_DOUBLE_EQ(run.GetParam(0).GetPosErr(), 0.01);
  // The negative error keeps the sign it has in the file, here positive, while the DB tables above
  // give it as -0.011.
  EXPECT_DOUBLE_EQ(run.GetParam(0).GetNegErr(), 0.012);
  EXPECT_DOUBLE_EQ(run.GetParam(1).GetPosErr(), 0.02); // symmetric
  EXPECT_DOUBLE_EQ(run.GetParam(1).GetNegErr(), 0.02);
  EXPECT_EQ(run.GetParam(2).GetPosErr(), 0.0);
  EXPECT_EQ(run.GetParam(3).GetNegErr(), 0.0);
  // "ErrorScale" holds "Err": the symmetric error of CHISQred
  EXPECT_DOUBLE_EQ(run.GetParam(4).GetPosErr(), 0.5);
  // yfl2data writes a run number of a million in exponent form
  EXPECT_EQ(r.coll.GetRun(1).GetNumber(), 1000000);
}

TEST(VeskColumnReader, Malformed)
{
  WorkDir dir("col_bad");
  const std::string header = "alpha alphaPosErr alphaNegErr lambda lambdaErr CHISQ NDF CHISQred RUN\n";
  const std::string row = "1 0.1 0.1 2 0.2 100 98 1.02 2345\n";
  struct Case {
    const char* name;
    std::string text, error;
    int runs;
  };
  // Line numbers in these messages leave out empty lines: in short.dat the bad row is the fourth
  // line of the file but is reported as 3. A line of blanks does count and is a row of 0 values. A
  // run number has to be whole, so 2345.5 is refused although it is a number.
  const Case cases[] = {
      {"short.dat", header + "\n" + row + "1 0.1 0.1 2 0.2 100 98 2346\n",
       "size mismatch between header and parameter int line: 3 (header=9 / param=8)", 1},
      {"blank.dat", header + row + "   \n",
       "size mismatch between header and parameter int line: 3 (header=9 / param=0)", 1},
      {"token.dat", header + "1 0.1 0.1 2 x 100 98 1.02 2345\n",
       "unrecognized token ('x') in line 1 0.1 0.1 2 x 100 98 1.02 2345 (line number: 2)", 0},
      {"run.dat", header + "1 0.1 0.1 2 0.2 100 98 1.02 2345.5\n",
       "unrecognized token ('2345.5') in line 1 0.1 0.1 2 0.2 100 98 1.02 2345.5 (line number: 2)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Spit(dir / c.name, c.text);
    const Read r = ReadColumns(dir / c.name);
    EXPECT_FALSE(r.valid);
    EXPECT_EQ(r.error.toStdString(), c.error);
    EXPECT_EQ(r.err, Framed("**ERROR** " + c.error));
    // As with the DB reader, the rows before the bad one are kept.
    EXPECT_EQ(r.coll.GetNoOfRuns(), c.runs);
  }
  // without a run column no run could be read: a failure, not an empty success
  Spit(dir / "norun.dat", "alpha alphaErr\n1 0.1\n");
  const Read r = ReadColumns(dir / "norun.dat");
  EXPECT_FALSE(r.valid);
  // This message starts with the file name, which the messages about single rows do not.
  EXPECT_EQ(r.error.toStdString(), dir / "norun.dat" + ". No RUN column found in the header.");
  const Read missing = ReadColumns(dir / "none.dat");
  EXPECT_FALSE(missing.valid);
  EXPECT_EQ(missing.error.toStdString(), "couldn't open " + dir / "none.dat");
}

// A line of tens of MB (a file without line ends, a damaged table) is
// refused once it passes the bound, in little memory; the lines before it
// are read as usual.
TEST(VeskTableReaders, EndlessLineRefusedInBoundedMemory)
{
  WorkDir dir("long_line");
  std::string longLine;
  // About 21 million rounds of two characters give a line of 40 MiB, forty times the bound of
  // 1048576 characters.
  for (int i = 0; i < 20 * (1 << 20); ++i)
    longLine += "1 ";
  struct Case {
    const char* name;
    std::string head; // the lines before the long one
    bool db;
    int lineNo;
    const char* framedAs; // what stands before the error text in the frame
  };
  const Case cases[] = {
      {"header.dat", "", false, 1, "**ERROR** "},
      {"row.dat", "a RUN\n1 2041\n\n", false, 4, "**ERROR** "},
      {"title.db", "TITLE\n", true, 2, "**ERROR** in "},
      {"body.db", std::string(kDbHeader) + DbRun(2041, 5, 0.15), true, 25, "**ERROR** in "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Spit(dir / c.name, c.head + longLine + "\n");
    const std::string path = dir / c.name;
    // The code reports through its return value and one string: a refused read gives exit code 0,
    // an accepted one 1, and error text and standard error arrive together in the output.
    const bounded::Outcome o = bounded::RunCode(
        [&](std::string& report) {
          const Read r = c.db ? ReadDb(path) : ReadColumns(path);
          report = r.error.toStdString() + "\n" + r.err;
          return r.valid ? 1 : 0;
        },
        64 * bounded::kMiB);
    // The file of 40 MiB goes before the first assertion that could leave the test.
    fs::remove(path);
    ASSERT_TRUE(o.Normal()) << o.output;
    EXPECT_EQ(o.exitCode, 0) << o.output;
    const std::string error =
        path + ". line " + std::to_string(c.lineNo) + " is longer than 1048576 characters, cannot be handled.";
    EXPECT_EQ(o.output, error + "\n" + Framed(c.framedAs + error));
  }
}

// Reads lists relative to the work folder and follows three things: the collections added, the
// error text and how often newData is signalled.
TEST(VeskReadParamFile, FileListsAndPaths)
{
  WorkDir dir("lists");
  fs::create_directories(dir / "sub");
  const std::string table = std::string(kDbHeader) + DbRun(1, 5, 0.1);
  Spit(dir / "a.db", table);
  Spit(dir / "sub/b.db", table);
  // The file exists, so its refusal below comes from the leading ".." of the name and not from a
  // failed open.
  Spit(dir / "..odd.db", table);
  Spit(dir / "c.dat", "x xErr RUN\n1 0.1 7\n");
  Spit(dir / "d.txt", "x RUN\n2 8\n");
  Spit(dir / "e.csv", "x");

  PParamDataHandler store;
  int emitted = 0;
  QObject::connect(&store, &PParamDataHandler::newData, [&] { ++emitted; });
  QString error;
  // A path that leaves the work folder and comes back into it, so the stored path has to be
  // cleaned of both ".." steps.
  const std::string parent = "../" + fs::path(dir.Path()).filename().string();
  const Output ok = Capture([&] {
    return store.ReadParamFile({QString::fromStdString(dir / "a.db"), "sub/b.db",
                                QString::fromStdString(parent + "/sub/../a.db"), "c.dat", "d.txt"},
                               error);
  });
  ASSERT_EQ(ok.rc, 1) << ok.err;
  // The signal comes once per list, after the last file, and not once per file.
  EXPECT_EQ(emitted, 1);
  // The first and the third entry are the same file; it is read twice and makes two collections.
  ASSERT_EQ(store.GetNoOfCollections(), 5);
  EXPECT_EQ(store.GetCollection(0)->GetPathName().toStdString(), dir / "a.db");
  EXPECT_EQ(store.GetCollection(0)->GetName().toStdString(), "a.db");
  // A relative entry is stored with the current folder in front, so the path stays usable when the
  // folder changes later.
  EXPECT_EQ(store.GetCollection(1)->GetPathName().toStdString(), QDir::currentPath().toStdString() + "/sub/b.db");
  EXPECT_EQ(store.GetCollection(1)->GetName().toStdString(), "b.db");
  EXPECT_EQ(store.GetCollection(2)->GetPathName().toStdString(), dir / "a.db");
  EXPECT_EQ(store.GetCollection(3)->GetName().toStdString(), "c.dat");
  EXPECT_EQ(store.GetCollection(4)->GetName().toStdString(), "d.txt");

  // an unknown ending stops the list; what was read before stays, unsignalled
  Output bad = Capture([&] { return store.ReadParamFile({"a.db", "e.csv", "c.dat"}, error); });
  EXPECT_EQ(bad.rc, 0);
  EXPECT_EQ(error.toStdString(), "unkown file type for e.csv");
  EXPECT_EQ(bad.err, "\n*********\n**ERROR** unkown file type for e.csv\n*********\n");
  // The a.db before the bad entry was added as the sixth collection. The c.dat after it was not
  // reached, and listeners were not told of the change.
  EXPECT_EQ(store.GetNoOfCollections(), 6);
  EXPECT_EQ(emitted, 1);

  bad = Capture([&] { return store.ReadParamFile({"..odd.db"}, error); });
  EXPECT_EQ(bad.rc, 0);
  EXPECT_EQ(error.toStdString(), "found '..odd.db' which shouldn't be possible!");
  EXPECT_EQ(bad.err, Framed("**ERROR** found '..odd.db' which shouldn't be possible!"));
  EXPECT_EQ(store.GetNoOfCollections(), 6);

  // an empty list reads nothing and succeeds
  EXPECT_TRUE(store.ReadParamFile({}, error));
  // Even a list that adds nothing signals newData when it succeeds.
  EXPECT_EQ(emitted, 2);
}

TEST(VeskReadParamFile, AnalyzeFileList)
{
  PParamDataHandler store;
  // %1 takes ".yfl" when the ending itself is missing, and nothing when the name has the ending
  // but no '_'.
  const QString structure = "yfl-file name has a structure which cannot be handled.\n"
                            "                  It should be <run><extension>%1, where <run> is the run number\n"
                            "                  and <extension> needs to start with a '_'.";
  struct Case {
    QStringList files;
    bool ok;
    QString result; // the arguments joined by blanks, or the error text
    QString workDir;
  };
  // Run numbers are checked as numbers but passed on as text, so 0042 keeps its leading zeros. A
  // number beyond the int range, such as 99999999999, counts as not a number. Names without a
  // folder leave "./" as the working directory. The table name given to the call goes last, after
  // -o.
  const Case cases[] = {
      {{"2345_tf_histo.yfl", "2346_tf_histo.yfl"}, true, "[ 2345 2346 ] _tf_histo -o coll007.db", "./"},
      {{"/data/scan/0042_tf.yfl", "/data/scan/0043_tf.yfl"}, true, "[ 0042 0043 ] _tf -o coll007.db", "/data/scan"},
      {{"2345_tf.yfl", "2346_fit.yfl"}, false, "Currently mixed yfl-file extensions cannot be handled.", ""},
      {{"sample.yfl"}, false, structure.arg(""), ""},
      {{"12_ab.yfl", "13_ab"}, false, structure.arg(".yfl"), ""},
      {{"12.5_ab.yfl"}, false, "Found run number string '12.5' which is not a number.", ""},
      {{"12_ab"}, false, structure.arg(".yfl"), ""},
      {{"x_ab.yfl"}, false, "Found run number string 'x' which is not a number.", ""},
      {{"99999999999_ab.yfl"}, false, "Found run number string '99999999999' which is not a number.", ""},
      // yfl2data takes every file from one working directory
      {{"a/12_tf.yfl", "b/13_tf.yfl"},
       false,
       "All yfl-files of a list need to be in one directory: 'b/13_tf.yfl' is not in 'a'.",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.join(",").toStdString());
    QStringList args;
    QString workDir = "./", error;
    EXPECT_EQ(store.analyzeFileList(c.files, "coll007.db", args, workDir, error), c.ok);
    if (c.ok) {
      EXPECT_EQ(args.join(' ').toStdString(), c.result.toStdString());
      EXPECT_EQ(workDir.toStdString(), c.workDir.toStdString());
    } else {
      // After a failure the error text alone is checked; arguments and working directory have no
      // agreed content then.
      EXPECT_EQ(error.toStdString(), c.result.toStdString());
    }
  }
}

class VeskYflList : public ::testing::Test
{
protected:
  // The test's own name is part of the folder name, so the tests of this fixture do not share
  // files.
  VeskYflList() : dir("yfl_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()))
  {
    fs::create_directories(dir / "bin");
    // A ready table of two runs that a stub can copy to the place where the reader looks for the
    // result.
    Spit(dir / "table.db", std::string(kDbHeader) + DbRun(2345, 5, 0.1) + DbRun(2346, 6, 0.2));
  }
  // A stand-in yfl2data: records its arguments, directory and library
  // path, then runs body ("$last" is the table name).
  void Stub(const std::string& body)
  {
    // The loop runs over the arguments without doing anything, which leaves the last one, the
    // table name after -o, in $last. The three record files land in the working directory of the
    // child and so also prove which one that was.
    Script(dir / "bin/yfl2data", "printf '%s\\n' \"$@\" > args.txt\npwd > cwd.txt\n"
                                 "printf '%s' \"$LD_LIBRARY_PATH\" > ldpath.txt\nfor last; do :; done\n" +
                                     body);
  }
  // Has to stay in front of xelofitpath, whose initializer uses it: members are initialized in the
  // order of their declaration.
  WorkDir dir;
  EnvVar xelofitpath{"XELOFITPATH", (dir / "bin").c_str()};
};

TEST_F(VeskYflList, RunsTheChildInTheListsDirectory)
{
  Stub("cat " + dir / "table.db" + " > \"$last\"\necho progress; echo problem >&2");
  fs::create_directories(dir / "scan");
  // A leftover table under the same name. It holds no valid data, so the test passes only if the
  // child's new table replaces it before the read.
  Spit(dir / "scan/scan.db", "stale");
  // Empty elements at the start, in the middle and at the end, each of which the loader would take
  // for the working directory.
  EnvVar lib("LD_LIBRARY_PATH", ":/opt/x::/opt/y:");
  PParamDataHandler store;
  AnsweringReporter reporter("scan");
  store.SetReporter(&reporter);
  int emitted = 0;
  QObject::connect(&store, &PParamDataHandler::newData, [&] { ++emitted; });
  QString error;
  // The yfl-files named here do not exist: the parent uses just their names, and the stub never
  // opens them.
  const Output o = Capture([&] { return store.ReadParamFile({"scan/2345_tf.yfl", "scan/2346_tf.yfl"}, error); });
  ASSERT_EQ(o.rc, 1) << o.err << error.toStdString();
  EXPECT_EQ(reporter.asked, QStringList{"Get Collection Name|Please enter a collection name|coll007"});
  // The brackets are arguments of their own. The table is passed without a folder, because the
  // child already runs in the folder of the list.
  EXPECT_EQ(Slurp(dir / "scan/args.txt"), "[\n2345\n2346\n]\n_tf\n-o\nscan.db\n");
  EXPECT_EQ(Slurp(dir / "scan/cwd.txt"), dir / "scan\n");
  // the suite's lib folder in front, no empty element (which would mean the working directory)
  const std::string libs = Slurp(dir / "scan/ldpath.txt");
  EXPECT_EQ(libs, pxelo::SuiteLibDir() + ":/opt/x:/opt/y");
  // The child's standard output is passed on to standard error too, next to its error output.
  EXPECT_NE(o.err.find("progress"), std::string::npos);
  EXPECT_NE(o.err.find("problem"), std::string::npos);
  ASSERT_EQ(store.GetNoOfCollections(), 1);
  EXPECT_EQ(emitted, 1);
  // The collection has the name as entered, without the .db that the table file gets.
  EXPECT_EQ(store.GetCollection(0)->GetName().toStdString(), "scan");
  EXPECT_EQ(store.GetCollection(0)->GetPathName().toStdString(), dir / "scan/scan.db");
  EXPECT_EQ(store.GetCollection(0)->GetNoOfRuns(), 2);
}

TEST_F(VeskYflList, TablesTheChildLeavesBehind)
{
  PParamDataHandler store;
  AnsweringReporter reporter("coll.db"); // a name ending in .db gives coll.db.db
  store.SetReporter(&reporter);
  QString error;
  // no table written: the read fails and nothing is added
  Stub("exit 0");
  Output o = Capture([&] { return store.ReadParamFile({"2345_tf.yfl"}, error); });
  EXPECT_EQ(o.rc, 0);
  // An exit code of 0 is not taken as proof of a table; the missing file is noticed when it is
  // opened.
  EXPECT_EQ(error.toStdString(), "couldn't open coll.db.db");
  EXPECT_NE(o.err.find("\n----\n**ERROR** read db-file failure (coll.db.db.\n----\n"), std::string::npos) << o.err;
  EXPECT_EQ(store.GetNoOfCollections(), 0);
  // only the header: an empty collection under the entered name
  Stub("printf 'TITLE\\n\\\\-e\\n' > \"$last\"");
  o = Capture([&] { return store.ReadParamFile({"2345_tf.yfl"}, error); });
  EXPECT_EQ(o.rc, 1) << o.err;
  ASSERT_EQ(store.GetNoOfCollections(), 1);
  EXPECT_EQ(store.GetCollection(0)->GetName().toStdString(), "coll.db");
  EXPECT_EQ(store.GetCollection(0)->GetNoOfRuns(), 0);
}

TEST_F(VeskYflList, HangingChildIsStoppedAtTheTimeout)
{
  // With exec the sleep takes over the process of the shell, so the number in pid.txt is that of
  // the program that hangs.
  Stub("echo $$ > pid.txt\nexec sleep 30");
  PParamDataHandler store;
  AnsweringReporter reporter("hang");
  store.SetReporter(&reporter);
  // The time is in milliseconds; the message below gives it as 0.3 s.
  store.SetChildTimeout(300);
  QString error;
  const Output o = Capture([&] { return store.ReadParamFile({"2345_tf.yfl"}, error); });
  EXPECT_EQ(o.rc, 0);
  // The caller gets the same text as for a program that cannot be run. The timeout itself is named
  // on standard error only.
  EXPECT_EQ(error.toStdString(), "Could not execute the output command: " + dir / "bin/yfl2data");
  EXPECT_NE(o.err.find("did not end within 0.3 s"), std::string::npos) << o.err;
  const int pid = std::stoi(Slurp(dir / "pid.txt"));
  // Signal 0 sends nothing and merely asks whether the process exists. ESRCH means it is gone and
  // was also waited for, as a zombie would still be found.
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
  EXPECT_EQ(store.GetNoOfCollections(), 0);
}

TEST_F(VeskYflList, NoNameNoChild)
{
  // The file ran.txt would be the trace of a child that was started against the rules.
  Stub("touch ran.txt");
  PParamDataHandler store;
  QString error = "before";
  // cancelled in the dialog
  AnsweringReporter cancel("x", false);
  store.SetReporter(&cancel);
  EXPECT_FALSE(store.ReadParamFile({"2345_tf.yfl"}, error));
  // A cancelled question returns false like a failure but leaves the error text alone, so the
  // caller can tell the two apart.
  EXPECT_EQ(error.toStdString(), "before");
  // script mode: nobody can be asked, no dialog is built
  store.SetReporter(nullptr);
  const Output o = Capture([&] { return store.ReadParamFile({"2345_tf.yfl"}, error); });
  EXPECT_EQ(o.rc, 0);
  EXPECT_EQ(o.err, "\n*********\n**ERROR** Get Collection Name: 'Please enter a collection name' cannot be asked "
                   "without a window (script mode); nothing is done.\n*********\n");
  EXPECT_FALSE(fs::exists(dir / "ran.txt"));
  // The default reporter prints a box as text: the kind becomes the leading word, and the title is
  // not repeated.
  const Output box = Capture([] {
    PveskDefaultReporter().Report(PveskReporter::Kind::Warning, "WARNING", "Found Marker (50) not in range.");
    return 0;
  });
  EXPECT_EQ(box.err, "\n*********\n**WARNING** Found Marker (50) not in range.\n*********\n");
  // a list the child cannot handle
  AnsweringReporter answer("c");
  store.SetReporter(&answer);
  EXPECT_FALSE(store.ReadParamFile({"2345_tf.yfl", "2346_fit.yfl"}, error));
  EXPECT_EQ(error.toStdString(), "Currently mixed yfl-file extensions cannot be handled.");
  // The extensions are checked before the child starts, so a mixed list leaves no trace of it.
  EXPECT_FALSE(fs::exists(dir / "ran.txt"));
}

TEST(VeskReadParamFile, TablesOfYfl2Data)
{
  // the two forms yfl2data wrote for one synthetic scan of eight runs
  // (Gaussian rate falling with temperature from 2 K to 23 K)
  PParamDataHandler store;
  QString error;
  const Output o = Capture([&] {
    return store.ReadParamFile({XELO_TEST_DATA_DIR "/vesk/scan_tf.db", XELO_TEST_DATA_DIR "/vesk/scan_tf.dat"}, error);
  });
  ASSERT_EQ(o.rc, 1) << o.err;
  EXPECT_EQ(o.err, "");
  ASSERT_EQ(store.GetNoOfCollections(), 2);
  EXPECT_EQ(store.GetCollectionName(0).toStdString(), "scan_tf.db");
  EXPECT_EQ(store.GetCollectionName(1).toStdString(), "scan_tf.dat");
  // Both forms describe the same scan and have to give the same numbers, although one is parsed by
  // lines and the other by columns.
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    const auto coll = store.GetCollection(c);
    ASSERT_EQ(coll->GetNoOfRuns(), 8);
    EXPECT_EQ(coll->GetRun(0).GetNumber(), 2041);
    EXPECT_EQ(coll->GetRun(7).GetNumber(), 2048);
    // run summary, parameters and statistics, in the table's order
    EXPECT_EQ(coll->GetRun(0).GetNoOfParam(), 14);
    EXPECT_EQ(store.GetValues(c, "dataT"), (QList<double>{2, 5, 8, 11, 14, 17, 20, 23}));
    // Round brackets make eight copies of 100; braces would make a list of the two numbers 8 and
    // 100.
    EXPECT_EQ(store.GetValues(c, "dataB"), QList<double>(8, 100.0));
    const QList<double> sigma = store.GetValues(c, "Sigma");
    ASSERT_EQ(sigma.size(), 8);
    EXPECT_DOUBLE_EQ(sigma[0], 0.996);
    EXPECT_DOUBLE_EQ(sigma[7], 0.206);
    EXPECT_DOUBLE_EQ(store.GetPosErr(c, "Sigma")[7], 0.046);
    EXPECT_EQ(store.GetValues(c, "NDF"), QList<double>(8, 3447.0));
    // A quantity without an error of its own gets 0 for each run, so the error lists stay as long
    // as the value lists.
    EXPECT_EQ(store.GetPosErr(c, "CHISQ"), QList<double>(8, 0.0));
  }
  // The names are where the two forms differ: the DB table brings the run title, the column table
  // just the number.
  EXPECT_EQ(store.GetCollection(0)->GetRun(0).GetName().toStdString(),
            "Synthetic TF run 100 G 2 histograms of 2000 bins");
  EXPECT_EQ(store.GetCollection(1)->GetRun(0).GetName().toStdString(), "2041");
}

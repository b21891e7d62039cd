// The script runner: paths, loads, selections, x and y assignments,
// variables and their links, the messages and codes of failing commands,
// and the ROOT macros it writes (against a golden file and the documented
// ranges, styles and normalisation).
#include <QObject>

#include <regex>

#include "PParamDataHandler.h"
#include "PveskScript.h"
#include "VeskTestUtil.h"

using namespace vesktest;

namespace
{

// The three lists run in parallel, one element per run, so each must be at least as long as the
// list of runs given to WriteDb. The sign of neg goes into the file as it stands.
struct Param {
  std::string name;
  std::vector<double> value, pos, neg;
};

// A DB table with one block per run number.
void WriteDb(const std::string& path, const std::vector<int>& runs, const std::vector<Param>& params)
{
  // The header names the parameters in the order in which the blocks list them, with RUN as the
  // last column.
  std::ostringstream s;
  s << "TITLE\n>>>Put your title here<<<\n\nData";
  for (const Param& p : params)
    s << " " << p.name;
  s << " RUN\n\\-e\n";
  for (size_t r = 0; r < runs.size(); ++r) {
    // A parameter line ends in a backslash, which continues the block on the next line. The run
    // line has none and so closes it. The first block of WriteScan starts with "dataT = 10, 0.1,
    // 0.1,\" and ends with "2041,,, run 2041".
    for (const Param& p : params)
      s << p.name << " = " << p.value[r] << ", " << p.pos[r] << ", " << p.neg[r] << ",\\\n";
    s << runs[r] << ",,, run " << runs[r] << "\n";
  }
  Spit(path, s.str());
}

// dataT 10..110 K, Sigma 2..4 and Asym
void WriteScan(const std::string& path)
{
  // The negative errors of dataT are written as positive numbers, those of Sigma and Asym as
  // negative ones, so a single file covers both spellings.
  WriteDb(path, {2041, 2042, 2043},
          {{"dataT", {10, 60, 110}, {0.1, 0.1, 0.1}, {0.1, 0.1, 0.1}},
           {"Sigma", {2, 3, 4}, {0.2, 0.25, 0.3}, {-0.2, -0.25, -0.3}},
           {"Asym", {0.2, 0.21, 0.22}, {0.01, 0.01, 0.01}, {-0.01, -0.01, -0.01}}});
}

// Holds the script as well as the results, so that a test can still ask for its plot entries,
// variables and collections after the run.
struct Outcome {
  int rc = 0, finished = 0;
  std::string out, err;
  std::unique_ptr<PveskScript> script;
};

Outcome Execute(const QStringList& lines)
{
  Outcome r;
  r.script = std::make_unique<PveskScript>(lines);
  // Connected before the run, because the signal is sent while executeScript is working and would
  // otherwise be missed. Counting shows a second signal as well as a missing one.
  QObject::connect(r.script.get(), &PveskScript::finished, [&r] { ++r.finished; });
  const Output o = Capture([&] { return r.script->executeScript(); });
  r.rc = o.rc;
  r.out = o.out;
  r.err = o.err;
  return r;
}

// An empty line, the message, an empty line.
std::string Message(const std::string& lines)
{
  return "\n" + lines + "\n\n";
}

// The macro with its date line masked.
std::string Macro(const std::string& path)
{
  // The macro carries the time at which it was written, which differs from run to run. The pattern
  // includes the newlines on both sides, so only a line made up of nothing but the stamp is
  // replaced.
  return std::regex_replace(Slurp(path), std::regex("\n// \\d\\d/\\d\\d/\\d\\d - \\d\\d:\\d\\d:\\d\\d\n"),
                            "\n// <date>\n");
}

// Gives the matching lines in the order of the text, with their indentation but without the
// newline. The match is a plain substring: "g_0_1->" finds graph 1 only, while "g_0_1" would also
// find graphs 10 to 17.
std::vector<std::string> Lines(const std::string& text, const std::string& containing)
{
  std::vector<std::string> found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find(containing) != std::string::npos)
      found.push_back(line);
  return found;
}

} // namespace

TEST(VeskScriptRunner, Paths)
{
  WorkDir dir("paths");
  EnvVar home("HOME", "/home/ann");
  EnvVar unset("VESK_NOT_SET", nullptr);
  PveskScript s({});
  EXPECT_EQ(s.getLoadPath().toStdString(), "./");
  EXPECT_EQ(s.getSavePath().toStdString(), "./");
  // Variables are replaced, double slashes shrink to one and a closing slash is added unless it is
  // there already. ".." is kept as written and not resolved.
  const std::pair<const char*, const char*> cases[] = {
      {"$HOME/data", "/home/ann/data/"},
      {"/tmp//plots/", "/tmp/plots/"},
      {"results", "results/"},
      {"/", "/"},
      {"./a/../b", "./a/../b/"},
      // an unset variable adds nothing: never a path at the file-system root
      {"$VESK_NOT_SET/data", "data/"},
  };
  for (const auto& [text, path] : cases) {
    SCOPED_TRACE(text);
    // The setters take the whole script line, command word included, not just the path.
    s.setLoadPath(QString("loadPath ") + text);
    s.setSavePath(QString("savePath ") + text);
    EXPECT_EQ(s.getLoadPath().toStdString(), path);
    EXPECT_EQ(s.getSavePath().toStdString(), path);
  }
}

TEST(VeskScriptRunner, LoadSelectAndAssign)
{
  WorkDir dir("assign");
  fs::create_directories(dir / "data");
  // Three files with the same content, so that only the name and the load order tell the
  // collections apart.
  WriteScan(dir / "data/scan.db");
  WriteScan(dir / "data/runs2019.db");
  WriteScan(dir / "data/third.db");
  const QString load = QString::fromStdString("loadPath " + dir / "data");

  // selectAll: one entry per collection, the y labels on all of them
  Outcome r =
      Execute({load, "load scan.db", "load runs2019.db", "load third.db", "selectAll", "x dataT", "y Sigma Asym"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.finished, 1);
  EXPECT_EQ(r.script->exitCode(), 0);
  ASSERT_EQ(r.script->getPlotInfo().size(), 3);
  for (int i = 0; i < 3; ++i) {
    // The entries follow the load order: entry i belongs to collection i.
    EXPECT_EQ(r.script->getPlotInfo()[i].collIdx, i);
    EXPECT_EQ(r.script->getPlotInfo()[i].xLabel.toStdString(), "dataT");
    EXPECT_EQ(r.script->getPlotInfo()[i].yLabel, (QStringList{"Sigma", "Asym"}));
  }
  // only the command word is taken off a load line
  WriteScan(dir / "data/my upload file.db");
  // The load line accepts blanks in a name but select counts words. Here it sees four of them and
  // refuses with -1, so such a file can only be selected by its index.
  r = Execute({load, "load my upload file.db", "select my upload file.db"});
  EXPECT_EQ(r.rc, -1) << r.err; // a name with a blank cannot be selected by name
  r = Execute({load, "load my upload file.db", "select 0"});
  ASSERT_EQ(r.rc, 0) << r.err;
  // The collection is known by its file name alone, without the load path.
  EXPECT_EQ(r.script->getParamDataHandler()->GetCollectionName(0).toStdString(), "my upload file.db");
  // a single selection: each y appends an entry
  r = Execute({load, "load scan.db", "load runs2019.db", "select runs2019.db", "x dataT", "y Sigma", "y Asym"});
  ASSERT_EQ(r.rc, 0) << r.err;
  ASSERT_EQ(r.script->getPlotInfo().size(), 2);
  EXPECT_EQ(r.script->getPlotInfo()[0].collIdx, 1);
  EXPECT_EQ(r.script->getPlotInfo()[1].yLabel, QStringList{"Asym"});
  EXPECT_EQ(r.script->getSelected(), 1);

  struct Case {
    QStringList lines;
    int code;
    std::string err;
  };
  // An index must lie between 0 and the number of collections less one, so 2 is refused when two
  // are loaded. Names are compared with case, hence Scan.db is not found. With selectAll, a label
  // that both collections lack is reported for third.db, the last one loaded. "loadfile" is
  // unknown although it begins with a known command.
  const Case failures[] = {
      {{"selectAll"}, -1, Message("**ERROR** no collections present, hence it is not possible to select them.")},
      {{"load scan.db", "load third.db", "select 2"},
       -2,
       Message("**ERROR** try to select a collection with index 2, which is >= # collections (2).")},
      {{"load scan.db", "select -1"}, -2, Message("**ERROR** try to select a collection with index -1, which is < 0.")},
      {{"load scan.db", "select Scan.db"}, -3, Message("**ERROR** couldn't find collection 'Scan.db'.")},
      {{"load scan.db", "select 0 1"}, -1, Message("**ERROR** wrong 'select' command syntax.")},
      {{"load scan.db", "x dataT"}, -2, Message("**ERROR** in addX. addX called without previous 'select' command.")},
      {{"load scan.db", "select 0", "x dataT dataB"}, -1, Message("**ERROR** in addX: number of tokens missmatch.")},
      {{"load scan.db", "y Sigma"}, -2, Message("**ERROR** in addY. addY called without previous 'select' command.")},
      {{"load scan.db", "select 0", "y"}, -1, Message("**ERROR** in addY: number of tokens < 2.")},
      {{"load scan.db", "select 0", "x dataB"},
       -4,
       Message("**ERROR** couldn't find 'dataB' in collection 'scan.db',\n          nor is it a defined variable")},
      {{"load scan.db", "select 0", "x dataT", "y Sigma nothere"},
       -4,
       Message("**ERROR** couldn't find 'nothere' in collection 'scan.db',\n          nor is it a defined variable")},
      {{"load scan.db", "load third.db", "selectAll", "x dataT", "y Sigma nothere"},
       -4,
       Message("**ERROR** couldn't find 'nothere' in collection 'third.db',\n          nor is it a defined variable")},
      // y needs the x of the selected collection
      {{"load scan.db", "select 0", "y Sigma"},
       -2,
       Message("**ERROR** in addY. addY called without previous 'x' command for the selected collection.")},
      {{"load scan.db", "load third.db", "select 0", "x dataT", "select 1", "y Sigma"},
       -2,
       Message("**ERROR** in addY. addY called without previous 'x' command for the selected collection.")},
      {{"load scan.db", "loadfile x.db"}, -2, "**ERROR** found unkown script command 'loadfile x.db'.\n\n"},
      {{"load scan.db", "plot"}, -1, Message("**ERROR** in plot: number of tokens != 2.")},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.lines.join(" | ").toStdString());
    QStringList lines{load};
    lines += c.lines;
    // Wherever a file has been loaded, this extra command would succeed. If the run went on after
    // the failure, the success could cover up the error code. In the first case it would print the
    // message a second time.
    lines << "selectAll";
    const Outcome f = Execute(lines);
    EXPECT_EQ(f.rc, c.code);
    // The return value and the stored exit code must agree, and a failed run still signals its end
    // exactly once.
    EXPECT_EQ(f.script->exitCode(), c.code);
    EXPECT_EQ(f.finished, 1);
    EXPECT_EQ(f.err, c.err);
  }
}

TEST(VeskScriptRunner, FailedLoadEndsTheRun)
{
  WorkDir dir("failed_load");
  WriteScan(dir / "scan.db");
  // a failed load would shift the index of every later collection
  const Outcome r = Execute({"load missing.db", "load scan.db", "select 0", "x dataT"});
  EXPECT_EQ(r.rc, -1);
  EXPECT_NE(r.script->exitCode(), 0);
  EXPECT_EQ(r.finished, 1);
  // Two messages are expected, one between dashes and then the one of the script, which repeats
  // the reason.
  EXPECT_EQ(r.err, "\n----\n**ERROR** couldn't open ./missing.db\n----\n" +
                       Message("**ERROR** couldn't load './missing.db'; the script stops.\n"
                               "          couldn't open ./missing.db"));
  // Nothing was loaded, so the run did stop before the second load, whose file does exist.
  EXPECT_EQ(r.script->getParamDataHandler()->GetNoOfCollections(), 0);
  // a list of fit descriptions cannot be named without a window
  const Outcome yfl = Execute({"load 2041_tf.yfl", "select 0"});
  EXPECT_EQ(yfl.rc, -1);
  EXPECT_NE(yfl.err.find("cannot be asked without a window"), std::string::npos) << yfl.err;
}

TEST(VeskScriptRunner, Variables)
{
  WorkDir dir("vars");
  fs::create_directories(dir / ".xelofit/vesk");
  WriteScan(dir / "scan.db");
  // the error variable's line is joined to its variable's program; a line
  // that merely contains the name (vvErr) is not
  Outcome r = Execute({"load scan.db", "var vvErr = 100", "var v = $Sigma * 2", "var vErr = $SigmaErr * 2", "col 0 : v",
                       "select 0", "x dataT", "y v Sigma"});
  ASSERT_EQ(r.rc, 0) << r.err;
  ASSERT_EQ(r.script->getVarHandler().size(), 1);
  const PVarHandler& v = r.script->getVarHandler().front();
  EXPECT_EQ(v.getVariableName(), "v");
  // The two lines form one program, with the variable first and its error second, joined by a
  // newline.
  EXPECT_EQ(v.getProgram(), "var v = $Sigma * 2\nvar vErr = $SigmaErr * 2");
  EXPECT_EQ(v.getValues(), (std::vector<double>{4, 6, 8}));
  ASSERT_EQ(v.getErrors().size(), 3u);
  EXPECT_NEAR(v.getErrors()[1], 0.5, 1e-12);
  EXPECT_TRUE(r.script->foundVariable("v"));
  EXPECT_EQ(r.script->getVarIndex("v"), 0);
  // An unknown name gives -1 from both index functions, while 0 is a valid answer. Callers must
  // test for a negative value, not for zero.
  EXPECT_EQ(r.script->getVarIndex("w"), -1);
  EXPECT_EQ(r.script->getCollectionIndex("v"), 0);
  EXPECT_EQ(r.script->getCollectionIndex("w"), -1);

  // without a link nothing is defined
  r = Execute({"load scan.db", "var w = 1", "select 0", "x dataT", "y w"});
  EXPECT_EQ(r.rc, -4);
  EXPECT_TRUE(r.script->getVarHandler().isEmpty());

  // an expression that does not parse: its reports, the log removed
  Spit(dir.ErrLog(), "a report of another plotter\n");
  r = Execute({"load scan.db", "var w = sin $Sigma", "col 0 : w", "select 0"});
  // A variable that cannot be evaluated ends the run with 1, not with one of the negative codes of
  // the other commands.
  EXPECT_EQ(r.rc, 1);
  // The first marker stands below the dollar sign, where the bracket was expected. The second
  // stands below the blank before sin, where the expression starts.
  EXPECT_EQ(r.err, "**ERROR** parsing failed...\n"
                   "**ERROR** Expecting \"(\":\nvar w = sin $Sigma\n            ^~~\n"
                   "**ERROR** Expecting <expr>:\nvar w = sin $Sigma\n       ^~~\n");
  EXPECT_FALSE(fs::exists(dir.ErrLog()));

  // linked to a collection that is not loaded (yet)
  r = Execute({"var w = 1", "load scan.db", "col 0 : w"});
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.err, Message("**ERROR** variable 'w' is linked to collection 0, which is not loaded."));
}

TEST(VeskScriptRunner, TitlesAndRanges)
{
  PveskScript s({});
  // Each row holds the name, its title and its title with norm. Sigma, lambda, rate and alpha are
  // recognised in any of the spellings listed, but dataT is not: "datat" counts as an unknown name
  // and is shown as it is. dataE, dataT and dataB keep their title with norm. An unknown name gets
  // a blank after the slash, a known one does not.
  const std::tuple<const char*, const char*, const char*> titles[] = {
      {"dataE", "E (keV)", "E (keV)"},
      {"dataT", "T (K)", "T (K)"},
      {"datat", "datat", "datat/ max(datat)"},
      {"dataB", "B (G)", "B (G)"},
      {"sigma", "#sigma (1/#mus)", "#sigma/max(#sigma)"},
      {"Sigma", "#sigma (1/#mus)", "#sigma/max(#sigma)"},
      {"LAMBDA", "#lambda (1/#mus)", "#lambda/max(#lambda)"},
      {"rate", "Rate (1/#mus)", "Rate/max(Rate)"},
      {"alpha_lr", "#alpha_{LR}", "#alpha_{LR}/max(#alpha_{LR})"},
      {"alpha_TB", "#alpha_{TB}", "#alpha_{TB}/max(#alpha_{TB})"},
      {"Field", "Field", "Field/ max(Field)"},
  };
  for (const auto& [name, plain, norm] : titles)
    EXPECT_EQ(s.getNicerLabel(name).toStdString(), plain);
  WorkDir dir("titles");
  WriteScan(dir / "scan.db");
  // Normalisation is switched on by a script command, so a second script object is needed beside
  // the plain one above.
  const Outcome r = Execute({"load scan.db", "norm"});
  ASSERT_TRUE(r.script->getNorm());
  for (const auto& [name, plain, norm] : titles)
    EXPECT_EQ(r.script->getNicerLabel(name).toStdString(), norm);

  double lo = 0, hi = 0;
  // Without values the bounds come back the wrong way round, the low one above the high one. They
  // overwrite the zeros set here, and a caller can tell an empty list by lo > hi.
  s.minMax({}, lo, hi);
  EXPECT_EQ(lo, 9.9e7);
  EXPECT_EQ(hi, -9.9e7);
  s.minMax({3, -1, 2}, lo, hi);
  EXPECT_EQ(lo, -1);
  EXPECT_EQ(hi, 3);
}

TEST(VeskMacro, GoldenFile)
{
  WorkDir dir("golden");
  WriteScan(dir / "scan.db");
  // The save path comes before the macro command because the macro is written as soon as its line
  // is reached.
  const Outcome r = Execute({"load scan.db", "select 0", "x dataT", "y Sigma Asym",
                             "savePath " + QString::fromStdString(dir.Path()), "macro golden.C"});
  ASSERT_EQ(r.rc, 0) << r.err;
  const std::string golden = Slurp(XELO_TEST_DATA_DIR "/vesk/golden.C");
  // Stops here with a clear failure if the reference text is empty, instead of reporting the whole
  // macro as different.
  ASSERT_FALSE(golden.empty());
  // the macro names its own path on line 2
  EXPECT_EQ(Macro(dir / "golden.C"), std::regex_replace(golden, std::regex("<path>"), dir / "golden.C"));
}

TEST(VeskMacro, RangesAndNormalisation)
{
  WorkDir dir("ranges");
  WriteScan(dir / "scan.db");
  // These x values reach below zero, which moves the lower end of the axis. The next two files
  // share their smallest x and differ in the largest, 50 against 100.
  WriteDb(dir / "neg.db", {1, 2, 3},
          {{"x", {-5, 0, 5}, {0, 0, 0}, {0, 0, 0}}, {"y", {2, 3, 4}, {0.2, 0.2, 0.2}, {-0.2, -0.2, -0.2}}});
  WriteDb(dir / "short.db", {1, 2}, {{"x", {10, 50}, {0, 0}, {0, 0}}, {"y", {1, 2}, {0, 0}, {0, 0}}});
  WriteDb(dir / "long.db", {1, 2}, {{"x", {10, 100}, {0, 0}, {0, 0}}, {"y", {1, 2}, {0, 0}, {0, 0}}});

  Outcome r = Execute({"load scan.db", "select 0", "x dataT", "y Sigma", "macro m.C"});
  ASSERT_EQ(r.rc, 0) << r.err;
  // Read by its bare name, since no save path was given and the macro goes into the current
  // directory.
  std::string m = Slurp("m.C");
  // The x axis starts at 0 when no value is negative and ends 5 % of its length beyond the largest
  // value: 110 + 0.05 * 110 = 115.5.
  EXPECT_EQ(Lines(m, "SetLimits"), std::vector<std::string>{"  g_0_0->GetXaxis()->SetLimits(0,115.5);"});
  // The y axis gets 5 % of the spread on both sides: Sigma runs from 2 to 4, so 0.1 is taken off
  // and added. The error bars do not count, or the range would reach at least from 1.8 to 4.3.
  EXPECT_EQ(Lines(m, "SetRangeUser"), std::vector<std::string>{"  g_0_0->GetYaxis()->SetRangeUser(1.9,4.1);"});
  EXPECT_EQ(Lines(m, "// ./m.C").size(), 1u);
  EXPECT_EQ(Lines(m, "TCanvas"), std::vector<std::string>{"  TCanvas *c1 = new TCanvas(\"c1\", \"m.C\", 10, 10, "
                                                          "600, 700);"});
  // The macro saves a picture only when macro() is given a second argument, which a script line
  // does not do.
  EXPECT_TRUE(Lines(m, "SaveAs").empty());
  const std::string tail = "  c1->Update();\n}\n";
  EXPECT_EQ(m.substr(m.size() - tail.size()), tail);
  // negative errors are written as positive numbers
  EXPECT_EQ(Lines(m, "yyNegErr[0]="), std::vector<std::string>{"  yyNegErr[0]=0.2;"});

  r = Execute({"load neg.db", "select 0", "x x", "y y", "macro m.C"});
  ASSERT_EQ(r.rc, 0) << r.err;
  // A negative smallest value is taken as the start without a margin. The axis is 10 long, so it
  // ends at 5 + 0.5 = 5.5.
  EXPECT_EQ(Lines(Slurp("m.C"), "SetLimits"), std::vector<std::string>{"  g_0_0->GetXaxis()->SetLimits(-5,5.5);"});

  // the x range spans all entries, in either order
  for (const QStringList& order : {QStringList{"short.db", "long.db"}, QStringList{"long.db", "short.db"}}) {
    r = Execute({"load " + order[0], "load " + order[1], "selectAll", "x x", "y y", "macro m.C"});
    ASSERT_EQ(r.rc, 0) << r.err;
    // Only the first graph carries the axes, so its limits must cover the later ones too: 100 +
    // 0.05 * 100 = 105 in both orders. With the first file alone, the short one would end at 52.5
    // and cut off the other.
    EXPECT_EQ(Lines(Slurp("m.C"), "SetLimits"), std::vector<std::string>{"  g_0_0->GetXaxis()->SetLimits(0,105);"});
    // The first graph draws the axes. The second has to be drawn with "same", or it would replace
    // the first.
    EXPECT_EQ(Lines(Slurp("m.C"), "Draw("),
              (std::vector<std::string>{"  g_0_0->Draw(\"AP\");", "  g_1_0->Draw(\"Psame\");"}));
  }

  // normalised: each data set divided by its largest value
  r = Execute({"load neg.db", "norm", "select 0", "x x", "y y", "macro m.C"});
  ASSERT_EQ(r.rc, 0) << r.err;
  m = Slurp("m.C");
  // The largest y is 4, so 2, 3, 4 become 0.5, 0.75 and 1. The errors are divided by the same
  // number: 0.2 / 4 = 0.05.
  EXPECT_EQ(Lines(m, "  yy["), (std::vector<std::string>{"  yy[0]=0.5;", "  yy[1]=0.75;", "  yy[2]=1;"}));
  EXPECT_EQ(Lines(m, "yyPosErr[0]="), std::vector<std::string>{"  yyPosErr[0]=0.05;"});
  // The range is worked out after dividing: the spread from 0.5 to 1 gives a margin of 0.025.
  EXPECT_EQ(Lines(m, "SetRangeUser"), std::vector<std::string>{"  g_0_0->GetYaxis()->SetRangeUser(0.475,1.025);"});
  // Only y is divided, so the x title stays plain.
  EXPECT_EQ(Lines(m, "SetTitle("), (std::vector<std::string>{"  g_0_0->GetXaxis()->SetTitle(\"x\");",
                                                             "  g_0_0->GetYaxis()->SetTitle(\"y/ max(y)\");"}));
}

TEST(VeskMacro, StylesVariablesAndEdges)
{
  WorkDir dir("styles");
  std::vector<Param> params{{"x", {1, 2}, {0, 0}, {0, 0}}};
  // Not a column name but the command word. The loop adds p0 to p17 to it, which gives one y line
  // with 18 labels and so 18 graphs, g_0_0 to g_0_17.
  QString ys = "y";
  for (int i = 0; i < 18; ++i) {
    params.push_back({"p" + std::to_string(i), {1.0 + i, 2.0 + i}, {0.1, 0.1}, {-0.1, -0.1}});
    ys += QString(" p%1").arg(i);
  }
  WriteDb(dir / "many.db", {1, 2}, params);
  Outcome r = Execute({"load many.db", "select 0", "x x", ys, "macro m.C"});
  ASSERT_EQ(r.rc, 0) << r.err;
  std::string m = Slurp("m.C");
  // 16 markers and 10 colours: graphs 0-9 marker and colour k, 10-15 marker k
  // and black, 16 and later style 20, size 1.3 and black
  EXPECT_EQ(Lines(m, "g_0_1->SetMarker"),
            (std::vector<std::string>{"  g_0_1->SetMarkerStyle(21);", "  g_0_1->SetMarkerSize(1.3);",
                                      "  g_0_1->SetMarkerColor(TColor::GetColor(255,0,0));"}));
  // The last graph with a colour of its own. From the next one on the colours have run out while
  // the markers have not.
  EXPECT_EQ(Lines(m, "g_0_9->SetMarkerColor"),
            std::vector<std::string>{"  g_0_9->SetMarkerColor(TColor::GetColor(153,0,0));"});
  EXPECT_EQ(Lines(m, "g_0_10->Set"),
            (std::vector<std::string>{"  g_0_10->SetMarkerStyle(28);", "  g_0_10->SetMarkerSize(1.5);",
                                      "  g_0_10->SetMarkerColor(TColor::GetColor(0,0,0));",
                                      "  g_0_10->SetLineColor(TColor::GetColor(0,0,0));",
                                      "  g_0_10->SetFillColor(kWhite);"}));
  EXPECT_EQ(Lines(m, "g_0_16->SetMarker"),
            (std::vector<std::string>{"  g_0_16->SetMarkerStyle(20);", "  g_0_16->SetMarkerSize(1.3);",
                                      "  g_0_16->SetMarkerColor(TColor::GetColor(0,0,0));"}));
  // The comments in the macro count data sets from 1 while the graph names count from 0, so number
  // 18 is g_0_17.
  EXPECT_EQ(Lines(m, "// 18. data set").size(), 1u);

  // a variable's errors go into both error arrays; a variable without
  // errors is drawn with errors 0, not with the arrays of the previous set
  WriteScan(dir / "scan.db");
  r = Execute({"load scan.db", "var v = $Sigma + 1", "var vErr = $SigmaErr", "var w = $Asym", "col 0 : v", "col 0 : w",
               "select 0", "x dataT", "y v w", "macro m.C"});
  ASSERT_EQ(r.rc, 0) << r.err;
  m = Slurp("m.C");
  // The first pair belongs to v, whose error at index 1 is the SigmaErr value 0.25. The second
  // pair belongs to w. Its zeros have to be written out, because the macro uses the same arrays
  // for each data set.
  EXPECT_EQ(Lines(m, "Err[1]="), (std::vector<std::string>{"  yyNegErr[1]=0.25;", "  yyPosErr[1]=0.25;",
                                                           "  yyNegErr[1]=0;", "  yyPosErr[1]=0;"}));

  // word counts
  for (const auto& [cmd, count] : {std::pair<QString, int>{"macro", 1}, {"macro a.C b.C", 3}}) {
    PveskScript s({});
    // The name is captured through an initialiser because C++17 does not let a lambda capture a
    // structured binding directly.
    const Output o = Capture([&s, &text = cmd] { return s.macro(text); });
    EXPECT_EQ(o.rc, -1);
    EXPECT_EQ(o.err,
              Message("**ERROR** macro command with wrong number of arguments (" + std::to_string(count) + ")."));
  }
  EXPECT_FALSE(fs::exists("a.C"));
  PveskScript spaced({});
  // Several blanks between the words count as one, so this is not refused for its number of
  // arguments.
  Capture([&] { return spaced.macro("macro    spaced.C"); });
  EXPECT_TRUE(fs::exists("spaced.C"));

  // without plot entries: header, plotting header, closing lines
  PveskScript none({});
  ASSERT_EQ(Capture([&] { return none.macro("macro none.C", "/tmp/x.png"); }).rc, 0);
  m = Slurp("none.C");
  // Compares everything from the plotting header to the end, so any graph line written without
  // data would show up. The second argument of macro() appears as the SaveAs line.
  EXPECT_EQ(m.substr(m.find("  //**********")), "  //**********\n  // plotting \n  //**********\n"
                                                "  TCanvas *c1 = new TCanvas(\"c1\", \"none.C\", 10, 10, 600, 700);\n\n"
                                                "  c1->SetMargin(0.15, 0.05, 0.12, 0.05);\n  c1->Update();\n\n"
                                                "  c1->SaveAs(\"/tmp/x.png\");\n}\n");

  // a save path that cannot be written
  PveskScript unwritable({"savePath /proc/vesk_no_such_dir"});
  Capture([&] { return unwritable.executeScript(); });
  const Output o = Capture([&] { return unwritable.macro("macro m.C"); });
  EXPECT_EQ(o.rc, -2);
  // Only the start of the message is compared.
  EXPECT_EQ(o.err.rfind("\n**ERROR** Couldn't open macro file for writting.\n", 0), 0u) << o.err;
}

TEST(VeskMacro, LargeDataSetsAndQuotedLabels)
{
  WorkDir dir("large");
  // more than 512 runs: the arrays are declared for all of them
  std::vector<int> runs;
  // Both parameters get the same numbers, the run index as value and 0.5 as error, so element k of
  // the arrays must be k.
  Param x{"x", {}, {}, {}}, y{"y", {}, {}, {}};
  for (int i = 0; i < 700; ++i) {
    runs.push_back(i);
    for (Param* p : {&x, &y}) {
      p->value.push_back(i);
      p->pos.push_back(0.5);
      p->neg.push_back(0.5);
    }
  }
  WriteDb(dir / "large.db", runs, {x, y});
  Outcome r = Execute({"load large.db", "select 0", "x x", "y y", "macro m.C"});
  ASSERT_EQ(r.rc, 0) << r.err;
  std::string m = Slurp("m.C");
  // All five arrays must have the size of the data set. A smaller one would be written past its
  // end when the macro runs.
  EXPECT_EQ(Lines(m, "Double_t"),
            (std::vector<std::string>{"  Double_t null[700];", "  Double_t xx[700];", "  Double_t yy[700];",
                                      "  Double_t yyPosErr[700];", "  Double_t yyNegErr[700];"}));
  // The last element shows that the data were not cut off on the way.
  EXPECT_EQ(Lines(m, "  yy[699]=699;").size(), 1u);

  // labels and paths inside string literals and comments stay literals
  const std::string odd = "we\"ird\\name";
  WriteDb(dir / "odd.db", {1}, {{"x", {1}, {0}, {0}}, {odd, {2}, {0}, {0}}});
  r = Execute({"load odd.db", "select 0", "x x", QString::fromStdString("y " + odd), "macro m.C"});
  ASSERT_EQ(r.rc, 0) << r.err;
  m = Slurp("m.C");
  // Both characters get a backslash in front, otherwise the quote would end the string literal in
  // the macro early.
  EXPECT_EQ(Lines(m, "GetYaxis()->SetTitle("),
            std::vector<std::string>{"  g_0_0->GetYaxis()->SetTitle(\"we\\\"ird\\\\name\");"});
  PveskScript s({});
  // A real line break in the path has to become the two characters \n, since a C++ string literal
  // cannot run over the end of a line.
  ASSERT_EQ(Capture([&] { return s.macro("macro n.C", "out\"put\n.png"); }).rc, 0);
  EXPECT_EQ(Lines(Slurp("n.C"), "SaveAs"), std::vector<std::string>{"  c1->SaveAs(\"out\\\"put\\n.png\");"});
}

TEST(VeskMacro, NormalisingByZeroAndNonFiniteValues)
{
  WorkDir dir("zero");
  // Dividing y by zero gives inf for 2 and 4, and nan for 0 / 0, so q covers both kinds of bad
  // value.
  WriteDb(dir / "z.db", {1, 2, 3},
          {{"x", {1, 2, 3}, {0, 0, 0}, {0, 0, 0}},
           {"zero", {0, 0, 0}, {0.1, 0.1, 0.1}, {0.1, 0.1, 0.1}},
           {"y", {2, 4, 0}, {0.2, 0.2, 0.2}, {0.2, 0.2, 0.2}}});
  Outcome r =
      Execute({"load z.db", "norm", "var q = $y / $zero", "col 0 : q", "select 0", "x x", "y y zero q", "macro m.C"});
  // Values that cannot be drawn are reported but are no failure of the script.
  ASSERT_EQ(r.rc, 0) << r.err;
  const std::string m = Slurp("m.C");
  // The macro is C++ source, where nan or inf as printed would not be numbers.
  EXPECT_EQ(m.find("nan"), std::string::npos);
  EXPECT_EQ(m.find("inf"), std::string::npos);
  // a largest value of 0 leaves that data set as it is
  EXPECT_NE(r.err.find("the largest value of zero is 0: this data set is not normalised."), std::string::npos) << r.err;
  // The second label is the column of zeros. It keeps its three points, as dividing by its largest
  // value would have made them all nan.
  EXPECT_NE(m.find("  // 2. data set\n  nn = 3;"), std::string::npos);
  // y / 0 has no finite point: the data set is empty
  EXPECT_NE(m.find("  // 3. data set\n  nn = 0;"), std::string::npos);
  EXPECT_NE(r.err.find("point 0 (x=1, y=inf) is not a finite number and is left out."), std::string::npos) << r.err;
  // y becomes 0.5, 1 and 0, and the zeros do not widen that, so the range is 0 to 1 with a margin
  // of 0.05. The empty third set must not disturb it.
  EXPECT_EQ(Lines(m, "SetRangeUser"), std::vector<std::string>{"  g_0_0->GetYaxis()->SetRangeUser(-0.05,1.05);"});
}

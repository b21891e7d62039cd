// The global fit description: the example of three runs (Sigma, Asym_2046,
// Phase) on the reordering and the in-order path, renumbering of every
// reference, maps, marks, comments, the single-run files of the pre-fits
// and the refusals.
#include <cstdlib>

#include "BatchTestUtil.h"
#include "PYfl2Data.h"
#include "PYflHandler.h"
#include "StrUtil.h"

using namespace batchtest;

namespace
{

std::string DataFile(const std::string& name)
{
  return std::string(XELO_TEST_DATA_DIR) + "/batch/" + name;
}

// Compares with a golden file (XELO_UPDATE_GOLDEN=1 rewrites it).
void ExpectGolden(const std::string& text, const std::string& golden)
{
  const std::string path = DataFile(golden);
  // The variable counts as set even when it is empty. The comparison then reads back the text just
  // written, so a rewriting run says nothing about whether the output is right.
  if (std::getenv("XELO_UPDATE_GOLDEN") != nullptr)
    Spit(path, text);
  EXPECT_EQ(text, Slurp(path));
}

// yfl stays null unless ok is true, so tests check ok before they use it. G counts the shared
// parameters, R those that each run brings along, and B the RUN blocks per run. With G = 2, R = 1
// and B = 1, three runs make 2 + 3 * 1 = 5 parameters and 3 RUN blocks.
struct Generated {
  bool ok = false;
  Output output;
  std::unique_ptr<PYflHandler> yfl; // the written file, read back
  unsigned int G = 0, R = 0, B = 0;
};

// Writes the global fit description of runs from the template run's file
// "<template><ext>.yfl" (in the working directory).
Generated Generate(unsigned int templateRun, const std::vector<unsigned int>& runs, const std::string& ext,
                   unsigned int mode = YFL2DATA_GLOBAL)
{
  Generated g;
  PYfl2Data b(ext);
  EXPECT_EQ(b.SetRunNumbers(runs), 0);
  // Settled before YflFileName puts a run number into a file name.
  EXPECT_EQ(Capture([&] { return b.DetermineRunNumberDigits(templateRun, false); }).rc, 0);
  // Named after the first run of the list, not after the template: template 2046 with the runs
  // {2048, 2047} writes 2048+global_g.yfl.
  const std::string name = b.YflFileName(runs.front(), "+global");
  g.output = Capture([&] { return b.PrepareGlobalInputFile(templateRun, name, mode) ? 1 : 0; });
  g.ok = g.output.rc == 1;
  g.G = b.GetGlobalParamCount();
  g.R = b.GetRunParamCount();
  g.B = b.GetRunBlocksPerRun();
  // Expected after a failure too: the generation has to leave the object at the first run of the
  // list.
  EXPECT_EQ(b.GetPresentRun(), runs.front());
  if (g.ok) {
    // Reading the file back shows that the handler accepts it and lets the tests compare parsed
    // fields instead of text.
    g.yfl = std::make_unique<PYflHandler>(name.c_str());
    EXPECT_EQ(Capture([&] { return g.yfl->ReadYflFile(); }).rc, 0) << Slurp(name);
  }
  return g;
}

// Number and name are joined, so one comparison catches a wrong order, a wrong number and a wrong
// name.
std::vector<std::string> Names(PYflHandler& yfl)
{
  std::vector<std::string> n;
  for (const auto& p : *yfl.GetYflParamList())
    n.push_back(std::to_string(p.fNo) + " " + p.fName);
  return n;
}

using Strings = std::vector<std::string>;

} // namespace

TEST(BatchGlobal, ExampleOnBothPaths)
{
  WorkDir dir("example");
  fs::copy_file(DataFile("global_reorder.yfl"), "2046_g.yfl");
  fs::copy_file(DataFile("global_inorder.yfl"), "2046_i.yfl");
  const Generated reorder = Generate(2046, {2046, 2047, 2048}, "_g");
  ASSERT_TRUE(reorder.ok) << reorder.output.err;
  EXPECT_EQ(reorder.output.out, "\n>> yfl2data: **INFO** Generating new global input yfl file 2046+global_g.yfl\n");
  // the run-specific Asym_2046 written directly in THEORY and FUNCTIONS
  EXPECT_EQ(Count(reorder.output.err, "The parameter Asym_2046 is recognized as run specific!"), 2u);
  EXPECT_NE(reorder.output.err.find("(un-mapped) in the template THEORY block."), std::string::npos);
  EXPECT_NE(reorder.output.err.find("(un-mapped) in the template FUNCTIONS block."), std::string::npos);
  // Sigma and Phase are shared, Asym_2046 is the one run-specific parameter, and the template has
  // a single RUN block.
  EXPECT_EQ(reorder.G, 2u);
  EXPECT_EQ(reorder.R, 1u);
  EXPECT_EQ(reorder.B, 1u);
  ExpectGolden(NoDate(Slurp("2046+global_g.yfl")), "global_example.golden");

  const Generated inorder = Generate(2046, {2046, 2047, 2048}, "_i");
  ASSERT_TRUE(inorder.ok) << inorder.output.err;
  ExpectGolden(NoDate(Slurp("2046+global_i.yfl")), "global_example_inorder.golden");

  // both paths give the same parameters, blocks and references
  for (PYflHandler* yfl : {reorder.yfl.get(), inorder.yfl.get()}) {
    SCOPED_TRACE(yfl->GetFileName());
    // Shared parameters come first, then those of each run in list order. Phase is therefore 2 and
    // the three Asym are 3 to 5, and the references checked below follow from these numbers.
    EXPECT_EQ(Names(*yfl), (Strings{"1 Sigma", "2 Phase", "3 Asym_2046", "4 Asym_2047", "5 Asym_2048"}));
    EXPECT_EQ(*yfl->GetYflTitle(), "Global yfl file for the runs: 2046 2047 2048 ");
    const PYflRunList& runs = *yfl->GetYflRunList();
    ASSERT_EQ(runs.size(), 3u);
    const char* names[] = {"data/scan_2046", "data/scan_2047", "data/scan_2048"};
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(*runs[k].GetRunName(0), names[k]);
      EXPECT_EQ(*runs[k].GetRunName(1), "data/scan_1999"); // ADDRUN names stay
      EXPECT_EQ(runs[k].GetAlphaParamNo(), 2);             // Phase, global
      // The first map slot holds the shared Phase, the second the Asym of the block's own run: 3,
      // 4 and 5 for k = 0, 1 and 2. THEORY and FUNCTIONS exist once for all runs, so they cannot
      // name Asym by number and have to go through this slot.
      EXPECT_EQ(runs[k].GetMap(0), 2);
      EXPECT_EQ(runs[k].GetMap(1), 3 + k); // Asym of the run
    }
    const PYflLines& theory = *yfl->GetYflTheory();
    ASSERT_GE(theory.size(), 2u);
    // Entry 0 is the heading of the block, so its first line of content is at 1; the commands
    // below have no such entry and start at 0. map2 counts from one and means GetMap(1).
    EXPECT_EQ(strutil::Trim(theory[1].fLine), "asymmetry  map2");
    EXPECT_EQ((*yfl->GetYflFunctions())[1].fLine, "fun1 = map2 * 0.5 + par2 * 0.01");
    const PYflLines& commands = *yfl->GetYflCommands();
    ASSERT_GE(commands.size(), 3u);
    // Parameter 2 is Phase.
    EXPECT_EQ(commands[0].fLine, "FIX 2");
    // Parameter 3 is Asym_2046, so a command on a run-specific parameter refers to the copy of the
    // first run.
    EXPECT_EQ(commands[2].fLine, "SCAN 3 10 0.1 0.3");
    // The phase references of the Fourier and plot blocks have to follow Phase to its new number
    // as well.
    EXPECT_EQ(yfl->GetYflFourierList()->fPhaseParamNo, (PIntVector{2}));
    EXPECT_EQ((*yfl->GetYflPlotList())[0].fRRFPhaseParamNo, 2);
  }
}

TEST(BatchGlobal, FirstRunOtherThanTheTemplate)
{
  WorkDir dir("otherfirst");
  fs::copy_file(DataFile("global_reorder.yfl"), "2046_g.yfl");
  // The list descends and lacks the template run. It has to be taken as given, neither sorted nor
  // extended, so Asym_2048 gets number 3 and Asym_2047 number 4.
  const Generated g = Generate(2046, {2048, 2047}, "_g");
  ASSERT_TRUE(g.ok) << g.output.err;
  EXPECT_EQ(Names(*g.yfl), (Strings{"1 Sigma", "2 Phase", "3 Asym_2048", "4 Asym_2047"}));
  EXPECT_EQ(*(*g.yfl->GetYflRunList())[0].GetRunName(0), "data/scan_2048");
  EXPECT_EQ(*(*g.yfl->GetYflRunList())[1].GetRunName(0), "data/scan_2047");
  const std::string text = Slurp("2048+global_g.yfl");
  EXPECT_NE(text.find("# Specific parameters for run 2048\n"), std::string::npos);
  EXPECT_NE(text.find("# RUN blocks for run 2047\n"), std::string::npos);
  EXPECT_EQ(text.find("2046"), std::string::npos); // the template run is in no name
}

namespace
{

// A single-histogram template over two detectors of run 2046.
std::string HistoTemplate(const Strings& params, const std::string& theory, const std::string& functions,
                          const std::string& runEntries)
{
  std::string t = "Single histogram template\nFITPARAMETER\n";
  // Parameters are numbered from 1 in the order given, and the other arguments refer to them by
  // these numbers: with {"Asym", "Bkg_2046", ...} the entry "backgr.fit 2" means Bkg_2046.
  int no = 1;
  for (const auto& p : params)
    t += "        " + std::to_string(no++) + " " + p + "   1.0   0.1   none\n";
  t += "\nTHEORY\n" + theory + "\n";
  if (!functions.empty())
    t += "\nFUNCTIONS\n" + functions + "\n";
  t += "\nGLOBAL\nfittype         0\nfit             0.01 8\npacking         1\n";
  // Both blocks name the same run and take the same runEntries, differing only in the detector.
  // The numbers expected in the written file therefore come in equal pairs.
  for (int d = 1; d <= 2; ++d)
    t += "\nRUN s_2046 VUQ KXN KXN-BIN   (name beamline institute data-file-format)\n" + runEntries +
         "forward         " + std::to_string(d) + "\nt0              250.0\ndata            255 2999\n";
  t += "\nCOMMANDS\nMIGRAD\n\nPLOT 0\nruns     1\nrange    0 8\n\nSTATISTIC --- 2024-03-11 14:22:07\n"
       "*** FIT DID NOT CONVERGE ***\n";
  return t;
}

} // namespace

TEST(BatchGlobal, MarksMapsAndComments)
{
  struct Case {
    const char* what;
    std::string yfl;
    std::vector<unsigned int> runs;
    Strings params;        // of the written file
    std::vector<int> bkg;  // backgr.fit of every RUN block
    std::vector<int> map1; // first map slot of every RUN block
    const char* theory;    // THEORY line 1, trimmed
    bool common, specific; // the comments
  };
  // In the first case Asym and N0 are shared and become 1 and 2. Run 2046 adds Bkg and Phase as 3
  // and 4, run 2047 as 5 and 6, so "backgr.fit 2" turns into 3, 3, 5, 5 and the map entry 4 into
  // 4, 4, 6, 6. In the third case nothing is shared: each run brings four parameters, and the
  // references of the second run are higher by 4, as in 2 and 6 for the background.
  const Case cases[] = {
      {"run-specific background and map, function norm",
       HistoTemplate({"Asym", "Bkg_2046", "N0", "Phase_2046"}, "asymmetry  1\nTFieldCos  map1 fun1  (phase frequency)",
                     "fun1 = par3 * 0.001\nfun2 = par3 * 1.0",
                     "norm            fun2\nbackgr.fit      2\nmap             4 0 0 0 0 0 0 0 0 0\n"),
       {2046, 2047},
       {"1 Asym", "2 N0", "3 Bkg_2046", "4 Phase_2046", "5 Bkg_2047", "6 Phase_2047"},
       {3, 3, 5, 5},
       {4, 4, 6, 6},
       "asymmetry  1",
       true,
       true},
      {"no run-specific parameter",
       HistoTemplate({"Asym", "Bkg", "N0", "Phase"}, "asymmetry  1\nTFieldCos  4 fun1  (phase frequency)",
                     "fun1 = par3 * 0.001", "norm            3\nbackgr.fit      2\n"),
       {2046, 2047, 2048},
       {"1 Asym", "2 Bkg", "3 N0", "4 Phase"},
       {2, 2, 2, 2, 2, 2},
       {},
       "asymmetry  1",
       true,
       false},
      {"no global parameter",
       HistoTemplate({"Asym_2046", "Bkg_2046", "N0_2046", "Phase_2046"},
                     "asymmetry  1\nTFieldCos  4 fun1  (phase frequency)", "fun1 = par3 * 0.001",
                     "norm            3\nbackgr.fit      2\n"),
       {2046, 2047},
       {"1 Asym_2046", "2 Bkg_2046", "3 N0_2046", "4 Phase_2046", "5 Asym_2047", "6 Bkg_2047", "7 N0_2047",
        "8 Phase_2047"},
       {2, 2, 6, 6},
       {1, 1, 5, 5}, // Asym entered into the first free slot
       "asymmetry  map1",
       false,
       true},
      {"a parameter named as the run is global",
       HistoTemplate({"2046", "Bkg_2046", "N0", "Phase"}, "asymmetry  1\nTFieldCos  4 fun1  (phase frequency)",
                     "fun1 = par3 * 0.001", "norm            3\nbackgr.fit      2\n"),
       {2046},
       {"1 2046", "2 N0", "3 Phase", "4 Bkg_2046"},
       {4, 4},
       {},
       "asymmetry  1",
       true,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a directory of its own, because they all write 2046_s.yfl and
    // 2046+global_s.yfl.
    WorkDir dir("marks");
    Spit("2046_s.yfl", c.yfl);
    const Generated g = Generate(2046, c.runs, "_s");
    ASSERT_TRUE(g.ok) << g.output.err;
    EXPECT_EQ(Names(*g.yfl), c.params);
    const PYflRunList& runs = *g.yfl->GetYflRunList();
    // The template has two RUN blocks, so there are two for each run.
    ASSERT_EQ(runs.size(), 2 * c.runs.size());
    std::vector<int> bkg, map1;
    for (size_t k = 0; k < runs.size(); ++k) {
      bkg.push_back(runs[k].GetBkgFitParamNo());
      // A slot of 0 is unused. Leaving it out gives an empty list for the cases that need no map.
      if (runs[k].GetMap(0) > 0)
        map1.push_back(runs[k].GetMap(0));
      // k / 2 leads from a block to its run: blocks 0 and 1 belong to the first run, 2 and 3 to
      // the second.
      EXPECT_EQ(*runs[k].GetRunName(0), "s_" + std::to_string(c.runs[k / 2]));
    }
    EXPECT_EQ(bkg, c.bkg);
    EXPECT_EQ(map1, c.map1);
    EXPECT_EQ(strutil::Trim((*g.yfl->GetYflTheory())[1].fLine), c.theory);
    const std::string text =
        Slurp(c.runs.size() == 1 ? "2046+global_s.yfl" : std::to_string(c.runs.front()) + "+global_s.yfl");
    // The heading has to be absent, too, when there is no parameter to put under it.
    EXPECT_EQ(text.find("# Common parameters for all runs") != std::string::npos, c.common);
    EXPECT_EQ(text.find("# Specific parameters for run 2046") != std::string::npos, c.specific);
    EXPECT_NE(text.find("# RUN blocks for run 2046"), std::string::npos);
    // The description has been written but not fitted, and it must say so.
    EXPECT_NE(text.find("*** FIT DID NOT CONVERGE ***"), std::string::npos);
  }
  // a norm given as a function is no parameter: it is the same in every copy
  WorkDir dir("functionnorm");
  Spit("2046_s.yfl",
       HistoTemplate({"Asym", "Bkg_2046", "N0", "Phase_2046"}, "asymmetry  1\nTFieldCos  map1 fun1  (phase frequency)",
                     "fun1 = par3 * 0.001\nfun2 = par3 * 1.0",
                     "norm            fun2\nbackgr.fit      2\nmap             4 0 0 0 0 0 0 0 0 0\n"));
  const Generated g = Generate(2046, {2046, 2047}, "_s");
  ASSERT_TRUE(g.ok);
  // A function is stored as PXELO_FUNC_OFFSET plus its number. The renumbering of parameters must
  // leave such values alone, so fun2 stays at the offset plus 2 in the blocks of both runs.
  for (const auto& run : *g.yfl->GetYflRunList())
    EXPECT_EQ(run.GetNormParamNo(), PXELO_FUNC_OFFSET + 2);
  // N0 moves from 3 to 2 once Bkg_2046 is no longer among the shared parameters, so par3 becomes
  // par2.
  EXPECT_EQ((*g.yfl->GetYflFunctions())[1].fLine, "fun1 = par2 * 0.001");
}

TEST(BatchGlobal, Refusals)
{
  WorkDir dir("refusals");
  {
    // Comes first because it needs a directory without 2046_g.yfl, which is written further down.
    PYfl2Data b("_g");
    ASSERT_EQ(b.SetRunNumbers(std::vector<unsigned int>{2046, 2047}), 0);
    const Output o = Capture([&] { return b.PrepareGlobalInputFile(2046, "2046+global_g.yfl", 0) ? 1 : 0; });
    EXPECT_EQ(o.rc, 0);
    EXPECT_NE(o.err.find(">> yfl2data: **ERROR** Could not find 2046_g.yfl"), std::string::npos);
  }
  std::string text = Slurp(DataFile("global_reorder.yfl"));
  // Both names have 14 characters, and just the first occurrence is replaced. The file is still
  // called 2046_g.yfl while its RUN block names 2045, which is the mismatch to be refused.
  text.replace(text.find("data/scan_2046"), 14, "data/scan_2045");
  Spit("2046_g.yfl", text);
  PYfl2Data b("_g");
  ASSERT_EQ(b.SetRunNumbers(std::vector<unsigned int>{2046, 2047}), 0);
  const Output o = Capture([&] { return b.PrepareGlobalInputFile(2046, "2046+global_g.yfl", 0) ? 1 : 0; });
  EXPECT_EQ(o.rc, 0);
  // The whole error text is compared, so an additional message would fail the test as well.
  EXPECT_EQ(o.err, "\n>> yfl2data: **ERROR** A template run file number does not match the \"file index\"\n"
                   ">> yfl2data: **ERROR** Please check the template file!\n");
  // The refusal must come before the output file is created.
  EXPECT_FALSE(fs::exists("2046+global_g.yfl"));
}

TEST(BatchGlobal, SingleRunFilesOfThePreFits)
{
  for (unsigned int mode : {YFL2DATA_GLOBAL_PLUS_TEMPLATE, YFL2DATA_GLOBAL_PLUS_CHAINED}) {
    SCOPED_TRACE(mode);
    WorkDir dir("prefit");
    fs::copy_file(DataFile("global_reorder.yfl"), "2046_g.yfl");
    // The stub takes the place of xelofit, notes its arguments in xelofit_args.txt and exits with
    // status 3. The pre-fits thus fail in a known way, and the files stay as yfl2data wrote them.
    StubXelofit(dir.Path() + "/stub", 3);
    // Has to live until Generate returns, since the pre-fits find the stub through this variable.
    EnvVar path("XELOFITPATH", (dir.Path() + "/stub").c_str());
    const Generated g = Generate(2046, {2046, 2047, 2048}, "_g", mode);
    // Failed pre-fits are reported but do not stop the generation, so the global file is still
    // written.
    ASSERT_TRUE(g.ok) << g.output.err;
    // every run fitted on its own, in list order; the failures reported
    EXPECT_EQ(Slurp("xelofit_args.txt"), "2046-OneRunFit_g.yfl\n2047-OneRunFit_g.yfl\n2048-OneRunFit_g.yfl\n");
    EXPECT_EQ(Count(g.output.err, "failed (exit status 3)!"), 3u) << g.output.err;
    EXPECT_EQ(Count(g.output.out, ">> yfl2data: **INFO** Calling "), 3u);
    EXPECT_NE(g.output.out.find("Continuing with the generation of the global input yfl file 2046+global_g.yfl"),
              std::string::npos);
    for (unsigned int run : {2046u, 2047u, 2048u}) {
      const std::string name = std::to_string(run) + "-OneRunFit_g.yfl";
      PYflHandler single(name.c_str());
      ASSERT_EQ(Capture([&] { return single.ReadYflFile(); }).rc, 0) << Slurp(name);
      // the template's order, run-specific names without the run number
      EXPECT_EQ(Names(single), (Strings{"1 Sigma", "2 Phase", "3 Asym_"}));
      // The title of a single-run file is just its run number.
      EXPECT_EQ(*single.GetYflTitle(), std::to_string(run));
      EXPECT_EQ(*(*single.GetYflRunList())[0].GetRunName(0), "data/scan_" + std::to_string(run));
      // The added run belongs to no run of the list and keeps its name here as well.
      EXPECT_EQ(*(*single.GetYflRunList())[0].GetRunName(1), "data/scan_1999");
    }
    // the failed pre-fits left the start values: those of the template
    for (const auto& p : *g.yfl->GetYflParamList()) {
      // rfind at position 0 tests for the prefix, so the Asym of the three runs are checked and
      // Sigma and Phase are passed over.
      if (p.fName.rfind("Asym_", 0) == 0) {
        EXPECT_DOUBLE_EQ(p.fValue, 0.2);
      }
    }
    // chained: the later files are text copies of the run before's
    const std::string second = Slurp("2047-OneRunFit_g.yfl");
    // The single blanks of this RUN line survive only when the text is copied; in the other mode
    // the line comes out spaced differently. Finding the string therefore tells the two modes
    // apart, and it must be absent when the file is made from the template.
    EXPECT_EQ(second.find("RUN data/scan_2047 VUQ KXN KXN-BIN (name beamline") != std::string::npos,
              mode == YFL2DATA_GLOBAL_PLUS_CHAINED)
        << second;
  }
}

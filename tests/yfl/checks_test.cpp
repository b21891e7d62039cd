// Parameter use and the consistency checks of a whole fit description.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "YflPeer.h"
#include "YflTestUtil.h"

namespace
{

// A fit description made of parts; empty parts are left out.
struct Desc {
  std::string params = "1 Asy 0.2 0.01\n2 Phase 10 1\n3 Field 100 0.5\n4 Rate 0.3 0.01\n5 N0 1000 1\n";
  std::string theory = "asymmetry 1\nsimplExpo 4\nTFieldCos 2 fun1\n";
  std::string functions = "fun1 = par3 * gamma_mu\n";
  std::string global;
  std::string runs = "RUN data/run1 MUE4 PSI ROOT-NPP\nfittype 0\nnorm 5\nforward 1\nt0 100\nfit 0.1 10\npacking 10\n";
  std::string commands = "MIGRAD\n";
  std::string fourier;
  std::string plots = "PLOT 0\nruns 1\n";

  std::string Text() const
  {
    std::string t = "checks\nFITPARAMETER\n" + params + "THEORY\n" + theory;
    if (!functions.empty())
      t += "FUNCTIONS\n" + functions;
    if (!global.empty())
      t += "GLOBAL\n" + global;
    t += runs + "COMMANDS\n" + commands;
    if (!fourier.empty())
      t += "FOURIER\n" + fourier;
    t += plots + "STATISTIC --- 2024-03-11 14:22:07\n  chisq = 1.0, NDF = 1, chisq/NDF = 1.0\n";
    return t;
  }
};

struct Read {
  int result;
  std::string err;
};

Read ReadDesc(const Desc& d, bool fourierOnly = false, PYflHandler** keep = nullptr)
{
  static int count = 0;
  const std::string path = WriteTempFile("checks_" + std::to_string(count++) + ".yfl", d.Text());
  auto* h = new PYflHandler(path.c_str(), nullptr, fourierOnly);
  testing::internal::CaptureStderr();
  const int result = h->ReadYflFile();
  Read r{result, testing::internal::GetCapturedStderr()};
  if (keep)
    *keep = h;
  else
    delete h;
  return r;
}

struct CheckCase {
  const char* name;
  Desc desc;
  int result;
  std::vector<std::string> messages;
  bool fourierOnly = false;
};

const char* kHead = "\n>> PYflHandler::CheckRunBlockIntegrity(): **ERROR** in RUN block number ";
const char* kWarnHead = "\n>> PYflHandler::CheckRunBlockIntegrity(): **WARNING** in RUN block number ";

Desc With(std::string Desc::*part, const std::string& text)
{
  Desc d;
  d.*part = text;
  return d;
}

} // namespace

TEST(YflChecks, Table)
{
  const std::string run0 = "RUN data/run1 MUE4 PSI ROOT-NPP\nfittype 0\nforward 1\nt0 100\nfit 0.1 10\npacking 10\n";
  const std::string asym = "RUN data/run1 MUE4 PSI ROOT-NPP\nfittype 2\nalpha 1\nforward 1\nbackward 2\nfit 0 8\n"
                           "packing 10\n";
  std::vector<CheckCase> cases;
  cases.push_back({"no norm",
                   With(&Desc::runs, run0),
                   -5,
                   {std::string(kHead) + "1\n>>   Norm parameter number not defined. Necessary for single histogram "
                                         "fits.\n"}});
  cases.push_back({"norm function beyond the functions",
                   With(&Desc::runs, run0 + "norm fun3\n"),
                   -5,
                   {std::string(kHead) + "1\n>>   Norm parameter function number 3 is larger than the number of "
                                         "functions (1).\n>>   Consider to check the manual ;-)\n"}});
  cases.push_back({"norm beyond the parameters",
                   With(&Desc::runs, run0 + "norm 12\n"),
                   -5,
                   {std::string(kHead) + "1\n>>   Norm parameter number 12 is larger than the number of fit "
                                         "parameters (5).\n>>   Consider to check the manual ;-)\n"}});
  cases.push_back({"no forward",
                   With(&Desc::runs, "RUN data/run1 MUE4 PSI ROOT-NPP\nfittype 0\nnorm 5\nfit 0 1\n"),
                   -5,
                   {std::string(kHead) + "1\n>>   forward parameter number not defined. Necessary for single "
                                         "histogram fits.\n"}});
  cases.push_back({"no fit range",
                   With(&Desc::runs, "RUN data/run1 MUE4 PSI ROOT-NPP\nfittype 0\nnorm 5\nforward 1\n"),
                   -5,
                   {"\nPYflHandler::CheckRunBlockIntegrity(): **ERROR** in RUN block number 1\n  Fit range is not "
                    "defined. Necessary for single histogram fits.\n"}});
  cases.push_back({"asymmetry without alpha",
                   With(&Desc::runs, "RUN data/run1 MUE4 PSI ROOT-NPP\nfittype 2\nforward 1\nbackward 2\nfit 0 8\n"),
                   -5,
                   {std::string(kHead) + "1\n>>   alpha parameter number missing which is needed for an asymmetry "
                                         "fit.\n>>   Consider to check the manual ;-)\n"}});
  cases.push_back({"asymmetry without backward",
                   With(&Desc::runs, "RUN data/run1 MUE4 PSI ROOT-NPP\nfittype 2\nalpha 1\nforward 1\nfit 0 8\n"),
                   -5,
                   {std::string(kHead) + "1\n>>   backward histogram number not defined. Necessary for asymmetry "
                                         "fits.\n"}});
  cases.push_back({"asymmetry without fit range",
                   With(&Desc::runs, "RUN data/run1 MUE4 PSI ROOT-NPP\nfittype 2\nalpha 1\nforward 1\nbackward 2\n"),
                   -5,
                   {std::string(kHead) + "1\n>>   Fit range is not defined, also NOT present in the GLOBAL block. "
                                         "Necessary for asymmetry fits.\n"}});
  cases.push_back({"asymmetry with two t0", With(&Desc::runs, asym + "t0 100 101\n"), 0, {}});
  cases.push_back({"asymmetry with three t0",
                   With(&Desc::runs, asym + "t0 100 101 102\n"),
                   -5,
                   {std::string(kHead) + "1\n>>   In RUN Block 1: found 3 T0 entries. Expecting max. 2 entries.\n"
                                         ">>   In case you added runs, please use the key word 'addt0' to add the "
                                         "t0's of the runs to be added.\n"}});
  {
    Desc d = With(&Desc::runs, asym + "t0 100 101 102\n");
    d.global = "t0 1 2\n";
    cases.push_back({"three t0 and GLOBAL t0",
                     d,
                     -5,
                     {">>   In RUN Block 1: found 3 T0 entries. Expecting max. 2 entries.\n>>   In GLOBAL block: found "
                      "2 T0 entries. Expecting max. 2 entries. Needs to be fixed.\n"}});
  }
  {
    Desc d = With(&Desc::runs, "RUN data/run1 MUE4 PSI ROOT-NPP\nfittype 5\nforward 1\nbackward 2\nfit 0 8\n"
                               "packing 1\nt0 1 2 3\n");
    d.global = "t0 1 2\n";
    cases.push_back({"beta-NMR with three t0 and two GLOBAL t0", d, 0, {}});
    d.global = "t0 1 2 3\n";
    cases.push_back({"beta-NMR with three t0 twice",
                     d,
                     -5,
                     {std::string(kHead) + "1\n>>   Found 3 T0 entries. Expecting only 2 in forward. Needs to be "
                                           "fixed.\n>>   In GLOBAL block: 3 T0 entries. Expecting only 2. Needs to be "
                                           "fixed.\n"}});
  }
  cases.push_back({"packing set to 1",
                   With(&Desc::runs, "RUN data/run1 MUE4 PSI ROOT-NPP\nfittype 0\nnorm 5\nforward 1\nfit 0 1\n"),
                   0,
                   {std::string(kWarnHead) + "1\n>>   Packing is neither defined here, nor in the GLOBAL block, will "
                                             "set it to 1.\n"}});
  {
    Desc d = With(&Desc::runs, "RUN data/run1 MUE4 PSI ROOT-NPP\nfittype 1\nforward 1\nfit 0 1\n");
    cases.push_back({"RRF single histogram without rrf_freq",
                     d,
                     -5,
                     {"\n>> PYflHandler::CheckRunBlockIntegrity(): **ERROR** no RRF frequency found in the GLOBAL "
                      "block.\n"}});
    d.global = "rrf_freq 13.6 MHz\n";
    cases.push_back({"RRF single histogram without rrf_packing",
                     d,
                     -5,
                     {"\n>> PYflHandler::CheckRunBlockIntegrity(): **ERROR** no RRF packing found in the GLOBAL "
                      "block.\n"}});
  }
  cases.push_back({"xy-data missing",
                   With(&Desc::runs, "RUN data/run1 MUE4 PSI DAT\nfittype 8\nfit 0 1\n"),
                   -5,
                   {std::string(kHead) + "1\n>>   xy-data is missing. Necessary for non xeLO fits.\n"}});
  cases.push_back({"xy-data without fit range",
                   With(&Desc::runs, "RUN data/run1 MUE4 PSI DAT\nfittype 8\nxy-data 1 2\n"),
                   -5,
                   {std::string(kHead) + "1\n>>   Fit range is not defined, neither in the RUN block, nor in the "
                                         "GLOBAL block.\n>>   Necessary for non xeLO fits.\n"}});
  cases.push_back({"no fit type",
                   With(&Desc::runs, "RUN data/run1 MUE4 PSI ROOT-NPP\nnorm 5\n"),
                   -5,
                   {"\n>> PYflHandler::CheckRunBlockIntegrity(): **ERROR** fittype is neither defined in RUN block "
                    "number 1, nor in the GLOBAL block.\n"}});
  cases.push_back(
      {"names differing in case", With(&Desc::params, "1 Alpha 1 1\n2 alpha 1 1\n3 c 1 1\n4 d 1 1\n5 e 1 1\n"), 0, {}});
  cases.push_back({"same names",
                   With(&Desc::params, "1 a 1 1\n2 b 1 1\n3 a 1 1\n4 b 1 1\n5 e 1 1\n"),
                   -5,
                   {"\n>> PYflHandler::ReadYflFile: **SEVERE ERROR** parameter name b is identical for parameter no 2 "
                    "and 4!\n>>   Needs to be fixed first!\n"}});
  cases.push_back({"map beyond every RUN map",
                   With(&Desc::theory, "asymmetry 1\nsimplExpo map3\n"),
                   -5,
                   {"\n>> PYflHandler::CheckMaps: **ERROR** map3 found in the theory-block in line 10 is not present "
                    "in the run-block!\n"}});
  cases.push_back({"map0",
                   With(&Desc::theory, "asymmetry 1\nsimplExpo map0\n"),
                   -5,
                   {"\n>> PYflHandler::CheckMaps: **ERROR** map0 found in the theory-block in line 10 is not present "
                    "in the run-block!\n>> by the way: map must be > 0 ...\n"}});
  {
    Desc d = With(&Desc::functions, "fun1 = par3 * map2\n");
    d.runs += "map 4 0\n";
    cases.push_back({"map slot 0 in the functions",
                     d,
                     -5,
                     {"\n>> PYflHandler::CheckMaps: **ERROR** map2 found in the functions-block in line 13 is not "
                      "present in the run-block!\n"}});
  }
  {
    // Matched by number: fun12 does not define fun1.
    Desc d = With(&Desc::functions, "fun12 = par3\n");
    cases.push_back({"fun1 with only fun12",
                     d,
                     -5,
                     {"\n>> PYflHandler::CheckFuncs: **ERROR** fun1 found in the theory-block in line 11 is not "
                      "present in the functions-block!\n"}});
  }
  cases.push_back({"norm function missing", With(&Desc::runs, run0 + "norm fun1\n"), 0, {}});
  {
    Desc d = With(&Desc::runs, asym + "t0 1 2\n");
    d.runs.replace(d.runs.find("alpha 1"), 7, "alpha fun9");
    cases.push_back({"alpha function missing",
                     d,
                     -5,
                     {"\n>> PYflHandler::CheckFuncs: **ERROR** fun9 found in the run-block No 1 (alpha) is not present "
                      "in the functions-block!\n"}});
  }
  {
    Desc d = With(&Desc::runs, asym + "beta fun2\n");
    cases.push_back({"beta function missing",
                     d,
                     -5,
                     {"\n>> PYflHandler::CheckFuncs: **ERROR** fun2 found in the run-block No 1 (beta) is not present "
                      "in the functions-block!\n"}});
  }
  cases.push_back({"grouping identical histograms",
                   With(&Desc::runs, asym + "forward 3 1\n"),
                   0,
                   {"\n>> PYflHandler::CheckHistoGrouping: **WARNING** grouping identical histograms!!\n>> run no 1, "
                    "forward histo 1 == forward histo 3.\n>> this really doesn't make any sense, but you are the "
                    "boss.\n"}});
  // A million histograms are checked without comparing every pair (that
  // took over ten minutes); many identical pairs are reported in short.
  {
    auto grouping = [&asym](const std::string& forward) {
      std::string runs = asym;
      runs.replace(runs.find("forward 1\n"), 10, "forward " + forward + "\n");
      return With(&Desc::runs, runs);
    };
    const Read r = ReadDesc(grouping("1-1000000"));
    EXPECT_EQ(r.result, 0) << r.err.substr(0, 300);
    EXPECT_EQ(r.err.find("identical"), std::string::npos) << r.err.substr(0, 300);
    cases.push_back({"many identical pairs",
                     grouping("1-300 1-300"),
                     0,
                     {"forward histo 1 == forward histo 301.\n", "forward histo 100 == forward histo 400.\n",
                      "\n>> PYflHandler::CheckHistoGrouping: **WARNING** and 200 more pairs of identical forward "
                      "histograms in run no 1.\n"}});
  }
  {
    const std::string added = "RUN data/run1 MUE4 PSI ROOT-NPP\nADDRUN data/run2 MUE4 PSI ROOT-NPP\n"
                              "ADDRUN data/run3 MUE4 PSI ROOT-NPP\nfittype 0\nnorm 5\nforward 1\nt0 100\nfit 0.1 10\n"
                              "packing 10\naddt0 101\n";
    cases.push_back({"two ADDRUN lines, one addt0",
                     With(&Desc::runs, added),
                     -5,
                     {"\n>> PYflHandler::CheckAddRunParameters: **ERROR** # of addt0 != # of addruns.\n>> Run #1\n"}});
    cases.push_back({"two ADDRUN lines, two addt0", With(&Desc::runs, added + "addt0 102\n"), 0, {}});
  }
  cases.push_back({"rrf_phase without rrf_freq",
                   With(&Desc::global, "rrf_phase 30\nrrf_packing 5\n"),
                   0,
                   {"\n>> PYflHandler::CheckRRFSettings: **WARNING** found in the GLOBAL section rrf_packing, without\n"
                    ">>     rrf_freq. Doesn't make any sense. Will drop rrf_packing\n\n",
                    "\n>> PYflHandler::CheckRRFSettings: **WARNING** found in the GLOBAL section rrf_phase, without\n"
                    ">>     rrf_freq. Doesn't make any sense. Will drop rrf_phase\n\n",
                    "PYflGlobalBlock::SetRRFPacking: **WARNING** found RRF packing <= 0."}});
  cases.push_back({"rrf_freq with GLOBAL fittype 0",
                   With(&Desc::global, "fittype 0\nrrf_freq 13.6 MHz\nrrf_packing 5\n"),
                   -5,
                   {"\n>> PYflHandler::CheckRRFSettings: **ERROR** found GLOBAL fittype 0 and\n>>    RRF settings in "
                    "the GLOBAL section. This is NOT compatible. Fix it first.\n"}});
  cases.push_back({"rrf_freq with a RUN fittype 0",
                   With(&Desc::global, "rrf_freq 13.6 MHz\nrrf_packing 5\n"),
                   -5,
                   {"\n>> PYflHandler::CheckRRFSettings: **ERROR** found RUN with fittype 0 and\n>>    RRF settings in "
                    "the GLOBAL section. This is NOT compatible. Fix it first.\n"}});
  {
    Desc d = With(&Desc::global, "fittype 3\nrrf_freq 13.6 MHz\nrrf_packing 5\n");
    d.runs = "RUN data/run1 MUE4 PSI ROOT-NPP\nalpha 1\nforward 1\nbackward 2\nfit 0 8\n";
    cases.push_back({"asymmetry RRF", d, 0, {}});
  }
  {
    Desc d;
    d.runs = asym + "norm 5\n";
    d.commands = "MAX_LIKELIHOOD\nMIGRAD\n";
    cases.push_back(
        {"maximum likelihood with asymmetry",
         d,
         0,
         {"\n>> PYflHandler::CheckMaxLikelihood: **WARNING**: Maximum Log Likelihood Fit is only "
          "implemented\n>>    for Single Histogram and Mu Minus Fits. Will fall back to Chi Square Fit.\n\n"}});
  }
  // The Fourier-only handler skips the norm and fit-range tests.
  cases.push_back({"Fourier-only without norm and fit range",
                   With(&Desc::runs, "RUN data/run1 MUE4 PSI ROOT-NPP\nfittype 0\nforward 1\npacking 1\n"),
                   0,
                   {},
                   true});

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Read r = ReadDesc(c.desc, c.fourierOnly);
    EXPECT_EQ(r.result, c.result) << r.err;
    for (const auto& m : c.messages)
      EXPECT_TRUE(Has(r.err, m)) << "missing: " << m << "\n--- got:\n" << r.err;
  }
}

TEST(YflChecks, Repairs)
{
  PYflHandler* h = nullptr;
  // Missing packing becomes 1; with a GLOBAL packing nothing changes.
  {
    Read r = ReadDesc(With(&Desc::runs, "RUN data/run1 MUE4 PSI ROOT-NPP\nfittype 0\nnorm 5\nforward 1\nfit 0 1\n"),
                      false, &h);
    ASSERT_EQ(r.result, 0) << r.err;
    EXPECT_EQ(h->GetYflRunList()->at(0).GetPacking(), 1);
    delete h;
    Desc d = With(&Desc::runs, "RUN data/run1 MUE4 PSI ROOT-NPP\nfittype 0\nnorm 5\nforward 1\nfit 0 1\n");
    d.global = "packing 20\n";
    r = ReadDesc(d, false, &h);
    ASSERT_EQ(r.result, 0) << r.err;
    EXPECT_EQ(h->GetYflRunList()->at(0).GetPacking(), -1);
    EXPECT_FALSE(Has(r.err, "Packing is neither defined"));
    delete h;
  }
  // Dropped RRF settings.
  {
    Read r = ReadDesc(With(&Desc::global, "rrf_phase 30\nrrf_packing 5\n"), false, &h);
    ASSERT_EQ(r.result, 0) << r.err;
    EXPECT_EQ(h->GetYflGlobal()->GetRRFPhase(), 0.0);
    EXPECT_EQ(h->GetYflGlobal()->GetRRFPacking(), -1);
    delete h;
  }
  // Maximum likelihood: asymmetry falls back once, also with GLOBAL fittype 0;
  // single histogram and negative muon keep it.
  {
    Desc d;
    d.global = "fittype 0\n";
    d.runs = "RUN data/run1 MUE4 PSI ROOT-NPP\nfittype 2\nalpha 1\nforward 1\nbackward 2\nfit 0 8\npacking 1\n"
             "RUN data/run2 MUE4 PSI ROOT-NPP\nfittype 2\nalpha 1\nforward 1\nbackward 2\nfit 0 8\npacking 1\n";
    d.commands = "MAX_LIKELIHOOD\n";
    Read r = ReadDesc(d, false, &h);
    ASSERT_EQ(r.result, 0) << r.err;
    EXPECT_TRUE(h->GetYflStatistic()->fChisq);
    // One warning: there, and only once.
    EXPECT_NE(r.err.find("Maximum Log Likelihood"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Maximum Log Likelihood"), r.err.rfind("Maximum Log Likelihood"));
    delete h;
    d.runs = "RUN data/run1 MUE4 PSI ROOT-NPP\nnorm 5\nforward 1\nfit 0 8\npacking 1\n"
             "RUN data/run2 MUE4 PSI ROOT-NPP\nfittype 4\n";
    r = ReadDesc(d, false, &h);
    ASSERT_EQ(r.result, 0) << r.err;
    EXPECT_FALSE(h->GetYflStatistic()->fChisq);
    EXPECT_FALSE(Has(r.err, "Maximum Log Likelihood")) << r.err;
    delete h;
  }
  // The legacy lifetime-correction flag reaches the PLOT blocks showing it.
  {
    Desc d;
    d.runs += "lifetimecorrection\nRUN data/run2 MUE4 PSI ROOT-NPP\nfittype 0\nnorm 5\nforward 1\nfit 0 1\npacking 1\n";
    d.plots = "PLOT 0\nruns 2\nPLOT 0\nruns 2 1\n";
    Read r = ReadDesc(d, false, &h);
    ASSERT_EQ(r.result, 0) << r.err;
    EXPECT_FALSE(h->GetYflPlotList()->at(0).fLifeTimeCorrection);
    EXPECT_TRUE(h->GetYflPlotList()->at(1).fLifeTimeCorrection);
    EXPECT_TRUE(h->GetYflRunList()->at(0).IsLifetimeCorrected());
    delete h;
  }
}

TEST(YflParameterUse, Table)
{
  struct {
    const char* name;
    Desc desc;
    std::vector<int> unused; // parameter numbers reported and fixed
  } cases[] = {
      {"all used", Desc(), {}},
      {"used only by an unnamed function",
       [] {
         Desc d;
         d.params += "6 Extra 1 0.1\n";
         d.functions += "fun2 = par6 * 2\n";
         return d;
       }(),
       {6}},
      {"map slot 0 counts nothing",
       [] {
         Desc d;
         d.params += "6 a 1 0.1\n7 b 1 0.1\n";
         d.theory += "simplGss map2\n";
         d.runs += "map 0 7 3\n";
         return d;
       }(),
       {6}},
      {"function reference scan and comments",
       [] {
         Desc d;
         d.params = "1 Asy 0.2 0.01\n2 Phase 10 1\n3 Field 100 0.5\n4 Rate 0.3 0.01\n5 N0 1000 1\n6 x 1 1\n7 y 1 1\n"
                    "8 z 1 1\n9 w 1 1\n";
         d.functions = "fun1 = PAR3 * COS(PAR4) # par9\n";
         d.theory = "asymmetry 1\nTFieldCos 2 fun1\n";
         return d;
       }(),
       {6, 7, 8, 9}},
      {"norm function counts",
       [] {
         Desc d;
         d.params += "6 a 1 0.1\n";
         d.functions += "fun2 = par6 + par5\n";
         d.runs = "RUN data/run1 MUE4 PSI ROOT-NPP\nfittype 0\nnorm fun2\nforward 1\nt0 100\nfit 0.1 10\n"
                  "packing 10\n";
         return d;
       }(),
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PYflHandler* h = nullptr;
    const Read r = ReadDesc(c.desc, false, &h);
    ASSERT_EQ(r.result, 0) << r.err;
    for (unsigned i = 0; i < h->GetNoOfParams(); ++i) {
      const int no = static_cast<int>(i) + 1;
      const bool unused = std::find(c.unused.begin(), c.unused.end(), no) != c.unused.end();
      EXPECT_EQ(h->ParameterInUse(i) == 0, unused) << "parameter " << no;
      EXPECT_EQ(
          Has(r.err, ">> **WARNING** : Parameter No " + std::to_string(no) + " is not used at all, will fix it\n"),
          unused)
          << "parameter " << no;
      if (unused) {
        EXPECT_EQ(h->GetYflParamList()->at(i).fStep, 0.0);
      }
    }
    delete h;
  }
  // A step-0 parameter that nothing uses gets no warning.
  Desc d;
  d.params += "6 fixed 1 0\n";
  const Read r = ReadDesc(d);
  EXPECT_EQ(r.result, 0);
  EXPECT_FALSE(Has(r.err, "Parameter No 6")) << r.err;
}

TEST(YflParameterUse, NoOfFitParameters)
{
  Desc d;
  d.params = "1 N0 1000 1\n2 Bkg 10 1\n3 Asy 0.2 0.01\n4 A 1 1\n5 B 1 1\n6 Tau 2.2 0\n";
  d.theory = "asymmetry 3\nsimplExpo fun1\n";
  d.functions = "fun1 = par4 * cos(par5) + par3\n";
  d.runs = "RUN data/run1 MUE4 PSI ROOT-NPP\nfittype 0\nnorm 1\nbackgr.fit 2\nlifetime 6\nforward 1\nt0 100\n"
           "fit 0.1 10\npacking 10\n";
  PYflHandler* h = nullptr;
  Read r = ReadDesc(d, false, &h);
  ASSERT_EQ(r.result, 0) << r.err;
  EXPECT_EQ(h->GetNoOfFitParameters(0), 5u);
  h->SetYflParamStep(1, 0.0);
  EXPECT_EQ(h->GetNoOfFitParameters(0), 4u);

  testing::internal::CaptureStderr();
  EXPECT_EQ(h->GetNoOfFitParameters(1), 0u);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(Has(err, "\n>> PYflHandler::GetNoOfFitParameters() **ERROR** idx=1, out of range fRuns.size()=1\n"));

  // A THEORY reference to a function no line defines.
  h->GetYflTheory()->push_back({40, "simplGss fun7"});
  testing::internal::CaptureStderr();
  EXPECT_EQ(h->GetNoOfFitParameters(0), 0u);
  err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(Has(err, "\n>> PYflHandler::GetNoOfFitParameters() **ERROR** couldn't find fun7\n\n"));
  delete h;

  // Maps, also beyond the block's map.
  d.theory = "asymmetry 3\nsimplExpo map1\nsimplGss map4\n";
  d.functions.clear();
  d.runs = "RUN data/run1 MUE4 PSI ROOT-NPP\nfittype 0\nnorm 1\nbackgr.fit 2\nforward 1\nfit 0.1 10\npacking 1\n"
           "map 4 0 0 5\n"
           "RUN data/run2 MUE4 PSI ROOT-NPP\nfittype 0\nnorm 1\nforward 1\nfit 0.1 10\npacking 1\nmap 4\n";
  r = ReadDesc(d, false, &h);
  ASSERT_EQ(r.result, 0) << r.err;
  EXPECT_EQ(h->GetNoOfFitParameters(0), 5u); // 1, 2, 3, 4, 5
  EXPECT_EQ(h->GetNoOfFitParameters(1), 3u); // 1, 3, 4: map4 lies beyond its map
  delete h;
}

// PAR0 and MAP0 inside FUNCTIONS: the file reads (the checks look at maps of
// THEORY and FUNCTIONS only through CheckMaps), and the range test that the
// run models call before any evaluation refuses them with a message.
TEST(YflChecks, NumberZeroInFunctionsIsRefusedByTheRangeTest)
{
  struct Case {
    const char* function;
    const char* message;
  } cases[] = {
      {"fun1 = par0 * gamma_mu\n", "PAR0 in 'FUN1 = PAR0 * gamma_mu': parameters are numbered from 1."},
      {"fun1 = -par0\n", "PAR0 in 'FUN1 = -PAR0': parameters are numbered from 1."},
      {"fun1 = par3 + map0\n", "MAP0 in 'FUN1 = PAR3 + MAP0': maps are numbered from 1."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.function);
    Desc d = With(&Desc::functions, c.function);
    d.runs = "RUN data/run1 MUE4 PSI ROOT-NPP\nfittype 0\nnorm 5\nmap 3\nforward 1\nt0 100\nfit 0.1 10\npacking 10\n";
    PYflHandler* h = nullptr;
    const Read r = ReadDesc(d, false, &h);
    std::unique_ptr<PYflHandler> owner(h);
    if (r.result != 0) {
      // MAP0 is already refused by CheckMaps while reading.
      EXPECT_TRUE(Has(r.err, "map0 found in the functions-block")) << r.err;
      continue;
    }
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(h->CheckMapAndParamRange(1, 5));
    const std::string msg = testing::internal::GetCapturedStderr() + testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Has(msg, c.message)) << msg;
  }
}

// A number beyond the range of double ("1e400") is refused wherever the fit
// description gives a real number: read as infinity it would be written
// back as "inf", which no reader takes. A tiny one reads as 0.
TEST(YflChecks, NumbersBeyondTheDoubleRangeAreRefused)
{
  const std::string asym = "RUN data/run1 MUE4 PSI ROOT-NPP\nfittype 2\nalpha 1\nforward 1\nbackward 2\nfit 0 8\n"
                           "packing 10\n";
  const struct {
    const char* what;
    std::string Desc::*part;
    std::string text;
  } cases[] = {
      {"value", &Desc::params, "1 Asy 1e400 0.01\n"},
      {"step", &Desc::params, "1 Asy 0.2 -1e400\n"},
      {"positive error", &Desc::params, "1 Asy 0.2 0.01 1e400\n"},
      {"lower bound", &Desc::params, "1 Asy 0.2 0.01 none -1e400 1\n"},
      {"upper bound", &Desc::params, "1 Asy 0.2 0.01 none 0 1e400\n"},
      {"GLOBAL fit", &Desc::global, "fit 0 1e400\n"},
      {"GLOBAL t0", &Desc::global, "t0 1e400\n"},
      {"GLOBAL addt0", &Desc::global, "addt0 1e999\n"},
      {"GLOBAL rrf_freq", &Desc::global, "rrf_freq 1e400 MHz\n"},
      {"GLOBAL rrf_phase", &Desc::global, "rrf_phase 1e400\n"},
      {"RUN fit", &Desc::runs, asym + "fit 0 1e400\n"},
      {"RUN fit offset", &Desc::runs, asym + "fit fgb+1e400 lgb\n"},
      {"RUN t0", &Desc::runs, asym + "t0 100 1e400\n"},
      {"RUN backgr.fix", &Desc::runs, asym + "backgr.fix 1e400 1\n"},
      {"FOURIER phase", &Desc::fourier, "phase 1e400\n"},
      {"FOURIER range", &Desc::fourier, "range 0 1e400\n"},
      {"FOURIER phase correction", &Desc::fourier, "range 0 10\nrange_for_phase_correction 0 1e400\n"},
      {"PLOT range", &Desc::plots, "PLOT 0\nruns 1\nrange 0 1e400\n"},
      {"PLOT use_fit_ranges", &Desc::plots, "PLOT 0\nruns 1\nuse_fit_ranges -1e400 1\n"},
      {"PLOT rrf_freq", &Desc::plots, "PLOT 0\nruns 1\nrrf_freq 1e400 MHz\n"},
      {"PLOT rrf_phase", &Desc::plots, "PLOT 0\nruns 1\nrrf_phase 1e400\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Desc d = With(c.part, c.text);
    if (c.part == &Desc::params)
      d.params = c.text + Desc().params.substr(Desc().params.find('\n') + 1);
    const Read r = ReadDesc(d);
    EXPECT_EQ(r.result, PYFL_SYNTAX_ERROR) << r.err;
  }
  Desc tiny;
  tiny.params = "1 Asy 1e-400 0.01\n" + Desc().params.substr(Desc().params.find('\n') + 1);
  PYflHandler* h = nullptr;
  EXPECT_EQ(ReadDesc(tiny, false, &h).result, 0);
  std::unique_ptr<PYflHandler> keep(h);
  EXPECT_EQ((*h->GetYflParamList())[0].fValue, 0.0);
}

// The two writers of the fit description: the result rewrite into the
// ".ybak" copy (against golden files, and read back) and the complete
// writer with its comment maps.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "PFunctionHandler.h"
#include "PYflHandler.h"
#include "StrUtil.h"
#include "YflTestUtil.h"

namespace {

std::string ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string Golden(const std::string& name) { return DataFile("golden/" + name); }

// The date of a STATISTIC line is the time of writing.
std::string NoDate(const std::string& text, bool noResult = false)
{
  std::istringstream in(text);
  std::string out, line;
  while (std::getline(in, line)) {
    if (line.rfind("STATISTIC --- ", 0) == 0)
      line = "STATISTIC --- <date>";
    if (noResult && (line.rfind("  chisq = ", 0) == 0 || line.rfind("  maxLH = ", 0) == 0))
      line = "<result>";
    out += line + "\n";
  }
  return out;
}

std::string Num(double v)
{
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%.12g", v);
  return buf;
}

// Everything the reader stores, as text, for comparing two handlers.
std::string Dump(PYflHandler& h)
{
  std::ostringstream o;
  o << "title " << *h.GetYflTitle() << "\n";
  for (const auto& p : *h.GetYflParamList())
    o << "par " << p.fNo << " " << p.fName << " " << Num(p.fValue) << " " << Num(p.fStep) << " " << p.fPosErrorPresent
      << " " << (p.fPosErrorPresent ? Num(p.fPosError) : "-") << " " << p.fLowerBoundaryPresent << " "
      << (p.fLowerBoundaryPresent ? Num(p.fLowerBoundary) : "-") << " " << p.fUpperBoundaryPresent << " "
      << (p.fUpperBoundaryPresent ? Num(p.fUpperBoundary) : "-") << "\n";
  for (const auto& t : *h.GetYflTheory())
    o << "theory " << t.fLine << "\n";
  if (PFunctionHandler* fh = h.GetFuncHandler())
    for (unsigned int i = 0; i < fh->GetNoOfFuncs(); ++i)
      o << "func " << strutil::ToLower(fh->GetFuncString(i)) << "\n";
  for (const auto& c : *h.GetYflCommands())
    o << "cmd " << c.fLine << "\n";
  const PYflGlobalBlock& g = *h.GetYflGlobal();
  o << "global " << g.IsPresent() << " " << g.GetFitType() << " " << Num(g.GetRRFFreq("MHz")) << " "
    << Num(g.GetRRFPhase()) << " " << g.GetRRFPacking() << " " << g.IsFitRangeInBin() << " "
    << Num(g.GetFitRange(0)) << " " << Num(g.GetFitRange(1)) << " " << g.GetFitRangeOffset(0) << " "
    << g.GetFitRangeOffset(1) << " " << g.GetPacking() << " data";
  for (unsigned int i = 0; i < 4; ++i)
    o << " " << g.GetDataRange(i);
  o << " t0";
  for (unsigned int i = 0; i < g.GetT0BinSize(); ++i)
    o << " " << Num(g.GetT0Bin(i));
  o << "\n";
  for (const auto& r : *h.GetYflRunList()) {
    o << "run";
    for (unsigned int i = 0; i < r.GetRunNameSize(); ++i)
      o << " " << *r.GetRunName(i) << "|" << strutil::ToUpper(*r.GetBeamline(i)) << "|"
        << strutil::ToUpper(*r.GetInstitute(i)) << "|" << strutil::ToUpper(*r.GetFileFormat(i));
    o << " type " << r.GetFitType() << " a " << r.GetAlphaParamNo() << " b " << r.GetBetaParamNo() << " n "
      << r.GetNormParamNo() << " bf " << r.GetBkgFitParamNo() << " lt " << r.GetLifetimeParamNo() << " map";
    // The writers pad maps with zeros to ten entries.
    PIntVector map = *r.GetMap();
    while (!map.empty() && map.back() == 0)
      map.pop_back();
    for (int m : map)
      o << " " << m;
    o << " fw";
    for (size_t i = 0; i < r.GetForwardHistoNoSize(); ++i)
      o << " " << r.GetForwardHistoNo(static_cast<unsigned int>(i));
    o << " bw";
    for (size_t i = 0; i < r.GetBackwardHistoNoSize(); ++i)
      o << " " << r.GetBackwardHistoNo(static_cast<unsigned int>(i));
    o << " fix " << Num(r.GetBkgFix(0)) << " " << Num(r.GetBkgFix(1)) << " bkg";
    for (unsigned int i = 0; i < 4; ++i)
      o << " " << r.GetBkgRange(i);
    o << " data";
    for (unsigned int i = 0; i < 4; ++i)
      o << " " << r.GetDataRange(i);
    o << " t0";
    for (unsigned int i = 0; i < r.GetT0BinSize(); ++i)
      o << " " << Num(r.GetT0Bin(i));
    for (unsigned int k = 0; k < r.GetAddT0BinEntries(); ++k) {
      o << " addt0";
      for (int i = 0; i < r.GetAddT0BinSize(k); ++i)
        o << " " << Num(r.GetAddT0Bin(k, static_cast<unsigned int>(i)));
    }
    o << " fit " << r.IsFitRangeInBin() << " " << Num(r.GetFitRange(0)) << " " << Num(r.GetFitRange(1)) << " "
      << r.GetFitRangeOffset(0) << " " << r.GetFitRangeOffset(1) << " pack " << r.GetPacking() << " xy "
      << r.GetXDataIndex() << " " << r.GetYDataIndex() << " " << *r.GetXDataLabel() << " " << *r.GetYDataLabel()
      << "\n";
  }
  const PYflFourierStructure& f = *h.GetYflFourierList();
  o << "fourier " << f.fFourierBlockPresent << " " << f.fUnits << " " << f.fDCCorrected << " " << f.fFourierPower
    << " " << f.fApodization << " " << f.fPlotTag << " " << f.fPhaseRef << " par";
  for (int p : f.fPhaseParamNo)
    o << " " << p;
  o << " phase";
  for (double p : f.fPhase)
    o << " " << Num(p);
  o << " " << Num(f.fRangeForPhaseCorrection[0]) << " " << Num(f.fRangeForPhaseCorrection[1]) << " "
    << Num(f.fPlotRange[0]) << " " << Num(f.fPlotRange[1]) << "\n";
  for (const auto& p : *h.GetYflPlotList()) {
    o << "plot " << p.fPlotType << " " << p.fLifeTimeCorrection << " " << p.fUseFitRanges << " " << p.fLogX << " "
      << p.fLogY << " " << p.fViewPacking << " runs";
    for (int r : p.fRuns)
      o << " " << r;
    auto list = [&o](const char* n, const PDoubleVector& v) {
      o << " " << n;
      for (double x : v)
        o << " " << Num(x);
    };
    list("tmin", p.fTmin);
    list("tmax", p.fTmax);
    list("ymin", p.fYmin);
    list("ymax", p.fYmax);
    o << " rrf " << p.fRRFPacking << " " << Num(p.fRRFFreq) << " " << p.fRRFUnit << " " << p.fRRFPhaseParamNo << " "
      << Num(p.fRRFPhase) << "\n";
  }
  const PYflStatisticStructure& s = *h.GetYflStatistic();
  o << "stat " << s.fValid << " " << s.fChisq << " " << Num(s.fMin) << " " << s.fNdf << "\n";
  return o.str();
}

// A fixture copied to a temp file, so the copy goes beside it.
struct TempYfl {
  std::string yfl;
  std::string ybak;
  explicit TempYfl(const std::string& name, const std::string& text)
  {
    yfl = WriteTempFile(name + ".yfl", text);
    ybak = yfl.substr(0, yfl.size() - 3) + "ybak";
    std::remove(ybak.c_str());
  }
};

struct GoldenCase {
  const char* name;
  bool perRunBlock;
  std::function<void(PYflHandler&)> setup;
};

const std::vector<GoldenCase>& GoldenCases()
{
  static const std::vector<GoldenCase> cases = {
      // chisq statistic present, converged; MINOS errors on a 4-value line,
      // grouping, padded map, GLOBAL data from bin 0, indented t0 line,
      // MAX_LIKELIHOOD only in a comment.
      {"asym_chisq", false,
       [](PYflHandler& h) {
         h.SetYflParamValue(0, 1.0123);
         h.SetYflParamStep(0, 0.0012);
         h.SetYflParamStep(2, 0.019);     // MINOS negative error
         h.SetYflParamPosError(2, 0.025); // MINOS positive error
         h.SetYflParamValue(3, 50.12);
         h.SetYflStatisticConverged(true);
         h.SetYflStatisticMin(512.25);
         h.SetYflStatisticNdf(500);
       }},
      // No STATISTIC block, not converged; t0 set by hand in blocks with and
      // without a fit line and in an ISIS block.
      {"single_nostat", false,
       [](PYflHandler& h) {
         h.SetYflT0Entry(0, 0, 1250.0);
         h.SetYflT0Entry(1, 0, 1251.5);
         h.SetYflDataRangeEntry(1, 0, 125);
       }},
      // Maximum likelihood with per-run-block statistics and expected values.
      {"maxlh_perrun", true,
       [](PYflHandler& h) {
         PYflStatisticStructure& s = *h.GetYflStatistic();
         s.fValid = true;
         s.fMin = 1020.25;
         s.fNdf = 990;
         s.fMinExpected = 1001.5;
         s.fMinPerHisto = {505.0, 515.25};
         s.fNdfPerHisto = {495, 495};
         s.fMinExpectedPerHisto = {500.0, 501.5};
       }},
      // STATISTIC block without a result line, not converged.
      {"garbage_stat", false, [](PYflHandler&) {}},
      // Old result was not converged, the new one is.
      {"notconv", false,
       [](PYflHandler& h) {
         h.SetYflStatisticConverged(true);
         h.SetYflStatisticMin(98.5);
         h.SetYflStatisticNdf(90);
       }},
      // Rotating frame: GLOBAL rrf lines, an addt0 line after the fit line
      // (not written twice), FOURIER phase values and dc-corrected.
      {"rrf_addrun", false,
       [](PYflHandler& h) {
         h.SetYflAddT0Entry(0, 0, 0, 125.5);
         h.SetYflStatisticConverged(true);
         h.SetYflStatisticMin(7.25);
         h.SetYflStatisticNdf(0);
       }},
      // Four RUN blocks, chisq per run block without expected values.
      {"full", true,
       [](PYflHandler& h) {
         PYflStatisticStructure& s = *h.GetYflStatistic();
         s.fValid = true;
         s.fMin = 663.5;
         s.fNdf = 515;
         s.fMinPerHisto = {300.0, 200.5, 100.0, 63.0};
         s.fNdfPerHisto = {250, 150, 80, 35};
       }},
  };
  return cases;
}

std::string FixtureText(const std::string& name)
{
  if (name == "full")
    return ReadFile(DataFile("full.yfl"));
  return ReadFile(Golden(name + ".yfl"));
}

} // namespace

// Each fixture, set up as a fit would leave it, rewrites to its golden copy.
TEST(YflWriteLogFile, GoldenCopies)
{
  for (const auto& c : GoldenCases()) {
    SCOPED_TRACE(c.name);
    TempYfl f(std::string("golden_") + c.name, FixtureText(c.name));
    PStartupOptions opts;
    opts.perRunBlockChisq = c.perRunBlock;
    PYflHandler h(f.yfl.c_str(), &opts);
    ASSERT_EQ(h.ReadYflFile(), PYFL_SUCCESS);
    c.setup(h);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int rc = h.WriteYflLogFile(true);
    const std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(rc, PYFL_SUCCESS);
    const std::string got = NoDate(ReadFile(f.ybak));
    if (std::getenv("XELO_UPDATE_GOLDEN")) {
      std::ofstream(Golden(std::string(c.name) + ".ybak"), std::ios::binary) << got;
      continue;
    }
    EXPECT_EQ(got, ReadFile(Golden(std::string(c.name) + ".ybak")));
    // The new statistic goes to standard output too.
    EXPECT_TRUE(Has(out, h.GetYflStatistic()->fValid ? "NDF = " : "*** FIT DID NOT CONVERGE ***")) << out;
  }
}

// Read, rewrite, read again: the records are those that were written; and
// rewriting the copy once more gives the same text.
TEST(YflWriteLogFile, RoundTripKeepsRecords)
{
  for (const auto& c : GoldenCases()) {
    SCOPED_TRACE(c.name);
    TempYfl first(std::string("rt1_") + c.name, FixtureText(c.name));
    PYflHandler a(first.yfl.c_str());
    ASSERT_EQ(a.ReadYflFile(), PYFL_SUCCESS);
    c.setup(a);
    testing::internal::CaptureStderr();
    ASSERT_EQ(a.WriteYflLogFile(false), PYFL_SUCCESS);

    TempYfl second(std::string("rt2_") + c.name, ReadFile(first.ybak));
    PYflHandler b(second.yfl.c_str());
    ASSERT_EQ(b.ReadYflFile(), PYFL_SUCCESS);
    ASSERT_EQ(b.WriteYflLogFile(false), PYFL_SUCCESS);
    testing::internal::GetCapturedStderr();

    // The statistic line of the copy has one decimal; the rest must match.
    std::string da = Dump(a), db = Dump(b);
    da = da.substr(0, da.find("stat "));
    db = db.substr(0, db.find("stat "));
    EXPECT_EQ(da, db);
    // The minimum is read back with one decimal, so its ratio may differ.
    EXPECT_EQ(NoDate(ReadFile(second.ybak), true), NoDate(ReadFile(second.yfl), true));
  }
}

// The mends of the rewrite, each on the record read back from the copy.
TEST(YflWriteLogFile, MendedCasesReadBack)
{
  auto rewriteAndRead = [](const std::string& name, const std::function<void(PYflHandler&)>& setup,
                           std::string* copyText = nullptr) {
    TempYfl f("mend_" + name, FixtureText(name));
    PYflHandler a(f.yfl.c_str());
    EXPECT_EQ(a.ReadYflFile(), PYFL_SUCCESS);
    setup(a);
    testing::internal::CaptureStderr();
    EXPECT_EQ(a.WriteYflLogFile(false), PYFL_SUCCESS);
    testing::internal::GetCapturedStderr();
    const std::string text = ReadFile(f.ybak);
    if (copyText)
      *copyText = text;
    TempYfl g("mend2_" + name, text);
    auto b = std::make_unique<PYflHandler>(g.yfl.c_str());
    EXPECT_EQ(b->ReadYflFile(), PYFL_SUCCESS);
    return b;
  };

  std::string text;
  auto asym = rewriteAndRead("asym_chisq", GoldenCases()[0].setup, &text);
  // GLOBAL "data 0 2000" keeps its bin 0.
  EXPECT_EQ(asym->GetYflGlobal()->GetDataRange(0), 0);
  EXPECT_EQ(asym->GetYflGlobal()->GetDataRange(1), 2000);
  // The indented t0 line is rewritten, not doubled.
  EXPECT_EQ((*asym->GetYflRunList())[0].GetT0BinSize(), 2u);
  // MINOS positive error of a line that had four values.
  EXPECT_TRUE((*asym->GetYflParamList())[2].fPosErrorPresent);
  EXPECT_DOUBLE_EQ((*asym->GetYflParamList())[2].fPosError, 0.025);
  EXPECT_DOUBLE_EQ((*asym->GetYflParamList())[2].fStep, 0.019);
  // PLOT ranges keep their digits.
  const PYflPlotStructure& plot = (*asym->GetYflPlotList())[0];
  EXPECT_DOUBLE_EQ(plot.fTmin[0], 0.125);
  EXPECT_DOUBLE_EQ(plot.fTmax[0], 12.5);
  EXPECT_DOUBLE_EQ(plot.fYmin[0], -0.35);
  EXPECT_DOUBLE_EQ(plot.fYmax[0], 0.35);
  // A MAX_LIKELIHOOD in a comment leaves the statistic a chisq.
  EXPECT_TRUE(Has(text, "  chisq = 512.2, NDF = 500, chisq/NDF = 1.024500"));
  EXPECT_FALSE(Has(text, "maxLH"));

  auto single = rewriteAndRead(
      "single_nostat",
      [](PYflHandler& h) {
        GoldenCases()[1].setup(h);
        h.SetYflT0Entry(2, 0, 99.0);
      },
      &text);
  const PYflRunList& runs = *single->GetYflRunList();
  // Before the fit line of block 1; at the end of block 2, which has none.
  EXPECT_DOUBLE_EQ(runs[0].GetT0Bin(0), 1250.0);
  ASSERT_EQ(runs[1].GetT0BinSize(), 1u);
  EXPECT_DOUBLE_EQ(runs[1].GetT0Bin(0), 1251.5);
  // ISIS blocks get no t0 line.
  EXPECT_EQ(runs[2].GetT0BinSize(), 0u);
  // Block 2's t0 line comes after its last line, before the next RUN line.
  const size_t block2 = text.find("norm            7");
  const size_t t0 = text.find("t0              1251.5");
  ASSERT_NE(t0, std::string::npos);
  EXPECT_LT(block2, t0);
  EXPECT_LT(t0, text.find("RUN data/emu_0042"));
  EXPECT_TRUE(Has(text, "t0              1250.0  \nfit             0.05    9.5"));
  // The legacy RUN flag moves to the PLOT block.
  EXPECT_FALSE(runs[0].IsLifetimeCorrected());
  EXPECT_TRUE((*single->GetYflPlotList())[0].fLifeTimeCorrection);
}

TEST(YflWriteLogFile, CopyNameAndOpenFailures)
{
  // No '.' in the name: -6 and nothing written.
  {
    const std::string dir = testing::TempDir() + std::to_string(getpid()) + "_nodot";
    mkdir(dir.c_str(), 0777);
    const std::string path = dir + "/runfile";
    std::ofstream(path) << ReadFile(Golden("notconv.yfl"));
    PYflHandler h(path.c_str());
    ASSERT_EQ(h.ReadYflFile(), PYFL_SUCCESS);
    EXPECT_EQ(h.WriteYflLogFile(false), PYFL_NO_BACKUP_NAME);
  }
  // The last '.' of the whole path counts.
  {
    const std::string dir = testing::TempDir() + std::to_string(getpid()) + "_a.b";
    mkdir(dir.c_str(), 0777);
    const std::string path = dir + "/run";
    std::ofstream(path) << ReadFile(Golden("notconv.yfl"));
    PYflHandler h(path.c_str());
    ASSERT_EQ(h.ReadYflFile(), PYFL_SUCCESS);
    testing::internal::CaptureStderr();
    EXPECT_EQ(h.WriteYflLogFile(false), PYFL_SUCCESS);
    testing::internal::GetCapturedStderr();
    const std::string copy = testing::TempDir() + std::to_string(getpid()) + "_a.ybak";
    EXPECT_TRUE(Has(ReadFile(copy), "STATISTIC --- "));
    std::remove(copy.c_str());
  }
  // The fit description vanished after reading: -7.
  {
    TempYfl f("vanished", ReadFile(Golden("notconv.yfl")));
    PYflHandler h(f.yfl.c_str());
    ASSERT_EQ(h.ReadYflFile(), PYFL_SUCCESS);
    std::remove(f.yfl.c_str());
    EXPECT_EQ(h.WriteYflLogFile(false), PYFL_FILE_OPEN_ERROR);
  }
}

// A write that fails half-way leaves the old copy as it was and no
// temporary file behind.
TEST(YflWriteLogFile, FailedWriteKeepsOldCopy)
{
  TempYfl f("atomic", ReadFile(Golden("asym_chisq.yfl")));
  std::ofstream(f.ybak) << "old copy\n";
  PYflHandler h(f.yfl.c_str());
  ASSERT_EQ(h.ReadYflFile(), PYFL_SUCCESS);

  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small = old;
  small.rlim_cur = 512; // below the size of the copy
  std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int rc = h.WriteYflLogFile(false);
  setrlimit(RLIMIT_FSIZE, &old);
  std::cout.clear();
  std::cerr.clear();

  EXPECT_EQ(rc, PYFL_FILE_OPEN_ERROR);
  EXPECT_EQ(ReadFile(f.ybak), "old copy\n");
  const std::string dir = f.yfl.substr(0, f.yfl.rfind('/'));
  const std::string prefix = "." + f.ybak.substr(f.ybak.rfind('/') + 1) + ".tmp";
  DIR* d = opendir(dir.c_str());
  ASSERT_NE(d, nullptr);
  while (dirent* e = readdir(d))
    EXPECT_NE(std::string(e->d_name).rfind(prefix, 0), 0u) << e->d_name;
  closedir(d);
}

// The t0 setter's handler writes the STATISTIC block back as it was read.
TEST(YflWriteLogFile, CopiedStatisticBlock)
{
  TempYfl f("copystat", ReadFile(Golden("asym_chisq.yfl")));
  PYflHandler h(f.yfl.c_str());
  ASSERT_EQ(h.ReadYflFile(), PYFL_SUCCESS);
  h.CopyYflStatisticBlock();
  h.SetYflStatisticMin(1.0);
  ASSERT_EQ(h.WriteYflLogFile(false), PYFL_SUCCESS);
  const std::string text = ReadFile(f.ybak);
  EXPECT_TRUE(Has(text, "STATISTIC --- 2024-03-11 14:22:07\n  chisq = 663.9, NDF = 515, chisq/NDF = 1.289169\n"));
}

// Lines of a file changed on disk after reading are copied, never read out
// of range.
TEST(YflWriteLogFile, LinesBeyondTheRecordsAreCopied)
{
  TempYfl f("changed", ReadFile(Golden("notconv.yfl")));
  PYflHandler h(f.yfl.c_str());
  ASSERT_EQ(h.ReadYflFile(), PYFL_SUCCESS);
  std::string text = ReadFile(f.yfl);
  text.insert(text.find("\n\n###", text.find("3 Rate")), "\n        9 Extra       1.0       0.1         none");
  text.insert(text.find("###############################################################\nCOMMANDS"),
              "RUN data/extra PIM3 PSI PSI-BIN\nt0 1 2\n\n");
  std::ofstream(f.yfl) << text;
  testing::internal::CaptureStderr();
  ASSERT_EQ(h.WriteYflLogFile(false), PYFL_SUCCESS);
  testing::internal::GetCapturedStderr();
  const std::string copy = ReadFile(f.ybak);
  EXPECT_TRUE(Has(copy, "        9 Extra       1.0       0.1         none\n"));
  EXPECT_TRUE(Has(copy, "RUN data/extra PIM3 PSI PSI-BIN\nt0 1 2\n"));
}

//-----------------------------------------------------------------------------
// WriteYflFile
//-----------------------------------------------------------------------------

// A complete file written from each fixture reads back to the same records.
TEST(YflWriteFile, ReadsBackToTheSameRecords)
{
  for (const auto& c : GoldenCases()) {
    SCOPED_TRACE(c.name);
    TempYfl f(std::string("full1_") + c.name, FixtureText(c.name));
    PYflHandler a(f.yfl.c_str());
    ASSERT_EQ(a.ReadYflFile(), PYFL_SUCCESS);
    c.setup(a);
    PYflFourierStructure& fo = *a.GetYflFourierList();
    if (fo.fFourierBlockPresent)
      fo.fDCCorrected = true;
    const std::string out = WriteTempFile(std::string("full2_") + c.name + ".yfl", "");
    testing::internal::CaptureStderr();
    ASSERT_EQ(a.WriteYflFile(out.c_str()), PYFL_SUCCESS);
    PYflHandler b(out.c_str());
    ASSERT_EQ(b.ReadYflFile(), PYFL_SUCCESS);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Dump(a), Dump(b));
  }
}

TEST(YflWriteFile, GoldenFile)
{
  TempYfl f("complete", ReadFile(DataFile("full.yfl")));
  PYflHandler h(f.yfl.c_str());
  ASSERT_EQ(h.ReadYflFile(), PYFL_SUCCESS);
  PYflCommentMap par{{3, "the rate"}, {99, "no such parameter"}};
  PYflCommentMap the{{2, "relaxation"}};
  PYflCommentMap run{{1, "first run"}, {3, "third run"}, {9, "no such run"}};
  const std::string out = WriteTempFile("complete_out.yfl", "");
  testing::internal::CaptureStderr();
  ASSERT_EQ(h.WriteYflFile(out.c_str(), &par, &the, nullptr, &run), PYFL_SUCCESS);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(par.empty() && the.empty() && run.empty());
  // The x/y block has no forward histograms.
  EXPECT_TRUE(Has(err, ">> PYflHandler::WriteYflFile: **WARNING** No 'forward' data found!"));
  const std::string got = NoDate(ReadFile(out));
  if (std::getenv("XELO_UPDATE_GOLDEN")) {
    std::ofstream(Golden("full_complete.yfl"), std::ios::binary) << got;
    return;
  }
  EXPECT_EQ(got, ReadFile(Golden("full_complete.yfl")));
}

TEST(YflWriteFile, LayoutEdges)
{
  TempYfl f("edges", ReadFile(Golden("notconv.yfl")));
  PYflHandler h(f.yfl.c_str());
  ASSERT_EQ(h.ReadYflFile(), PYFL_SUCCESS);
  PYflLines& cmds = *h.GetYflCommands();
  cmds.insert(cmds.begin(), PYflLineStructure{0, "SET BATCH"});
  cmds.push_back(PYflLineStructure{0, "END RETURN"});
  (*h.GetYflRunList())[0].SetMap(3, 0);
  const std::string out = WriteTempFile("edges_out.yfl", "");

  // Not converged, no functions, empty map padded.
  ASSERT_EQ(h.WriteYflFile(out.c_str()), PYFL_SUCCESS);
  std::string text = ReadFile(out);
  EXPECT_TRUE(Has(text, "\n# FUNCTIONS\n\n###############################################################\n"));
  EXPECT_FALSE(Has(text, "SET BATCH"));
  EXPECT_FALSE(Has(text, "END RETURN"));
  EXPECT_TRUE(Has(text, "COMMANDS\nMIGRAD\nSAVE\n\n"));
  EXPECT_TRUE(Has(text, "\n*** FIT DID NOT CONVERGE ***\n"));
  EXPECT_TRUE(Has(text, "map             3    0    0    0    0    0    0    0    0    0\n"));
  EXPECT_TRUE(Has(text, "fit             0.1     8       \n"));

  // Converged chisq 12.5 with NDF 10.
  h.SetYflStatisticConverged(true);
  h.SetYflStatisticMin(12.5);
  h.SetYflStatisticNdf(10);
  ASSERT_EQ(h.WriteYflFile(out.c_str()), PYFL_SUCCESS);
  text = ReadFile(out);
  EXPECT_TRUE(Has(text, "\n  chisq = 12.5, NDF = 10, chisq/NDF = 1.25\n"));

  // NDF 0 gives no inf or nan.
  h.SetYflStatisticNdf(0);
  ASSERT_EQ(h.WriteYflFile(out.c_str()), PYFL_SUCCESS);
  text = ReadFile(out);
  EXPECT_TRUE(Has(text, "\n  chisq = 12.5, NDF = 0, chisq/NDF = n/a\n"));

  // A file that cannot be created: -8, and the maps are emptied all the same.
  PYflCommentMap par{{1, "x"}};
  EXPECT_EQ(h.WriteYflFile("/nonexistent-dir/out.yfl", &par), PYFL_FILE_WRITE_ERROR);
  EXPECT_TRUE(par.empty());
}

TEST(YflWriteFile, GroupingString)
{
  TempYfl f("grouping", ReadFile(Golden("asym_chisq.yfl")));
  PYflHandler h(f.yfl.c_str());
  ASSERT_EQ(h.ReadYflFile(), PYFL_SUCCESS);
  std::string s;
  h.GetGroupingString(0, "Forward", s);
  EXPECT_EQ(s, "1-4 7 ");
  s.clear();
  h.GetGroupingString(0, "backward", s);
  EXPECT_EQ(s, "8-10 ");
  h.GetGroupingString(0, "left", s);
  EXPECT_EQ(s, "**ERROR** unkown detector. Allow forward/backward.");
}

// The two writers of the fit description: the result rewrite into the
// ".ybak" copy (golden files, read-back round trips, repairs, failed writes)
// and the complete writer with its comment maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "Locales.h"
#include "PFunctionHandler.h"
#include "PYflHandler.h"
#include "StrUtil.h"
#include "YflTestUtil.h"

namespace
{

std::string ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string Golden(const std::string& name)
{
  return DataFile("golden/" + name);
}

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
    << Num(g.GetRRFPhase()) << " " << g.GetRRFPacking() << " " << g.IsFitRangeInBin() << " " << Num(g.GetFitRange(0))
    << " " << Num(g.GetFitRange(1)) << " " << g.GetFitRangeOffset(0) << " " << g.GetFitRangeOffset(1) << " "
    << g.GetPacking() << " data";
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
  o << "fourier " << f.fFourierBlockPresent << " " << f.fUnits << " " << f.fDCCorrected << " " << f.fFourierPower << " "
    << f.fApodization << " " << f.fPlotTag << " " << f.fPhaseRef << " par";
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

// Field by field, and then the whole dump, for two handlers.
void ExpectSameRecords(PYflHandler& first, PYflHandler& second)
{
  EXPECT_EQ(*first.GetYflTitle(), *second.GetYflTitle());
  ASSERT_EQ(first.GetNoOfParams(), second.GetNoOfParams());
  for (unsigned i = 0; i < first.GetNoOfParams(); ++i) {
    SCOPED_TRACE("parameter " + std::to_string(i + 1));
    const auto& a = first.GetYflParamList()->at(i);
    const auto& b = second.GetYflParamList()->at(i);
    EXPECT_EQ(a.fName, b.fName);
    EXPECT_DOUBLE_EQ(a.fValue, b.fValue);
    EXPECT_DOUBLE_EQ(a.fStep, b.fStep);
    EXPECT_EQ(a.fPosErrorPresent, b.fPosErrorPresent);
    if (a.fPosErrorPresent) {
      EXPECT_DOUBLE_EQ(a.fPosError, b.fPosError);
    }
    EXPECT_EQ(a.fLowerBoundaryPresent, b.fLowerBoundaryPresent);
    EXPECT_EQ(a.fUpperBoundaryPresent, b.fUpperBoundaryPresent);
    EXPECT_DOUBLE_EQ(a.fLowerBoundary, b.fLowerBoundary);
    EXPECT_DOUBLE_EQ(a.fUpperBoundary, b.fUpperBoundary);
  }
  ASSERT_EQ(first.GetNoOfRuns(), second.GetNoOfRuns());
  for (unsigned r = 0; r < first.GetNoOfRuns(); ++r) {
    SCOPED_TRACE("run " + std::to_string(r + 1));
    const auto& a = first.GetYflRunList()->at(r);
    const auto& b = second.GetYflRunList()->at(r);
    ASSERT_EQ(a.GetRunNameSize(), b.GetRunNameSize());
    for (unsigned k = 0; k < a.GetRunNameSize(); ++k) {
      EXPECT_EQ(*a.GetRunName(k), *b.GetRunName(k));
      EXPECT_EQ(*a.GetFileFormat(k), *b.GetFileFormat(k));
    }
    EXPECT_EQ(a.GetFitType(), b.GetFitType());
    EXPECT_EQ(a.GetAlphaParamNo(), b.GetAlphaParamNo());
    EXPECT_EQ(a.GetNormParamNo(), b.GetNormParamNo());
    EXPECT_EQ(a.GetBkgFitParamNo(), b.GetBkgFitParamNo());
    // A written map is padded with unused (0) entries.
    auto trimmed = [](PIntVector m) {
      while (!m.empty() && m.back() == 0)
        m.pop_back();
      return m;
    };
    EXPECT_EQ(trimmed(*a.GetMap()), trimmed(*b.GetMap()));
    EXPECT_EQ(a.GetForwardHistoNoSize(), b.GetForwardHistoNoSize());
    EXPECT_EQ(a.GetBackwardHistoNoSize(), b.GetBackwardHistoNoSize());
    for (unsigned k = 0; k < 4; ++k) {
      EXPECT_EQ(a.GetDataRange(k), b.GetDataRange(k));
      EXPECT_EQ(a.GetBkgRange(k), b.GetBkgRange(k));
    }
    ASSERT_EQ(a.GetT0BinSize(), b.GetT0BinSize());
    for (unsigned k = 0; k < a.GetT0BinSize(); ++k)
      EXPECT_EQ(a.GetT0Bin(k), b.GetT0Bin(k));
    ASSERT_EQ(a.GetAddT0BinEntries(), b.GetAddT0BinEntries());
    for (unsigned k = 0; k < a.GetAddT0BinEntries(); ++k)
      for (int j = 0; j < a.GetAddT0BinSize(k); ++j)
        EXPECT_EQ(a.GetAddT0Bin(k, static_cast<unsigned>(j)), b.GetAddT0Bin(k, static_cast<unsigned>(j)));
    EXPECT_EQ(a.IsFitRangeInBin(), b.IsFitRangeInBin());
    EXPECT_EQ(a.GetFitRange(0), b.GetFitRange(0));
    EXPECT_EQ(a.GetFitRange(1), b.GetFitRange(1));
    EXPECT_EQ(a.GetFitRangeOffset(0), b.GetFitRangeOffset(0));
    EXPECT_EQ(a.GetFitRangeOffset(1), b.GetFitRangeOffset(1));
    EXPECT_EQ(a.GetPacking(), b.GetPacking());
    EXPECT_EQ(*a.GetXDataLabel(), *b.GetXDataLabel());
  }
  const auto* ga = first.GetYflGlobal();
  const auto* gb = second.GetYflGlobal();
  EXPECT_EQ(ga->GetFitType(), gb->GetFitType());
  EXPECT_EQ(ga->GetDataRange(0), gb->GetDataRange(0));
  EXPECT_EQ(ga->GetFitRange(1), gb->GetFitRange(1));
  EXPECT_EQ(ga->GetPacking(), gb->GetPacking());
  const auto* fa = first.GetYflFourierList();
  const auto* fb = second.GetYflFourierList();
  EXPECT_EQ(fa->fUnits, fb->fUnits);
  EXPECT_EQ(fa->fFourierPower, fb->fFourierPower);
  EXPECT_EQ(fa->fApodization, fb->fApodization);
  EXPECT_EQ(fa->fPlotTag, fb->fPlotTag);
  EXPECT_EQ(fa->fPhaseRef, fb->fPhaseRef);
  EXPECT_EQ(fa->fPhaseParamNo, fb->fPhaseParamNo);
  EXPECT_EQ(fa->fPlotRange, fb->fPlotRange);
  EXPECT_EQ(fa->fRangeForPhaseCorrection, fb->fRangeForPhaseCorrection);
  ASSERT_EQ(first.GetYflPlotList()->size(), second.GetYflPlotList()->size());
  for (size_t p = 0; p < first.GetYflPlotList()->size(); ++p) {
    const auto& a = first.GetYflPlotList()->at(p);
    const auto& b = second.GetYflPlotList()->at(p);
    EXPECT_EQ(a.fPlotType, b.fPlotType);
    EXPECT_EQ(a.fRuns, b.fRuns);
    EXPECT_EQ(a.fTmin, b.fTmin);
    EXPECT_EQ(a.fTmax, b.fTmax);
    EXPECT_EQ(a.fYmin, b.fYmin);
    EXPECT_EQ(a.fYmax, b.fYmax);
    EXPECT_EQ(a.fLifeTimeCorrection, b.fLifeTimeCorrection);
    EXPECT_EQ(a.fLogY, b.fLogY);
    EXPECT_EQ(a.fViewPacking, b.fViewPacking);
  }
  // And everything else the reader stores (statistic apart: the rewrite keeps one decimal).
  std::string da = Dump(first), db = Dump(second);
  EXPECT_EQ(da.substr(0, da.find("\nstat ")), db.substr(0, db.find("\nstat ")));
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

// What a fit leaves in the handler of the full description.
void SimulateFit(PYflHandler& h)
{
  h.SetYflParamValue(1, 0.2141);
  h.SetYflParamStep(1, 0.0029);
  h.SetYflParamPosError(1, 0.0031);
  h.SetYflParamValue(0, 1.0231);
  h.SetYflParamStep(0, 0.0051);
  h.SetYflStatisticConverged(true);
  h.SetYflStatisticMin(612.34);
  h.SetYflStatisticNdf(510);
  h.SetYflT0Entry(1, 0, 130.0);
  h.SetYflDataRangeEntry(2, 1, 8800);
}

struct GoldenCase {
  const char* name;    // golden/<name>.ybak
  const char* fixture; // golden/<fixture>.yfl, "full" for full.yfl
  bool perRunBlock;
  std::function<void(PYflHandler&)> setup;
};

const std::vector<GoldenCase>& GoldenCases()
{
  static const std::vector<GoldenCase> cases = {
      // chisq statistic present, converged; MINOS errors on a 4-value line,
      // grouping, padded map, GLOBAL data from bin 0, indented t0 line,
      // MAX_LIKELIHOOD only in a comment.
      {"asym_chisq", "asym_chisq", false,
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
      {"single_nostat", "single_nostat", false,
       [](PYflHandler& h) {
         h.SetYflT0Entry(0, 0, 1250.0);
         h.SetYflT0Entry(1, 0, 1251.5);
         h.SetYflDataRangeEntry(1, 0, 125);
       }},
      // Maximum likelihood with per-run-block statistics and expected values.
      {"maxlh_perrun", "maxlh_perrun", true,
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
      {"garbage_stat", "garbage_stat", false, [](PYflHandler&) {}},
      // Old result was not converged, the new one is.
      {"notconv", "notconv", false,
       [](PYflHandler& h) {
         h.SetYflStatisticConverged(true);
         h.SetYflStatisticMin(98.5);
         h.SetYflStatisticNdf(90);
       }},
      // Rotating frame: GLOBAL rrf lines, an addt0 line after the fit line
      // (not written twice), FOURIER phase values and dc-corrected.
      {"rrf_addrun", "rrf_addrun", false,
       [](PYflHandler& h) {
         h.SetYflAddT0Entry(0, 0, 0, 125.5);
         h.SetYflStatisticConverged(true);
         h.SetYflStatisticMin(7.25);
         h.SetYflStatisticNdf(0);
       }},
      // Four RUN blocks, chisq per run block without expected values.
      {"full", "full", true,
       [](PYflHandler& h) {
         PYflStatisticStructure& s = *h.GetYflStatistic();
         s.fValid = true;
         s.fMin = 663.5;
         s.fNdf = 515;
         s.fMinPerHisto = {300.0, 200.5, 100.0, 63.0};
         s.fNdfPerHisto = {250, 150, 80, 35};
       }},
      // The full description after a fit: values, steps, a MINOS error, t0
      // and data bins changed.
      {"full_fit", "full", false, SimulateFit},
  };
  return cases;
}

std::string FixtureText(const std::string& fixture)
{
  if (fixture == "full")
    return ReadFile(DataFile("full.yfl"));
  return ReadFile(Golden(fixture + ".yfl"));
}

// Small descriptions for the line-by-line cases of the rewrite.
const std::string kBase = "title\n"
                          "FITPARAMETER\n"
                          "  1 Asy      0.2   0.01\n"
                          "  2 Phase    10    1\n"
                          "  3 Field    100   0.5\n"
                          "  4 Rate     0.3   0.01\n"
                          "  5 N0       1000  1\n"
                          "THEORY\nasymmetry 1\nsimplExpo 4\nTFieldCos 2 fun1\n"
                          "FUNCTIONS\nfun1 = par3*gamma_mu\n";
const std::string kRun = "RUN data/run1 MUE4 PSI ROOT-NPP\nfittype 0\nnorm 5\nforward 1\nt0 100\nfit 0.1 10\n"
                         "packing 10\n";
const std::string kTail = "COMMANDS\nMIGRAD\nPLOT 0\nruns 1\n";
const std::string kStat = "STATISTIC --- 2024-03-11 14:22:07\n  chisq = 663.9, NDF = 515, chisq/NDF = 1.289\n";
const std::string kSep = "###############################################################";

struct Rewrite {
  int readResult = -99;
  int writeResult = -99;
  std::string copy; // text of the .ybak file
  std::string err, out;
};

// Reads text as <name>.yfl, lets change() act as a fit would, rewrites.
Rewrite RewriteText(const std::string& name, const std::string& text,
                    const std::function<void(PYflHandler&)>& change = nullptr, PStartupOptions* opt = nullptr,
                    bool echo = false)
{
  TempYfl f("ybak_" + name, text);
  Rewrite r;
  PYflHandler h(f.yfl.c_str(), opt);
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  r.readResult = h.ReadYflFile();
  if (change)
    change(h);
  r.writeResult = h.WriteYflLogFile(echo);
  r.err = testing::internal::GetCapturedStderr();
  r.out = testing::internal::GetCapturedStdout();
  r.copy = ReadFile(f.ybak);
  return r;
}

std::string LineWith(const std::string& text, const std::string& start)
{
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, start.size(), start) == 0)
      return line;
  return "<none>";
}

int Count(const std::string& text, const std::string& what)
{
  int n = 0;
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
    ++n;
  return n;
}

// Names of the files in a directory.
std::vector<std::string> FilesIn(const std::string& dir)
{
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  return names;
}

} // namespace

//-----------------------------------------------------------------------------
// WriteYflLogFile
//-----------------------------------------------------------------------------

// Each fixture, set up as a fit would leave it, rewrites to its golden copy,
// in the C and a comma-decimal locale alike (xelot0 writes in the user's
// locale: its numbers once came out with commas there).
TEST(YflWriteLogFile, GoldenCopies)
{
  for (const char* locale : locales::kNames) {
    const locales::ScopedCLocale inLocale(locale);
    ASSERT_TRUE(inLocale.ok());
    for (const auto& c : GoldenCases()) {
      SCOPED_TRACE(std::string(locale) + " " + c.name);
      TempYfl f(std::string("golden_") + c.name, FixtureText(c.fixture));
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
}

// Read, rewrite, read the copy again: the records are those that were
// written; rewriting the copy in place gives the same text once more.
TEST(YflWriteLogFile, RoundTripKeepsRecords)
{
  for (const auto& c : GoldenCases()) {
    SCOPED_TRACE(c.name);
    TempYfl first(std::string("rt_") + c.name, FixtureText(c.fixture));
    PYflHandler a(first.yfl.c_str());
    ASSERT_EQ(a.ReadYflFile(), PYFL_SUCCESS);
    c.setup(a);
    testing::internal::CaptureStderr();
    ASSERT_EQ(a.WriteYflLogFile(false), PYFL_SUCCESS);
    const std::string copy1 = ReadFile(first.ybak);

    // The copy's own copy is itself.
    PYflHandler b(first.ybak.c_str());
    ASSERT_EQ(b.ReadYflFile(), PYFL_SUCCESS);
    ASSERT_EQ(b.WriteYflLogFile(false), PYFL_SUCCESS);
    testing::internal::GetCapturedStderr();

    ExpectSameRecords(a, b);
    // The minimum is written with one decimal.
    const PYflStatisticStructure& sa = *a.GetYflStatistic();
    const PYflStatisticStructure& sb = *b.GetYflStatistic();
    EXPECT_EQ(sa.fValid, sb.fValid);
    if (sa.fValid) {
      EXPECT_EQ(sa.fChisq, sb.fChisq);
      EXPECT_EQ(sa.fNdf, sb.fNdf);
      EXPECT_NEAR(sa.fMin, sb.fMin, 0.05 + 1e-9);
    }
    // So the ratio may differ; the rest of the text must not.
    EXPECT_EQ(NoDate(ReadFile(first.ybak), true), NoDate(copy1, true));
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

  // The same mends on a small description: GLOBAL data from bin 0, an
  // indented t0 line, a block without fit line whose t0 is set, PLOT ranges.
  const std::string small = kBase + "GLOBAL\nfittype 0\ndata 0 2000\nfit 0.1 10\n" +
                            "RUN data/run1 MUE4 PSI ROOT-NPP\nnorm 5\nforward 1\n   t0 100\nfit 0.1 10\npacking 10\n"
                            "RUN data/run2 MUE4 PSI ROOT-NPP\nnorm 5\nforward 1\npacking 10\n" +
                            "COMMANDS\nMIGRAD\nPLOT 0\nruns 1 2\nrange 0.125 150 -12.5 12.5\n" + kStat;
  const Rewrite r = RewriteText("mended", small, [](PYflHandler& h) { h.SetYflT0Entry(1, 0, 200.0); });
  ASSERT_EQ(r.readResult, 0) << r.err;
  ASSERT_EQ(r.writeResult, 0) << r.err;
  TempYfl g("mended_again", r.copy);
  PYflHandler again(g.yfl.c_str());
  testing::internal::CaptureStderr();
  const int result = again.ReadYflFile();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(result, 0) << err << r.copy;
  EXPECT_EQ(again.GetYflGlobal()->GetDataRange(0), 0);
  EXPECT_EQ(again.GetYflGlobal()->GetDataRange(1), 2000);
  EXPECT_EQ(again.GetYflRunList()->at(0).GetT0BinSize(), 1u);
  ASSERT_EQ(again.GetYflRunList()->at(1).GetT0BinSize(), 1u);
  EXPECT_EQ(again.GetYflRunList()->at(1).GetT0Bin(0), 200.0);
  const PYflPlotStructure& p = again.GetYflPlotList()->at(0);
  EXPECT_EQ(p.fTmin, (PDoubleVector{0.125}));
  EXPECT_EQ(p.fTmax, (PDoubleVector{150.0}));
  EXPECT_EQ(p.fYmin, (PDoubleVector{-12.5}));
  EXPECT_EQ(p.fYmax, (PDoubleVector{12.5}));
}

// The RUN parser reads its keywords in any case; so must the rewrite, or
// blocks shift and t0 lines double.
TEST(YflWriteLogFile, RunKeywordsInAnyCase)
{
  const std::string text = kBase +
                           "RUN data/run1 MUE4 PSI ROOT-NPP\naddrun data/run1b MUE4 PSI ROOT-NPP\n"
                           "fittype 0\nnorm 5\nforward 1\n  T0 100\nADDT0 101\nfit 0.1 10\npacking 10\n"
                           "run data/run2 MUE4 PSI ROOT-NPP\nfittype 0\nnorm 5\nforward 2\nT0 200\nFIT 0.1 10\n"
                           "packing 10\n" +
                           kTail + kStat;
  TempYfl f("anycase", text);
  PYflHandler h(f.yfl.c_str());
  testing::internal::CaptureStderr();
  ASSERT_EQ(h.ReadYflFile(), 0);
  ASSERT_EQ(h.GetNoOfRuns(), 2u);
  h.SetYflT0Entry(0, 0, 110.0);
  h.SetYflT0Entry(1, 0, 210.0);
  h.SetYflAddT0Entry(0, 0, 0, 111.0);
  ASSERT_EQ(h.WriteYflLogFile(false), 0);
  TempYfl g("anycase_again", ReadFile(f.ybak));
  PYflHandler again(g.yfl.c_str());
  const int result = again.ReadYflFile();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(result, 0) << err << ReadFile(f.ybak);
  ExpectSameRecords(h, again);
  EXPECT_EQ(again.GetYflRunList()->at(1).GetT0Bin(0), 210.0);
  EXPECT_EQ(again.GetYflRunList()->at(0).GetAddT0Bin(0, 0), 111.0);
}

// Parameter lines: decimals from the step, step 0, MINOS error of a line
// read with four values, boundaries.
TEST(YflWriteLogFile, ParameterLines)
{
  const std::string params = "title\nFITPARAMETER\n"
                             "  1 a 1.23456 0.0012\n"
                             "  2 b 3 0\n"
                             "  3 c 1.5 0.05 0.002\n"
                             "  4 d 2.0 0.1 none 0 none\n"
                             "  5 N0 1000 1\n"
                             "  6 e 0.5 0.01 none -1234567890.12 9876543210\n"
                             "THEORY\nasymmetry 1\nsimplExpo 4 2 3\n+\nasymmetry 1\nsimplExpo 6\n";
  const Rewrite r = RewriteText("params", params + kRun + kTail + kStat, [](PYflHandler& h) {
    // A MINOS error on a line that had four values.
    h.SetYflParamPosError(4, 1.5);
  });
  ASSERT_EQ(r.readResult, 0) << r.err;
  ASSERT_EQ(r.writeResult, 0) << r.err;
  EXPECT_EQ(LineWith(r.copy, "        1"), "        1 a           1.2346    0.0012      none        ");
  EXPECT_EQ(LineWith(r.copy, "        2"), "        2 b           3         0           none        ");
  EXPECT_EQ(LineWith(r.copy, "        3"), "        3 c           1.5000    0.0500      0.0020      ");
  EXPECT_EQ(LineWith(r.copy, "        4"), "        4 d           2.00      0.10        none        0       none    ");
  EXPECT_EQ(LineWith(r.copy, "        5"), "        5 N0          1000.0    1.0         1.5         ");
  // limits as they were given, whatever their width
  EXPECT_EQ(LineWith(r.copy, "        6"),
            "        6 e           0.500     0.010       none        -1234567890.12 9876543210 ");
}

// FUNCTIONS lines beginning with "fun" are written back as the canonical
// text of their trees, in lower case.
TEST(YflWriteLogFile, FunctionLinesInCanonicalForm)
{
  const std::string text = "title\nFITPARAMETER\n  1 a 0.2 0.01\n  2 b 1 0.1\n  3 c 2 0.1\n  4 d 3 0.1\n"
                           "  5 N0 1000 1\nTHEORY\nasymmetry fun1\nsimplExpo fun2\n"
                           "FUNCTIONS\nfun1 = (par1+par2)*cos(par3) - 2*-par4\nFUN2=PAR1/(PAR2*PAR3)   # Ratio\n" +
                           kRun + kTail + kStat;
  const Rewrite r = RewriteText("funcs", text);
  ASSERT_EQ(r.readResult, 0) << r.err;
  ASSERT_EQ(r.writeResult, 0) << r.err;
  EXPECT_EQ(LineWith(r.copy, "fun1"), "fun1 = (par1 + par2) * cos(par3) - 2 * -par4") << r.copy;
  // Only lines beginning with "fun" are rewritten; others are copied.
  EXPECT_EQ(LineWith(r.copy, "FUN2"), "FUN2=PAR1/(PAR2*PAR3)   # Ratio") << r.copy;
}

// A fit range in bins: the times follow as a comment once a run model has
// set them, and only then.
TEST(YflWriteLogFile, FitRangeInBins)
{
  const std::string runs = "RUN data/run1 MUE4 PSI ROOT-NPP\nfittype 0\nnorm 5\nforward 1\nt0 100\n"
                           "fit fgb+2 lgb-3\npacking 10\n"
                           "RUN data/run2 MUE4 PSI ROOT-NPP\nfittype 0\nnorm 5\nforward 2\nt0 100\n"
                           "fit fgb lgb\npacking 10\n";
  const Rewrite r = RewriteText("fgb", kBase + runs + kTail + kStat, [](PYflHandler& h) {
    h.GetYflRunList()->at(0).SetFitRange(0.125, 0);
    h.GetYflRunList()->at(0).SetFitRange(10.5, 1);
  });
  ASSERT_EQ(r.readResult, 0) << r.err;
  ASSERT_EQ(r.writeResult, 0) << r.err;
  EXPECT_EQ(Count(r.copy, "\nfit             fgb+2   lgb-3  # in time: 0.125..10.500 (usec)\n"), 1) << r.copy;
  EXPECT_EQ(Count(r.copy, "\nfit             fgb   lgb\n"), 1) << r.copy;
}

// Map padding, missing t0 lines (not for ISIS), the legacy lifetime flag.
TEST(YflWriteLogFile, RunBlockLines)
{
  const std::string runs = "RUN data/run1 mue4 psi root-npp\nfittype 0\nnorm 5\nforward 1\nlifetimecorrection\n"
                           "map 1 2 3\nfit 0.1 10\npacking 10\n"
                           "RUN data/run2 MUE4 ISIS NEXUS\nfittype 0\nnorm 5\nforward 1\nfit 0.1 10\npacking 10\n";
  const Rewrite r = RewriteText("runs", kBase + runs + kTail + kStat, [](PYflHandler& h) {
    h.SetYflT0Entry(0, 0, 101.5);
    h.SetYflT0Entry(1, 0, 102.5);
  });
  ASSERT_EQ(r.readResult, 0) << r.err;
  ASSERT_EQ(r.writeResult, 0) << r.err;
  EXPECT_EQ(LineWith(r.copy, "RUN data/run1"),
            "RUN data/run1 MUE4 PSI ROOT-NPP   (name beamline institute data-file-format)");
  EXPECT_EQ(LineWith(r.copy, "map"), "map             1    2    3    0    0    0    0    0    0    0");
  EXPECT_EQ(Count(r.copy, "t0              101.5   \nfit"), 1) << r.copy;
  EXPECT_EQ(Count(r.copy, "102.5"), 0) << r.copy;
  EXPECT_EQ(Count(r.copy, "lifetimecorrection"), 1);
  EXPECT_EQ(Count(r.copy, "PLOT 0   (single histo plot)\nlifetimecorrection\nruns     1"), 1) << r.copy;
}

// Values as wide as their columns or wider keep a blank between them, so
// that the copy (and a complete file) reads back to the same values (they
// ran together into one number, which the next run refused).
TEST(YflWriteLogFile, WideValuesKeepABlankBetweenThem)
{
  const std::string runs = "GLOBAL\nfittype 2\ndata 12345678 23456789 12345678 23456789\n"
                           "RUN data/run1 MUE4 PSI ROOT-NPP\nalpha 1\nforward 1\nbackward 2\n"
                           "backgr.fix -1234567.890123 -2345678.901234\n"
                           "background 12345678 23456789 34567890 45678901\n"
                           "data 12345678 23456789 34567890 45678901\nt0 12345678.5 23456789.25\nfit 0.1 10\n"
                           "packing 10\n"
                           "RUN data/xy MUE4 PSI DAT\nfittype 8\nxy-data 12345678 23456789\nfit 0.1 10\n";
  const Rewrite r = RewriteText("wide", kBase + runs + kTail + kStat);
  ASSERT_EQ(r.readResult, 0) << r.err;
  ASSERT_EQ(r.writeResult, 0) << r.err;
  EXPECT_EQ(LineWith(r.copy, "background"), "background      12345678 23456789 34567890 45678901 ") << r.copy;
  // the values of a written file as read back
  const int bins[] = {12345678, 23456789, 34567890, 45678901};
  auto readBack = [&bins](const std::string& path, PYflHandler& h) {
    testing::internal::CaptureStderr();
    const int read = h.ReadYflFile();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(read, 0) << err << ReadFile(path);
    const PYflRunBlock& run = h.GetYflRunList()->at(0);
    for (unsigned int k = 0; k < 4; ++k) {
      EXPECT_EQ(run.GetBkgRange(k), bins[k]) << k;
      EXPECT_EQ(run.GetDataRange(k), bins[k]) << k;
      EXPECT_EQ(h.GetYflGlobal()->GetDataRange(k), bins[k % 2]) << k;
    }
    EXPECT_EQ(run.GetBkgFix(0), -1234567.890123);
    EXPECT_EQ(run.GetBkgFix(1), -2345678.901234);
  };
  TempYfl again("wide_again", r.copy);
  PYflHandler h(again.yfl.c_str());
  readBack(again.yfl, h);
  const PYflRunBlock& run = h.GetYflRunList()->at(0);
  ASSERT_EQ(run.GetT0BinSize(), 2u);
  EXPECT_EQ(run.GetT0Bin(0), 12345678.5);
  EXPECT_EQ(run.GetT0Bin(1), 23456789.25);
  const PYflRunBlock& xy = h.GetYflRunList()->at(1);
  EXPECT_EQ(xy.GetXDataIndex(), 12345678);
  EXPECT_EQ(xy.GetYDataIndex(), 23456789);

  // the complete writer, also with histogram numbers of eight digits
  h.GetYflRunList()->at(0).SetForwardHistoNo(12345678, 0);
  h.GetYflRunList()->at(0).SetBackwardHistoNo(23456789, 0);
  h.GetYflRunList()->at(0).SetForwardHistoNo(34567890, 1);
  const std::string out = WriteTempFile("wide_full.yfl", "");
  testing::internal::CaptureStderr();
  ASSERT_EQ(h.WriteYflFile(out.c_str()), PYFL_SUCCESS);
  testing::internal::GetCapturedStderr();
  PYflHandler full(out.c_str());
  readBack(out, full);
  const PYflRunBlock& w = full.GetYflRunList()->at(0);
  ASSERT_EQ(w.GetForwardHistoNoSize(), 2u);
  EXPECT_EQ(w.GetForwardHistoNo(0), 12345678);
  EXPECT_EQ(w.GetForwardHistoNo(1), 34567890);
  EXPECT_EQ(w.GetBackwardHistoNo(0), 23456789);
}

// The statistic cases: A (old result line replaced), B (not converged),
// C (block without result line), D (no block), per-run-block lines, NDF 0.
TEST(YflWriteLogFile, StatisticCases)
{
  const std::string body = kBase + kRun + kTail;
  auto converged = [](PYflHandler& h) {
    h.SetYflStatisticConverged(true);
    h.SetYflStatisticMin(12.5);
    h.SetYflStatisticNdf(10);
  };
  {
    // A: the old chisq line replaced; echo on standard output.
    const Rewrite r = RewriteText("statA", body + kStat, converged, nullptr, true);
    ASSERT_EQ(r.writeResult, 0) << r.err;
    EXPECT_TRUE(Has(r.copy, "\nSTATISTIC --- ")) << r.copy;
    EXPECT_TRUE(Has(r.copy, "\n  chisq = 12.5, NDF = 10, chisq/NDF = 1.250000\n")) << r.copy;
    EXPECT_TRUE(Has(r.out, "\n  chisq = 12.5, NDF = 10, chisq/NDF = 1.250000\n")) << r.out;
    EXPECT_FALSE(Has(r.copy, "663.9"));
  }
  {
    // B, not converged: the old chisq line becomes the not-converged line.
    const Rewrite r = RewriteText("statB", body + kStat, [](PYflHandler& h) { h.SetYflStatisticConverged(false); });
    EXPECT_TRUE(Has(r.copy, "\n*** FIT DID NOT CONVERGE ***\n")) << r.copy;
    EXPECT_FALSE(Has(r.copy, "chisq ="));
  }
  {
    // D: no block at all.
    const Rewrite r = RewriteText("statD", body, converged);
    EXPECT_TRUE(Has(r.err, "\n>> PYflHandler::WriteYflLogFile: **WARNING** no STATISTIC block present, will write a "
                           "default one\n"));
    EXPECT_TRUE(Has(r.copy, "\n###############################################################\nSTATISTIC --- "));
    EXPECT_TRUE(Has(r.copy, "  chisq = 12.5, NDF = 10, chisq/NDF = 1.250000\n"));
  }
  {
    // C: a block without a statistic line.
    const Rewrite r = RewriteText("statC", body + "STATISTIC --- 2024-03-11 14:22:07\n# nothing here\n",
                                  [](PYflHandler& h) { h.SetYflStatisticConverged(false); });
    EXPECT_TRUE(Has(r.err, "\n>> PYflHandler::WriteYflLogFile: **WARNING** garbage STATISTIC block present in the "
                           "yfl-input file.\n>> ** WILL ADD SOME SENSIBLE STUFF, BUT YOU HAVE TO CHECK IT SINCE I AM "
                           "**NOT** REMOVING THE GARBAGE! **\n"));
    EXPECT_TRUE(Has(r.copy, "# nothing here\nSTATISTIC --- "));
    EXPECT_TRUE(Has(r.copy, "\n*** FIT DID NOT CONVERGE ***\n"));
    // The copy reads again.
    TempYfl again("statC_again", r.copy);
    PYflHandler h(again.yfl.c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(h.ReadYflFile(), 0);
    testing::internal::GetCapturedStderr();
  }
  {
    // Per-run-block lines only with the option; old ones dropped.
    const std::string stat = kStat + "  expected chisq = 600.5, NDF = 515, expected chisq/NDF = 1.17\n"
                                     "  run block 1: (NDF/red.chisq/red.chisq_e) = (515/1.29/1.17)\n";
    auto perRun = [](PYflHandler& h) {
      h.SetYflStatisticConverged(true);
      h.SetYflStatisticMin(20.0);
      h.SetYflStatisticNdf(10);
      PYflStatisticStructure* s = h.GetYflStatistic();
      s->fMinExpected = 18.0;
      s->fMinPerHisto = {8.0, 12.0};
      s->fMinExpectedPerHisto = {7.0, 11.0};
      s->fNdfPerHisto = {4, 6};
    };
    Rewrite r = RewriteText("statNoOpt", body + stat, perRun);
    EXPECT_FALSE(Has(r.copy, "expected chisq")) << r.copy;
    EXPECT_FALSE(Has(r.copy, "run block")) << r.copy;
    PStartupOptions opt;
    opt.perRunBlockChisq = true;
    r = RewriteText("statOpt", body + stat, perRun, &opt);
    EXPECT_TRUE(Has(r.copy, "\n  chisq = 20.0, NDF = 10, chisq/NDF = 2.000000\n"
                            "  expected chisq = 18.0, NDF = 10, expected chisq/NDF = 1.800000\n"
                            "  run block 1: (NDF/red.chisq/red.chisq_e) = (4/2.000000/1.750000)\n"
                            "  run block 2: (NDF/red.chisq/red.chisq_e) = (6/2.000000/1.833333)\n"))
        << r.copy;
  }
  {
    // NDF 0: no inf or nan in the file.
    const Rewrite r = RewriteText("statNdf0", body + kStat, [](PYflHandler& h) {
      h.SetYflStatisticConverged(true);
      h.SetYflStatisticMin(3.0);
      h.SetYflStatisticNdf(0);
    });
    EXPECT_TRUE(Has(r.copy, "  chisq = 3.0, NDF = 0, chisq/NDF = n/a\n")) << r.copy;
    EXPECT_FALSE(Has(r.copy, "inf"));
    EXPECT_FALSE(Has(r.copy, "nan"));
  }
}

TEST(YflWriteLogFile, CopyNameAndOpenFailures)
{
  const std::string base = testing::TempDir() + std::to_string(getpid());
  // No '.' in the name: -6 and nothing written.
  {
    const std::string dir = base + "_nodot";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/runfile";
    std::ofstream(path) << ReadFile(Golden("notconv.yfl"));
    PYflHandler h(path.c_str());
    ASSERT_EQ(h.ReadYflFile(), PYFL_SUCCESS);
    EXPECT_EQ(h.WriteYflLogFile(false), PYFL_NO_BACKUP_NAME);
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"runfile"});
  }
  // Only the last path component counts: a '.' in a directory name gives
  // no copy name (the copy would land beside the directory).
  {
    const std::string dir = base + "_a.b";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/run";
    std::ofstream(path) << ReadFile(Golden("notconv.yfl"));
    PYflHandler h(path.c_str());
    ASSERT_EQ(h.ReadYflFile(), PYFL_SUCCESS);
    EXPECT_EQ(h.WriteYflLogFile(false), PYFL_NO_BACKUP_NAME);
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"run"});
    EXPECT_FALSE(std::filesystem::exists(base + "_a.ybak"));
  }
  // ".yfl" twice: the last one of the file name is replaced.
  {
    const std::string dir = base + "_x.yfl";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/x.yfl.yfl";
    std::ofstream(path) << ReadFile(Golden("notconv.yfl"));
    PYflHandler h(path.c_str());
    ASSERT_EQ(h.ReadYflFile(), PYFL_SUCCESS);
    testing::internal::CaptureStderr();
    EXPECT_EQ(h.WriteYflLogFile(false), PYFL_SUCCESS);
    testing::internal::GetCapturedStderr();
    std::vector<std::string> names = FilesIn(dir);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"x.yfl.ybak", "x.yfl.yfl"}));
  }
  // A copy that is a link to the fit description is never written.
  {
    const std::string dir = base + "_selflink";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/run.yfl") << ReadFile(Golden("notconv.yfl"));
    std::filesystem::create_symlink("run.yfl", dir + "/run.ybak");
    PYflHandler h((dir + "/run.yfl").c_str());
    ASSERT_EQ(h.ReadYflFile(), PYFL_SUCCESS);
    testing::internal::CaptureStderr();
    EXPECT_EQ(h.WriteYflLogFile(false), PYFL_FILE_OPEN_ERROR);
    EXPECT_TRUE(Has(testing::internal::GetCapturedStderr(), "is the fit description itself"));
    EXPECT_EQ(ReadFile(dir + "/run.yfl"), ReadFile(Golden("notconv.yfl")));
  }
  // The fit description vanished after reading: -7.
  {
    TempYfl f("vanished", ReadFile(Golden("notconv.yfl")));
    PYflHandler h(f.yfl.c_str());
    ASSERT_EQ(h.ReadYflFile(), PYFL_SUCCESS);
    std::remove(f.yfl.c_str());
    EXPECT_EQ(h.WriteYflLogFile(false), PYFL_FILE_OPEN_ERROR);
  }
  // The copy cannot replace what stands there (a directory): -7, what
  // stands there stays, no temporary file is left.
  {
    const std::string dir = base + "_blocked/";
    std::filesystem::create_directories(dir + "run.ybak");
    std::ofstream(dir + "run.ybak/keep") << "old";
    std::ofstream(dir + "run.yfl") << kBase + kRun + kTail + kStat;
    PYflHandler h((dir + "run.yfl").c_str());
    testing::internal::CaptureStderr();
    ASSERT_EQ(h.ReadYflFile(), 0);
    EXPECT_EQ(h.WriteYflLogFile(false), PYFL_FILE_OPEN_ERROR);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadFile(dir + "run.ybak/keep"), "old");
    for (const auto& name : FilesIn(dir))
      EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  }
}

// A write that fails half-way leaves the old copy (or the old complete
// file) as it was and no temporary file behind.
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
  const std::string ybakName = f.ybak.substr(f.ybak.rfind('/') + 1);
  for (const auto& name : FilesIn(dir))
    EXPECT_NE(name.rfind(ybakName + ".tmp", 0), 0u) << name;

  // The same for a complete file written over an old one.
  const std::string out = WriteTempFile("atomic_out.yfl", "old file\n");
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int rcFile = h.WriteYflFile(out.c_str());
  setrlimit(RLIMIT_FSIZE, &old);
  std::cout.clear();
  std::cerr.clear();
  EXPECT_EQ(rcFile, PYFL_FILE_WRITE_ERROR);
  EXPECT_EQ(ReadFile(out), "old file\n");
  const std::string outName = out.substr(out.rfind('/') + 1);
  for (const auto& name : FilesIn(dir))
    EXPECT_NE(name.rfind(outName + ".tmp", 0), 0u) << name;
}

// With the statistic block to be copied (what the t0 setter needs), the
// block is written back as it was read.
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
    TempYfl f(std::string("full1_") + c.name, FixtureText(c.fixture));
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
    const int rc = b.ReadYflFile();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(rc, PYFL_SUCCESS) << ReadFile(out);
    ExpectSameRecords(a, b);
    // The statistic is written with all its digits.
    EXPECT_EQ(Dump(a), Dump(b));
    EXPECT_EQ(a.GetYflStatistic()->fMin, b.GetYflStatistic()->fMin);
    EXPECT_EQ(a.GetNoOfFuncs(), b.GetNoOfFuncs());
    // Beamline, institute and format are written in capitals.
    for (unsigned int r = 0; r < b.GetNoOfRuns(); ++r)
      for (unsigned int k = 0; k < b.GetYflRunList()->at(r).GetRunNameSize(); ++k)
        EXPECT_EQ(*b.GetYflRunList()->at(r).GetBeamline(k), strutil::ToUpper(*a.GetYflRunList()->at(r).GetBeamline(k)));
  }
}

TEST(YflWriteFile, GoldenFile)
{
  for (const char* locale : locales::kNames) {
    SCOPED_TRACE(locale);
    const locales::ScopedCLocale inLocale(locale);
    ASSERT_TRUE(inLocale.ok());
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
}

// Layout of each block, comment maps before their entries and the rest at
// the end of the block; it reads back; not converged; -8.
TEST(YflWriteFile, LayoutAndCommentMaps)
{
  const std::string text = "layout\nFITPARAMETER\n1 a 1 0.1\n2 b 2 0.2\n3 c 3 0.3\nTHEORY\nasymmetry 1\n"
                           "simplExpo 2\nsimplGss 3\n"
                           "GLOBAL\nfittype 0\ndata 0 2000\nfit 0.1 10\n"
                           "RUN d/r1 mue4 psi root-npp\nnorm 1\nforward 1 2 3\nt0 10\n"
                           "COMMANDS\nSET BATCH\nMIGRAD\nEND RETURN\n"
                           "PLOT 0\nruns 1\nrange 0.125 150 -12.5 12.5\n";
  const std::string in = WriteTempFile("layout_in.yfl", text);
  PYflHandler h(in.c_str());
  testing::internal::CaptureStderr();
  ASSERT_EQ(h.ReadYflFile(), 0);
  testing::internal::GetCapturedStderr();
  h.SetYflStatisticConverged(true);
  h.SetYflStatisticMin(12.5);
  h.SetYflStatisticNdf(10);

  PYflCommentMap par{{3, "third"}, {99, "late"}};
  PYflCommentMap the{{2, "relaxation"}};
  PYflCommentMap run{{1, "first run"}, {7, "no such run"}};
  const std::string out = WriteTempFile("layout_out.yfl", "");
  testing::internal::CaptureStderr();
  ASSERT_EQ(h.WriteYflFile(out.c_str(), &par, &the, nullptr, &run), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(par.empty());
  EXPECT_TRUE(the.empty());
  EXPECT_TRUE(run.empty());

  const std::string w = ReadFile(out);
  EXPECT_EQ(w.substr(0, 7 + kSep.size()), "layout\n" + kSep);
  EXPECT_TRUE(Has(w, "FITPARAMETER\n#      No Name        Value     Step        Pos_Error   Boundaries\n")) << w;
  EXPECT_TRUE(Has(w, "0.2         none        \n\n# third\n\n        3 c           3         0.3")) << w;
  EXPECT_TRUE(Has(w, "none        \n\n# late\n\n" + kSep + "\nTHEORY\n")) << w;
  EXPECT_TRUE(Has(w, "asymmetry 1\n\n# relaxation\n\nsimplExpo 2\n")) << w;
  EXPECT_TRUE(Has(w, "\n# FUNCTIONS\n\n" + kSep + "\n")) << w;
  EXPECT_TRUE(Has(w, "GLOBAL\nfittype         0         (single histogram fit)\ndata            0       2000    \n"
                     "fit             0.1     10      \n"))
      << w;
  EXPECT_TRUE(Has(w, "\n\n# first run\n\nRUN d/r1 MUE4 PSI ROOT-NPP   (name beamline institute data-file-format)\n"))
      << w;
  EXPECT_TRUE(Has(w, "map             0    0    0    0    0    0    0    0    0    0\n")) << w;
  EXPECT_TRUE(Has(w, "forward         1       2       3       \n")) << w;
  EXPECT_TRUE(Has(w, "# no such run\n\n" + kSep + "\nCOMMANDS\nMIGRAD\n\n" + kSep)) << w;
  EXPECT_FALSE(Has(w, "SET BATCH"));
  EXPECT_FALSE(Has(w, "END RETURN"));
  EXPECT_TRUE(Has(w, "PLOT 0   (single histo plot)\nruns     1   \nrange    0.125   150   -12.5   12.5\n")) << w;
  EXPECT_TRUE(Has(w, "\nSTATISTIC --- ")) << w;
  EXPECT_TRUE(Has(w, "\n  chisq = 12.5, NDF = 10, chisq/NDF = 1.25\n")) << w;

  // It reads back; GLOBAL "data 0 2000" and the PLOT ranges survive.
  PYflHandler back(out.c_str());
  testing::internal::CaptureStderr();
  ASSERT_EQ(back.ReadYflFile(), 0) << w;
  testing::internal::GetCapturedStderr();
  // Less the two commands the writer drops.
  PYflLines& cmds = *h.GetYflCommands();
  cmds.erase(std::remove_if(cmds.begin(), cmds.end(),
                            [](const PYflLineStructure& c) {
                              return strutil::BeginsWith(c.fLine, "SET BATCH") ||
                                     strutil::BeginsWith(c.fLine, "END RETURN");
                            }),
             cmds.end());
  ExpectSameRecords(h, back);

  // Not converged.
  h.SetYflStatisticConverged(false);
  ASSERT_EQ(h.WriteYflFile(out.c_str()), 0);
  EXPECT_TRUE(Has(ReadFile(out), "\nSTATISTIC --- "));
  EXPECT_TRUE(Has(ReadFile(out), "\n*** FIT DID NOT CONVERGE ***\n"));

  // An output that cannot be written: -8, what stands there stays.
  const std::string dir = testing::TempDir() + std::to_string(getpid()) + "_layout_blocked";
  std::filesystem::create_directories(dir + "/keep");
  EXPECT_EQ(h.WriteYflFile(dir.c_str()), -8);
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/keep"));
  EXPECT_EQ(h.WriteYflFile((testing::TempDir() + "no/such/dir/x.yfl").c_str()), -8);
}

// Commands the writer drops, a map padded from one entry, a fit range with
// an integer end, NDF 0, and the comment maps emptied by a failed write.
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

  // SET BATCH and END RETURN dropped, the other commands kept; the map padded.
  ASSERT_EQ(h.WriteYflFile(out.c_str()), PYFL_SUCCESS);
  std::string text = ReadFile(out);
  EXPECT_TRUE(Has(text, "COMMANDS\nMIGRAD\nSAVE\n\n"));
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

// One rule for every name made from the fit description's path.
TEST(YflDerivedNames, OneRuleForCopyReportsAndDumps)
{
  const struct {
    const char* path;
    const char* replacement;
    const char* name;
  } cases[] = {
      {"147.yfl", ".ybak", "147.ybak"},
      {"./147.yfl", "-mn2.output", "./147-mn2.output"},
      {"x.yfl.yfl", ".ybak", "x.yfl.ybak"},
      {"a.yfl/x.yfl", ".ybak", "a.yfl/x.ybak"},
      {"a.yfl/x.yfl", ".dat", "a.yfl/x.dat"},
      {"dir/run.msr", ".ybak", "dir/run.ybak"},
      {"a.b/run", ".ybak", ""},
      {"a.yfl/run", ".root", ""},
      {"run", ".ybak", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PYflDerivedFileName(c.path, c.replacement), c.name) << c.path;
}

// The swap by content: each file keeps its own mode, a fit description
// reached through a link is rewritten at its target and the link stays, and
// a name with ".yfl" twice swaps with the copy the writer made.
TEST(YflSwap, KeepsModesLinksAndNames)
{
  const std::string dir = testing::TempDir() + "yflswap_" + std::to_string(getpid());
  std::filesystem::create_directories(dir + "/real");
  auto mode = [](const std::string& p) {
    struct stat st;
    stat(p.c_str(), &st);
    return st.st_mode & 07777;
  };
  // modes
  std::ofstream(dir + "/m.yfl") << "before";
  std::ofstream(dir + "/m.ybak") << "results";
  chmod((dir + "/m.yfl").c_str(), 0600);
  chmod((dir + "/m.ybak").c_str(), 0644);
  std::string error;
  ASSERT_TRUE(PYflSwapWithBackup(dir + "/m.yfl", error)) << error;
  EXPECT_EQ(ReadFile(dir + "/m.yfl"), "results");
  EXPECT_EQ(ReadFile(dir + "/m.ybak"), "before");
  EXPECT_EQ(mode(dir + "/m.yfl"), 0600u);
  EXPECT_EQ(mode(dir + "/m.ybak"), 0644u);
  // a link
  std::ofstream(dir + "/real/fit.yfl") << "before";
  std::filesystem::create_symlink("real/fit.yfl", dir + "/l.yfl");
  std::ofstream(dir + "/l.ybak") << "results";
  ASSERT_TRUE(PYflSwapWithBackup(dir + "/l.yfl", error)) << error;
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "/l.yfl"));
  EXPECT_EQ(ReadFile(dir + "/real/fit.yfl"), "results");
  EXPECT_EQ(ReadFile(dir + "/l.ybak"), "before");
  // ".yfl" twice
  std::ofstream(dir + "/x.yfl.yfl") << "before";
  std::ofstream(dir + "/x.yfl.ybak") << "results";
  ASSERT_TRUE(PYflSwapWithBackup(dir + "/x.yfl.yfl", error)) << error;
  EXPECT_EQ(ReadFile(dir + "/x.yfl.yfl"), "results");
  EXPECT_EQ(ReadFile(dir + "/x.yfl.ybak"), "before");
  // refusals leave both texts
  EXPECT_FALSE(PYflSwapWithBackup(dir + "/none.yfl", error));
  std::filesystem::create_symlink("m.yfl", dir + "/s.ybak");
  std::filesystem::create_symlink("m.yfl", dir + "/s.yfl");
  EXPECT_FALSE(PYflSwapWithBackup(dir + "/s.yfl", error));
  EXPECT_EQ(ReadFile(dir + "/m.yfl"), "results");
  std::vector<std::string> names = FilesIn(dir);
  for (const auto& n : names)
    EXPECT_NE(n[0], '.') << n; // no temporary file left
  std::filesystem::remove_all(dir);
}

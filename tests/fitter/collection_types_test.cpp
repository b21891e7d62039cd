// The collection with the rotating-frame, beta-NMR and x/y run models: for
// each fit type two RUN blocks with different fit ranges, whose sums,
// per-RUN-block values, bin counts and lookups must be those of the run
// models built alone.
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "../runmodels/RunModelTestUtil.h"
#include "PFitterFcn.h"
#include "PRunAsymmetryBNMR.h"
#include "PRunAsymmetryRRF.h"
#include "PRunListCollection.h"
#include "PRunNonXelo.h"
#include "PRunSingleHistoRRF.h"
#include "PThreadPolicy.h"

using namespace rmtest;

namespace
{

// The same RUN block twice, each with its own fit line.
std::string TwoBlocks(const std::string& head, const std::string& run, const std::string& fit0, const std::string& fit1)
{
  // Both blocks read the same run and differ in their fit line alone, so a difference between
  // their results comes from the fit range. The run text must end in a newline, because the fit
  // line is joined directly to it.
  return head + "\n" + run + fit0 + "\n" + run + fit1 + "\nCOMMANDS\nMIGRAD\n";
}

std::string SingleRRFText()
{
  // The fittype stands in GLOBAL and serves both RUN blocks. Parameter 4 is what remains of the
  // frequency in the rotating frame: AddHistoRuns generates with 50.0, and 50 less the rrf_freq of
  // 48 gives 2.0.
  return TwoBlocks("single histo rrf\nFITPARAMETER\n"
                   "        1 asym    0.25   0.01  none\n"
                   "        2 rate    0.3    0.01  none\n"
                   "        3 phase   10     1     none\n"
                   "        4 freq    2.0    0.01  none\n"
                   "\nTHEORY\nasymmetry 1\nsimplExpo 2\nTFieldCos 3 4\n"
                   "\nGLOBAL\nfittype 1\nrrf_freq 48 MHz\nrrf_phase 15\nrrf_packing 10\n",
                   "RUN run1 MUE4 PSI mdu\nforward 1\nt0 200\ndata 210 7900\nbackground 20 150\n", "fit 0.05 6\n",
                   "fit 0.1 3\n");
}

std::string AsymRRFText()
{
  // The data ranges follow the two t0 values: 120 - 100 and 123 - 103 both start 20 bins after t0,
  // and both end 4900 bins after it. The generated 10.0 less the rrf_freq of 9 leaves 1.0 for
  // parameter 5.
  return TwoBlocks("asymmetry rrf\nFITPARAMETER\n"
                   "        1 alpha   1.1    0.01  none\n"
                   "        2 asym    0.22   0.01  none\n"
                   "        3 rate    0.5    0.01  none\n"
                   "        4 phase   10     1     none\n"
                   "        5 freq    1.0    0.01  none\n"
                   "\nTHEORY\nasymmetry 2\nsimplExpo 3\nTFieldCos 4 5\n"
                   "\nGLOBAL\nfittype 3\nrrf_freq 9 MHz\nrrf_phase 20\nrrf_packing 5\n",
                   "RUN run1 MUE4 PSI mdu\nforward 1\nbackward 2\nalpha 1\nt0 100 103\n"
                   "data 120 5000 123 5003\nbackgr.fix 3 3\n",
                   "fit 0.1 2\n", "fit 0.2 1.5\n");
}

std::string BnmrText()
{
  // There is no GLOBAL block here, so the fittype is part of the repeated RUN text. The background
  // window, bins 10 to 60, ends ahead of t0 at bin 100.
  return TwoBlocks("bnmr\nFITPARAMETER\n"
                   "        1 alpha   1.0    0.01  none\n"
                   "        2 asym    0.1    0.01  none\n"
                   "        3 rate    0.5    0.01  none\n"
                   "\nTHEORY\nasymmetry 2\nsimplExpo 3\n",
                   "RUN run1 MUE4 PSI mdu\nfittype 5\nforward 1 3\nbackward 2 4\nt0 100 100 100 100\n"
                   "data 110 2000 110 2000\nalpha 1\nbackground 10 60 10 60\npacking 5\n",
                   "fit 0.01 1.5\n", "fit 0.2 1.0\n");
}

std::string XYText()
{
  // These fit ranges are in units of x, not time. AddHistoRuns makes x values from 10 to 100 in
  // steps of 10, so the second range takes in fewer points than the first.
  return TwoBlocks("xy data\nFITPARAMETER\n"
                   "        1 a   2.0    0.01   none\n"
                   "        2 r   0.02   0.001  none\n"
                   "\nTHEORY\nasymmetry 1\nsimplExpo 2\n",
                   "RUN run1 MUE4 PSI dat\nfittype 8\nxy-data dataT dataB\npacking 1\n", "fit 10 100\n", "fit 20 60\n");
}

void AddHistoRuns(TestDataHandler& dh, int type)
{
  // The bin width ties histogram lengths to the fit lines: type 1 has 8000 - 200 bins after t0, or
  // 7.8 us, for a fit up to 6; type 5 has 1900, or 1.9 us, for a fit up to 1.5.
  constexpr double kRes = 0.001; // us
  if (type == 1) {
    dh.Add(MakeRun("run1", 1.0, {{1, 200.0, PositronHisto(8000, 200.0, kRes, 800.0, 5.0, 0.25, 0.3, 10.0, 50.0, 21)}}));
  } else if (type == 3) {
    // The second histogram has its phase turned by 180 degrees (190 against 10) and its own t0,
    // which must agree with the t0 line in AsymRRFText.
    dh.Add(MakeRun("run1", 1.0,
                   {{1, 100.0, PositronHisto(6000, 100.0, kRes, 300.0, 3.0, 0.22, 0.5, 10.0, 10.0, 11)},
                    {2, 103.0, PositronHisto(6000, 103.0, kRes, 280.0, 3.0, 0.22, 0.5, 190.0, 10.0, 12)}}));
  } else if (type == 5) {
    // Before bin 100 the expectation is the flat background; from there on the decay is added. For
    // the first histogram, bin 99 expects 4 counts and bin 100 expects 4 + 500 * 1.05 = 529.
    auto h = [](double n0, double bkg, double sign, unsigned int seed) {
      return Poisson(
          2000,
          [=](size_t i) {
            const double t = (double(i) - 100.0) * kRes;
            return t < 0 ? bkg : bkg + n0 * std::exp(-t / kTau) * (1.0 + sign * 0.05 * std::exp(-0.5 * t));
          },
          seed);
    };
    // BnmrText pairs 1 with 3 as forward and 2 with 4 as backward, and within both pairs the sign
    // flips, so the two halves carry opposite asymmetries. Distinct seeds keep the noise of the
    // histograms apart.
    dh.Add(MakeRun("run1", 1.0,
                   {{1, 100.0, h(500.0, 4.0, +1, 31)},
                    {2, 100.0, h(450.0, 3.0, -1, 32)},
                    {3, 100.0, h(520.0, 5.0, -1, 33)},
                    {4, 100.0, h(470.0, 2.0, +1, 34)}}));
  } else {
    PRawRunData run;
    run.SetRunName("run1");
    PNonXeloRawRunData* cols = run.GetDataNonXelo();
    cols->SetFromAscii(false);
    PDoubleVector x, y, e, z;
    for (int i = 1; i <= 10; ++i) {
      x.push_back(10.0 * i);
      // The last term cycles through 0.01, 0.02 and 0.00, which keeps the points off a pure
      // exponential. The first point is 2 * exp(-0.2) + 0.01, about 1.647.
      y.push_back(2.0 * std::exp(-0.02 * 10.0 * i) + 0.01 * (i % 3));
      e.push_back(0.05 + 0.01 * i);
      z.push_back(0.0);
    }
    // Tags, labels and data columns are matched by the order of appending: x goes with dataT and y
    // with dataB. The tags must be those of the xy-data line in XYText.
    for (const char* t : {"dataT", "dataB"}) {
      cols->AppendDataTag(t);
      cols->AppendLabel(std::string("label ") + t);
    }
    cols->AppendData(x);
    cols->AppendErrData(z);
    cols->AppendData(y);
    cols->AppendErrData(e);
    dh.Add(run);
  }
}

PDoubleVector Params(PYflHandler* h)
{
  PDoubleVector p;
  for (const auto& e : *h->GetYflParamList())
    p.push_back(e.fValue * 1.01); // off the start values: nonzero terms everywhere
  return p;
}

// Member pointers let one template check four run types, although the collection has separately
// named methods for each.
struct TypeCase {
  int type;
  std::function<std::string()> text;
  unsigned int (PRunListCollection::*count)() const;
  double (PRunListCollection::*chisq)(const PDoubleVector&) const;
  double (PRunListCollection::*maxlh)(const PDoubleVector&) const;
  PRunData* (PRunListCollection::*lookup)(unsigned int, PRunListCollection::EDataSwitch);
};

// Builds the two RUN blocks twice from the same description and data, once inside a collection and
// once as separate Model objects, then compares the two. Model must be the class behind the member
// pointers in tc. A failing ASSERT leaves this helper but not the calling test, so later types are
// still checked.
template <class Model> void CheckType(const TypeCase& tc)
{
  SCOPED_TRACE("fit type " + std::to_string(tc.type));
  YflFile yfl(tc.text());
  ASSERT_EQ(yfl.Status(), PYFL_SUCCESS);
  TestDataHandler dh;
  AddHistoRuns(dh, tc.type);

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  PRunListCollection c(yfl.get(), &dh);
  // Adding the blocks in file order makes list position and RUN block number agree, which the
  // kIndex lookup further down relies on.
  const bool ok0 = c.Add(0, kFit), ok1 = c.Add(1, kFit);
  Model alone0(yfl.get(), &dh, 0, kFit, false), alone1(yfl.get(), &dh, 1, kFit, false);
  testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ok0 && ok1) << err;
  ASSERT_TRUE(alone0.IsValid() && alone1.IsValid()) << err;

  // only the list of this type is filled
  const unsigned int counts[] = {c.GetNoOfSingleHisto(),  c.GetNoOfSingleHistoRRF(), c.GetNoOfAsymmetry(),
                                 c.GetNoOfAsymmetryRRF(), c.GetNoOfAsymmetryBNMR(),  c.GetNoOfMuMinus(),
                                 c.GetNoOfNonXelo()};
  unsigned int all = 0;
  for (unsigned int n : counts)
    all += n;
  EXPECT_EQ((c.*tc.count)(), 2u);
  // Together with the count of 2 above, a total of 2 means that the other lists are empty.
  EXPECT_EQ(all, 2u);

  const PDoubleVector par = Params(yfl.get());
  testing::internal::CaptureStdout(); // expected chi-square of x/y runs prints a notice
  const double chisq0 = alone0.CalcChiSquare(par), chisq1 = alone1.CalcChiSquare(par);
  const double exp0 = alone0.CalcChiSquareExpected(par), exp1 = alone1.CalcChiSquareExpected(par);
  const double cexp0 = c.GetSingleRunChisqExpected(par, 0), cexp1 = c.GetSingleRunChisqExpected(par, 1);
  testing::internal::GetCapturedStdout();
  // With a zero chi-square the comparisons of sums below could pass without proving anything.
  ASSERT_GT(chisq0, 0.0);
  // the blocks (vector maths) against the theory point by point
  testing::internal::CaptureStdout();
  for (PRunBase* m : {static_cast<PRunBase*>(&alone0), static_cast<PRunBase*>(&alone1)})
    for (PRunBase::EStatistic what : {PRunBase::kChisq, PRunBase::kChisqExpected})
      ExpectRel(m->Statistic(par, what), m->StatisticPerPoint(par, what), 1e-12);
  testing::internal::GetCapturedStdout();
  EXPECT_NE(chisq0, chisq1); // the fit ranges differ: positions are told apart
  EXPECT_DOUBLE_EQ((c.*tc.chisq)(par), chisq0 + chisq1);
  EXPECT_DOUBLE_EQ((c.*tc.maxlh)(par), alone0.CalcMaxLikelihood(par) + alone1.CalcMaxLikelihood(par));
  EXPECT_DOUBLE_EQ(c.GetSingleRunChisq(par, 0), chisq0);
  EXPECT_DOUBLE_EQ(c.GetSingleRunChisq(par, 1), chisq1);
  EXPECT_DOUBLE_EQ(cexp0, exp0);
  EXPECT_DOUBLE_EQ(cexp1, exp1);
  EXPECT_EQ(c.GetSingleRunMaximumLikelihood(par, 1), 0.0); // single histogram only
  EXPECT_EQ(c.GetSingleRunMaximumLikelihoodExpected(par, 1), 0.0);
  EXPECT_EQ(c.GetNoOfBinsFitted(0), alone0.GetNoOfFitBins());
  EXPECT_EQ(c.GetNoOfBinsFitted(1), alone1.GetNoOfFitBins());
  // In all four descriptions the first fit range encloses the second, for example 0.05 to 6
  // against 0.1 to 3.
  EXPECT_GT(c.GetNoOfBinsFitted(0), c.GetNoOfBinsFitted(1));
  EXPECT_EQ(c.GetTotalNoOfBinsFitted(), alone0.GetNoOfFitBins() + alone1.GetNoOfFitBins());

  // the objective function adds this type's sums: one parallel region over
  // the blocks of both models gives the bits of the per-model sums, on any
  // number of threads
  PFitterFcn chi(&c, true), lh(&c, false);
  // The loop repeats the same parameters, so a kept result from one thread would hide a difference
  // at 3 or 8.
  c.SetRunCache(false); // every call evaluates every model
  for (int threads : {1, 3, 8}) {
    c.SetThreadPolicy(std::make_shared<PThreadPolicy>(threads));
    // EXPECT_EQ is deliberate here: it demands the identical double, where EXPECT_DOUBLE_EQ would
    // let a changed summation order pass.
    EXPECT_EQ(chi(par), chisq0 + chisq1) << threads;
    EXPECT_EQ(lh(par), (c.*tc.maxlh)(par)) << threads;
  }
  c.SetThreadPolicy(std::make_shared<PThreadPolicy>());
  c.SetRunCache(true);
  EXPECT_EQ(chi(par), chisq0 + chisq1);
  EXPECT_EQ(chi(par), chisq0 + chisq1); // kept

  // lookups: by RUN block, and by position except x/y data
  EXPECT_NE((c.*tc.lookup)(1, PRunListCollection::kRunNo), nullptr);
  EXPECT_EQ((c.*tc.lookup)(2, PRunListCollection::kRunNo), nullptr);
  // Block 0 exists, but in the list of another type, so the single-histogram lookup must not find
  // it.
  EXPECT_EQ(c.GetSingleHisto(0, PRunListCollection::kRunNo), nullptr);
  if (tc.type == 8)
    EXPECT_EQ((c.*tc.lookup)(0, PRunListCollection::kIndex), nullptr);
  else
    EXPECT_EQ((c.*tc.lookup)(1, PRunListCollection::kIndex), (c.*tc.lookup)(1, PRunListCollection::kRunNo));

  // a common fit range reaches both models and their bin counts
  const double t0 = tc.type == 8 ? 30.0 : 0.3, t1 = tc.type == 8 ? 50.0 : 0.9;
  // The new range lies inside both earlier ranges of the type, so both models have to change their
  // bin counts.
  c.SetFitRange(PDoublePairVector{{t0, t1}});
  alone0.SetFitRange(PDoublePairVector{{t0, t1}});
  EXPECT_EQ(c.GetNoOfBinsFitted(0), c.GetNoOfBinsFitted(1));
  EXPECT_EQ(c.GetNoOfBinsFitted(0), alone0.GetNoOfFitBins());
  // Comparing block 1 with alone0 is valid now: the blocks differed in their fit range alone, and
  // that has become the same.
  EXPECT_DOUBLE_EQ(c.GetSingleRunChisq(par, 1), alone0.CalcChiSquare(par));
}

} // namespace

TEST(RunListCollectionTypes, SumsPositionsAndLookupsEqualTheRunModels)
{
  using C = PRunListCollection;
  CheckType<PRunSingleHistoRRF>({1, SingleRRFText, &C::GetNoOfSingleHistoRRF, &C::GetSingleHistoRRFChisq,
                                 &C::GetSingleHistoRRFMaximumLikelihood, &C::GetSingleHistoRRF});
  CheckType<PRunAsymmetryRRF>({3, AsymRRFText, &C::GetNoOfAsymmetryRRF, &C::GetAsymmetryRRFChisq,
                               &C::GetAsymmetryRRFMaximumLikelihood, &C::GetAsymmetryRRF});
  CheckType<PRunAsymmetryBNMR>({5, BnmrText, &C::GetNoOfAsymmetryBNMR, &C::GetAsymmetryBNMRChisq,
                                &C::GetAsymmetryBNMRMaximumLikelihood, &C::GetAsymmetryBNMR});
  CheckType<PRunNonXelo>(
      {8, XYText, &C::GetNoOfNonXelo, &C::GetNonXeloChisq, &C::GetNonXeloMaximumLikelihood, &C::GetNonXelo});
}

// Axis titles of x/y data from a table: the labels of the columns the x/y
// model reads; from ASCII files the first two labels.
TEST(RunListCollectionTypes, AxisTitlesOfXYData)
{
  YflFile yfl(XYText());
  ASSERT_EQ(yfl.Status(), PYFL_SUCCESS);
  TestDataHandler dh;
  AddHistoRuns(dh, 8);
  PRunListCollection c(yfl.get(), &dh);
  testing::internal::CaptureStderr();
  // Block 1 is left out on purpose, so that the title lookup for it below has nothing to find.
  ASSERT_TRUE(c.Add(0, kFit));
  testing::internal::GetCapturedStderr();
  ASSERT_NE(c.GetXAxisTitle("run1", 0), nullptr);
  EXPECT_STREQ(c.GetXAxisTitle("run1", 0), "label dataT");
  EXPECT_STREQ(c.GetYAxisTitle("run1", 0), "label dataB");
  EXPECT_EQ(c.GetXAxisTitle("run1", 1), nullptr); // block 1 not added
  EXPECT_EQ(c.GetXAxisTitle("nosuchrun", 0), nullptr);
}

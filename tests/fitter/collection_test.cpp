// The run-list collection and the objective function on in-memory runs:
// per-type positions, refused fit types, out-of-range queries, sums, the
// expected chi-square per RUN block and the error definition.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "../runmodels/RunModelTestUtil.h"
#include "PFitterFcn.h"
#include "PRunAsymmetry.h"
#include "PRunListCollection.h"
#include "PRunSingleHisto.h"
#include "PThreadPolicy.h"

using namespace rmtest;

namespace
{

constexpr double kRes = 0.78125 / 1000.0;
constexpr size_t kBins = 3000;

// Block 0: asymmetry of its own; block 1: no fit type (GLOBAL 0);
// block 2: single histogram of its own.
std::string MixedYfl(const std::string& globalType = "fittype 0\n", const std::string& block1Type = "")
{
  return "mixed\nFITPARAMETER\n"
         "  1 alpha  1.0    0.01  none\n"
         "  2 asym   0.2    0.01  none\n"
         "  3 rate   0.3    0.01  none\n"
         "  4 phase  15     1     none\n"
         "  5 freq   1.3    0.01  none\n"
         "  6 N0     1200   1     none\n"
         "  7 bkg    6      0.1   none\n"
         "  8 N0b    1300   1     none\n"
         "\nTHEORY\nasymmetry 2\nsimplExpo 3\nTFieldCos 4 5\n"
         "\nGLOBAL\n" +
         globalType +
         "fit 0.01 2.0\npacking 1\n"
         "\nRUN runA VUQ KXN KXN-BIN\nfittype 2\nalpha 1\nforward 1\nbackward 2\nbackgr.fix 3 3\n"
         "t0 100 100\ndata 110 2900 110 2900\n"
         "\nRUN runB VUQ KXN KXN-BIN\n" +
         block1Type +
         "norm 6\nbackgr.fit 7\nforward 1\nt0 100\ndata 110 2900\n"
         "\nRUN runB VUQ KXN KXN-BIN\nfittype 0\nnorm 8\nbackgr.fit 7\nforward 2\nt0 100\ndata 110 2900\n"
         "\nCOMMANDS\nMIGRAD\n";
}

struct Fixture {
  explicit Fixture(const std::string& text) : yfl(text)
  {
    const double res = kRes;
    data.Add(MakeRun("runA", 0.78125,
                     {{1, 100.0, PositronHisto(kBins, 100.0, res, 900.0, 3.0, 0.2, 0.3, 15.0, 1.3, 1)},
                      {2, 100.0, PositronHisto(kBins, 100.0, res, 850.0, 3.0, 0.2, 0.3, 195.0, 1.3, 2)}}));
    data.Add(MakeRun("runB", 0.78125,
                     {{1, 100.0, PositronHisto(kBins, 100.0, res, 940.0, 4.7, 0.2, 0.3, 15.0, 1.3, 3)},
                      {2, 100.0, PositronHisto(kBins, 100.0, res, 1010.0, 4.7, 0.2, 0.3, 15.0, 1.3, 4)}}));
  }
  YflFile yfl;
  TestDataHandler data;
};

PDoubleVector Params(PYflHandler* h)
{
  PDoubleVector p;
  for (const auto& e : *h->GetYflParamList())
    p.push_back(e.fValue);
  return p;
}

} // namespace

TEST(RunListCollection, PerTypePositionsSumsAndExpectedPerRunBlock)
{
  Fixture f(MixedYfl());
  ASSERT_EQ(f.yfl.Status(), 0);
  PRunListCollection c(f.yfl.get(), &f.data);
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(c.Add(i, kFit)) << i;
  EXPECT_EQ(c.GetNoOfAsymmetry(), 1u);
  EXPECT_EQ(c.GetNoOfSingleHisto(), 2u);

  const PDoubleVector par = Params(f.yfl.get());
  // block 2 answers with the second single-histogram model
  PRunSingleHisto alone(f.yfl.get(), &f.data, 2, kFit, false);
  ASSERT_TRUE(alone.IsValid());
  const double chisq2 = alone.CalcChiSquare(par);
  EXPECT_DOUBLE_EQ(c.GetSingleRunChisq(par, 2), chisq2);
  EXPECT_NE(c.GetSingleRunChisq(par, 1), chisq2);
  EXPECT_EQ(c.GetSingleRunMaximumLikelihood(par, 0), 0.0); // asymmetry: none
  EXPECT_GT(c.GetSingleRunMaximumLikelihood(par, 2), 0.0);
  EXPECT_EQ(c.GetNoOfBinsFitted(2), alone.GetNoOfFitBins());
  EXPECT_EQ(c.GetTotalNoOfBinsFitted(), c.GetNoOfBinsFitted(0) + c.GetNoOfBinsFitted(1) + c.GetNoOfBinsFitted(2));

  PFitterFcn chisq(&c, true), maxlh(&c, false);
  EXPECT_EQ(chisq.Up(), 1.0);
  EXPECT_EQ(maxlh.Up(), 1.0); // twice the negative log-likelihood: as chi-square
  EXPECT_DOUBLE_EQ(chisq(par), c.GetSingleHistoChisq(par) + c.GetAsymmetryChisq(par));
  EXPECT_NEAR(chisq(par), c.GetSingleRunChisq(par, 0) + c.GetSingleRunChisq(par, 1) + c.GetSingleRunChisq(par, 2),
              1e-9 * chisq(par));
  EXPECT_DOUBLE_EQ(maxlh(par), c.GetSingleHistoMaximumLikelihood(par) + c.GetAsymmetryMaximumLikelihood(par));
  // the blocks (vector maths) against the theory point by point, every
  // statistic of the single-histogram and the asymmetry model
  for (const auto what : {PRunBase::kChisq, PRunBase::kChisqExpected, PRunBase::kMaxLH, PRunBase::kMaxLHExpected})
    ExpectRel(alone.Statistic(par, what), alone.StatisticPerPoint(par, what), 1e-12);
  {
    PRunAsymmetry asym(f.yfl.get(), &f.data, 0, kFit, false);
    ASSERT_TRUE(asym.IsValid());
    ExpectRel(asym.Statistic(par, PRunBase::kChisq), asym.StatisticPerPoint(par, PRunBase::kChisq), 1e-12);
  }
  // one parallel region over the blocks of all models: the same bits as the
  // per-type sums, on any number of threads
  const double listSums = c.GetSingleHistoChisq(par) + c.GetAsymmetryChisq(par);
  c.SetRunCache(false); // every call evaluates every model
  for (int threads : {1, 2, 5, 8}) {
    c.SetThreadPolicy(std::make_shared<PThreadPolicy>(threads));
    EXPECT_EQ(chisq(par), listSums) << threads;
    EXPECT_EQ(c.Evaluate(par, false), c.GetSingleHistoMaximumLikelihood(par) + c.GetAsymmetryMaximumLikelihood(par))
        << threads;
  }
  c.SetThreadPolicy(std::make_shared<PThreadPolicy>());
  c.SetRunCache(true);

  // the expected values are indexed by RUN block: block 0 (asymmetry) has none
  double total = -1.0;
  PDoubleVector perRun;
  chisq.CalcExpectedChiSquare(par, total, perRun);
  ASSERT_EQ(perRun.size(), 3u);
  EXPECT_EQ(perRun[0], 0.0);
  EXPECT_DOUBLE_EQ(perRun[1], c.GetSingleRunChisqExpected(par, 1));
  EXPECT_DOUBLE_EQ(perRun[2], alone.CalcChiSquareExpected(par));
  EXPECT_DOUBLE_EQ(total, perRun[1] + perRun[2]);
  maxlh.CalcExpectedChiSquare(par, total, perRun);
  ASSERT_EQ(perRun.size(), 3u);
  EXPECT_DOUBLE_EQ(perRun[2], alone.CalcMaxLikelihoodExpected(par));

  // lookups
  EXPECT_NE(c.GetSingleHisto(1, PRunListCollection::kIndex), nullptr);
  EXPECT_EQ(c.GetSingleHisto(2, PRunListCollection::kRunNo),
            alone.GetData() == nullptr ? nullptr : c.GetSingleHisto(1));
  EXPECT_EQ(c.GetAsymmetry(2, PRunListCollection::kRunNo), nullptr); // block 2 is no asymmetry
  EXPECT_NE(c.GetAsymmetry(0, PRunListCollection::kRunNo), nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(c.GetSingleHisto(2, PRunListCollection::kIndex), nullptr);
  EXPECT_EQ(c.GetSingleRunChisq(par, 3), 0.0);
  EXPECT_EQ(c.GetNoOfBinsFitted(7), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\n>> PRunListCollection::GetSingleHisto(): **ERROR** index = 2 out of bounds\n"
            ">> PRunListCollection::GetSingleRunChisq() **ERROR** idx=3 is out of range [0..3[\n\n"
            ">> PRunListCollection::GetNoOfBinsFitted() **ERROR** idx=7 is out of range [0..3[\n\n");

  // metadata from the raw data
  EXPECT_DOUBLE_EQ(c.GetField("runB"), 100.0);
  ASSERT_NE(c.GetTemp("runB"), nullptr);
  EXPECT_DOUBLE_EQ((*c.GetTemp("runB"))[0].first, 10.0);

  // a new fit range reaches every model and its bin count
  const unsigned int before = c.GetTotalNoOfBinsFitted();
  c.SetFitRange(PDoublePairVector{{0.01, 1.0}});
  EXPECT_LT(c.GetTotalNoOfBinsFitted(), before);
}

TEST(RunListCollection, RefusedFitTypesAndEmptyCollections)
{
  {
    // no fit type in block 1 and none in GLOBAL: refused without a message
    Fixture f(MixedYfl("", ""));
    PRunListCollection c(f.yfl.get(), &f.data);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(c.Add(0, kFit));
    const std::string before = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(c.Add(1, kFit));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(c.GetNoOfSingleHisto(), 0u);
  }
  for (int type : {6, 7, 9}) {
    // set after reading: the reader refuses these types
    Fixture f(MixedYfl());
    (*f.yfl.get()->GetYflRunList())[1].SetFitType(type);
    PRunListCollection c(f.yfl.get(), &f.data);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(c.Add(1, kFit)) << type;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << type;
    EXPECT_EQ(c.GetNoOfSingleHisto() + c.GetNoOfSingleHistoRRF() + c.GetNoOfAsymmetry() + c.GetNoOfAsymmetryRRF() +
                  c.GetNoOfAsymmetryBNMR() + c.GetNoOfMuMinus() + c.GetNoOfNonXelo(),
              0u);
  }
  {
    Fixture f(MixedYfl());
    PRunListCollection c(f.yfl.get(), &f.data);
    const PDoubleVector par = Params(f.yfl.get());
    EXPECT_EQ(c.GetSingleHistoChisq(par), 0.0);
    EXPECT_EQ(c.GetMuMinusMaximumLikelihood(par), 0.0);
    EXPECT_EQ(c.GetTotalNoOfBinsFitted(), 0u);
    PFitterFcn fcn(&c, true);
    EXPECT_EQ(fcn(par), 0.0);
    double total = -1.0;
    PDoubleVector perRun{1.0};
    fcn.CalcExpectedChiSquare(par, total, perRun);
    EXPECT_EQ(total, 0.0);
    EXPECT_TRUE(perRun.empty());
  }
}

// The estimated background of every fit type that has one, at an
// institute with an accelerator period: the range is cut to whole periods
// in bins of the time resolution times the packing (single histogram,
// asymmetry, beta-NMR) or of the time resolution alone (the two
// rotating-frame types). The cut ends are worked out by hand below.
#include <cmath>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "PRunAsymmetry.h"
#include "PRunAsymmetryBNMR.h"
#include "PRunAsymmetryRRF.h"
#include "PRunHistoSteps.h"
#include "PRunSingleHisto.h"
#include "PRunSingleHistoRRF.h"
#include "RunModelTestUtil.h"

using namespace rmtest;

namespace
{

constexpr double kResNs = 0.1953125; // dt = 0.0001953125 us
constexpr size_t kBins = 8000;

// Background bins 5 + (i mod 13), then a decaying signal from t0 = 1000.
PDoubleVector Counts(double scale)
{
  PDoubleVector c(kBins);
  for (size_t i = 0; i < kBins; ++i)
    c[i] = scale * (5.0 + static_cast<double>(i % 13)) + (i >= 1000 ? 400.0 * std::exp(-0.0002 * (i - 1000.0)) : 0.0);
  return c;
}

double Mean(const PDoubleVector& c, int start, int end)
{
  double s = 0.0;
  for (int i = start; i <= end; ++i)
    s += c[static_cast<size_t>(i)];
  return s / (end - start + 1);
}

std::string Yfl(int fitType, int packing, const std::string& run)
{
  std::ostringstream s;
  s << "background\nFITPARAMETER\n"
    << "        1 alpha   1.0    0.01  none\n"
    << "        2 asym    0.2    0.01  none\n"
    << "        3 rate    0.3    0.01  none\n"
    << "        4 N0      400    1     none\n"
    << "\nTHEORY\nasymmetry 2\nsimplExpo 3\n"
    << "\nGLOBAL\nfittype " << fitType << "\n"
    << (fitType == 1 || fitType == 3 ? "rrf_freq 20 MHz\nrrf_packing 5\n" : "") << "\nRUN run1 MUE4 KXN mdu\n"
    << run << "packing " << packing << "\ndata 1010 7900\nfit 0.01 1.0\nbackground 100 550 100 550\n"
    << "\nCOMMANDS\nMIGRAD\n";
  return s.str();
}

struct Case {
  const char* name;
  int fitType;
  int packing;
  int end; // the cut end of the range 100 .. 550
};

class BackgroundCases : public testing::TestWithParam<Case>
{
};

// 450 bins of dt span 0.08789 us: 4 periods of 0.01975 us are 404.48 bins,
// so the range ends at 100 + 404. With packing 5 the bins are 5 dt wide:
// 22 periods (0.4345 us) are 444.9 bins, so it ends at 544. The rotating
// frame cuts in bins of dt whatever the packing.
TEST_P(BackgroundCases, RangeCutToWholeAcceleratorPeriods)
{
  const Case c = GetParam();
  const bool pair = c.fitType != 0 && c.fitType != 1;
  std::string run = c.fitType == 5   ? "forward 1 3\nbackward 2 4\nt0 1000 1000 1000 1000\n"
                    : pair           ? "forward 1\nbackward 2\nalpha 1\nt0 1000 1000\n"
                    : c.fitType == 0 ? "norm 4\nforward 1\nt0 1000\n"
                                     : "forward 1\nt0 1000\n";
  YflFile yfl(Yfl(c.fitType, c.packing, run));
  ASSERT_EQ(yfl.Status(), PYFL_SUCCESS);
  const PDoubleVector f = Counts(1.0), b = Counts(1.5), fn = Counts(2.0), bn = Counts(2.5);
  TestDataHandler dh;
  dh.Add(MakeRun("run1", kResNs, {{1, 1000.0, f}, {2, 1000.0, b}, {3, 1000.0, fn}, {4, 1000.0, bn}}));
  std::string err, out;
  std::unique_ptr<PRunBase> model;
  switch (c.fitType) {
  case 0:
    model = BuildModel<PRunSingleHisto>(yfl, dh, kFit, &err, &out);
    break;
  case 1:
    model = BuildModel<PRunSingleHistoRRF>(yfl, dh, kFit, &err, &out);
    break;
  case 2:
    model = BuildModel<PRunAsymmetry>(yfl, dh, kFit, &err, &out);
    break;
  case 3:
    model = BuildModel<PRunAsymmetryRRF>(yfl, dh, kFit, &err, &out);
    break;
  default:
    model = BuildModel<PRunAsymmetryBNMR>(yfl, dh, kFit, &err, &out);
    break;
  }
  // the estimate is stored before the single rotating frame looks for its
  // main frequency (which these counts do not have)
  if (c.fitType != 1) {
    ASSERT_TRUE(model->IsValid()) << err;
  }
  EXPECT_NE(out.find("Background 100, " + std::to_string(c.end)), std::string::npos) << out;
  // the single histogram scales its background to counts per ns
  const double scale = c.fitType == 0 ? 1.0 / kResNs : 1.0;
  ExpectRel(yfl.Run().GetBkgEstimated(0), Mean(f, 100, c.end) * scale);
  if (pair)
    ExpectRel(yfl.Run().GetBkgEstimated(1), Mean(b, 100, c.end));
}

INSTANTIATE_TEST_SUITE_P(FitTypes, BackgroundCases,
                         testing::Values(Case{"single_p1", 0, 1, 504}, Case{"single_p5", 0, 5, 544},
                                         Case{"singleRRF_p5", 1, 5, 504}, Case{"asym_p1", 2, 1, 504},
                                         Case{"asym_p5", 2, 5, 544}, Case{"asymRRF_p5", 3, 5, 504},
                                         Case{"bnmr_p5", 5, 5, 544}),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Without a whole period in the range the end stays as given.
TEST(BackgroundRanges, NoWholePeriodKeepsTheEnd)
{
  PYflRunBlock run;
  run.SetInstitute("kxn", 0);
  run.SetBkgRange(100, 0);
  run.SetBkgRange(150, 1); // 50 bins of dt: 0.0098 us < 0.01975 us
  const int len = 1000;
  int start = 0, end = 0;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(runsteps::BackgroundRanges("P::E()", &run, 0.0001953125, 1, &len, &start, &end));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(start, 100);
  EXPECT_EQ(end, 150);
  // reversed ends are swapped (150 .. 2000: 18 periods, 1820 bins), a range
  // beyond the histogram is refused
  run.SetBkgRange(2000, 0);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(runsteps::BackgroundRanges("P::E()", &run, 0.0001953125, 1, &len, &start, &end));
  testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(">> P::E(): **ERROR** background bin values out of bound!\n>> histo lengths    = 1000\n"
                     ">> background end = 1970"),
            std::string::npos)
      << err;
}

} // namespace

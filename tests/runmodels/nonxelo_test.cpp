// x/y data run model: points, packing, fit range, chi-square and view
// theory against an independent computation; columns that cannot be found
// and zero errors are refused.
#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "PRunNonXelo.h"
#include "RunModelTestUtil.h"

using namespace rmtest;

namespace
{

// Raw columns of one run: entry i of tags, data and err belong together. The default labels are
// the ones the RUN blocks refer to by name.
struct Columns {
  bool fromAscii = false;
  PStringVector tags{"dataT", "dataB", "dataE"};
  std::vector<PDoubleVector> data, err;
};

PRawRunData MakeXYRun(const Columns& c)
{
  PRawRunData run;
  run.SetRunName("run1");
  PNonXeloRawRunData* cols = run.GetDataNonXelo();
  cols->SetFromAscii(c.fromAscii);
  for (const auto& t : c.tags)
    cols->AppendDataTag(t);
  for (size_t i = 0; i < c.data.size(); ++i) {
    cols->AppendData(c.data[i]);
    // Every data column gets an error column, with zeros where the test gives none, so both lists
    // keep the same index.
    cols->AppendErrData(i < c.err.size() ? c.err[i] : PDoubleVector(c.data[i].size(), 0.0));
  }
  return run;
}

// The theory is a * exp(-r x) with start values 2 and 0.02. Fit range, packing and column choice
// come from runLines.
std::string XYYfl(const std::string& runLines, const std::string& plot = "")
{
  std::ostringstream s;
  s << "xy data\nFITPARAMETER\n"
    << "        1 a   2.0    0.01   none\n"
    << "        2 r   0.02   0.001  none\n"
    << "\nTHEORY\nasymmetry 1\nsimplExpo 2\n"
    << "\nRUN run1 MUE4 PSI dat\nfittype 8\n"
    << runLines << "\nCOMMANDS\nMIGRAD\n"
    << plot;
  return s.str();
}

// With theoAsData the view theory is computed at the x values of the data instead of on its own
// grid.
std::unique_ptr<PRunNonXelo> Build(YflFile& yfl, TestDataHandler& dh, EPXeloHandleTag tag, std::string* err,
                                   bool theoAsData = false)
{
  return BuildModel<PRunNonXelo>(yfl, dh, tag, err, nullptr, theoAsData);
}

// x = 10, 20, ..., 100 with y = a exp(-r x) + small offsets and errors.
Columns TenPoints()
{
  Columns c;
  PDoubleVector x, y, e, z;
  for (int i = 1; i <= 10; ++i) {
    x.push_back(10.0 * i);
    // The offsets 0.01, 0.02 and 0 in turn keep the points off the curve, so the chi-square cannot
    // vanish by itself.
    y.push_back(2.0 * std::exp(-0.02 * 10.0 * i) + 0.01 * (i % 3));
    e.push_back(0.05 + 0.01 * i);
    z.push_back(0.0);
  }
  c.data = {x, y, z};
  // Only the y column carries errors. Picking up the errors of another column would yield zeros.
  c.err = {z, e, z};
  return c;
}

TEST(NonXelo, FitRangeAndChiSquareAgainstIndependentSum)
{
  const Columns c = TenPoints();
  YflFile yfl(XYYfl("xy-data dataT dataB\nfit 10 100\npacking 1\n"));
  ASSERT_EQ(yfl.Status(), PYFL_SUCCESS);
  TestDataHandler dh;
  dh.Add(MakeXYRun(c));
  std::string err;
  auto run = Build(yfl, dh, kFit, &err);
  ASSERT_TRUE(run->IsValid()) << err;
  // The labels dataT and dataB are found at places 0 and 1 of the tag list.
  EXPECT_EQ(run->GetXIndex(), 0u);
  EXPECT_EQ(run->GetYIndex(), 1u);
  EXPECT_EQ(run->GetNoOfFitBins(), 10u);
  EXPECT_EQ(*run->GetData()->GetError(), c.err[1]);

  const PDoubleVector par{1.9, 0.021};
  auto chisq = [&](double lo, double hi) {
    double s = 0;
    for (size_t i = 0; i < 10; ++i) {
      const double x = c.data[0][i];
      // Both ends of the fit range are inside: 10 to 100 keeps all ten points, and 20 to 50 keeps
      // 20, 30, 40 and 50.
      if (x < lo || x > hi)
        continue;
      const double d = c.data[1][i] - 1.9 * std::exp(-0.021 * x);
      s += d * d / (c.err[1][i] * c.err[1][i]);
    }
    return s;
  };
  ExpectRel(run->CalcChiSquare(par), chisq(10, 100), 1e-13);
  // The range may change after the data are prepared; the count of bins and the chi-square must
  // follow without a new model.
  run->SetFitRange({{20.0, 50.0}});
  EXPECT_EQ(run->GetNoOfFitBins(), 4u);
  ExpectRel(run->CalcChiSquare(par), chisq(20, 50), 1e-13);

  // Capture has to begin before the calls, as the notices go to stdout.
  testing::internal::CaptureStdout();
  EXPECT_EQ(run->CalcMaxLikelihood(par), 1.0);
  EXPECT_EQ(run->CalcChiSquareExpected(par), 0.0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("PRunNonXelo::CalcMaxLikelihood(): not implemented yet ..."), std::string::npos);
  EXPECT_NE(out.find("PRunNonXelo::CalcChiSquareExpected(): not implemented yet ..."), std::string::npos);
}

TEST(NonXelo, PackingAndColumnChoice)
{
  struct Case {
    const char* lines;
    bool fromAscii;
    PDoubleVector x, y, e;
    // Expected packed points: y is the sum and the error the root of the summed squares. x is
    // midway between the first x of the group and that of the next, (0 + 2) / 2 = 1 and (2 + 4) /
    // 2 = 3 for packing 2. With packing 3, six points give just one, x = (0 + 3) / 2 and y = 1 + 2
    // + 3, as no x follows the second group.
    PDoubleVector px, py, pe;
  } cases[] = {
      {"xy-data 1 2\nfit 0 10\npacking 1\n",
       false,
       {1, 2, 3},
       {4, 5, 6},
       {0.1, 0.2, 0.3},
       {1, 2, 3},
       {4, 5, 6},
       {0.1, 0.2, 0.3}},
      {"xy-data 1 2\nfit 0 10\npacking 2\n",
       false,
       {0, 1, 2, 3, 4},
       {1, 1, 1, 1, 1},
       {1, 1, 1, 1, 1},
       {1, 3},
       {2, 2},
       {std::sqrt(2.0), std::sqrt(2.0)}},
      {"xy-data 1 2\nfit 0 10\npacking 3\n",
       false,
       {0, 1, 2, 3, 4, 5},
       {1, 2, 3, 4, 5, 6},
       {1, 1, 1, 1, 1, 1},
       {1.5},
       {6},
       {std::sqrt(3.0)}},
      // An x/y ASCII file: x is column 0 and y column 1 whatever the RUN block says.
      {"xy-data 3 1\nfit 0 10\npacking 1\n", true, {1, 2}, {7, 8}, {0.5, 0.5}, {1, 2}, {7, 8}, {0.5, 0.5}},
  };
  for (const Case& c : cases) {
    Columns cols;
    cols.fromAscii = c.fromAscii;
    // The third column is a constant 9 with error 1, so a wrong column choice shows up at once. In
    // the ASCII case the RUN block asks for column 3 as x, and 9 must not appear.
    cols.data = {c.x, c.y, PDoubleVector(c.x.size(), 9.0)};
    cols.err = {PDoubleVector(c.x.size(), 0.0), c.e, PDoubleVector(c.x.size(), 1.0)};
    YflFile yfl(XYYfl(c.lines));
    ASSERT_EQ(yfl.Status(), PYFL_SUCCESS) << c.lines;
    TestDataHandler dh;
    dh.Add(MakeXYRun(cols));
    std::string err;
    auto run = Build(yfl, dh, kFit, &err);
    ASSERT_TRUE(run->IsValid()) << c.lines << err;
    EXPECT_EQ(*run->GetData()->GetX(), c.px) << c.lines;
    EXPECT_EQ(*run->GetData()->GetValue(), c.py) << c.lines;
    ASSERT_EQ(run->GetData()->GetError()->size(), c.pe.size());
    // The packed errors are square roots, so they get a small tolerance, while x and y are
    // compared exactly.
    for (size_t i = 0; i < c.pe.size(); ++i)
      EXPECT_NEAR((*run->GetData()->GetError())[i], c.pe[i], 1e-15);
  }
}

TEST(NonXelo, MissingColumnsAndZeroErrorsAreRefused)
{
  struct Case {
    const char* what;
    const char* lines;
    bool zeroErrors;
    // Zero errors depend on this: a fit divides by their square and is refused, while a view of
    // the same data is valid.
    EPXeloHandleTag tag;
    bool valid;
    const char* message;
  } cases[] = {
      {"label in other case", "xy-data datat dataB\nfit 10 100\npacking 1\n", false, kFit, false,
       "PRunNonXelo::GetXIndex(): **ERROR** Couldn't obtain x-data index!"},
      {"y label unknown", "xy-data dataT nothing\nfit 10 100\npacking 1\n", false, kFit, false,
       "PRunNonXelo::GetYIndex(): **ERROR** Couldn't obtain y-data index!"},
      {"index beyond the columns", "xy-data 1 7\nfit 10 100\npacking 1\n", false, kFit, false,
       "Couldn't obtain y-data index!"},
      {"zero errors in a fit", "xy-data dataT dataB\nfit 10 100\npacking 1\n", true, kFit, false,
       "a fit needs positive errors"},
      {"zero errors in a view", "xy-data dataT dataB\nfit 10 100\npacking 1\n", true, kView, true, nullptr},
  };
  for (const Case& c : cases) {
    Columns cols = TenPoints();
    if (c.zeroErrors)
      cols.err[1].assign(10, 0.0);
    // The PLOT block is there for the view case; the fits get it as well, so that the cases share
    // one file layout.
    YflFile yfl(XYYfl(c.lines, "\nPLOT 8\nruns 1\nrange 0 300\n"));
    ASSERT_EQ(yfl.Status(), PYFL_SUCCESS) << c.what;
    TestDataHandler dh;
    dh.Add(MakeXYRun(cols));
    std::string err;
    auto run = Build(yfl, dh, c.tag, &err);
    EXPECT_EQ(run->IsValid(), c.valid) << c.what << err;
    if (c.message) {
      EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
    }
    if (!c.valid && c.tag == kFit) {
      EXPECT_EQ(run->CalcChiSquare({2.0, 0.02}), 0.0) << c.what; // no points, no division by zero
    }
  }

  // A y column shorter than the x column.
  Columns shortY = TenPoints();
  // Five y values against ten x values. The y error column keeps its ten entries, so it is the
  // data length that gets refused.
  shortY.data[1].resize(5);
  YflFile yfl(XYYfl("xy-data 1 2\nfit 10 100\npacking 1\n"));
  TestDataHandler dh;
  dh.Add(MakeXYRun(shortY));
  std::string err;
  auto run = Build(yfl, dh, kFit, &err);
  EXPECT_FALSE(run->IsValid());
  EXPECT_NE(err.find("holds fewer values than the x-data column"), std::string::npos) << err;

  // No raw data for the run name.
  TestDataHandler none;
  // The same RUN block as before, with a handler that holds no run at all.
  auto noRun = Build(yfl, none, kFit, &err);
  EXPECT_FALSE(noRun->IsValid());
  EXPECT_NE(err.find("PRunNonXelo::PRunNonXelo(): **ERROR** Couldn't get raw run  data!"), std::string::npos);
}

TEST(NonXelo, ViewTheoryOverThePlotRange)
{
  // The two sizes lie on either side of the 1000 points at which the theory step changes.
  for (size_t points : {20u, 1500u}) {
    Columns c;
    PDoubleVector x, y, e;
    for (size_t i = 0; i < points; ++i) {
      // Spreads the points evenly from 0 up to, but not including, 300: spacing 15 for 20 points
      // and 0.2 for 1500.
      x.push_back(double(i) * 300.0 / double(points));
      y.push_back(1.0);
      e.push_back(0.1);
    }
    c.data = {x, y, y};
    c.err = {e, e, e};
    YflFile yfl(XYYfl("xy-data 1 2\nfit 10 100\npacking 1\n", "\nPLOT 8\nruns 1\nrange 0 300\n"));
    ASSERT_EQ(yfl.Status(), PYFL_SUCCESS);
    TestDataHandler dh;
    dh.Add(MakeXYRun(c));
    std::string err;
    auto run = Build(yfl, dh, kView, &err);
    ASSERT_TRUE(run->IsValid()) << err;
    const PRunData* d = run->GetData();
    // The fit range of 10 to 100 does not cut the view data: all points stay.
    EXPECT_EQ(d->GetValue()->size(), points);
    // At least 1000 theory points over the plot range: 300 / 1000 = 0.3 for the 20 points, while
    // 1500 points give 300 / 1500 = 0.2.
    const double step = points > 1000 ? 0.2 : 0.3;
    const PDoubleVector& xt = *d->GetXTheory();
    ASSERT_FALSE(xt.empty());
    EXPECT_EQ(xt.front(), 0.0);
    EXPECT_LT(xt.back(), 300.0);
    EXPECT_NEAR(xt[1] - xt[0], step, 1e-12);
    // The tolerance of one point allows for rounding at the open end of the range.
    EXPECT_NEAR(double(xt.size()), 300.0 / step, 1.0);
    for (size_t j = 0; j < xt.size(); j += 97)
      EXPECT_NEAR((*d->GetTheory())[j], 2.0 * std::exp(-0.02 * xt[j]), 1e-13);

    // The theory on the raw x values.
    TestDataHandler dh2;
    dh2.Add(MakeXYRun(c));
    // Uses a second handler with the same run and turns on theoAsData.
    auto asData = Build(yfl, dh2, kView, &err, true);
    EXPECT_EQ(*asData->GetData()->GetXTheory(), x);
  }
}

} // namespace

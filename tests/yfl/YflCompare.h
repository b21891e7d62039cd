// Field-by-field comparison of the records of two handlers.
#ifndef YFL_COMPARE_H
#define YFL_COMPARE_H

#include <gtest/gtest.h>

#include "PYflHandler.h"

inline void ExpectSameRecords(PYflHandler& first, PYflHandler& second)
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
}

#endif

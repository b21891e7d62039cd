// The sector record: valid and invalid run indices, totals, copies.
#include <gtest/gtest.h>

#include "PSectorChisq.h"

// Drives one three-run record through its setters, then reads it back. Calls with a run index
// address one run, and calls without one address the sector totals, so the two sets must not
// disturb each other. Valid writes come first, then writes at index 3, so the later reads also
// show that the refused writes changed nothing. A copy is taken last and compared after its source
// is altered.
TEST(SectorChisq, RunIndicesTotalsAndCopies)
{
  PSectorChisq s(3);
  EXPECT_EQ(s.GetNoRuns(), 3u);
  EXPECT_EQ(s.GetChisq(), 0.0);
  EXPECT_EQ(s.GetNDF(2), 0u);
  EXPECT_EQ(s.GetChisq(0), 0.0);
  s.SetRunFirstTime(0.1, 2);
  s.SetChisq(12.5, 1);
  s.SetExpectedChisq(13.0, 0);
  s.SetNDF(77, 2);
  s.SetChisq(40.0);
  s.SetNDF(200);
  s.SetExpectedChisq(41.0);
  s.SetSectorTime(4.5);

  // Captureless lambdas convert to plain function pointers, so one loop can drive four different
  // setters. With three runs the valid indices are 0 to 2, which makes 3 the first refused one.
  const struct {
    void (*set)(PSectorChisq&);
    const char* text;
  } bad[] = {
      {[](PSectorChisq& r) { r.SetRunFirstTime(9.0, 3); },
       "**WARNING** from PSectorChisq::SetRunFirstTime. It tries to set\n    a fgb time stamp with idx=3 which is "
       "larger than #RUNS=3.\n    Will ignore it, but you better check what is going on!\n"},
      {[](PSectorChisq& r) { r.SetChisq(9.0, 3); },
       "**WARNING** from PSectorChisq::SetChisq. It tries to set\n    a chisq with idx=3 which is larger than "
       "#RUNS=3.\n    Will ignore it, but you better check what is going on!\n"},
      {[](PSectorChisq& r) { r.SetExpectedChisq(9.0, 3); },
       "**WARNING** from PSectorChisq::SetExpectedChisq. It tries to set\n    a chisq with idx=3 which is larger "
       "than #RUNS=3.\n    Will ignore it, but you better check what is going on!\n"},
      {[](PSectorChisq& r) { r.SetNDF(9, 3); },
       "**WARNING** from PSectorChisq::SetNDF. It tries to set\n    a NDF with idx=3 which is larger than "
       "#RUNS=3.\n    Will ignore it, but you better check what is going on!\n"},
  };
  for (const auto& b : bad) {
    testing::internal::CaptureStderr();
    b.set(s);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), b.text);
  }
  // Run 2 still holds 0.1 although 9.0 was offered at index 3. Reading index 3 gives -9.9e99 for
  // the time, -1 for a chisq and 0 for an NDF.
  EXPECT_DOUBLE_EQ(s.GetTimeRangeFirst(2), 0.1);
  EXPECT_DOUBLE_EQ(s.GetTimeRangeFirst(3), -9.9e99);
  EXPECT_DOUBLE_EQ(s.GetChisq(1), 12.5);
  EXPECT_DOUBLE_EQ(s.GetChisq(3), -1.0);
  EXPECT_DOUBLE_EQ(s.GetExpectedChisq(3), -1.0);
  EXPECT_EQ(s.GetNDF(3), 0u);
  EXPECT_EQ(s.GetNDF(2), 77u);

  PSectorChisq copy = s;
  // Changing run 1 of the source to 1.0 must leave 12.5 in the copy, so the per-run values are not
  // shared.
  s.SetChisq(1.0, 1);
  EXPECT_DOUBLE_EQ(copy.GetChisq(1), 12.5);
  EXPECT_DOUBLE_EQ(copy.GetChisq(), 40.0);
  EXPECT_EQ(copy.GetNDF(), 200u);
  EXPECT_DOUBLE_EQ(copy.GetExpectedChisq(), 41.0);
  EXPECT_DOUBLE_EQ(copy.GetSectorTime(), 4.5);
}

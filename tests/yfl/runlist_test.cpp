/*
 * Feeds run list texts to PStringNumberList and checks the numbers, the error message and the swap
 * warning that come back. A text may mix single numbers, ranges such as 3-5 and sequences such as
 * 1:9:2 (start, end, step). Results leave Parse by three ways: its return value, the err string
 * for refused tokens, and stderr for the swap warning, which does not make the parse fail. The
 * list itself stays in the object, so a second Parse adds to it. Further tests pin the bound of
 * 1000000 numbers and the behaviour near the top of the 32-bit range.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "PStringNumberList.h"

namespace
{

// One row of the table. The list is compared in failing rows too, because numbers read in spite of
// a bad token stay in it.
struct RunListCase {
  const char* text;
  bool ignoreFirst;
  bool ok;
  std::vector<unsigned int> list;
  const char* error; // expected errorMsg (exact), nullptr: not checked
  bool swapWarning;
};

} // namespace

// A bad token does not end the reading: "runs 1 2" fails but still gives 1 and 2. After a failure
// ranges are no longer expanded while single numbers are, so "x 3-5 7" leaves just 7.
TEST(YflRunList, Table)
{
  using V = std::vector<unsigned int>;
  // Swapping comes before counting, so a reversed sequence starts at its low end: 9:1:3 becomes
  // 1:9:3 and gives 1, 4, 7, not 9, 6, 3.
  const RunListCase cases[] = {
      {"1 3 5", false, true, V{1, 3, 5}, "", false},
      {"3-5", false, true, V{3, 4, 5}, "", false},
      {"5-3", false, true, V{3, 4, 5}, "", true},
      {"1:9:2", false, true, V{1, 3, 5, 7, 9}, "", false},
      {"9:1:3", false, true, V{1, 4, 7}, "", true},
      {"2 - 4", false, true, V{2, 3, 4}, "", false},
      {"1 : 9 : 4", false, true, V{1, 5, 9}, "", false},
      {"runs 1 2", true, true, V{1, 2}, "", false},
      {"runs 1 2", false, false, V{1, 2}, "**ERROR** invalid token: runs", false},
      {"forward 1-3 5", true, true, V{1, 2, 3, 5}, "", false},
      {"-4", false, false, V{}, "**ERROR** start or end of a range is not valid", false},
      {"1:10", false, false, V{}, "**ERROR** start, end, or step of a sequence is not valid", false},
      {"1:10:0", false, false, V{}, "**ERROR** start, end, or step of a sequence is not valid", false},
      {"4-4", false, true, V{4}, "", false},
      {"1  2", false, true, V{1, 2}, "", false},
      {"x 3-5 7", false, false, V{7}, "**ERROR** invalid token: x", false},
      {"", false, true, V{}, "", false},
      {"runs", true, true, V{}, "", false},
      {"1\t2", false, false, V{}, "**ERROR** invalid token: 1\t2", false},
      {"+3", false, false, V{}, "**ERROR** invalid token: +3", false},
      {"1.5", false, false, V{}, "**ERROR** invalid token: 1.5", false},
      // Failures the reader leaves silent get a message.
      {"1-2-3", false, false, V{}, "**ERROR** invalid range: 1-2-3", false},
      {"1:4:1:2", false, false, V{}, "**ERROR** invalid sequence: 1:4:1:2", false},
      // Numbers beyond 32 bits are refused, never wrapped.
      {"4294967295", false, true, V{4294967295u}, "", false},
      {"4294967296", false, false, V{}, "**ERROR** number out of range: 4294967296", false},
      {"99999999999999999999 1", false, false, V{1}, "**ERROR** number out of range: 99999999999999999999", false},
      {"1-4294967296", false, false, V{}, "**ERROR** start or end of a range is not valid", false},
      {"4294967294-4294967295", false, true, V{4294967294u, 4294967295u}, "", false},
      // Runaway expansion is refused.
      {"1-4000000000", false, false, V{}, nullptr, false},
      {"-1", false, false, V{}, "**ERROR** start or end of a range is not valid", false},
      // Negative or huge parts of a range or sequence are refused as well.
      // (Tokenizing merges the two '-': this is the range 3 to 5, no negative end.)
      {"3--5", false, true, V{3, 4, 5}, "", false},
      {"1:-5:1", false, false, V{}, nullptr, false},
      {"1:5:-1", false, false, V{}, nullptr, false},
      {"1:4294967296:1", false, false, V{}, nullptr, false},
      {"1:5:4294967296", false, false, V{}, nullptr, false},
      {"4294967296-1", false, false, V{}, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("text: '") + c.text + "'");
    PStringNumberList list(c.text);
    std::string err;
    // The swap warning goes to stderr and not into err, so it has to be captured around Parse. The
    // capture must be closed before the next row opens one.
    testing::internal::CaptureStderr();
    const bool ok = list.Parse(err, c.ignoreFirst);
    const std::string warn = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(list.GetList(), c.list);
    // An empty string is not nullptr: rows with "" demand that err stayed empty, rows with nullptr
    // accept any message but demand one.
    if (c.error)
      EXPECT_EQ(err, c.error);
    else
      EXPECT_FALSE(err.empty());
    EXPECT_EQ(warn.find("hence I will swap them") != std::string::npos, c.swapWarning) << warn;
  }
}

// Every range within the limit, the whole list beyond it: the token that
// would pass it is refused, the rest is read.
TEST(YflRunList, TheWholeListIsBounded)
{
  // A token that does not fit is refused whole. In the third row 600000 + 600000 would pass the
  // limit, so the second range adds nothing, but the 7 after it still fits: 600001. When several
  // tokens are refused, err names the last one, as with 5 and 6 in the second row.
  const struct Case {
    const char* text;
    bool ok;
    size_t size;
    const char* error;
  } cases[] = {
      {"1-999999 5", true, 1000000, ""},
      {"1-1000000 5 6", false, 1000000, "**ERROR** the list would hold more than 1000000 numbers: 6"},
      {"1-600000 600001-1200000 7", false, 600001,
       "**ERROR** the list would hold more than 1000000 numbers: 600001-1200000"},
      {"1:1999999:2 3:1999999:2", false, 1000000,
       "**ERROR** the list would hold more than 1000000 numbers: 3:1999999:2"},
      {"1-600000 1-600000", false, 600000, "**ERROR** the list would hold more than 1000000 numbers: 1-600000"},
      {"1:2000000:2 1-500000 3", false, 1000000, "**ERROR** the list would hold more than 1000000 numbers: 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    PStringNumberList list(c.text);
    std::string err;
    EXPECT_EQ(list.Parse(err), c.ok);
    EXPECT_EQ(list.GetList().size(), c.size);
    EXPECT_EQ(err, c.error);
  }
  // a second parse appends within the same bound
  PStringNumberList twice("1-600000");
  std::string err;
  EXPECT_TRUE(twice.Parse(err));
  // 600000 numbers are already held and 600000 more would make 1200000, so the range is refused
  // and the first result stays untouched.
  EXPECT_FALSE(twice.Parse(err));
  EXPECT_EQ(twice.GetList().size(), 600000u);
}

TEST(YflRunList, SwapWarningText)
{
  // The table looks for a fragment of the warning; here the whole line is fixed. It quotes the
  // values as written, before the swap.
  PStringNumberList list("5-3");
  std::string err;
  testing::internal::CaptureStderr();
  list.Parse(err);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "**WARNING** start=5 > end=3, hence I will swap them\n");
}

TEST(YflRunList, SequenceNearTopOfRangeEnds)
{
  // With 32-bit counting these would wrap around and never end.
  const char* texts[] = {"4294967290:4294967295:3", "4294967295:4294967290:7", "4294967295:4294967295:1",
                         "4294967200:4294967295:10"};
  // First row: 4294967290, then 4294967293; the next step would reach 4294967296, beyond the end.
  // In the second row the ends are swapped and a step of 7 overshoots at once, leaving the low end
  // alone.
  const std::vector<std::vector<unsigned int>> want = {{4294967290u, 4294967293u},
                                                       {4294967290u},
                                                       {4294967295u},
                                                       {4294967200u, 4294967210u, 4294967220u, 4294967230u, 4294967240u,
                                                        4294967250u, 4294967260u, 4294967270u, 4294967280u,
                                                        4294967290u}};
  // The count must match both arrays, which are paired by index.
  for (size_t i = 0; i < 4; ++i) {
    PStringNumberList list(texts[i]);
    std::string err;
    // The reversed row prints a swap warning; it is captured and dropped to keep the test output
    // quiet.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(list.Parse(err)) << texts[i];
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(list.GetList(), want[i]) << texts[i];
  }
}

TEST(YflRunList, IsNumberAndStripSpaces)
{
  PStringNumberList list("");
  std::string s;
  // The empty string counts as a number, so a true result does not promise that there is a digit
  // to convert.
  EXPECT_TRUE(list.IsNumber(s));
  for (const char* t : {"0", "0123", "42"}) {
    s = t;
    EXPECT_TRUE(list.IsNumber(s)) << t;
  }
  // Signs, points, blanks and tabs all make a text no number, even at its edges.
  for (const char* t : {"-1", "+1", "1.0", " 1", "1a", "1\t"}) {
    s = t;
    EXPECT_FALSE(list.IsNumber(s)) << t;
  }
  // A later call appends to the list.
  PStringNumberList twice("1 2");
  std::string err;
  EXPECT_TRUE(twice.Parse(err));
  EXPECT_TRUE(twice.Parse(err));
  EXPECT_EQ(twice.GetList(), (std::vector<unsigned int>{1, 2, 1, 2}));
}

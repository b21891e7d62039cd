// The THEORY block: parsing into a tree, evaluation, the canonical rewrite
// and user functions loaded from a plug-in library.
#include <dlfcn.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PTheory.h"
#include "PUserFcnBase.h"
#include "PYflHandler.h"

namespace
{

// A file handler filled by hand: THEORY lines (file lines 11, 12, ...), a
// number of fit parameters, one RUN block per map and the function numbers
// of the FUNCTIONS block in their order.
class TestYfl : public PYflHandler
{
public:
  // The default for maps is a list holding one empty map, not an empty list, so run 0 exists for a
  // test that names no maps. With the default funcNos no function number is known and GetFuncIndex
  // answers -1.
  TestYfl(const std::vector<std::string>& theory, unsigned int noOfParams,
          const std::vector<PIntVector>& maps = {PIntVector{}}, const std::vector<int>& funcNos = {})
      : PYflHandler("test.yfl"), fFuncNos(funcNos)
  {
    GetYflTheory()->push_back({10, "THEORY"});
    int no = 11;
    for (const auto& l : theory)
      GetYflTheory()->push_back({no++, l});
    // The entries stay default-made. The size alone matters here, as the bound in messages such as
    // "out of range 1..8"; the values go to Prepare and Func as a separate vector.
    GetYflParamList()->resize(noOfParams);
    for (const auto& m : maps) {
      PYflRunBlock run;
      for (int v : m)
        run.SetMap(v);
      GetYflRunList()->push_back(run);
    }
  }
  // Gives the position in the FUNCTIONS block, not the function number. With fFuncNos {1, 2, 3}
  // fun3 is at 2 and parses to 20002; with {3} the same word is at 0 and parses to 20000. An
  // undefined number gives -1.
  int GetFuncIndex(int funNo) const override
  {
    for (std::size_t i = 0; i < fFuncNos.size(); ++i)
      if (fFuncNos[i] == funNo)
        return static_cast<int>(i);
    return -1;
  }
  // Copies the theory texts without the header at index 0. After a successful Build these are the
  // rewritten lines, so a test compares them with the canonical form.
  std::vector<std::string> Lines()
  {
    std::vector<std::string> out;
    for (std::size_t i = 1; i < GetYflTheory()->size(); ++i)
      out.push_back((*GetYflTheory())[i].fLine);
    return out;
  }

private:
  std::vector<int> fFuncNos;
};

// Owns one built theory with the text its construction printed. The tests declare the handler
// before the Built, so the theory is destroyed first and the handler it was given outlives it.
struct Built {
  std::unique_ptr<PTheory> theory;
  bool valid;
  std::string err, out;
};

// Constructs the theory for one run between the capture calls. Construction also rewrites the
// THEORY lines of yfl, so a second Build on the same handler parses the canonical text and not the
// one the test typed in.
Built Build(PYflHandler& yfl, unsigned int runNo = 0)
{
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  Built b;
  b.theory = std::make_unique<PTheory>(&yfl, runNo);
  b.out = testing::internal::GetCapturedStdout();
  b.err = testing::internal::GetCapturedStderr();
  b.valid = b.theory->IsValid();
  return b;
}

// Looks the counter up by name among the symbols loaded into the process, so the test needs no
// link to the plug-in. Before the library is loaded the lookup finds nothing and the result is -1,
// which callers must tell apart from a count of 0.
int PluginCounter(const char* name)
{
  using Fn = int (*)();
  auto fn = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
  return fn ? fn() : -1;
}

} // namespace

TEST(TheoryTable, ThirtyRowsInTypeOrder)
{
  // The type constants serve as subscripts of the table. If row i held another type, the lookups
  // below would read the row of a different function.
  for (unsigned int i = 0; i < THEORY_MAX; ++i)
    EXPECT_EQ(fgTheoDataBase[i].fType, i);
  EXPECT_STREQ(fgTheoDataBase[THEORY_SIMPLE_EXP].fAbbrev, "se");
  EXPECT_STREQ(fgTheoDataBase[THEORY_DYNAMIC_GAUSS_KT_LF].fCommentTimeShift, "(frequency damping hopping-rate tshift)");
  // The count leaves out the optional time shift: the line "muMinusExpTF 1 8 6 2 7 5 3" in the
  // block test has 7 parameters, the 6 counted here and the shift.
  EXPECT_EQ(fgTheoDataBase[THEORY_MU_MINUS_EXP_TF].fNoOfParam, 6u);
  // Zero does not mean that polynom takes no parameters. Its number is open, and "polynom 1 2 3"
  // parses to three indices.
  EXPECT_EQ(fgTheoDataBase[THEORY_POLYNOM].fNoOfParam, 0u);
  EXPECT_STREQ(fgTheoDataBase[THEORY_USER_FCN].fName, "userFcn");
}

TEST(TheoryParse, LinesToNodes)
{
  // One theory line with the state its node must show afterwards. Refused lines have a node too:
  // its type and the indices read before the refusal can still be asked for.
  struct Case {
    std::string line;
    bool valid;
    unsigned int type;
    // Zero-based indices. A plain number n becomes n - 1, mapN becomes the map's entry less one,
    // and funN becomes 20000 plus its position. With the map {5, 7}, map2 gives 7 and so index 6.
    PUIntVector indices;
    std::string message; // part of the error output ("" for none)
  } cases[] = {
      {"se 4", true, THEORY_SIMPLE_EXP, {3}, ""},
      {"SE 4", true, THEORY_SIMPLE_EXP, {3}, ""},
      {"simplExpo 4", true, THEORY_SIMPLE_EXP, {3}, ""},
      {"simplExpo\t2 (rate)", true, THEORY_SIMPLE_EXP, {1}, ""},
      {"simplExpo 2 # comment", true, THEORY_SIMPLE_EXP, {1}, ""},
      {"generExpo 1", false, THEORY_GENERAL_EXP, {0}, ">>  expecting 2, but found 1"},
      {"generExpo 1 2 3", true, THEORY_GENERAL_EXP, {0, 1, 2}, ""},
      {"generExpo 1 2 3 4", false, THEORY_GENERAL_EXP, {0, 1, 2, 3}, "expecting at most 3 parameters, but found 4"},
      {"asymmetry 1 2", false, THEORY_ASYMMETRY, {0, 1}, "expecting at most 1 parameters, but found 2"},
      {"asymmetry 1 x", true, THEORY_ASYMMETRY, {0}, ""},
      {"TFieldCos 1 x", false, THEORY_TF_COS, {0}, ">>  expecting 2, but found 1"},
      {"asymmetry x", false, THEORY_ASYMMETRY, {}, ">> PTheory::PTheory: **ERROR** 'x' not allowed. See line no 11"},
      {"asymmetry map2", true, THEORY_ASYMMETRY, {6}, ""},
      {"asymmetry map0", false, THEORY_ASYMMETRY, {}, "**ERROR** map index 0 out of range! See line no 11"},
      {"asymmetry map3", false, THEORY_ASYMMETRY, {}, "**ERROR** map index 3 out of range! See line no 11"},
      {"asymmetry mapX", false, THEORY_ASYMMETRY, {}, "**ERROR**: map 'mapX' not allowed. See line no 11"},
      {"asymmetry fun3", true, THEORY_ASYMMETRY, {20002}, ""},
      {"asymmetry fun9", false, THEORY_ASYMMETRY, {}, "function 'fun9' is not defined"},
      {"asymmetry funX", false, THEORY_ASYMMETRY, {}, ""},
      {"asymmetry 0", false, THEORY_ASYMMETRY, {}, "parameter '0' out of range 1..8"},
      {"asymmetry 9", false, THEORY_ASYMMETRY, {}, "parameter '9' out of range 1..8"},
      {"foo 1",
       false,
       THEORY_UNDEFINED,
       {},
       ">> PTheory::PTheory: **ERROR** Theory line 'foo 1'\n>>  in line no 11 is undefined!"},
      {"(simplExpo 2)", false, THEORY_UNDEFINED, {}, "is undefined!"},
      {"   (rate)", false, THEORY_UNDEFINED, {}, "is undefined!"},
      {"userFcn libTestUserFcn.so", false, THEORY_USER_FCN, {}, "needs the library and the class name"},
      {"polynom 1 2 3", true, THEORY_POLYNOM, {0, 1, 2}, ""},
      {"internFld 1 2 3 4 5 6", true, THEORY_INTERNAL_FIELD, {0, 1, 2, 3, 4, 5}, ""},
  };
  for (const auto& c : cases) {
    // Eight parameters, a map of two entries and three functions set the limits the cases probe:
    // parameter 9, map3 and fun9 are the first, or clearly, beyond them, and parameter 0 and map0
    // lie below the lower end.
    TestYfl yfl({c.line}, 8, {PIntVector{5, 7}}, {1, 2, 3});
    Built b = Build(yfl);
    EXPECT_EQ(b.valid, c.valid) << c.line << "\n" << b.err;
    EXPECT_EQ(b.theory->GetType(), c.type) << c.line;
    // For a refused line, an empty list in the table means "not compared". A filled one pins what
    // had been read: "generExpo 1 2 3 4" keeps all four indices although three are the limit.
    if (c.valid || !c.indices.empty()) {
      EXPECT_EQ(b.theory->GetParamIndices(), c.indices) << c.line;
    }
    if (!c.message.empty()) {
      EXPECT_NE(b.err.find(c.message), std::string::npos) << c.line << "\n" << b.err;
    }
    if (c.valid) {
      // An accepted line prints no error text. This matters for "asymmetry 1 x", where the word
      // behind the complete parameter list is passed over without a message.
      EXPECT_TRUE(b.err.empty()) << c.line << "\n" << b.err;
    }
  }
}

TEST(TheoryParse, FunctionPositionAndMapPerRun)
{
  // The function number is 3, but it is the single entry of the FUNCTIONS block, so its position
  // is 0 and the index 20000, not 20002.
  TestYfl first({"asymmetry fun3"}, 4, {PIntVector{}}, {3});
  EXPECT_EQ(Build(first).theory->GetParamIndices(), PUIntVector{20000});
  // the same line under the maps of two RUN blocks
  TestYfl runs({"asymmetry map1"}, 4, {PIntVector{2}, PIntVector{4}});
  // The first run's map turns map1 into parameter 2, index 1. The second run then reads the line
  // this Build rewrote, and gets index 3 from parameter 4 only because the rewrite keeps the word
  // map1 and not the number it stood for.
  EXPECT_EQ(Build(runs, 0).theory->GetParamIndices(), PUIntVector{1});
  EXPECT_EQ(Build(runs, 1).theory->GetParamIndices(), PUIntVector{3});
}

TEST(TheoryParse, EmptyBlockAndTrailingPlusAreRefused)
{
  // The block still holds its THEORY header, so this is a header with nothing below it, not a
  // missing block.
  TestYfl empty({}, 2);
  Built a = Build(empty);
  EXPECT_FALSE(a.valid);
  EXPECT_NE(a.err.find("holds no function"), std::string::npos);
  TestYfl trailing({"asymmetry 1", "+"}, 2);
  Built b = Build(trailing);
  EXPECT_FALSE(b.valid);
  EXPECT_NE(b.err.find("ends with '+' (line no 12)"), std::string::npos) << b.err;
}

TEST(TheoryEval, SumOfProducts)
{
  TestYfl yfl({"asymmetry 1", "simplExpo 2", "+", "asymmetry 3", "TFieldCos 4 5"}, 5);
  Built b = Build(yfl);
  ASSERT_TRUE(b.valid) << b.err;
  const PTheory* a = b.theory.get();
  // The shape of the tree: factors of a product are chained by GetNextFactor, and the next product
  // hangs on the first node of the one before it.
  ASSERT_NE(a->GetNextFactor(), nullptr);
  ASSERT_NE(a->GetNextSummand(), nullptr);
  EXPECT_EQ(a->GetNextFactor()->GetType(), THEORY_SIMPLE_EXP);
  EXPECT_EQ(a->GetNextSummand()->GetType(), THEORY_ASYMMETRY);
  EXPECT_EQ(a->GetNextSummand()->GetNextFactor()->GetType(), THEORY_TF_COS);
  // The exponential is inside the first product, so it has no summand of its own. A second link
  // here would count the product behind the "+" twice.
  EXPECT_EQ(a->GetNextFactor()->GetNextSummand(), nullptr);

  const PDoubleVector par = {0.2, 0.5, 0.3, 10.0, 1.0};
  for (double t : {0.0, 0.7, 3.1}) {
    // The expected value is written out by hand: the frequency is multiplied by 2 pi, and the
    // phase of 10 is in degrees and converted to radians. At t = 0 this is 0.2 + 0.3 cos(10
    // degrees), about 0.4954.
    const double expected =
        0.2 * std::exp(-0.5 * t) + 0.3 * std::cos(6.283185307179586 * t + 10.0 * 0.017453292519943295);
    EXPECT_NEAR(b.theory->Func(t, par, {}), expected, 1e-14) << t;
  }

  TestYfl one({"simplExpo 1 2"}, 2); // with a time shift
  Built c = Build(one);
  EXPECT_DOUBLE_EQ(c.theory->Func(1.0, {0.5, 0.0}, {}), std::exp(-0.5));
  // The shift is taken from the time first: 1.0 - 1.0 leaves 0, and exp(0) is 1. With shift 0 in
  // the line above the full time counts.
  EXPECT_DOUBLE_EQ(c.theory->Func(1.0, {0.5, 1.0}, {}), 1.0);

  // fun2 is at position 1 and takes the value 0.25. map1 stands for parameter 2, so the polynomial
  // has shift 0.5, p0 = 1 and p1 = 2: at t = 2 it gives 1 + 2 * 1.5 = 4, and the product is 1.
  TestYfl fun({"asymmetry fun2", "polynom 1 map1 3"}, 3, {PIntVector{2}}, {1, 2});
  Built d = Build(fun);
  ASSERT_TRUE(d.valid) << d.err;
  EXPECT_DOUBLE_EQ(d.theory->Func(2.0, {0.5, 1.0, 2.0}, {0.0, 0.25}), 0.25 * (1.0 + 2.0 * 1.5));
}

TEST(TheoryEval, TablesFollowTheParameters)
{
  TestYfl yfl({"statGssKTLF 1 2 3"}, 3);
  Built b = Build(yfl);
  ASSERT_TRUE(b.valid);
  PDoubleVector par = {0.5, 1.0, 0.0};
  // Prepare is the step that builds the theory's integral table for a parameter set. The build
  // counter read below tells whether a later call built it again or reused it.
  ASSERT_TRUE(b.theory->Prepare(par, {}));
  for (int i = 0; i < 100; ++i)
    b.theory->Func(0.05 * i, par, {});
  // A hundred evaluations at one parameter set leave the count at the one build made by Prepare.
  EXPECT_EQ(b.theory->GetKTTables().GetLFIntegralBuilds(), 1u);
  par[2] = 0.1; // the time shift alone
  ASSERT_TRUE(b.theory->Prepare(par, {}));
  // The shift moves the time at which the table is read and not the table's contents, so preparing
  // for a new shift keeps the table.
  EXPECT_EQ(b.theory->GetKTTables().GetLFIntegralBuilds(), 1u);
  const double prepared = b.theory->Func(1.0, par, {});
  // The damping changes without a Prepare, so the table held by the theory now belongs to other
  // parameters. Func must notice this and not read from it.
  par[1] = 1.1;
  // evaluation alone builds no table of the theory's: it builds its own
  const double unprepared = b.theory->Func(1.0, par, {});
  EXPECT_EQ(b.theory->GetKTTables().GetLFIntegralBuilds(), 1u);
  ASSERT_TRUE(b.theory->Prepare(par, {}));
  EXPECT_EQ(b.theory->GetKTTables().GetLFIntegralBuilds(), 2u);
  // Exact equality is asked for: the value from the freshly prepared table must be the very one
  // the unprepared call computed. The next check shows that the new damping does change the
  // result, so that this agreement means something.
  EXPECT_EQ(b.theory->Func(1.0, par, {}), unprepared);
  EXPECT_NE(prepared, unprepared);
  // The shift is 0.1, so t = 0.05 leaves a negative time, for which the function is exactly 1.
  EXPECT_EQ(b.theory->Func(0.05, par, {}), 1.0); // before the time shift
}

TEST(TheoryRewrite, CanonicalFormAndIdempotence)
{
  // The input mixes abbreviations, letter case, wide gaps and old comments, and gives one function
  // with and without a time shift. Each of these must come out in a single fixed form.
  const std::vector<std::string> in = {
      "se 4",
      "SE 4 fun2",
      "+",
      "a 1",
      "statGssKTLF  map1  2   (old comment)",
      "+",
      "internFld 1 2 3 4 5",
      "P 1 2 3",
      "+",
      "polynom 1 2 (tshift p0 p1 ... pn)",
      "+",
      "u libTestUserFcn.so PTestUserFcn 1",
      "+",
      "sgktlf fun100 2",
      "polynom 1 fun100",
      "+",
      "polynom 1 2(x) 3",
  };
  // The comment follows the number of parameters: "se 4" gets "(rate)" and the same function with
  // fun2 behind it "(rate tshift)". map1, fun2 and fun100 stay as words, so that the block still
  // serves other runs and function values.
  const std::vector<std::string> expected = {
      "simplExpo      4                   (rate)",
      "simplExpo      4  fun2             (rate tshift)",
      "+",
      "asymmetry      1",
      "statGssKTLF  map1     2            (frequency damping)",
      "+",
      "internFld      1     2     3     4     5 (fraction phase frequency Trate Lrate)",
      "polynom      1     2     3 (tshift p0 p1 ... pn)",
      "+",
      "polynom      1     2 (tshift p0 p1 ... pn)",
      "+",
      "userFcn  libTestUserFcn.so PTestUserFcn 1",
      "+",
      "statGssKTLF fun100     2           (frequency damping)", // long words keep a blank
      "polynom      1 fun100 (tshift p0 p1 ... pn)",
      "+",
      "polynom      1     2 (tshift p0 p1 ... pn)", // cut at "(" as it is read
  };
  // fun100 has to be among the function numbers, or the lines that test long words would be
  // refused before they are rewritten.
  TestYfl yfl(in, 6, {PIntVector{3}}, {2, 100});
  Built b = Build(yfl);
  ASSERT_TRUE(b.valid) << b.err;
  EXPECT_EQ(yfl.Lines(), expected);
  for (const auto& l : yfl.Lines()) {
    // polynom and internFld are left out, since their comment follows the last parameter directly.
    // The other functions have it in a fixed column: 9 letters, 6 blanks, the digit and 19 blanks
    // put it at 35.
    if (l != "+" && l.find('(') != std::string::npos && l.rfind("polynom", 0) != 0 && l.rfind("internFld", 0) != 0) {
      EXPECT_EQ(l.find('('), 35u) << l;
    }
  }

  // rewriting the rewritten block changes nothing, and parses to the same tree
  Built again = Build(yfl);
  ASSERT_TRUE(again.valid) << again.err;
  EXPECT_EQ(yfl.Lines(), expected);
  const PDoubleVector par = {0.5, 0.2, 0.1, 1.0, 2.0, 0.3};
  // Both trees get the same parameters and function values, two of the latter since fun2 and
  // fun100 are at positions 0 and 1.
  EXPECT_DOUBLE_EQ(again.theory->Func(1.3, par, {0.05, 0.7}), b.theory->Func(1.3, par, {0.05, 0.7}));
}

TEST(TheoryRewrite, StopsAtAnUnknownOrShortLine)
{
  // This theory is just an object to call the method on. The lines to rewrite are passed in
  // separately and have no tie to the block it was built from.
  TestYfl yfl({"asymmetry 1"}, 2);
  Built b = Build(yfl);
  // The rewrite works from the top and ends at the first line it cannot place. "se 1" is already
  // changed by then, while the last line stays "se 2" although it would be valid by itself.
  PYflLines lines = {{1, "THEORY"}, {2, "se 1"}, {3, "foo 2"}, {4, "se 2"}};
  b.theory->MakeCleanAndTidyTheoryBlock(&lines);
  EXPECT_EQ(lines[1].fLine, "simplExpo      1                   (rate)");
  EXPECT_EQ(lines[2].fLine, "foo 2");
  EXPECT_EQ(lines[3].fLine, "se 2");
  // generExpo needs at least two parameters. Such a short line stops the rewrite just as an
  // unknown name does, and it is left as it was typed.
  PYflLines shortLine = {{1, "THEORY"}, {2, "generExpo 1"}, {3, "se 2"}};
  b.theory->MakeCleanAndTidyTheoryBlock(&shortLine);
  EXPECT_EQ(shortLine[1].fLine, "generExpo 1");
  EXPECT_EQ(shortLine[2].fLine, "se 2");
}

TEST(TheoryUserFcn, IndexCountsUserFcnLines)
{
  TestYfl yfl({"asymmetry 1", "userFcn libTestUserFcn.so PTestUserFcn 1", "+", "U libTestUserFcn.so PTestUserFcn 2"},
              2);
  Built b = Build(yfl);
  ASSERT_TRUE(b.valid) << b.err;
  // The argument is a row of the stored block, header included: row 0 is the header, rows 2 and 4
  // the two user functions. The answer counts user function lines, and is -1 for a row that is
  // none or lies past the end.
  EXPECT_EQ(b.theory->GetUserFcnIdx(0), -1);
  EXPECT_EQ(b.theory->GetUserFcnIdx(2), 0);
  EXPECT_EQ(b.theory->GetUserFcnIdx(4), 1); // also after "U" became "userFcn"
  EXPECT_EQ(b.theory->GetUserFcnIdx(99), -1);
  // The second user function heads the second product. Its node must carry the same index that its
  // line yields, 1.
  EXPECT_EQ(b.theory->GetNextSummand()->GetUserFcnIndex(), 1);
}

TEST(TheoryUserFcn, LoadedByLibraryAndClassName)
{
  TestYfl yfl({"userFcn libTestUserFcn.so PTestUserFcn 1 2"}, 2);
  Built b = Build(yfl);
  ASSERT_TRUE(b.valid) << b.err;
  EXPECT_NE(b.out.find("\n>> user function class name: PTestUserFcn\n"), std::string::npos) << b.out;
  ASSERT_NE(b.theory->GetUserFcn(), nullptr);
  // The sum depends on the order of the parameters: 0.4 is twice the second one, 0.2. Swapped, the
  // last two terms would give 0.2 + 0.2 in place of 0.1 + 0.4.
  EXPECT_DOUBLE_EQ(b.theory->Func(0.5, {0.1, 0.2}, {}), 0.5 + 2000.0 + 0.1 + 0.4);

  // a class known from an earlier load is created without loading again
  TestYfl known({"userFcn libNotThereAnyMore.so PTestUserFcn 1"}, 1);
  // The library named here does not exist, so an attempt to load it would fail and print. The
  // build succeeds because the first one in this test has already made the class known.
  Built k = Build(known);
  EXPECT_TRUE(k.valid) << k.err;
  EXPECT_TRUE(k.err.empty()) << k.err;

  TestYfl none({"userFcn libTestUserFcn.so PTestUserFcn"}, 1); // no parameters
  Built c = Build(none);
  ASSERT_TRUE(c.valid) << c.err;
  // Without parameters the terms that depend on them drop out of the sum above and the time
  // itself, 0.5, is left.
  EXPECT_DOUBLE_EQ(c.theory->Func(0.5, {0.0}, {}), 0.5);
}

TEST(TheoryUserFcn, EachLoadingFailurePrintsItsText)
{
  // The message is matched word for word, except where it holds "(*)": there the text between the
  // brackets comes from the system and may differ.
  struct Case {
    std::string line;
    std::string message;
  } cases[] = {
      {"userFcn libNoSuchLib.so PTestMissing 1",
       ">> PTheory::PTheory: **ERROR** user function class 'PTestMissing' not found.\n"
       ">>           Tried to load libNoSuchLib.so but failed.\n"
       ">>           (*)\n"
       ">>           See line no 11\n"},
      {"userFcn libTestNoClass.so PTestMissing 1",
       ">> PTheory::PTheory: **ERROR** user function class 'PTestMissing' not found.\n"
       ">>           libTestNoClass.so loaded successfully, but class not registered after loading.\n"
       ">>           See line no 11\n"},
      {"userFcn libTestUserFcn.so PTestThrowingUserFcn 1",
       ">> PTheory::PTheory: **ERROR** user function object could not be invoked. See line no 11\n"},
      {"userFcn libTestUserFcn.so PTestBadGlobalUserFcn 1",
       ">> PTheory::PTheory: **ERROR** global user function object could not be invoked/retrived. See line no 11\n"},
  };
  for (const auto& c : cases) {
    TestYfl yfl({c.line}, 1);
    Built b = Build(yfl);
    EXPECT_FALSE(b.valid) << c.line;
    // "(*)": the reason line, whatever its text
    const std::size_t star = c.message.find("(*)");
    // Messages without the placeholder are looked up as a whole. The rest of the loop handles the
    // one that has it.
    if (star == std::string::npos) {
      EXPECT_NE(b.err.find(c.message), std::string::npos) << c.line << "\n" << b.err;
      continue;
    }
    // Finds the fixed text up to and including the opening bracket, which is star + 1 characters
    // long.
    const std::size_t head = b.err.find(c.message.substr(0, star + 1));
    ASSERT_NE(head, std::string::npos) << c.line << "\n" << b.err;
    // The search for the closing bracket starts right behind the opening one and asks for a line
    // end after it, so that a bracket inside the reason itself does not end it too early.
    const std::size_t close = b.err.find(")\n", head + star + 1);
    ASSERT_NE(close, std::string::npos) << b.err;
    // The first line end after the opening bracket must be the one behind the closing bracket. A
    // reason that spans two lines would be met here earlier.
    EXPECT_EQ(b.err.find("\n", head + star), close + 1) << "reason on one line\n" << b.err;
    // Compares from the closing bracket to the very end of the output, so the "See line" text must
    // follow and nothing may come after it. star + 2 skips "(*" in the pattern.
    EXPECT_EQ(b.err.compare(close, std::string::npos, c.message.substr(star + 2)), 0) << b.err;
  }
}

TEST(TheoryUserFcn, RunsShareOneGlobalPartThatOutlivesItsCreator)
{
  TestYfl yfl({"asymmetry 1", "userFcn libTestUserFcn.so PTestGlobalUserFcn 2"}, 2, {PIntVector{}, PIntVector{}});
  Built run1 = Build(yfl, 0);
  ASSERT_TRUE(run1.valid) << run1.err;
  // The counter runs on through the whole process, so other tests may have raised it. This value
  // is the base for the comparisons below, not an expected number.
  const int created = PluginCounter("TestUserFcnPartsCreated");
  ASSERT_GE(created, 1);
  ASSERT_EQ(gGlobalUserFcn.size(), 1u);
  // The address is kept just to be compared: equal addresses in the slot show that the second run
  // took over the part and did not replace it.
  void* part = gGlobalUserFcn[0];
  Built run2 = Build(yfl, 1);
  ASSERT_TRUE(run2.valid) << run2.err;
  EXPECT_EQ(PluginCounter("TestUserFcnPartsCreated"), created); // found, not made again
  EXPECT_EQ(gGlobalUserFcn[0], part);

  // Destroying the run whose user function created the part leaves the
  // slot to the others: a run built afterwards still shares it.
  run1.theory.reset();
  ASSERT_EQ(gGlobalUserFcn.size(), 1u);
  EXPECT_EQ(gGlobalUserFcn[0], part);
  // run1 is gone and run2 still holds the part, so one is alive. A part owned by its creator alone
  // would be gone by now.
  EXPECT_EQ(PluginCounter("TestUserFcnPartsAlive"), 1);
  // The asymmetry 0.5 times the user function, which gives 2 * 3.0 through the shared part: the
  // part still works after its creator is destroyed.
  EXPECT_DOUBLE_EQ(run2.theory->Func(1.0, {0.5, 3.0}, {}), 0.5 * 2.0 * 3.0);
  Built run3 = Build(yfl, 1);
  ASSERT_TRUE(run3.valid) << run3.err;
  EXPECT_EQ(PluginCounter("TestUserFcnPartsCreated"), created);
  run2.theory.reset();
  run3.theory.reset();
  // With the last two runs gone nothing holds the part. The slot in the global list does not keep
  // it alive.
  EXPECT_EQ(PluginCounter("TestUserFcnPartsAlive"), 0);
  // a slot left by parts no run uses any more counts as empty
  Built run4 = Build(yfl, 0);
  ASSERT_TRUE(run4.valid) << run4.err;
  // The new run must not take the address left in the slot for a usable part, so exactly one more
  // part is made.
  EXPECT_EQ(PluginCounter("TestUserFcnPartsCreated"), created + 1);
}

TEST(TheoryUserFcn, TwoLinesWithGlobalPartsWorkTogether)
{
  TestYfl yfl({"userFcn libTestUserFcn.so PTestGlobalUserFcn 1", "+", "userFcn libTestUserFcn.so PTestGlobalUserFcn 2"},
              2, {PIntVector{}, PIntVector{}});
  // PluginCounter gives -1 while the library is not loaded, as when this test runs alone. Without
  // the max the difference below would then be 2 - (-1) = 3 and not 2.
  const int before = std::max(0, PluginCounter("TestUserFcnPartsCreated"));
  Built run1 = Build(yfl, 0);
  ASSERT_TRUE(run1.valid) << run1.err;
  Built run2 = Build(yfl, 1);
  ASSERT_TRUE(run2.valid) << run2.err;
  ASSERT_EQ(gGlobalUserFcn.size(), 2u);
  EXPECT_NE(gGlobalUserFcn[0], nullptr);
  EXPECT_NE(gGlobalUserFcn[1], nullptr);
  EXPECT_NE(gGlobalUserFcn[0], gGlobalUserFcn[1]);
  // Two runs of two lines make four user function objects but two parts: one per line, shared
  // between the runs. The lines name the same class and still have separate slots.
  EXPECT_EQ(PluginCounter("TestUserFcnPartsCreated") - before, 2);
  EXPECT_DOUBLE_EQ(run2.theory->Func(0.0, {1.0, 2.0}, {}), 2.0 * 1.0 + 2.0 * 2.0);
}

// A fit description read from a file: each RUN block gets its tree with
// its own map, the FUNCTIONS values come from the file handler, the stored
// THEORY lines are rewritten and the user function's global part is shared.
TEST(TheoryFromFile, TwoRunsOfOneFitDescription)
{
  PYflHandler yfl(XELO_TEST_DATA_DIR "/theory/two_runs.yfl");
  // What reading the file prints is captured, so that it shows up in the failure message if the
  // read fails and not in the middle of the test log.
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  const int read = yfl.ReadYflFile();
  testing::internal::GetCapturedStdout();
  const std::string readErr = testing::internal::GetCapturedStderr();
  ASSERT_EQ(read, 0) << readErr;

  PDoubleVector par;
  for (const auto& p : *yfl.GetYflParamList())
    par.push_back(p.fValue);
  const PMetaData meta;

  Built run1 = Build(yfl, 0);
  ASSERT_TRUE(run1.valid) << run1.err;
  Built run2 = Build(yfl, 1);
  ASSERT_TRUE(run2.valid) << run2.err;
  ASSERT_GE(gGlobalUserFcn.size(), 1u); // slots of earlier theories stay
  EXPECT_NE(gGlobalUserFcn[0], nullptr);

  // Both runs have been built at this point, the second from the lines the first rewrote. fun1 and
  // map1 must still be words, or run 2 would have lost its own map.
  const std::vector<std::string> rewritten = {
      "asymmetry      2",
      "statGssKTLF  fun1     4            (frequency damping)",
      "simplExpo   map1                   (rate)",
      "+",
      "userFcn  libTestUserFcn.so PTestGlobalUserFcn 2",
  };
  std::vector<std::string> lines;
  for (std::size_t i = 1; i < yfl.GetYflTheory()->size(); ++i)
    lines.push_back((*yfl.GetYflTheory())[i].fLine);
  EXPECT_EQ(lines, rewritten);

  const double nu = yfl.EvalFunc(1, *(*yfl.GetYflRunList())[0].GetMap(), par, meta); // fun1
  EXPECT_NEAR(nu, 100.0 * 0.01355388094, 1e-9);
  // fun1 is the first function of the file, so its value belongs at position 0 of the vector
  // handed to Func.
  const PDoubleVector funcValues = {nu};
  // A separate object computes the reference, so the comparison does not go through the tree or
  // the tables of the theories under test.
  theoryfcn::PKuboToyabeLF kt;
  const double v[2] = {nu, 0.3};
  for (double t : {0.5, 2.0}) {
    const double lf = kt.StaticGaussKTLF(v, t);
    // Parameter 2, with value 0.22, serves twice: as the asymmetry of the first product and as the
    // parameter of the user function, which doubles it. The runs differ in the rate alone, 0.1
    // against 0.2, which they get through map1.
    EXPECT_NEAR(run1.theory->Func(t, par, funcValues), 0.22 * lf * std::exp(-0.1 * t) + 2.0 * 0.22, 1e-12) << t;
    EXPECT_NEAR(run2.theory->Func(t, par, funcValues), 0.22 * lf * std::exp(-0.2 * t) + 2.0 * 0.22, 1e-12) << t;
  }
}

namespace
{

// A "+" separates products only as the first word of its line: inside a
// comment or a parameter word it is text, and the rewritten block keeps the
// model.
TEST(TheoryHostile, PlusInsideACommentIsText)
{
  // Two of the lines hold a "+" in a comment, in brackets and behind "#". Taken as separators they
  // would split a product or leave a block that ends in "+".
  TestYfl yfl({"asymmetry 1", "simpleGss 2 (rate, start 0.3+-0.1)", "+", "const 3 # a+b"}, 3);
  Built b = Build(yfl);
  ASSERT_TRUE(b.valid) << b.err;
  ASSERT_NE(b.theory->GetNextFactor(), nullptr);
  EXPECT_EQ(b.theory->GetNextFactor()->GetType(), THEORY_SIMPLE_GAUSS);
  ASSERT_NE(b.theory->GetNextSummand(), nullptr);
  EXPECT_EQ(b.theory->GetNextSummand()->GetType(), THEORY_CONST);
  const PDoubleVector par = {0.2, 0.5, 0.01};
  // hand computed: 0.2 exp(-(0.5 * 2)^2 / 2) + 0.01 = 0.2 * 0.6065306597 + 0.01
  EXPECT_NEAR(b.theory->Func(2.0, par, {}), 0.1313061319, 1e-10);
  Built again = Build(yfl); // the rewritten lines read back to the same model
  ASSERT_TRUE(again.valid) << again.err << yfl.Lines()[1];
  // The rewritten numbers and functions are the same, so the two values must be equal to the last
  // bit and no tolerance is given.
  EXPECT_EQ(again.theory->Func(2.0, par, {}), b.theory->Func(2.0, par, {}));
  EXPECT_EQ(yfl.Lines()[2], "+");
}

// Control characters in a line are refused with a message, not dropped by
// the rewrite.
TEST(TheoryHostile, ControlCharactersAreRefused)
{
  // The first string needs its length spelled out, since building it from the bare literal would
  // stop at the zero byte. The second literal is split because "\x07E" would be read as one longer
  // hex escape that swallows the E.
  for (const std::string& line : {std::string("simplExpo 2\0 3", 15),
                                  std::string("simpl\x07"
                                              "Expo 2"),
                                  std::string("simplExpo\x1b 2")}) {
    // The refused line is the second of the block, so the message must say 12. A valid line before
    // it shows that the number belongs to the faulty one.
    TestYfl yfl({"asymmetry 1", line}, 3);
    Built b = Build(yfl);
    EXPECT_FALSE(b.valid) << line;
    EXPECT_NE(b.err.find(">> PTheory::PTheory: **ERROR** Theory line no 12 holds the control character"),
              std::string::npos)
        << b.err;
  }
}

// A block longer than the limit is refused with a message (10^5 lines
// overflowed the stack); a long block below it is built without recursion.
TEST(TheoryHostile, LongBlocksAreRefusedOrBuiltWithoutRecursion)
{
  TestYfl huge(std::vector<std::string>(100000, "const 1"), 1);
  Built h = Build(huge);
  EXPECT_FALSE(h.valid);
  EXPECT_NE(h.err.find("the THEORY block holds 100000 lines, more than the 10000 it may hold."), std::string::npos)
      << h.err;

  // 4000 pairs and the last function make 8001 lines, below the limit of 10000, and a chain of
  // 4001 summands. The last one differs from the others, so the sum shows that the end of the
  // chain was reached.
  std::vector<std::string> lines;
  for (int i = 0; i < 4000; ++i) {
    lines.push_back("const 1");
    lines.push_back("+");
  }
  lines.push_back("simplExpo 2");
  TestYfl many(lines, 2);
  Built m = Build(many);
  ASSERT_TRUE(m.valid) << m.err.substr(0, 300);
  // 4000 * 0.25 is 1000, and exp(-0.5) adds about 0.6065. The tolerance leaves room for the
  // rounding of 4000 additions.
  EXPECT_NEAR(m.theory->Func(1.0, {0.25, 0.5}, {}), 4000 * 0.25 + std::exp(-0.5), 1e-9);
}

} // namespace

namespace
{

// Block and per-point evaluation of every function of the table (with and
// without a time shift, parameters from maps and FUNCTIONS) and of a sum of
// products agree to a few ulp: the block forms take exp and cos from the
// vector maths.
TEST(TheoryBlock, BlockAndPerPointEvaluationAgree)
{
  struct Case {
    const char* line;
  };
  const Case cases[] = {
      {"const 1"},
      {"asymmetry fun1"},
      {"simplExpo 2"},
      {"simplExpo map1 3"},
      {"generExpo 2 4"},
      {"simpleGss 2"},
      {"statGssKt 2 3"},
      {"statGssKTLF 5 2"},
      {"dynGssKTLF 5 2 3"},
      {"statExpKT 2"},
      {"statExpKTLF 5 2 3"},
      {"dynExpKTLF 5 2 3"},
      {"combiLGKT 2 3"},
      {"strKT 2 4"},
      {"spinGlass 2 3 6"},
      {"rdAnisoHf 5 2"},
      {"abragam 2 3"},
      {"TFieldCos 7 5"},
      {"TFieldCos 7 fun2 3"},
      {"internFld 6 7 5 2 3"},
      {"internFldGK 6 5 2 3 4"},
      {"internFldLL 6 5 2 3 4"},
      {"bessel 7 5"},
      {"internBsl 6 7 5 2 3"},
      {"skewedGss 7 5 2 3"},
      {"staticNKZF 2 6"},
      {"staticNKTF 7 5 2 6"},
      {"dynamicNKZF 2 6 3"},
      {"dynamicNKTF 7 5 2 6 3"},
      {"muMinusExpTF 1 8 6 2 7 5 3"},
      {"polynom 3 1 2 6"},
  };
  // 1 amplitude, 2 rate, 3 shift/hop, 4 exponent, 5 frequency, 6 fraction,
  // 7 phase, 8 lifetime
  const PDoubleVector par = {0.23, 0.41, 0.12, 1.7, 1.35, 0.6, 12.0, 2.2};
  const PDoubleVector fun = {0.19, 2.05};
  double t[PTheory::kBlockSize], block[PTheory::kBlockSize];
  // The points start before time zero and pass the shift of 0.12 on the way: t[4] is -0.012 and
  // t[7] is 0.129. Within one block a shifted function therefore has points on both sides of its
  // start.
  for (unsigned int i = 0; i < PTheory::kBlockSize; ++i)
    t[i] = -0.2 + 0.047 * i;
  // Builds one block and compares both ways of evaluating it. map1 stands for parameter 2, fun1
  // and fun2 for 0.19 and 2.05. A failed ASSERT leaves the lambda alone, so the remaining cases
  // still run.
  auto check = [&](const std::vector<std::string>& lines) {
    TestYfl yfl(lines, 8, {PIntVector{2}}, {1, 2});
    Built b = Build(yfl);
    ASSERT_TRUE(b.valid) << lines[0] << b.err;
    // FuncBlock takes no parameters and works with those given to Prepare, so this call must come
    // first and with the same vectors that Func gets below.
    ASSERT_TRUE(b.theory->Prepare(par, fun));
    b.theory->FuncBlock(t, PTheory::kBlockSize, block);
    for (unsigned int i = 0; i < PTheory::kBlockSize; ++i) {
      const double p = b.theory->Func(t[i], par, fun);
      // NaN compares unequal to itself, so EXPECT_NEAR would fail even where both ways agree. The
      // block must give NaN at the same points.
      if (std::isnan(p)) {
        EXPECT_TRUE(std::isnan(block[i])) << lines[0] << " t=" << t[i];
        continue;
      }
      // The tolerance is relative for values above 1 and absolute below, so that a point near zero
      // is not held to a bound smaller than the rounding of its terms.
      EXPECT_NEAR(block[i], p, 1e-14 * std::max(1.0, std::fabs(p))) << lines[0] << " t=" << t[i];
    }
  };
  for (const Case& c : cases)
    check({c.line});
  // Three products in one block: factors must be multiplied and summands added point by point,
  // over functions with different inputs and with a polynomial as the last summand.
  check({"asymmetry 1", "simplExpo map1", "TFieldCos 7 fun2", "+", "const fun1", "statGssKt 2", "+", "polynom 3 1 2"});
}

} // namespace

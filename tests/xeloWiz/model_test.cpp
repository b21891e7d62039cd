// The wizard's answers and definition records: initial states, the
// numbered-list rules and the lookups.
#include <QDate>

#include <gtest/gtest.h>

#include "PInstitute.h"
#include "PYflData.h"

using namespace xelowiz;

namespace
{

// Sets number, name and value only; step, errors and bounds keep their initial values.
PParam Param(int number, const QString& name, double value = 0.0)
{
  PParam p;
  p.setNumber(number);
  p.setName(name);
  p.setValue(value);
  return p;
}

// Gives the numbers in list order, which lets the tests compare order and content at once. Any
// word other than "param" and "map" selects the functions.
QList<int> Numbers(const PYflData& d, const char* which)
{
  QList<int> n;
  const QString w = which;
  if (w == "param")
    for (int i = 0; i < d.getNoOfParam(); ++i)
      n << d.getParam(i).getNumber();
  else if (w == "map")
    for (int i = 0; i < d.getNoOfMap(); ++i)
      n << d.getMap(i).getNumber();
  else
    for (int i = 0; i < d.getNoOfFunc(); ++i)
      n << d.getFuncNo(i);
  return n;
}

// The state of a parameter nobody has filled. The lists also hand it out for an index outside
// their range and use it to fill gaps, so several tests share this check.
void ExpectInitial(const PParam& p)
{
  EXPECT_EQ(p.getName(), "UnDef");
  EXPECT_EQ(p.getNumber(), -1);
  EXPECT_EQ(p.getValue(), 0.0);
  EXPECT_EQ(p.getStep(), 0.0);
  EXPECT_EQ(p.getPosErr(), "UnDef");
  EXPECT_EQ(p.getBoundLow(), "UnDef");
  EXPECT_EQ(p.getBoundHigh(), "UnDef");
}

TEST(Answers, ANewModel)
{
  PYflData d;
  EXPECT_EQ(d.getFitTypeString(), "Single Histo");
  // getFunc takes the number of a function, getFuncNo a position in the list. A number that isn't
  // there gives the placeholder line, a position that isn't there gives -1.
  EXPECT_EQ(d.getFunc(3), "fun3 = ??");
  EXPECT_EQ(d.getFuncAll(), "");
  EXPECT_EQ(d.getFuncNo(0), -1);
  ExpectInitial(d.getParam(0));
  ExpectInitial(d.getMap(-1));
  EXPECT_EQ(d.getTemplateIdx(), -1);
  EXPECT_EQ(d.getRunNumber(), -1);
  EXPECT_EQ(d.getInstitute(), "KXN");
  EXPECT_EQ(d.getYear(), QString::number(QDate::currentDate().year()));
  EXPECT_EQ(d.getFitEnd(), 10.0);
  EXPECT_EQ(d.getPacking(), 1);
  EXPECT_EQ(d.getT0(), -1);

  // Codes 1 to 6 have a text. The neighbours on both sides, 0 and 7, must fall back to "UnDef".
  const std::vector<std::pair<int, QString>> types = {{0, "UnDef"},     {1, "Single Histo"},  {2, "Single Histo RRF"},
                                                      {3, "Asymmetry"}, {4, "Asymmetry RRF"}, {5, "Mu Minus"},
                                                      {6, "None Xelo"}, {7, "UnDef"}};
  for (const auto& [type, text] : types) {
    d.setFitType(type);
    EXPECT_EQ(d.getFitTypeString(), text) << type;
  }
}

TEST(Answers, ListsGrowKeepAndReplaceByNumber)
{
  PYflData d;
  // The first argument is a position, not the parameter's number 7. Setting position 2 of an empty
  // list makes it three long, with positions 0 and 1 in the initial state.
  d.setParam(2, Param(7, "x"));
  ASSERT_EQ(d.getNoOfParam(), 3);
  ExpectInitial(d.getParam(0));
  ExpectInitial(d.getParam(1));
  EXPECT_EQ(d.getParam(2).getName(), "x");

  // a parameter of a known number stays, a map of a known number is replaced
  d.setParams({Param(1, "Asym"), Param(2, "Sigma")});
  // Number 2 is known, so "other" is dropped and "Sigma" stays; number 3 is new and goes to the
  // end.
  d.appendParam({Param(2, "other"), Param(3, "Freq")});
  EXPECT_EQ(Numbers(d, "param"), (QList<int>{1, 2, 3}));
  EXPECT_EQ(d.getParam(1).getName(), "Sigma");
  d.setMaps({Param(1, "Ph"), Param(2, "relPh")});
  // Here number 2 is overwritten in place, so position 1 now holds "map2", and number 4 is added
  // behind it.
  d.appendMap({Param(2, "map2"), Param(4, "map4")});
  EXPECT_EQ(Numbers(d, "map"), (QList<int>{1, 2, 4}));
  EXPECT_EQ(d.getMap(1).getName(), "map2");

  d.setMapTemplateName(0, "Phase");
  // Position 3 is just past the end of the three maps. Unlike setParam, this call doesn't make the
  // list longer: it ignores positions outside the range, as it does with -1 below.
  d.setMapTemplateName(3, "none");
  d.setMapTemplateName(-1, "none");
  EXPECT_EQ(d.getMap(0).getName(), "Phase");
  EXPECT_EQ(d.getNoOfMap(), 3);
}

TEST(Answers, Functions)
{
  PYflData d;
  d.setFunc(1, "??"); // no function 1 yet: appended as it is
  EXPECT_EQ(d.getFunc(1), "??");
  d.setFunc(1, "fun1 = par1 * 2");
  d.setFunc(1, "??"); // an existing line stays
  EXPECT_EQ(d.getFunc(1), "fun1 = par1 * 2");
  // A negative number is refused, so the count stays at one.
  d.setFunc(-1, "fun-1 = 3");
  EXPECT_EQ(d.getNoOfFunc(), 1);
  d.setFunc(12, "fun12 = par2");
  // Each line ends with a line break, the last one too. Numbers needn't follow one another: 12
  // comes directly after 1.
  EXPECT_EQ(d.getFuncAll(), "fun1 = par1 * 2\nfun12 = par2\n");

  // the line of a function, not of another whose number begins alike
  EXPECT_TRUE(d.isPresent("FUN1"));
  EXPECT_TRUE(d.isPresent("fun12"));
  PYflData only12;
  only12.setFunc(12, "fun12 = par2");
  EXPECT_FALSE(only12.isPresent("fun1"));
  // Without a blank before the equals sign the number must still be read as 10, not as 1.
  only12.setFunc(10, "fun10=par3");
  EXPECT_FALSE(only12.isPresent("fun1"));
  EXPECT_TRUE(only12.isPresent("fun10"));

  PYflData r;
  for (int n : {1, 3, 2, 4})
    r.setFunc(n, QString("fun%1 = %1").arg(n));
  // The argument lists the functions to keep: from 1, 3, 2, 4 only 2 is left.
  r.removeFunc({2});
  EXPECT_EQ(Numbers(r, "func"), QList<int>{2});
  for (int n : {1, 3, 5, 6})
    r.setFunc(n, QString("fun%1 = %1").arg(n));
  // The list is now 2, 1, 3, 5, 6, as 2 survived the first call. Keeping 2 and 5 drops the others
  // and leaves the order alone.
  r.removeFunc({2, 5});
  EXPECT_EQ(Numbers(r, "func"), (QList<int>{2, 5}));
}

TEST(Answers, SortIsStableAndByKey)
{
  PYflData d;
  // setParams takes the list as it is, with number 1 twice, which appendParam would not do. The
  // two names tell the equal numbers apart after sorting.
  d.setParams({Param(3, "c"), Param(1, "a1"), Param(2, "b"), Param(1, "a2")});
  // The key must match exactly. "Param" with a capital is unknown and leaves the order as it was.
  d.sort("Param");
  EXPECT_EQ(Numbers(d, "param"), (QList<int>{3, 1, 2, 1}));
  d.sort("param");
  EXPECT_EQ(Numbers(d, "param"), (QList<int>{1, 1, 2, 3}));
  EXPECT_EQ(d.getParam(0).getName(), "a1");
  EXPECT_EQ(d.getParam(1).getName(), "a2");

  d.setMaps({Param(2, "y"), Param(1, "x")});
  d.sort("map");
  EXPECT_EQ(Numbers(d, "map"), (QList<int>{1, 2}));
  for (int n : {4, 2, 3})
    d.setFunc(n, QString("fun%1 = 1").arg(n));
  d.sort("func");
  EXPECT_EQ(Numbers(d, "func"), (QList<int>{2, 3, 4}));
}

TEST(Records, LookupsAreExactAndPointIntoTheOwner)
{
  PSetup s;
  s.setName("Default");
  PDetector d;
  d.setName("Forw");
  s.addDetector(d);
  s.addAsymDetector(d);
  EXPECT_EQ(s.getDetector(-1), nullptr);
  EXPECT_EQ(s.getDetector(1), nullptr);
  ASSERT_NE(s.getDetector(0), nullptr);
  EXPECT_EQ(s.getDetector(0)->getName(), "Forw");
  EXPECT_EQ(s.getAsymDetector(1), nullptr);

  PInstrument in;
  in.setName("VUQ");
  in.addZFSetup(s);
  // Setup names are compared with case, and each field type has its own list: a ZF setup isn't
  // found among the TF ones.
  EXPECT_EQ(in.getZFSetup("default"), nullptr);
  EXPECT_NE(in.getZFSetup("Default"), nullptr);
  EXPECT_EQ(in.getTFSetup("Default"), nullptr);

  PInstitute inst;
  inst.addInstrument(in);
  EXPECT_EQ(inst.getInstrument("vuq"), nullptr);
  // The lookup returns the address of the element in the institute's own list, not of a copy, so
  // the pointer is good only as long as that list stays unchanged.
  EXPECT_EQ(inst.getInstrument("VUQ"), &inst.getInstruments()[0]);

  // an assigned copy has setups of its own
  PInstrument copy;
  copy = in;
  copy.addZFSetup(s);
  EXPECT_EQ(copy.getZFSetups().size(), 2u);
  EXPECT_EQ(in.getZFSetups().size(), 1u);
}

TEST(Records, DetectorStartsWithEqualEfficienciesAndNoPhase)
{
  PDetector d;
  EXPECT_EQ(d.getAlpha(), 1.0);
  EXPECT_EQ(d.getRelPhase(), 0.0);
  EXPECT_TRUE(d.getForwards().isEmpty());
  PSetup s;
  // Here -1 means "not given", which keeps it apart from a real 0.
  EXPECT_EQ(s.getNoOfDetectors(), -1);
  EXPECT_EQ(s.getFgbOffset(), -1);
  EXPECT_EQ(s.getLgb(), -1);
  EXPECT_EQ(s.getBkgStartBin(), -1);
  EXPECT_EQ(s.getBkgEndBin(), -1);
}

TEST(Records, TemplatesAndFunctionDefinitions)
{
  PTheoTemplate t;
  EXPECT_EQ(t.getFunc(0), "");
  EXPECT_EQ(t.getFuncNo(0), -1);
  t.appendMap(Param(1, "first"));
  t.appendMap(Param(2, "b"));
  // A template keeps the first map of a number, whereas PYflData::appendMap replaces it with the
  // later one.
  t.appendMap(Param(1, "second"));
  ASSERT_EQ(t.getNoOfMap(), 2);
  EXPECT_EQ(t.getMap(0).getName(), "first");
  t.appendParam(Param(1, "Asym"));
  t.appendParam(Param(1, "again"));
  EXPECT_EQ(t.getNoOfParam(), 1);
  ExpectInitial(t.getParam(1));
  ExpectInitial(t.getMap(-1));

  // The number is what stands between "fun" and the equals sign, blanks allowed. Without a number
  // or without the equals sign the result is -1, yet the line is still stored, so the positions
  // below match this table.
  const std::vector<std::pair<QString, int>> lines = {
      {"fun1 = map1 + map2", 1}, {"fun12=par3", 12}, {"funX = 1", -1}, {"fun 7 = par1", 7}, {"fun3 par1", -1}};
  for (const auto& [line, no] : lines)
    t.appendFunc(line);
  for (int i = 0; i < static_cast<int>(lines.size()); ++i)
    EXPECT_EQ(t.getFuncNo(i), lines[static_cast<size_t>(i)].second)
        << lines[static_cast<size_t>(i)].first.toStdString();

  PXelofitFunc f;
  EXPECT_EQ(f.getName(), "UnDef");
  // This is the number declared for the function, which is separate from the parameters added to
  // it: it starts at -1, not 0.
  EXPECT_EQ(f.getNoOfParam(), -1);
  PFuncParam p;
  p.setName("Sigma");
  f.addFuncParam(p);
  EXPECT_EQ(f.getFuncParam(0).getName(), "Sigma");
  EXPECT_EQ(f.getFuncParam(5).getName(), "UnDef");
  EXPECT_FALSE(f.getFuncParam(5).isMap());
  t.init();
  EXPECT_EQ(t.getNoOfMap() + t.getNoOfParam() + t.getNoOfFunc(), 0);
}

} // namespace

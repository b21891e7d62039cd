// The value types and the collection store: neutral results out of range,
// first match by exact name, series of one parameter, the dump, and
// pointers that stay valid while the store changes.
#include "PParamDataHandler.h"
#include "VeskTestUtil.h"

using namespace vesktest;

namespace
{

// Builds a collection whose errors follow from the values, plus half and minus a quarter, so that
// a mixed-up series shows at once: the value 20 has the errors 10 and -5. The names are taken by
// position, so params needs at least as many entries as the longest run has values.
PveskCollection Make(const QString& name, const std::vector<std::pair<int, std::vector<double>>>& runs,
                     const QStringList& params)
{
  PveskCollection c;
  c.SetName(name);
  for (const auto& [number, values] : runs) {
    PveskRun run;
    run.SetNumber(number);
    for (size_t i = 0; i < values.size(); ++i)
      run.AddParam(PveskParam(params[static_cast<qsizetype>(i)], values[i], 0.5 * values[i], -0.25 * values[i]));
    c.AddRun(run);
  }
  return c;
}

} // namespace

// Unset numbers read as 1e99 and an unset run number as -1. Reading past the end gives such a
// neutral object instead of failing, so callers have to look at the name or number to tell.
TEST(VeskCollection, ValueTypes)
{
  PveskParam p;
  EXPECT_TRUE(p.GetName().isEmpty());
  EXPECT_EQ(p.GetValue(), 1e99);
  EXPECT_EQ(p.GetPosErr(), 1e99);
  EXPECT_EQ(p.GetNegErr(), 1e99);
  p.SetParam("alpha", 0.25, 0.01, 0.02);
  p.SetParam("beta", 1.0, 0.5); // the negative error stays
  EXPECT_EQ(p.GetName().toStdString(), "beta");
  EXPECT_EQ(p.GetNegErr(), 0.02);
  // A new parameter has no earlier negative error to keep, so the short form leaves it at 1e99.
  EXPECT_EQ(PveskParam("x", 1.0, 2.0).GetNegErr(), 1e99);
  p.ResetParam();
  EXPECT_EQ(p.GetValue(), 1e99);

  PveskRun run;
  EXPECT_EQ(run.GetNumber(), -1);
  run.AddParam(PveskParam("a", 1, 0, 0));
  EXPECT_EQ(run.GetParam(0).GetName().toStdString(), "a");
  const PveskParam past = run.GetParam(1);
  EXPECT_TRUE(past.GetName().isEmpty());
  EXPECT_EQ(past.GetValue(), 1e99);

  PveskCollection coll;
  coll.AddRun(run);
  EXPECT_EQ(coll.GetRun(0).GetNoOfParam(), 1);
  EXPECT_EQ(coll.GetRun(1).GetNumber(), -1);
  EXPECT_EQ(coll.GetRun(1).GetNoOfParam(), 0);
}

// The checks share one store and depend on its order: "A", a second "A", then "C".
TEST(VeskCollection, StoreLookups)
{
  PParamDataHandler store;
  store.ReplaceCollection(Make("x", {}, {}), 0); // nothing to replace
  EXPECT_EQ(store.GetNoOfCollections(), 0);
  // NewCollection() makes the slot and ReplaceCollection() fills it; replacing never adds a slot,
  // as the empty store above shows.
  store.NewCollection("A");
  store.ReplaceCollection(Make("A", {{1, {10, 20}}, {2, {11, 21}}}, {"dataT", "sigma"}), 0);
  store.NewCollection("B");
  // The slot made as "B" takes the name of its new content, so "B" is gone from here on.
  store.ReplaceCollection(Make("A", {{3, {30}}}, {"dataT"}), 1); // a second "A"
  store.NewCollection("C");
  ASSERT_EQ(store.GetNoOfCollections(), 3);

  EXPECT_EQ(store.GetCollectionName(-1).toStdString(), "??");
  EXPECT_EQ(store.GetCollectionName(3).toStdString(), "??");
  EXPECT_EQ(store.GetCollectionName(2).toStdString(), "C");
  // Starts as true so that the false below can only come from the call.
  bool ok = true;
  EXPECT_TRUE(store.GetCollection(3, ok).GetName().isEmpty());
  EXPECT_FALSE(ok);
  EXPECT_EQ(store.GetCollection(-1), nullptr);
  EXPECT_EQ(store.GetCollection("a"), nullptr); // names are case-sensitive
  EXPECT_EQ(store.GetCollectionIndex("a"), -1);
  store.GetCollection("nope", ok);
  EXPECT_FALSE(ok);

  // the first of two equal names wins
  EXPECT_EQ(store.GetCollectionIndex("A"), 0);
  // Two runs identify the first "A"; the second has one.
  EXPECT_EQ(store.GetCollection("A", ok).GetNoOfRuns(), 2);
  EXPECT_TRUE(ok);
  EXPECT_EQ(store.GetValues("A", "sigma"), (QList<double>{20, 21}));
  // Half of 20 and 21; the line below is minus a quarter of 10 and 11.
  EXPECT_EQ(store.GetPosErr("A", "sigma"), (QList<double>{10, 10.5}));
  EXPECT_EQ(store.GetNegErr("A", "dataT"), (QList<double>{-2.5, -2.75}));
  EXPECT_EQ(store.GetValues(1, "dataT"), (QList<double>{30})); // by position
  EXPECT_TRUE(store.GetValues("A", "lambda").isEmpty());
  EXPECT_TRUE(store.GetValues("C", "dataT").isEmpty()); // no runs
  // Removes only the first match, so the same name now finds the second "A" with its 30.
  store.RemoveCollection("A");
  EXPECT_EQ(store.GetValues("A", "dataT"), (QList<double>{30}));
  store.RemoveCollection("nope");
  EXPECT_EQ(store.GetNoOfCollections(), 2);
  // Two collections are left, so 2 is just past the end and -1 just before the start. Both calls
  // have to change nothing.
  store.ReplaceCollection(Make("D", {}, {}), 2);
  store.ReplaceCollection(Make("D", {}, {}), -1);
  EXPECT_EQ(store.GetCollectionName(1).toStdString(), "C");
}

// The position of a name is looked up in the first run and then used for all runs. "a" is at
// position 0, where the second run holds "b" with 2, so the series is 1, 2 and not 1, 3. Runs
// therefore have to list their parameters in the same order.
TEST(VeskCollection, SeriesUseTheFirstRunsPositions)
{
  PParamDataHandler store;
  store.NewCollection("S");
  PveskCollection c;
  c.SetName("S");
  PveskRun first, second;
  first.AddParam(PveskParam("a", 1, 0, 0));
  second.AddParam(PveskParam("b", 2, 0, 0));
  second.AddParam(PveskParam("a", 3, 0, 0));
  c.AddRun(first);
  c.AddRun(second);
  store.ReplaceCollection(c, 0);
  EXPECT_TRUE(store.GetValues("S", "b").isEmpty()); // only in a later run
  EXPECT_EQ(store.GetValues("S", "a"), (QList<double>{1, 2}));
}

// A held pointer shares ownership of its collection. Adding 200 entries, replacing the slot and
// removing it must neither free nor overwrite that object, so a replacement has to put a new
// object in the slot.
TEST(VeskCollection, PointersSurviveChangesOfTheStore)
{
  PParamDataHandler store;
  store.NewCollection("first");
  store.ReplaceCollection(Make("first", {{7, {1.5}}}, {"x"}), 0);
  const std::shared_ptr<PveskCollection> held = store.GetCollection(0);
  for (int i = 0; i < 200; ++i)
    store.NewCollection(QString::number(i));
  store.ReplaceCollection(Make("other", {}, {}), 0);
  store.RemoveCollection("other");
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->GetName().toStdString(), "first");
  EXPECT_EQ(held->GetRun(0).GetParam(0).GetValue(), 1.5);
  EXPECT_EQ(store.GetCollectionName(0).toStdString(), "0");
}

// The output is compared byte for byte. The negative error is printed before the positive one,
// hence "0.02 / 0.01" for a parameter made with 0.01, 0.02.
TEST(VeskCollection, Dump)
{
  PParamDataHandler store;
  const Output empty = Capture([&] {
    store.Dump();
    return 0;
  });
  EXPECT_EQ(empty.out, "");
  PveskCollection c;
  c.SetName("scan.db");
  PveskRun run;
  run.SetNumber(2041);
  run.SetName("T=10K");
  run.AddParam(PveskParam("alpha", 0.25, 0.01, 0.02));
  // Shows the six significant digits of the stream's default format: 1234567 is printed as
  // 1.23457e+06.
  run.AddParam(PveskParam("big", 1234567.0, 1e-5, 0.0));
  c.AddRun(run);
  store.NewCollection("");
  store.ReplaceCollection(c, 0);
  const Output o = Capture([&] {
    store.Dump();
    return 0;
  });
  EXPECT_EQ(o.out, "debug> +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-\n"
                   "debug> collection name: scan.db\n"
                   "debug> +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-\n"
                   "debug> ----------------------------------\n"
                   "debug>> run number: 2041\n"
                   "debug>> run name  : T=10K\n"
                   "debug>> ---------------------------------\n"
                   "debug>>> alpha: 0.25 -+ 0.02 / 0.01\n"
                   "debug>>> big: 1.23457e+06 -+ 0 / 1e-05\n");
}

// The in-memory object model: collections own and copy deeply, lookups by
// name (direct, by path and at any depth), histogram cells and errors.
#include "rootio/TFolder.h"
#include "rootio/TGenericObject.h"
#include "rootio/TGraph.h"
#include "rootio/TH1.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace rootio;

namespace
{

// RunInfo -> { RunHeader(TObjArray) -> { Sub(TObjArray) -> line, line },
//              histos(TFolder) -> DecayAnaModule(TFolder) -> hDecay001 }
std::unique_ptr<TFolder> MakeTree()
{
  // The pointers that Emplace and AddFolder return are borrowed: top owns the whole tree, so a
  // caller must keep the returned folder alive while it uses anything found inside.
  auto top = std::make_unique<TFolder>("RunInfo", "top");
  auto* arr = top->Emplace<TObjArray>();
  arr->SetName("RunHeader");
  auto* sub = arr->Emplace<TObjArray>();
  sub->SetName("Sub");
  sub->Emplace<TObjString>("000 - Name: x -@0");
  arr->Emplace<TObjString>("001 - Run Number: 7 -@1");
  TFolder* histos = top->AddFolder("histos", "Histograms");
  TFolder* mod = histos->AddFolder("DecayAnaModule", "decay");
  mod->Emplace<TH1F>("hDecay001", "hDecay001", 10, -0.5, 9.5);
  return top;
}

} // namespace

TEST(RootioModel, FindObjectDirectPathAndAnyDepth)
{
  auto top = MakeTree();
  EXPECT_NE(top->FindObject("RunHeader"), nullptr);
  EXPECT_EQ(top->FindObject("hDecay001"), nullptr); // not a direct entry
  EXPECT_NE(dynamic_cast<TH1F*>(top->FindObject("histos/DecayAnaModule/hDecay001")), nullptr);
  EXPECT_NE(dynamic_cast<TH1F*>(top->FindObjectAny("hDecay001")), nullptr);
  // This line sits two arrays deep, in RunHeader and then Sub, so the search has to enter
  // TObjArray as well as TFolder. A TObjString is found by its text.
  EXPECT_NE(dynamic_cast<TObjString*>(top->FindObjectAny("000 - Name: x -@0")), nullptr);
  EXPECT_EQ(top->FindObjectAny("missing"), nullptr);
  EXPECT_EQ(top->FindObject(""), nullptr);
}

TEST(RootioModel, CopiesAreDeepAndCollectionsOwn)
{
  auto top = MakeTree();
  TFolder copy(*top);
  auto* h = dynamic_cast<TH1F*>(copy.FindObjectAny("hDecay001"));
  ASSERT_NE(h, nullptr);
  h->SetBinContent(3, 5.0);
  auto* orig = dynamic_cast<TH1F*>(top->FindObjectAny("hDecay001"));
  EXPECT_EQ(orig->GetBinContent(3), 0.0);
  EXPECT_NE(h, orig);

  TObjArray arr;
  // Index 3 in an empty array makes slots 0 to 3: size 4, but one filled entry and a last used
  // index of 3. Removing that entry hands it back to the caller and drops the last index to -1.
  arr.AddAt(std::make_unique<TObjString>("c"), 3);
  EXPECT_EQ(arr.GetSize(), 4u);
  EXPECT_EQ(arr.GetEntries(), 1u);
  EXPECT_EQ(arr.GetLast(), 3);
  std::unique_ptr<TObject> gone = arr.Remove(arr.At(3));
  ASSERT_NE(gone, nullptr);
  EXPECT_EQ(arr.GetLast(), -1);

  TList list;
  list.Add(std::make_unique<TObjString>("a"), "opt");
  // A null object is not stored in a TList, so the size stays 1.
  list.Add(nullptr);
  EXPECT_EQ(list.GetSize(), 1u);
  EXPECT_EQ(list.GetOption(0), "opt");
}

TEST(RootioModel, HistogramCellsErrorsAndStatistics)
{
  TH1F h("h", "title", 4, 0.0, 4.0);
  EXPECT_EQ(h.GetNcells(), 6);
  h.Fill(-1.0);     // underflow
  h.Fill(1.5, 2.0); // bin 2
  h.Fill(9.0);      // overflow
  EXPECT_EQ(h.GetBinContent(0), 1.0);
  EXPECT_EQ(h.GetBinContent(2), 2.0);
  EXPECT_EQ(h.GetBinContent(5), 1.0);
  EXPECT_EQ(h.GetBinContent(99), 0.0);
  // Entries count the Fill calls, 3 here, not the weights, which add up to 4.
  EXPECT_EQ(h.GetEntries(), 3.0);
  EXPECT_DOUBLE_EQ(h.GetBinError(2), std::sqrt(2.0)); // no sumw2: sqrt(content)
  EXPECT_EQ(h.GetMaximumBin(), 2);
  h.SetBinContent(1, 0.1);
  EXPECT_EQ(h.GetBinContent(1), double(0.1f)); // TH1F keeps single precision
  EXPECT_EQ(h.GetEntries(), 4.0);              // a set content counts one entry, as in ROOT
  TH1F set("s", "", 3, 0.0, 3.0);
  // Three bins need five values, flow cells included. The entry count becomes the number of cells,
  // 5, not the sum of the contents, 6.
  ASSERT_TRUE(set.SetArray({0, 1, 2, 3, 0}));
  EXPECT_EQ(set.GetEntries(), 5.0);
  h.SetBinError(1, 0.5);
  EXPECT_DOUBLE_EQ(h.GetBinError(1), 0.5);
  EXPECT_DOUBLE_EQ(h.GetBinError(2), std::sqrt(2.0)); // sumw2 started from contents

  // Semicolons split the text into title, x title and y title. The pair #; stands for a literal
  // semicolon, so N#;2 gives N;2, while the # in #mus is kept.
  TH1D titled("t", "counts;time (#mus);N#;2", 1, 0.0, 1.0);
  EXPECT_EQ(titled.GetTitle(), "counts");
  EXPECT_EQ(titled.GetXaxis()->GetTitle(), "time (#mus)");
  EXPECT_EQ(titled.GetYaxis()->GetTitle(), "N;2");

  TH1D v("v", "", std::vector<double>{0.0, 1.0, 3.0, 7.0});
  // The edges make the bins [0,1), [1,3) and [3,7): 2.0 is in bin 2, and 7.0, the excluded upper
  // edge, goes to overflow bin 4.
  EXPECT_EQ(v.GetXaxis()->FindBin(2.0), 2);
  EXPECT_EQ(v.GetXaxis()->FindBin(7.0), 4);
  EXPECT_DOUBLE_EQ(v.GetXaxis()->GetBinWidth(3), 4.0);

  TH2D h2("h2", "", 3, 0.0, 3.0, 2, 0.0, 2.0);
  EXPECT_EQ(h2.GetNcells(), 20);
  h2.Fill(2.5, 1.5, 4.0);
  EXPECT_EQ(h2.GetBinContent(3, 2), 4.0);
  EXPECT_EQ(h2.GetBinContent(h2.GetBin(3, 2)), 4.0);
}

TEST(RootioModel, GraphDatimeAndGenericRecord)
{
  TGraphErrors g({1, 2}, {3, 4}, {0.1, 0.2}, {0.3, 0.4});
  // Point 3 does not exist yet in a graph of two, so the graph grows to four points and the x
  // errors grow with it.
  g.SetPoint(3, 7, 8);
  EXPECT_EQ(g.GetN(), 4);
  EXPECT_EQ(g.GetEX().size(), 4u);
  EXPECT_EQ(g.GetY()[3], 8.0);

  TDatime d(2024, 5, 17, 13, 45, 59);
  EXPECT_EQ(d.GetYear(), 2024);
  EXPECT_EQ(d.GetSecond(), 59);
  EXPECT_EQ(d.AsSQLString(), "2024-05-17 13:45:59");
  // The packed value alone rebuilds the date: 2024 * 10000 + 5 * 100 + 17 = 20240517.
  EXPECT_EQ(TDatime(d.Get()).GetDate(), 20240517);

  TGenericObject rec("TZgoRunHeader", 5);
  auto base = std::make_unique<TGenericObject>("TZgoStats", 2);
  base->Set("fIpSum", TValue::Real(1.0));
  rec.AddBase(std::move(base));
  rec.Set("fRunNumber", TValue::UInt(2047));
  rec.Set("fRunTitle", TValue::Object(std::make_unique<TObjString>("00 Title: x")));
  EXPECT_EQ(rec.GetName(), "TZgoRunHeader"); // no fName: named by its class
  EXPECT_EQ(rec.GetInt("fRunNumber"), 2047);
  EXPECT_EQ(rec.GetReal("fIpSum"), 1.0); // found in the base
  TGenericObject copy(rec);
  EXPECT_EQ(dynamic_cast<const TObjString*>(copy.GetObject("fRunTitle"))->GetString(), "00 Title: x");
  EXPECT_NE(copy.GetObject("fRunTitle"), rec.GetObject("fRunTitle"));
}

// The text of the new fit description, to the blank: single-histogram and
// asymmetry files for one answer set in every t0 mode, and the file and
// run names.
#include <gtest/gtest.h>

#include "PYflWriter.h"

using namespace xelowiz;

namespace
{

// The positional error is fixed to "none", and a parameter given without bounds keeps both as
// empty strings. The writer then ends the line after the error column, as the expected "Asym" line
// shows; "Field" with "0" and "500" gets two more columns.
PParam Param(int no, const QString& name, double value, double step, const QString& low = "", const QString& high = "")
{
  PParam p;
  p.setNumber(no);
  p.setName(name);
  p.setValue(value);
  p.setStep(step);
  p.setPosErr("none");
  p.setBoundLow(low);
  p.setBoundHigh(high);
  return p;
}

// The forward and backward lists hold the numbers printed after "forward" and "backward" in a RUN
// block. A single-histogram detector leaves backward empty and alpha at 1.0, since neither is
// printed for it; an asymmetry detector passes all four.
PDetector Detector(const QString& name, double phase, QList<int> forward, QList<int> backward = {}, double alpha = 1.0)
{
  PDetector d;
  d.setName(name);
  d.setRelPhase(phase);
  d.setForwards(forward);
  d.setBackwards(backward);
  d.setAlpha(alpha);
  return d;
}

// One complete answer set shared by the tests, so the expected texts below depend on these values:
// changing one here means changing every literal derived from it. Only the fit type and the t0
// mode vary. The setup carries both kinds of detectors, so the same fixture can feed
// SingleHistoText and AsymmetryText.
struct Fixture {
  PYflData data;
  PInstrument instrument;
  PSetup setup;

  Fixture(int fitType, int t0Tag)
  {
    data.setRunNumber(42);
    data.setYear("2024");
    data.setInstitute("KXN");
    data.setInstrument("TST");
    data.setSetup("Default");
    data.setTypeOfMeasure(2);
    data.setFitType(fitType);
    data.setT0Tag(t0Tag);
    // Together with the offset of 8 set on the setup, this gives the numbers of t0 mode 2: t0 250
    // and first data bin 250 + 8 = 258. The other two modes print nothing derived from 250.
    data.setT0(250);
    data.setPacking(4);
    data.setFitStart(0.01);
    data.setFitEnd(8.5);
    data.setCmd("MINIMIZE\nSAVE");
    data.setTheory("asymmetry 1\nTFieldCos map1 fun1");
    data.setParams({Param(1, "Asym", 0.2, 0.01), Param(2, "Field", 100.0, 0.1, "0", "500")});
    // The value 3.45 and step 0.01 don't show up in the expected files: a map named "Ph" takes the
    // detector's phase and a step of 12.3 instead.
    data.setMaps({Param(1, "Ph", 3.45, 0.01)});
    data.setFunc(1, "fun1 = gamma_mu * par2");
    // This has to follow the run number, type of measurement and fit type, because the name is
    // built from them: 42, 2 and 1 give "42_tf_histo.yfl", while fit type 3 gives
    // "42_tf_asym.yfl". The result is the first line of each file.
    data.setYflFileName(YflFileName(data));
    instrument.setName("TST");
    instrument.setRunNameTemplate("dYYYY/tst_NNNNN");
    instrument.setBeamline("TST");
    instrument.setDataFileFormat("KXN-BIN");
    setup.setName("Default");
    setup.setFgbOffset(8);
    setup.setLgb(11990);
    // Only the asymmetry file prints this range, once for the forward and once for the backward
    // side: "50 230 50 230". A single-histogram RUN block names a fitted background parameter
    // instead.
    setup.setBkgRange(50, 230);
    setup.addDetector(Detector("Forw", 0.0, {1}));
    setup.addDetector(Detector("Back", 180.0, {3}));
    setup.addAsymDetector(Detector("FB", 0.0, {1, 2}, {3, 4}, 1.05));
  }
};

// Passed in rather than read from the clock, so the output is the same on every run. Tail() spells
// the same time out in its STATISTIC line, so the two must be changed together.
const char* kStamp = "2024-05-01 12:00:00";

// The data and t0 lines of a RUN block in each t0 mode.
QString SingleT0(int tag)
{
  // Mode 0 falls to the default and adds no lines at all. The column spacing differs between modes
  // 1 and 2, and mode 1 has two blanks after the 100; the texts are compared exactly, so these
  // blanks count.
  switch (tag) {
  case 1:
    return "data        120  11990\nt0          100  \n";
  case 2:
    return "data        258   11990\nt0          250\n";
  default:
    return "";
  }
}

// The asymmetry form repeats each bin range and t0, once for the forward and once for the backward
// histograms. Its spacing is not simply SingleT0 doubled, so it has its own literals.
QString AsymT0(int tag)
{
  switch (tag) {
  case 1:
    return "data        120  11990   120  11990\nt0          100     100\n";
  case 2:
    return "data        258   11990    258   11990\nt0          250   250\n";
  default:
    return "";
  }
}

const QString kSep = "###############################################################\n";

// The end of the file from COMMANDS on. PLOT is the fit type less one, so 1 gives 0 and 3 gives 2.
// The runs entry reflects the fixture's setup: two single-histogram detectors give "1-2", one
// asymmetry detector gives just "1". The 8.5 and the 4 are the fit end and the packing.
QString Tail(int fitType)
{
  return "COMMANDS\nMINIMIZE\nSAVE\n\n" + kSep + "PLOT " + QString::number(fitType - 1) +
         "\nlifetimecorrection\nruns   " + (fitType == 1 ? "1-2" : "1") +
         "\nrange  0.0  8.5 -0.35 0.35\nview_packing 4\n\n" + kSep +
         "FOURIER\nunits            MHz\nfourier_power    12\napodization      NONE\nplot             POWER\n\n" +
         kSep + "STATISTIC --- 2024-05-01 12:00:00\n*** FIT DID NOT CONVERGE ***\n";
}

TEST(Writer, SingleHistogramFileInEveryT0Mode)
{
  // EXPECT rather than ASSERT lets the remaining modes run after a mismatch, and the trace tells
  // which mode failed.
  for (int tag : {0, 1, 2}) {
    SCOPED_TRACE(tag);
    Fixture f(1, tag);
    // Numbering runs on from the two global parameters: each detector takes its map, then N0, then
    // N_bkg. "Forw" therefore gets 3, 4, 5 and "Back" 6, 7, 8, and the map, norm and backgr.fit
    // lines of the RUN blocks must point to the same numbers.
    const QString expected = "42_tf_histo.yfl\n" + kSep +
                             "FITPARAMETER\n"
                             "#      Nr. Name       Value      Step       Pos_Error   Boundaries\n"
                             "        1  Asym       0.2        0.01       none       \n"
                             "        2  Field      100        0.1        none       0          500        \n"
                             "# Forw\n"
                             "        3  Ph_Forw    0          12.3       none       \n"
                             "        4  N0_Forw    123.4      1.0        none       \n"
                             "        5  N_bkg_Forw 1.234      0.1        none       \n"
                             "# Back\n"
                             "        6  Ph_Back    180        12.3       none       \n"
                             "        7  N0_Back    123.4      1.0        none       \n"
                             "        8  N_bkg_Back 1.234      0.1        none       \n"
                             "\n" +
                             kSep + "THEORY\nasymmetry 1\nTFieldCos map1 fun1\n\n" + kSep +
                             "FUNCTIONS\nfun1 = gamma_mu * par2\n\n" + kSep +
                             "GLOBAL\nfittype        0\nfit            0.01   8.5\npacking        4\n\n" + kSep +
                             "RUN d2024/tst_00042 TST KXN KXN-BIN\n"
                             "map         3         \n"
                             "forward     1\n"
                             "norm        4\n"
                             "backgr.fit  5\n" +
                             SingleT0(tag) +
                             "#-----------------------------------------------\n"
                             "RUN d2024/tst_00042 TST KXN KXN-BIN\n"
                             "map         6         \n"
                             "forward     3\n"
                             "norm        7\n"
                             "backgr.fit  8\n" +
                             SingleT0(tag) + "\n" + kSep + Tail(1);
    // Both sides are turned into std::string so that gtest prints a failure as readable text.
    EXPECT_EQ(SingleHistoText(f.data, f.instrument, f.setup, kStamp).toStdString(), expected.toStdString());
  }
}

TEST(Writer, AsymmetryFileInEveryT0Mode)
{
  for (int tag : {0, 1, 2}) {
    SCOPED_TRACE(tag);
    Fixture f(3, tag);
    // Here alpha comes before the maps, so "FB" has alpha 3 and map 4. Unlike the single-histogram
    // file, there is no blank line between the theory and the next separator.
    const QString expected = "42_tf_asym.yfl\n" + kSep +
                             "FITPARAMETER\n"
                             "#      Nr. Name       Value      Step       Pos_Error   Boundaries\n"
                             "        1  Asym       0.2        0.01       none       \n"
                             "        2  Field      100        0.1        none       0          500        \n"
                             "# FB\n"
                             "        3  Alpha_FB   1.05       0.01       none       \n"
                             "        4  Ph_FB      0          12.3       none       \n"
                             "\n" +
                             kSep + "THEORY\nasymmetry 1\nTFieldCos map1 fun1\n" + kSep +
                             "FUNCTIONS\nfun1 = gamma_mu * par2\n\n" + kSep +
                             "GLOBAL\nfittype        2\nfit            0.01   8.5\npacking        4\n\n" + kSep +
                             "RUN d2024/tst_00042 TST KXN KXN-BIN\n"
                             "alpha       3\n"
                             "map         4         \n"
                             "forward     1  2\n"
                             "backward    3  4\n"
                             "background  50      230    50      230\n" +
                             AsymT0(tag) + "\n" + kSep + Tail(3);
    EXPECT_EQ(AsymmetryText(f.data, f.instrument, f.setup, kStamp).toStdString(), expected.toStdString());
  }
}

TEST(Writer, WithoutMapsFunctionsAndDetectors)
{
  Fixture f(1, 0);
  f.data.setMaps({});
  f.data.clearFunc();
  const QString single = SingleHistoText(f.data, f.instrument, f.setup, kStamp);
  // With no maps, N0 directly follows the two global parameters and becomes 3. The map line stays,
  // with nothing after its label.
  EXPECT_TRUE(single.contains("RUN d2024/tst_00042 TST KXN KXN-BIN\nmap         \nforward     1\nnorm        3\n"));
  EXPECT_FALSE(single.contains("FUNCTIONS"));
  // Without functions the whole block goes, its separator included, so that THEORY is followed
  // directly by GLOBAL.
  EXPECT_TRUE(single.contains("TFieldCos map1 fun1\n\n" + kSep + "GLOBAL\n"));
  const QString asym = AsymmetryText(f.data, f.instrument, f.setup, kStamp);
  // The asymmetry file fills an empty map line with ten zeros, where the single-histogram file
  // leaves it bare.
  EXPECT_TRUE(asym.contains("\nmap         0    0    0    0    0    0    0    0    0    0\n"));

  PSetup empty;
  const QString none = SingleHistoText(f.data, f.instrument, empty, kStamp);
  EXPECT_FALSE(none.contains("RUN "));
  EXPECT_TRUE(none.contains("packing        4\n\n" + kSep + "COMMANDS\n"));
  // The upper end of the range is the number of detectors, so a setup with none gives "1-0".
  EXPECT_TRUE(none.contains("runs   1-0\n"));
}

TEST(Writer, PhaseMapsTakeTheDetectorsPhase)
{
  struct Case {
    QString map;
    QString first, second; // the lines of detectors 0 and 1
  };
  // With one parameter and one map, each detector takes three numbers, so its map is 2 for
  // detector 0 and 5 for detector 1. The phase names take the detector's phase, 0 or 180, with
  // step 12.3; RELPH, in either case, has step 0 for detector 0, which holds it fixed. Any other
  // name, such as "field", keeps its own 3.45 and 0.01.
  const std::vector<Case> cases = {
      {"Ph", "        2  Ph_Forw    0          12.3       none       ",
       "        5  Ph_Back    180        12.3       none       "},
      {"RELPH", "        2  RELPH_Forw 0          0          none       ",
       "        5  RELPH_Back 180        12.3       none       "},
      {"relph", "        2  relph_Forw 0          0          none       ",
       "        5  relph_Back 180        12.3       none       "},
      {"phase", "        2  phase_Forw 0          12.3       none       ",
       "        5  phase_Back 180        12.3       none       "},
      {"field", "        2  field_Forw 3.45       0.01       none       ",
       "        5  field_Back 3.45       0.01       none       "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map.toStdString());
    Fixture f(1, 0);
    f.data.setParams({Param(1, "Asym", 0.2, 0.01)});
    f.data.setMaps({Param(1, c.map, 3.45, 0.01)});
    const QString text = SingleHistoText(f.data, f.instrument, f.setup, kStamp);
    // The newlines on both sides pin the whole line, trailing blanks included, so an extra
    // boundary column would fail.
    EXPECT_TRUE(text.contains("\n" + c.first + "\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\n" + c.second + "\n"));
  }
}

TEST(Writer, ParameterLines)
{
  // one boundary alone: the other side "none", so that the line reads
  EXPECT_EQ(ParamLine(3, "Sigma", "0.3", "0.03", "none", "0", ""),
            "        3  Sigma      0.3        0.03       none       0          none       ");
  EXPECT_EQ(ParamLine(3, "Sigma", "0.3", "0.03", "none", "", "5"),
            "        3  Sigma      0.3        0.03       none       none       5          ");
  // a long name stays apart from the value
  EXPECT_EQ(ParamLine(12, "N_bkg_Backward", "1.234", "0.1", "none", "", ""),
            "       12  N_bkg_Backward 1.234      0.1        none       ");
  // A value wider than its ten-character column is written in full, and one blank still separates
  // it from the step.
  EXPECT_EQ(ParamLine(2, "x", "-1.23457e-05", "0.1", "none", "", ""),
            "        2  x          -1.23457e-05 0.1        none       ");
  // what was typed, not rounded to six digits
  EXPECT_EQ(Num(0.123456789), "0.123456789");
  // Sixteen digits are enough to give this double back exactly. Seventeen everywhere would turn
  // 12.3 below into 12.300000000000001.
  EXPECT_EQ(Num(1.0 / 3.0), "0.3333333333333333");
  EXPECT_EQ(Num(1.5e-7), "1.5e-07");
  EXPECT_EQ(Num(0.0), "0");
  EXPECT_EQ(Num(10.0), "10");
  EXPECT_EQ(Num(12.3), "12.3");
}

TEST(Writer, FileNames)
{
  struct Case {
    QString typed;
    int run, measure, fitType;
    QString name;
  };
  // A typed name wins over the run number, and ".yfl" is added unless it is already there in lower
  // case. With nothing typed, the name is run, measurement and fit type; a measurement of 0 or a
  // fit type of 6 drops its part. A run of -1 with nothing typed gives an empty name.
  const std::vector<Case> cases = {
      {"", 7, 1, 1, "7_zf_histo.yfl"},     {"", 1234, 2, 3, "1234_tf_asym.yfl"},
      {"", 5, 3, 2, "5_lf_histo_rrf.yfl"}, {"", 5, 0, 4, "5_asym_rrf.yfl"},
      {"", 5, 2, 5, "5_tf_muMinus.yfl"},   {"", 5, 2, 6, "5_tf.yfl"},
      {"abc", -1, 2, 1, "abc.yfl"},        {"abc.yfl", 3, 2, 1, "abc.yfl"}, // the extension once
      {"run.YFL", 3, 2, 1, "run.YFL.yfl"}, {"", -1, 2, 1, ""},
  };
  for (const Case& c : cases) {
    PYflData d;
    d.setYflFileName(c.typed);
    d.setRunNumber(c.run);
    d.setTypeOfMeasure(c.measure);
    d.setFitType(c.fitType);
    EXPECT_EQ(YflFileName(d), c.name) << c.typed.toStdString() << " " << c.run;
  }
}

TEST(Writer, RunNames)
{
  struct Case {
    QString pattern;
    int run;
    QString name;
  };
  // The year fills YYYY or YY, and the run number is padded with zeros to the count of N, at every
  // place it occurs: 7 in "NNNN/NNNN" gives "0007/0007". Three N are too few to count as a
  // placeholder and stay as they are.
  const std::vector<Case> cases = {
      {"data/YYYY/run_NNNNNN", 1234, "data/2023/run_001234 B1 KXN KXN-BIN"},
      {"runNNNNNN_YY", 42, "run000042_23 B1 KXN KXN-BIN"},
      {"run_YYYY", 42, "run_2023 B1 KXN KXN-BIN"}, // no run number in the pattern
      {"rNNNN", 123456, "r123456 B1 KXN KXN-BIN"}, // never cut
      {"NNNN/NNNN", 7, "0007/0007 B1 KXN KXN-BIN"},
      {"rNNN", 7, "rNNN B1 KXN KXN-BIN"},
  };
  for (const Case& c : cases) {
    PInstrument in;
    in.setRunNameTemplate(c.pattern);
    in.setBeamline("B1");
    in.setDataFileFormat("KXN-BIN");
    PYflData d;
    d.setYear("2023");
    d.setRunNumber(c.run);
    d.setInstitute("KXN");
    EXPECT_EQ(RunName(in, d), c.name) << c.pattern.toStdString();
  }
}

TEST(Writer, WorkedNumberingExample)
{
  // P = 5, M = 2: detector 1 of a single-histogram file has maps 10 and
  // 11, N0 12 and N_bkg 13; of an asymmetry file alpha 9 and maps 10, 11
  Fixture f(1, 0);
  // Single-histogram detector d starts after P + d * (M + 2), here 5 + 4 = 9, so its first map is
  // 10. An asymmetry detector uses M + 1 numbers, so detector 1 starts after 5 + 3 = 8 with alpha
  // at 9.
  f.data.setParams(
      {Param(1, "a", 1, 0), Param(2, "b", 1, 0), Param(3, "c", 1, 0), Param(4, "d", 1, 0), Param(5, "e", 1, 0)});
  f.data.setMaps({Param(1, "m", 1, 0), Param(2, "n", 1, 0)});
  const QString single = SingleHistoText(f.data, f.instrument, f.setup, kStamp);
  EXPECT_TRUE(single.contains("map         10        11        \nforward     3\nnorm        12\nbackgr.fit  13\n"));
  // The parameter table must give N0 the same number as the norm line of the RUN block, or the fit
  // would use the wrong parameter.
  EXPECT_TRUE(single.contains("       12  N0_Back    123.4"));
  // The second asymmetry detector is needed to see the step from one detector to the next; it also
  // turns the runs entry from "1" into "1-2".
  f.setup.addAsymDetector(Detector("UD", 90.0, {2}, {4}));
  const QString asym = AsymmetryText(f.data, f.instrument, f.setup, kStamp);
  EXPECT_TRUE(asym.contains("alpha       9\nmap         10        11        \n"));
  EXPECT_TRUE(asym.contains("runs   1-2\n"));
}

TEST(Writer, SetupOfTheTypeOfMeasurement)
{
  PInstrument in;
  PSetup zf, tf;
  zf.setName("Default");
  tf.setName("Default");
  // Both setups share the name "Default", so this value is the mark that shows which of them was
  // found.
  tf.setLgb(1);
  in.addZFSetup(zf);
  in.addTFSetup(tf);
  PYflData d;
  d.setSetup("Default");
  d.setTypeOfMeasure(2);
  // ASSERT stops the test here on a null result, before the next line dereferences it.
  ASSERT_NE(FindSetup(in, d), nullptr);
  EXPECT_EQ(FindSetup(in, d)->getLgb(), 1);
  // The name exists under other measurement types, but the search does not fall back to them: type
  // 3 has no setups here and type 0 selects no list, so both give null and callers must check for
  // it.
  d.setTypeOfMeasure(3);
  EXPECT_EQ(FindSetup(in, d), nullptr);
  d.setTypeOfMeasure(0);
  EXPECT_EQ(FindSetup(in, d), nullptr);
}

} // namespace

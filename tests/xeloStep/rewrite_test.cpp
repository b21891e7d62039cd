// What the step tool computes: the FITPARAMETER lines read, the step rules,
// the new steps, the new parameter lines and the rewrite of the file.
#include <gtest/gtest.h>

#include "BoundedRun.h"
#include "PStepRewrite.h"

using namespace xelostep;

namespace
{

PParam P(const QString& number, const QString& name, const QString& value, const QString& step,
         const QString& posErr = "none", const QString& low = "", const QString& high = "")
{
  return PParam{number, name, value, step, posErr, low, high};
}

TEST(StepRead, FiveOrSevenColumnsUpToTheTheory)
{
  struct Case {
    const char* what;
    QString text;
    int status;
    int count;
  };
  const std::vector<Case> cases = {
      {"five and seven", "title\nFITPARAMETER\n 1 a 1 0.1 none\n#  comment\n\n 2 b 2 0.2 none 0 5\nTHEORY\nx y\n", 1,
       2},
      {"four columns", "FITPARAMETER\n1 a 1 0.1 none\n2 b 2 0.2\nTHEORY\n", -2, 1},
      {"trailing comment", "FITPARAMETER\n1 a 1 0.1 none # fixed later\nTHEORY\n", -2, 0},
      {"tabs are no separators", "FITPARAMETER\n1\ta\t1\t0.1\tnone\nTHEORY\n", -2, 0},
      {"no THEORY: the next block is read on",
       "FITPARAMETER\n1 a 1 0.1 none\nRUN d/run VUQ KXN KXN-BIN   (name beamline institute data-file-format)\n", -2, 1},
      {"end of the file", "FITPARAMETER\n1 a 1 0.1 none", 1, 1},
      {"letter case counts", "fitparameter\n1 a 1 0.1\nTHEORY\n", 1, 0},
      {"blank runs count once", "FITPARAMETER\n   1    a   1    0.1     none   \nTHEORY\n", 1, 1},
  };
  for (const Case& c : cases) {
    QList<PParam> params;
    EXPECT_EQ(ReadParams(c.text, params), c.status) << c.what;
    EXPECT_EQ(params.size(), c.count) << c.what;
  }
  QList<PParam> params;
  ReadParams(cases[0].text, params);
  EXPECT_EQ(params[1].boundLow, "0");
  EXPECT_EQ(params[1].boundHigh, "5");
  EXPECT_EQ(params[0].boundLow, "");
  EXPECT_EQ(params[0].number, "1");
  EXPECT_EQ(params[0].step, "0.1");
}

TEST(StepRules, NamesValuesAndSteps)
{
  struct Case {
    QString name, value;
    QString step;
  };
  const std::vector<Case> cases = {
      {"lambda", "0.5", "0.05"},   {"Sigma_Ag", "0.35", "0.035"},   {"rlx", "2", "0.2"},
      {"RateT", "1", "0.1"},       {"freq", "1.3555", "0.0013555"}, {"FieldShift", "100", "0.1"},
      {"frq2", "10", "0.01"},      {"Phase_B", "10.8", "5"},        {"phs", "0", "5"},
      {"alpha", "1.05", "0.0105"}, {"N0_F", "1102.3", "11.023"},    {"Asym", "0", "0"},
      {"Asym", "abc", "0"},        {"Asym", "1e-7", "1e-09"},
  };
  for (const Case& c : cases) {
    bool absolute = false;
    const double factor = lookupTable(c.name, absolute);
    EXPECT_EQ(adoptStep(c.value, factor, absolute), c.step) << c.name.toStdString();
  }
  bool absolute = true;
  EXPECT_EQ(lookupTable("x", absolute), 0.01);
  EXPECT_FALSE(absolute);
  EXPECT_EQ(adoptStep("3", 0.2, true), "0.2");
  EXPECT_TRUE(IsFixed("0"));
  EXPECT_TRUE(IsFixed("0.0"));
  EXPECT_FALSE(IsFixed("0.00"));
  EXPECT_FALSE(IsFixed("-0.0021"));
}

TEST(StepLines, NewParameterLines)
{
  const QList<PParam> params = {P("3", "lambda", "0.5", "0.05"), P("4", "x2", "1", "0.1"), P("5", "x", "2", "0.2"),
                                P("6", "AVeryLongName", "3", "0.3", "none", "0", "10")};
  EXPECT_EQ(updateParamLine("        3 lambda      0.5       0.01      none", params),
            "        3 lambda      0.5        0.05       none       ");
  // x is found by its own line only, not in the line of x2 or a comment
  EXPECT_EQ(updateParamLine("  5 x 2 0.02 none", params), "        5 x           2          0.2        none       ");
  EXPECT_EQ(updateParamLine("  4 x2 1 0.01 none", params), "        4 x2          1          0.1        none       ");
  EXPECT_EQ(updateParamLine("# the x of run 5 is fixed: x 2", params), "");
  EXPECT_EQ(updateParamLine("#      Nr. Name        Value     Step      Pos_Error", params), "");
  EXPECT_EQ(updateParamLine("FITPARAMETER", params), "");
  EXPECT_EQ(updateParamLine("  7 x 2 0.02 none", params), ""); // another number
  EXPECT_EQ(updateParamLine("6 AVeryLongName 3 0.03 none 0 10", params),
            "        6 AVeryLongName 3          0.3        none       0          10         ");
  // a step of 11 characters (as "%g" writes 2.15123e-05) keeps a blank before the error column
  const QList<PParam> wide = {P("7", "rate", "0.123456789", "2.15123e-05", "none", "-1.23456e-05", "1.234567e+05")};
  const QString line = updateParamLine("7 rate 0.1 0.01 none 0 1", wide);
  EXPECT_EQ(line, "        7 rate        0.123456789 2.15123e-05 none       -1.23456e-05 1.234567e+05 ");
  EXPECT_EQ(line.split(' ', Qt::SkipEmptyParts).size(), 7);
}

const QByteArray kHead = "title\nFITPARAMETER\n#  Nr. Name Value Step\n        1 Asym        0.2151    -0.0021   "
                         "0.0021     0 0.3\n  # keep: Asym  \n        2 lambda      0.5       0.01      none\n"
                         "THEORY\nasymmetry 1\n";

TEST(StepRewrite, EveryLineButTheParametersStays)
{
  const QList<PParam> params = {P("1", "Asym", "0.2151", "0.002151", "0.0021", "0", "0.3"),
                                P("2", "lambda", "0.5", "0.05")};
  const QByteArray newParams = "title\nFITPARAMETER\n#  Nr. Name Value Step\n"
                               "        1 Asym        0.2151     0.002151   0.0021     0          0.3        \n"
                               "  # keep: Asym  \n"
                               "        2 lambda      0.5        0.05       none       \n"
                               "THEORY\nasymmetry 1\n";
  struct Case {
    const char* what;
    QByteArray tail, expected;
  };
  const std::vector<Case> cases = {
      {"a fit result becomes the marker",
       "STATISTIC --- 2024-05-01 12:00:00\n  chisq = 11873.4, NDF = 11705, chisq/NDF = 1.014387\n",
       "STATISTIC --- 2024-05-01 12:00:00\n*** FIT DID NOT CONVERGE ***\n"},
      {"the marker once", "STATISTIC --- 2024-05-01 12:00:00\n*** FIT DID NOT CONVERGE ***\n",
       "STATISTIC --- 2024-05-01 12:00:00\n*** FIT DID NOT CONVERGE ***\n"},
      {"a maximum-likelihood result without line feed",
       "STATISTIC --- 2024-05-01 12:00:00\n  maxLH = 11873.4, NDF = 11705, maxLH/NDF = 1.01",
       "STATISTIC --- 2024-05-01 12:00:00\n*** FIT DID NOT CONVERGE ***\n"},
      {"no STATISTIC block: the last line stays", "COMMANDS\nMINIMIZE\nSAVE\n", "COMMANDS\nMINIMIZE\nSAVE\n"},
      {"text after the last line feed stays", "COMMANDS\nMINIMIZE\nSAVE", "COMMANDS\nMINIMIZE\nSAVE"},
      {"a STATISTIC block that ends otherwise", "STATISTIC --- 2024-05-01 12:00:00\n\n",
       "STATISTIC --- 2024-05-01 12:00:00\n\n"},
      {"a result-like line outside the STATISTIC block", "PLOT 0\nchisq\n", "PLOT 0\nchisq\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Rewrite(kHead + c.tail, params).toStdString(), (newParams + c.expected).toStdString()) << c.what;

  // the bytes of the other lines are kept as they are (CR LF, Latin-1)
  const QByteArray crlf = "FITPARAMETER\r\n 2 lambda 0.5 0.01 none\r\n# caf\xe9\r\nTHEORY\r\n";
  EXPECT_EQ(Rewrite(crlf, params),
            QByteArray("FITPARAMETER\r\n        2 lambda      0.5        0.05       none       \r\n# caf\xe9\r\n"
                       "THEORY\r\n"));
  EXPECT_EQ(Rewrite("", params), "");

  // a Latin-1 file stays Latin-1, also in the lines rewritten
  const QByteArray latin1 = "# caf\xe9\nFITPARAMETER\n 1 \xb5_N 5 0.1 none\nTHEORY\n";
  QList<PParam> read;
  ASSERT_EQ(ReadParams(QString::fromLatin1(latin1), read), 1);
  ASSERT_EQ(read.size(), 1);
  EXPECT_EQ(read[0].name, QString::fromUtf8("\u00b5_N"));
  read[0].step = "0.5";
  EXPECT_EQ(Rewrite(latin1, read).toStdString(),
            "# caf\xe9\nFITPARAMETER\n        1 \xb5_N         5          0.5        none       \nTHEORY\n");
}

// What the tool reads is what it rewrites: every parameter line it showed
// gets its own new step, also in a block whose keyword is indented (the fit
// reads such a block), when a line is repeated and when a line holds a CR
// (which the tool's reading drops).
TEST(StepRewrite, TheLinesReadAreTheLinesWritten)
{
  struct Case {
    const char* what;
    QByteArray text;
  };
  const std::vector<Case> cases = {
      {"a repeated line", "t\nFITPARAMETER\n 6 Bkg 5 0.1 none\n 6 Bkg 5.12 0 none\n 7 c 1 0.1 none\nTHEORY\n"},
      {"an indented keyword", "t\n  FITPARAMETER\n 1 a 1 0.1 none\n 2 b 2 0.2 none 0 5\n  THEORY\nasymmetry 1\n"},
      {"a tab before the keyword", "t\n\tFITPARAMETER\r\n1 a 1 0.1 none\r\nTHEORY\r\n"},
      {"parameter-like lines after THEORY", "FITPARAMETER\n1 a 1 0.1 none\nTHEORY\n1 a 1 0.1 none\n"},
      {"a carriage return inside a line", "FITPARAMETER\n1 a\r 1 0.1 none\n2 b 2 0.2 none\r\nTHEORY\n"},
      // no THEORY line: the last line is a parameter line that only looks like a fit result
      {"a parameter line like a result", "STATISTIC\nFITPARAMETER\n1 a 1 0.1 none\nchisq = 1 0.1 none\n"},
  };
  // the file as the tool reads it: opened as text, which drops every CR
  const auto seen = [](QByteArray bytes) {
    bytes.removeIf([](char c) { return c == '\r'; });
    return QString::fromUtf8(bytes);
  };
  for (const Case& c : cases) {
    QList<PParam> params;
    ASSERT_EQ(ReadParams(seen(c.text), params), 1) << c.what;
    ASSERT_FALSE(params.isEmpty()) << c.what;
    for (PParam& p : params)
      if (!IsFixed(p.step))
        p.step = p.step + "7";
    const QByteArray out = Rewrite(c.text, params);
    QList<PParam> back;
    ASSERT_EQ(ReadParams(seen(out), back), 1) << c.what;
    ASSERT_EQ(back.size(), params.size()) << c.what;
    for (qsizetype i = 0; i < params.size(); ++i) {
      EXPECT_EQ(back[i].number, params[i].number) << c.what;
      EXPECT_EQ(back[i].value, params[i].value) << c.what << " " << i;
      EXPECT_EQ(back[i].step, params[i].step) << c.what << " " << i;
      EXPECT_EQ(back[i].posErr, params[i].posErr) << c.what << " " << i;
      EXPECT_EQ(back[i].boundHigh, params[i].boundHigh) << c.what << " " << i;
    }
    EXPECT_EQ(out.count('\n'), c.text.count('\n')) << c.what;
    if (c.text.contains("THEORY")) {
      EXPECT_TRUE(out.endsWith(c.text.mid(c.text.lastIndexOf("THEORY")))) << c.what << ":\n" << out.toStdString();
    }
  }
}

// The FITPARAMETER block of a global fit of many runs (300000 parameter
// lines, many of the same number and name): each line finds its parameter
// at once, so the rewrite costs what the file costs; it took time that grew
// with the square of the lines.
TEST(StepRewrite, ManyParameterLinesInLinearTime)
{
  QByteArray text = "global\nFITPARAMETER\n";
  for (int i = 1; i <= 300000; ++i)
    text += QByteArray::number(i % 1000 == 0 ? 5 : i) + (i % 1000 == 0 ? " Bkg 5 0.1 none\n" : " p 1 0.1 none\n");
  text += "THEORY\nasymmetry 1\n";
  const bounded::Outcome o = bounded::RunCode(
      [&](std::string& report) {
        QList<PParam> params;
        if (ReadParams(QString::fromUtf8(text), params) != 1)
          return 1;
        for (PParam& p : params)
          p.step = p.number;
        const QByteArray out = Rewrite(text, params);
        QList<PParam> back;
        if (ReadParams(QString::fromUtf8(out), back) != 1 || back.size() != params.size())
          return 2;
        for (qsizetype i = 0; i < back.size(); ++i)
          if (back[i].step != params[i].number) {
            report = "line " + std::to_string(i) + ": " + back[i].step.toStdString();
            return 3;
          }
        return 0;
      },
      1024 * bounded::kMiB, 60);
  ASSERT_TRUE(o.Normal()) << "signal " << o.signal << " (the watchdog: SIGALRM)";
  EXPECT_EQ(o.exitCode, 0) << o.output;
}

} // namespace

// The ROOT macro of a script's plot entries: one TGraphAsymmErrors per y
// label of every entry on one canvas. The same pass fills the plot
// description that the renderer draws, so macro and picture agree.
#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <iostream>

#include "PFileUtil.h"
#include "PParamDataHandler.h"
#include "PveskHandoff.h"
#include "PveskScript.h"
#include "PveskText.h"

namespace
{

using vesk::Latin1;
using vesk::MacroComment;
using vesk::MacroNum;
using vesk::MacroQuoted;

// The points of one graph. entry is the index into fPlotInfo and label the index into that entry's
// y labels; together they form the graph's name. The four vectors have equal length, since a point
// is added to all of them or to none.
struct DataSet {
  int entry = 0, label = 0;
  std::vector<double> x, y, neg, pos;
};

} // namespace

// Finds the values of a label, first in the collection's own data and then among the script's
// variables, so a collection tag hides a variable of the same name. Null error pointers mean that
// the caller wants no errors, as for x. Returns false when neither source knows the label.
bool PveskScript::labelData(int collIdx, const QString& label, std::vector<double>& values, std::vector<double>* negErr,
                            std::vector<double>* posErr)
{
  PParamDataHandler* store = getParamDataHandler();
  const QList<double> v = store->GetValues(collIdx, label);
  if (!v.isEmpty()) {
    values.assign(v.begin(), v.end());
    if (negErr) {
      const QList<double> n = store->GetNegErr(collIdx, label);
      negErr->assign(n.begin(), n.end());
    }
    if (posErr) {
      const QList<double> p = store->GetPosErr(collIdx, label);
      posErr->assign(p.begin(), p.end());
    }
    return true;
  }
  const int var = getVarIndex(label);
  if (var < 0)
    return false;
  // A variable has one list of errors, used for both directions. It may be shorter than the
  // values; buildMacro fills it up with zeros.
  values = fVarHandler[var].getValues();
  if (negErr)
    *negErr = fVarHandler[var].getErrors();
  if (posErr)
    *posErr = fVarHandler[var].getErrors();
  return true;
}

// Works in three steps: collect the data sets with their ranges, write the data and graph
// definitions, then write the styles and axes while filling spec. Failures, with code -3, occur
// only in the first step, so text and spec are then left as they were.
int PveskScript::buildMacro(const QString& macroPath, const QString& macroName, const QString& plotFileName,
                            QString& text, PveskPlotSpec& spec)
{
  auto labelFailure = [](const char* axis, const QString& label) {
    std::cerr << std::endl
              << "**ERROR** Couldn't get " << axis << "-label '" << label.toUtf8().constData() << "'." << std::endl
              << "          This should never happens." << std::endl;
    return -3;
  };

  // data sets, ranges and normalisation
  QList<DataSet> sets;
  double xMin = 0.0, xMax = 0.0, yMin = 0.0, yMax = 0.0;
  // Starts above anything compared with it: normalised values are at most 1, and a set that is not
  // normalised has no value above 0.
  double smallestNorm = 1.0e10;
  for (qsizetype i = 0; i < fPlotInfo.size(); ++i) {
    const PveskPlotEntry& entry = fPlotInfo[i];
    std::vector<double> x;
    if (!labelData(entry.collIdx, entry.xLabel, x, nullptr, nullptr))
      return labelFailure("x", entry.xLabel);
    // A single infinite x would otherwise become an axis limit. Points dropped later because of
    // their y value or errors still count for the x range.
    std::vector<double> finiteX;
    std::copy_if(x.begin(), x.end(), std::back_inserter(finiteX), [](double v) { return std::isfinite(v); });
    double lo = 0.0, hi = 0.0;
    minMax(finiteX, lo, hi);
    // The first entry sets the range instead of being compared with the initial 0.0, which would
    // otherwise pull the maximum of all-negative data up to 0.
    xMin = i == 0 ? lo : std::min(xMin, lo);
    xMax = i == 0 ? hi : std::max(xMax, hi);
    for (qsizetype j = 0; j < entry.yLabel.size(); ++j) {
      const QString& yLabel = entry.yLabel[j];
      DataSet set;
      set.entry = static_cast<int>(i);
      set.label = static_cast<int>(j);
      std::vector<double> y, neg, pos;
      if (!labelData(entry.collIdx, yLabel, y, &neg, &pos))
        return labelFailure("y", yLabel);
      // The loop below reads x, y and both errors with one index, so the lengths must agree. They
      // can differ when the y label is a variable and the x label a collection tag.
      if (y.size() != x.size()) {
        std::cerr << std::endl
                  << "**ERROR** y-label '" << yLabel.toUtf8().constData() << "' has " << y.size()
                  << " values, x-label '" << entry.xLabel.toUtf8().constData() << "' " << x.size() << "." << std::endl
                  << "          They belong to different collections?" << std::endl;
        return -3;
      }
      // a variable without error variable has no errors: drawn as 0
      neg.resize(y.size(), 0.0);
      pos.resize(y.size(), 0.0);
      for (size_t q = 0; q < y.size(); ++q) {
        // One non-finite number among the four drops the whole point with a warning, which keeps
        // the vectors equally long. The remaining points are still plotted.
        if (!std::isfinite(x[q]) || !std::isfinite(y[q]) || !std::isfinite(neg[q]) || !std::isfinite(pos[q])) {
          std::cerr << std::endl
                    << vesk::NonFinitePointWarning(yLabel.toUtf8().constData(), entry.xLabel.toUtf8().constData(), q,
                                                   x[q], y[q])
                    << std::endl;
          continue;
        }
        set.x.push_back(x[q]);
        set.y.push_back(y[q]);
        // The errors are kept as lengths, as TGraphAsymmErrors expects them: a negative error of
        // -0.2 is stored as 0.2.
        set.neg.push_back(std::fabs(neg[q]));
        set.pos.push_back(std::fabs(pos[q]));
      }
      double setMin = 0.0, setMax = 0.0;
      minMax(set.y, setMin, setMax);
      // Taken before normalisation; yMin and yMax are used only when fNorm is off.
      yMin = sets.isEmpty() ? setMin : std::min(yMin, setMin);
      yMax = sets.isEmpty() ? setMax : std::max(yMax, setMax);
      if (fNorm) {
        // a largest value of 0 (or below) cannot normalise
        const bool normalise = setMax > 0.0;
        if (!normalise)
          std::cerr << std::endl
                    << "**WARNING** the largest value of " << yLabel.toUtf8().constData() << " is " << setMax
                    << ": this data set is not normalised." << std::endl;
        for (size_t q = 0; q < set.y.size(); ++q) {
          if (normalise) {
            // Each set is divided by its own maximum, and its errors with it, so relative errors
            // stay the same: y values 2 and 4 with errors of 0.4 become 0.5 and 1 with errors of
            // 0.1.
            set.y[q] /= setMax;
            set.neg[q] /= setMax;
            set.pos[q] /= setMax;
          }
          smallestNorm = std::min(smallestNorm, set.y[q]);
        }
      }
      sets.append(set);
    }
  }

  // The x axis starts at 0 unless there are negative values. For x from 10 to 100 it runs from 0
  // to 105, for -20 to 80 from -20 to 85.
  const double xLow = std::min(xMin, 0.0);
  const double xHigh = xMax + 0.05 * (xMax - xLow);
  double yLow = 0.0, yHigh = 0.0;
  if (fNorm) {
    // The largest normalised value is 1, so the margin is 5 % of the distance from there to the
    // smallest: 0.2 gives d = 0.04 and an axis from 0.16 to 1.04. Error bars do not count towards
    // the range.
    const double d = 0.05 * (1.0 - smallestNorm);
    yLow = smallestNorm - d;
    yHigh = 1.0 + d;
  } else {
    // For y from 2 to 12, d is 0.5 and the axis runs from 1.5 to 12.5.
    const double d = 0.05 * (yMax - yMin);
    yLow = yMin - d;
    yHigh = yMax + d;
  }

  // the macro text
  size_t arraySize = 512;
  // The macro declares its arrays once and refills them for each set, so they must hold the
  // longest one: 800 points give size 800, and anything up to 512 keeps 512.
  for (const DataSet& s : sets)
    arraySize = std::max(arraySize, s.x.size());
  QStringList l;
  l << QStringLiteral("// --------------------------") << QStringLiteral("// ") + MacroComment(macroPath)
    << QStringLiteral("// ") + QDateTime::currentDateTime().toString(QStringLiteral("yy/MM/dd - HH:mm:ss"))
    << QStringLiteral("// --------------------------") << vesk::MacroPreamble(arraySize) << QString();
  auto graphName = [](const DataSet& s) { return QStringLiteral("g_%1_%2").arg(s.entry).arg(s.label); };
  // The graph is created right after its values are assigned, before the next set overwrites the
  // arrays. This works because TGraphAsymmErrors copies them.
  for (qsizetype n = 0; n < sets.size(); ++n) {
    const DataSet& s = sets[n];
    l << QStringLiteral("  // %1. data set").arg(n + 1) << QStringLiteral("  nn = %1;").arg(s.x.size())
      << QStringLiteral("  // null-values");
    for (size_t q = 0; q < s.x.size(); ++q)
      l << QStringLiteral("  null[%1]=0.0;").arg(q);
    l << QStringLiteral("  // x-values");
    for (size_t q = 0; q < s.x.size(); ++q)
      l << QStringLiteral("  xx[%1]=%2;").arg(q).arg(MacroNum(s.x[q]));
    l << QStringLiteral("  // y-values");
    for (size_t q = 0; q < s.y.size(); ++q)
      l << QStringLiteral("  yy[%1]=%2;").arg(q).arg(MacroNum(s.y[q]));
    l << QStringLiteral("  // yyNegErr-values");
    for (size_t q = 0; q < s.neg.size(); ++q)
      l << QStringLiteral("  yyNegErr[%1]=%2;").arg(q).arg(MacroNum(s.neg[q]));
    l << QStringLiteral("  // yyPosErr-values");
    for (size_t q = 0; q < s.pos.size(); ++q)
      l << QStringLiteral("  yyPosErr[%1]=%2;").arg(q).arg(MacroNum(s.pos[q]));
    l << QString()
      << QStringLiteral("  TGraphAsymmErrors *%1 = new TGraphAsymmErrors(nn, xx, yy, null, null, yyNegErr, yyPosErr);")
             .arg(graphName(s))
      << QString();
  }
  l << QStringLiteral("  //**********") << QStringLiteral("  // plotting ") << QStringLiteral("  //**********")
    << QStringLiteral("  TCanvas *c1 = new TCanvas(\"c1\", %1, 10, 10, 600, 700);").arg(MacroQuoted(macroName))
    << QString();

  // Clears whatever the caller's spec held. The limits and points go in with full precision, while
  // the macro text has them rounded to six digits by MacroNum.
  spec = PveskPlotSpec();
  spec.title = Latin1(macroName);
  spec.xMin = xLow;
  spec.xMax = xHigh;
  spec.yMin = yLow;
  spec.yMax = yHigh;
  for (qsizetype k = 0; k < sets.size(); ++k) {
    const DataSet& s = sets[k];
    PveskPlotGraph graph;
    graph.name = graphName(s);
    graph.x = s.x;
    graph.y = s.y;
    graph.yNegErr = s.neg;
    graph.yPosErr = s.pos;
    // Graphs past the end of the marker list keep the defaults of PveskPlotGraph, colour included.
    // With 16 markers and 10 colours, k = 10 to 15 take a listed marker but the default colour.
    if (k < fMarker.size()) {
      graph.markerStyle = fMarker[k].getMarker();
      graph.markerSize = fMarker[k].getMarkerSize();
      if (k < fColor.size())
        fColor[k].getRGB(graph.red, graph.green, graph.blue);
    }
    spec.graphs.append(graph);

    const QString g = QStringLiteral("  ") + graph.name;
    const QString rgb = QStringLiteral("%1,%2,%3").arg(graph.red).arg(graph.green).arg(graph.blue);
    l << g + QStringLiteral("->SetMarkerStyle(%1);").arg(graph.markerStyle)
      << g + QStringLiteral("->SetMarkerSize(%1);").arg(MacroNum(graph.markerSize))
      << g + QStringLiteral("->SetMarkerColor(TColor::GetColor(%1));").arg(rgb)
      << g + QStringLiteral("->SetLineColor(TColor::GetColor(%1));").arg(rgb)
      << g + QStringLiteral("->SetFillColor(kWhite);");
    // Only the first graph draws the axes ("AP"); the others are added to its frame ("Psame").
    // Titles and limits are therefore set on this one alone, and must cover all sets.
    if (k == 0) {
      const PveskPlotEntry& first = fPlotInfo.first();
      const PveskPlotEntry& own = fPlotInfo[s.entry];
      // only y is normalised: the x title says so
      spec.xTitle = Latin1(getNicerLabel(first.xLabel, false));
      // If the first entry has no y labels, the first graph comes from a later entry. That one has
      // at least one label, or it would have produced no data set.
      spec.yTitle = Latin1(getNicerLabel(first.yLabel.isEmpty() ? own.yLabel.first() : first.yLabel.first()));
      l << g + QStringLiteral("->GetXaxis()->SetTitle(%1);").arg(MacroQuoted(spec.xTitle))
        << g + QStringLiteral("->GetXaxis()->SetTitleSize(0.05);")
        << g + QStringLiteral("->GetXaxis()->SetDecimals(kTRUE);")
        << g + QStringLiteral("->GetXaxis()->SetLimits(%1,%2);").arg(MacroNum(xLow), MacroNum(xHigh))
        << g + QStringLiteral("->GetYaxis()->SetTitle(%1);").arg(MacroQuoted(spec.yTitle))
        << g + QStringLiteral("->GetYaxis()->SetTitleSize(0.05);")
        << g + QStringLiteral("->GetYaxis()->SetTitleOffset(1.30);")
        << g + QStringLiteral("->GetYaxis()->SetRangeUser(%1,%2);").arg(MacroNum(yLow), MacroNum(yHigh))
        << g + QStringLiteral("->Draw(\"AP\");");
    } else {
      l << g + QStringLiteral("->Draw(\"Psame\");");
    }
  }
  l << QStringLiteral("  c1->SetMargin(0.15, 0.05, 0.12, 0.05);") << QStringLiteral("  c1->Update();");
  // Without a plot file name the macro just shows the canvas and saves nothing.
  if (!plotFileName.isEmpty())
    l << QString() << QStringLiteral("  c1->SaveAs(%1);").arg(MacroQuoted(plotFileName));
  l << QStringLiteral("}");
  text = l.join(u'\n') + u'\n';
  return 0;
}

// Runs a "macro <fln>" command: builds the text, then writes it below the save path. Returns -1
// for a wrong word count, -2 when writing fails, or the code of buildMacro.
int PveskScript::macro(const QString& cmd, const QString& plotFileName)
{
  const QStringList words = cmd.split(u' ', Qt::SkipEmptyParts);
  if (words.size() != 2) {
    std::cerr << std::endl
              << "**ERROR** macro command with wrong number of arguments (" << words.size() << ")." << std::endl
              << std::endl;
    return -1;
  }
  const QString name = words[1].trimmed();
  // Plain joining: fSavePath must bring its own trailing "/".
  const QString path = fSavePath + name;
  QString text;
  PveskPlotSpec spec;
  const int rc = buildMacro(path, name, plotFileName, text, spec);
  if (rc != 0)
    return rc;
  std::string error;
  // Reached only with a complete text, so a failed build does not touch an existing macro file.
  if (!pxelo::WriteFileAtomic(path.toLocal8Bit().toStdString(), text.toUtf8().toStdString(), &error)) {
    std::cerr << std::endl
              << "**ERROR** Couldn't open macro file for writting." << std::endl
              << "          " << error << std::endl
              << std::endl;
    return -2;
  }
  return 0;
}

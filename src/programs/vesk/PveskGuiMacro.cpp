// The ROOT macro of the main window's x/y assignments.
#include <QDateTime>
#include <QListWidget>

#include <algorithm>
#include <cmath>
#include <iostream>

#include "PDialogs.h"
#include "PFileUtil.h"
#include "PveskAdmin.h"
#include "PveskGui.h"
#include "PveskText.h"

using vesk::MacroNum;
using vesk::MacroQuoted;
using xelo::gui::Dialogs;

namespace
{

// The data of one graph. The four lists run in parallel, one element per point; createMacro()
// checks that their lengths agree before it keeps a set.
struct MacroSet {
  QString name;
  QList<double> x, y, pos, neg;
};
} // namespace

// Works in three stages: fetch and check all series, build the macro text in memory, then write it
// in one call. An error in the first stage returns before any output exists, and fMacroName is
// kept for another try.
void PveskGui::createMacro()
{
  if (fXY.isEmpty()) {
    Dialogs().Information(this, "createMacro", "No parameter list present.");
    return;
  }
  if (fMacroName.isEmpty())
    fMacroName = "__vesk.C";
  // the bare name stays in fMacroName until the export is complete, so a
  // failed export does not put the directory in front twice
  QString path = fMacroName;
  // A slash is added only where the directory lacks one, so "/tmp" and "/tmp/" give the same path.
  if (!fMacroPath.isEmpty())
    path = fMacroPath + (fMacroPath.endsWith("/") ? "" : "/") + fMacroName;
  const QList<PveskMarker> markers = fAdmin->getMarkers();
  const QList<PveskColor> colors = fAdmin->getColors();

  // The limits start inverted, so the first value between -1e10 and 1e10 replaces both ends;
  // getMinMax() then widens them over all sets.
  double xMin = 1e10, xMax = -1e10, yMin = 1e10, yMax = -1e10;
  QList<MacroSet> sets;
  for (qsizetype i = 0; i < fXY.size(); ++i) {
    const PveskXY& xy = fXY[i];
    const QListWidgetItem* item = fColList->item(xy.getCollectionTag());
    const QString coll = item ? item->text() : QString();
    const QString xLabel = PveskXY::Name(xy.getXlabel());
    bool ok = false;
    const QList<double> x = getValues(coll, xLabel, ok);
    if (!ok) {
      Dialogs().Critical(this, "ERROR", QString("Couldn't get x-axis data from '%1', coll: '%2'").arg(xLabel, coll));
      return;
    }
    getMinMax(x, xMin, xMax);
    // Axes over these two parameters start at zero instead of at the smallest value; a later set
    // with a lower value can still move the limit down.
    if (xLabel == "dataT" || xLabel == "dataE")
      xMin = 0.0;
    for (int j = 0; j < xy.getYlabelSize(); ++j) {
      const QString yLabel = PveskXY::Name(xy.getYlabel(j));
      MacroSet set;
      // The name is built from the x index and the y index, such as g_1_0 for the first y of the
      // second x. The drawing part rebuilds it with the same format, so both places must change
      // together.
      set.name = QString::asprintf("g_%d_%d", static_cast<int>(i), j);
      set.x = x;
      if (!getYSeries(coll, yLabel, set.y, set.pos, set.neg))
        return;
      // The output loops index all lists up to the number of x values; a shorter y or error list
      // would be read past its end.
      if (set.y.size() != x.size() || set.pos.size() != x.size() || set.neg.size() != x.size()) {
        Dialogs().Critical(
            this, "ERROR",
            QString("y-axis data of '%1' (coll: '%2') do not match the %3 x values.").arg(yLabel, coll).arg(x.size()));
        return;
      }
      getMinMax(set.y, yMin, yMax);
      sets.append(set);
    }
  }

  // The arrays in the macro have at least 512 elements and grow to the longest set: sets of 40 and
  // 700 points give 700.
  qsizetype arraySize = 512;
  for (const MacroSet& s : sets)
    arraySize = std::max(arraySize, s.x.size());
  QStringList l;
  l << "// " + vesk::MacroComment(path) << "// " + QDateTime::currentDateTime().toString("yy/MM/dd - HH:mm:ss") << "// "
    << vesk::MacroPreamble(static_cast<size_t>(arraySize));
  for (const MacroSet& s : sets) {
    l << QString() << QString("  nn = %1;").arg(s.x.size()) << QString() << "  // null value vector";
    // The zeros are passed twice to the graph below, as its lower and upper x errors.
    for (qsizetype q = 0; q < s.x.size(); ++q)
      l << QString("  null[%1]=0.0;").arg(q);
    l << "  // xx";
    for (qsizetype q = 0; q < s.x.size(); ++q)
      l << QString("  xx[%1]=%2;").arg(q).arg(MacroNum(s.x[q]));
    l << "  // yy";
    for (qsizetype q = 0; q < s.x.size(); ++q)
      l << QString("  yy[%1]=%2;").arg(q).arg(MacroNum(s.y[q]));
    l << "  // yyPosErr";
    for (qsizetype q = 0; q < s.x.size(); ++q)
      l << QString("  yyPosErr[%1]=%2;").arg(q).arg(MacroNum(s.pos[q]));
    l << "  // yyNegErr";
    // ROOT expects the lower error as a positive length, so the sign is dropped. In the
    // constructor below, the lower errors also come before the upper ones.
    for (qsizetype q = 0; q < s.x.size(); ++q)
      l << QString("  yyNegErr[%1]=%2;").arg(q).arg(MacroNum(std::fabs(s.neg[q])));
    l << QString()
      << QString("  TGraphAsymmErrors *%1 = new TGraphAsymmErrors(nn, xx, yy, null, null, yyNegErr, yyPosErr);")
             .arg(s.name);
  }
  l << QString() << "  //***************"
    << "  // plotting "
    << "  //***************"
    << QString("  TCanvas *c1 = new TCanvas(\"c1\", %1, 10, 10, 600, 700);").arg(MacroQuoted(path)) << QString();

  // every point inside the drawn range, also for negative data
  auto lower = [](double v) { return v - 0.05 * std::fabs(v); };
  // The margin uses the absolute value so that it always points outwards: for data from -10 to 100
  // the drawn range is -10.5 to 105, whereas multiplying -10 by 0.95 would cut off the lowest
  // point.
  auto upper = [](double v) { return v + 0.05 * std::fabs(v); };
  int s = 0; // running graph number: every graph its own marker and colour
  // Walks fXY in the same order as the collecting loop, so each name refers to a graph defined
  // above. An x entry without y labels adds no graph and does not advance s.
  for (qsizetype i = 0; i < fXY.size(); ++i) {
    const PveskXY& xy = fXY[i];
    for (int j = 0; j < xy.getYlabelSize(); ++j, ++s) {
      const QString g = QString::asprintf("  g_%d_%d", static_cast<int>(i), j);
      // Graphs beyond the configured markers get built-in styles: 20 for the very first, otherwise
      // 21 plus the y index, so g_1_1 gets 22.
      if (s < markers.size()) {
        l << g + QString("->SetMarkerStyle(%1);").arg(markers[s].getMarker())
          << g + QString("->SetMarkerSize(%1);").arg(MacroNum(markers[s].getMarkerSize()));
      } else {
        l << (s == 0 ? g + "->SetMarkerStyle(20); // bullet" : g + QString("->SetMarkerStyle(%1);").arg(21 + j))
          << g + "->SetMarkerSize(1.5);";
      }
      // Checked apart from the markers, since the two lists may differ in length; a graph can have
      // a configured marker and still fall back to blue.
      if (s < colors.size()) {
        int r = 0, gr = 0, b = 0;
        colors[s].getRGB(r, gr, b);
        const QString rgb = QString("%1,%2,%3").arg(r).arg(gr).arg(b);
        l << g + QString("->SetMarkerColor(TColor::GetColor(%1));").arg(rgb)
          << g + QString("->SetLineColor(TColor::GetColor(%1));").arg(rgb);
      } else {
        l << g + "->SetMarkerColor(kBlue);" << g + "->SetLineColor(kBlue);";
      }
      l << g + "->SetFillColor(kWhite);";
      // Only the first graph draws the frame (option "A") and carries titles and ranges; the
      // others are drawn into it with "same". That is why its ranges must already cover the data
      // of all sets.
      if (s == 0) {
        l << g + QString("->GetXaxis()->SetTitle(%1);")
                     .arg(MacroQuoted(substituteDefaultLabels(PveskXY::Name(xy.getXlabel()))))
          << g + "->GetXaxis()->SetTitleSize(0.05);"
          << g + QString("->GetXaxis()->SetRangeUser(%1, %2);").arg(MacroNum(lower(xMin)), MacroNum(upper(xMax)))
          << g + QString("->GetYaxis()->SetTitle(%1);")
                     .arg(MacroQuoted(substituteDefaultLabels(PveskXY::Name(xy.getYlabel(j)))))
          << g + "->GetYaxis()->SetTitleSize(0.05);" << g + "->GetYaxis()->SetTitleOffset(1.30);"
          << g + QString("->GetYaxis()->SetRangeUser(%1, %2);").arg(MacroNum(lower(yMin)), MacroNum(upper(yMax)))
          << g + "->GetXaxis()->SetDecimals(kTRUE);" << g + "->Draw(\"AP\");";
      } else {
        l << g + "->Draw(\"Psame\");";
      }
    }
  }
  l << "}";

  std::string error;
  if (!pxelo::WriteFileAtomic(path.toLocal8Bit().toStdString(), (l.join('\n') + '\n').toUtf8().toStdString(), &error)) {
    std::cerr << "\n**ERROR** couldn't write " << path.toStdString() << ": " << error << std::endl;
    Dialogs().Critical(this, "ERROR", "Couldn't open macro file for writting.");
    return;
  }
  // Cleared only after success, so the next call without a name falls back to the default file
  // name.
  fMacroName.clear();
}

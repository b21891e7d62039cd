// Texts and lines shared by the two writers of the fit description.
#ifndef PYFL_WRITE_UTIL_H
#define PYFL_WRITE_UTIL_H

#include <algorithm>
#include <functional>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>

#include "PXeloTypes.h"
#include "StrUtil.h"

namespace yflwrite
{
// Comment after a fittype line; null for a type outside the table.
const char* FitTypeComment(int type);
// Comment after a PLOT line; null for a type outside the table.
const char* PlotTypeComment(int type);
// Local date and time as "YYYY-MM-DD hh:mm:ss".
std::string Now();

// Writes text to a temporary file beside target and renames it over target:
// a failure leaves target as it was and no temporary file behind.
bool ReplaceFile(const std::string& target, const std::string& text);

// The boundaries of a FITPARAMETER line read with 7 values ("none" where
// one is absent); nothing for other lines.
void WriteParamBoundaries(std::ostream& out, const PYflParamStructure& p);

// value as the stream's notation and precision write it, unless that loses
// digits: then the shortest %g text (from 6 significant digits) that reads
// back as value.
inline std::string Exact(const std::ostream& os, double value)
{
  std::ostringstream a;
  a.flags(os.flags());
  a.precision(os.precision());
  a << value;
  // with a point, as the reader reads it, in any locale
  const auto readsBack = [value](const std::string& text) {
    double back = 0.0;
    return strutil::ReadNumber(text, back) == text.size() && back == value;
  };
  if (readsBack(a.str()))
    return a.str();
  std::string text;
  for (int p = 6; p <= 17; ++p) {
    text = strutil::FormatC("%.*g", p, value);
    if (readsBack(text))
      break;
  }
  return text;
}

// value in a field of width columns, in the stream's adjustment, notation
// and precision. A value as wide as its field or wider gets a blank on its
// open side (after it when left-adjusted, before it otherwise), so that it
// never runs into the value next to it.
template <typename T> void Column(std::ostream& out, const T& value, int width)
{
  std::ostringstream s;
  s.flags(out.flags());
  s.precision(out.precision());
  s << value;
  std::string text = s.str();
  if (static_cast<int>(text.size()) >= width)
    text = (out.flags() & std::ios::left) ? text + " " : " " + text;
  out << std::setw(width) << text;
}

// A "t0" or "addt0" line: the keyword in 16 columns, each bin in 8 with one
// decimal, or decimals(bin) when that is more (no digit is dropped).
void WriteT0Line(std::ostream& out, const char* key, const PDoubleVector& bins,
                 const std::function<unsigned int(double)>& decimals);

// The values of a GLOBAL or RUN "fit" line and its end of line: in bins
// ("fgb+n   lgb-m", with the times as a comment when withTimes and they are
// known) or the defined times with decimals(v) decimals each.
template <typename Block>
void WriteFitRangeValues(std::ostream& out, const Block& blk, const std::function<unsigned int(double)>& decimals,
                         bool withTimes)
{
  if (blk.IsFitRangeInBin()) {
    out << "fgb";
    if (blk.GetFitRangeOffset(0) > 0)
      out << "+" << blk.GetFitRangeOffset(0);
    out << "   lgb";
    if (blk.GetFitRangeOffset(1) > 0)
      out << "-" << blk.GetFitRangeOffset(1);
    // The times are known only after a run model set them.
    if (withTimes && blk.GetFitRange(0) != PXELO_UNDEFINED && blk.GetFitRange(1) != PXELO_UNDEFINED) {
      out.precision(std::max(decimals(blk.GetFitRange(0)), decimals(blk.GetFitRange(1))));
      out << "  # in time: " << blk.GetFitRange(0) << ".." << blk.GetFitRange(1) << " (usec)";
    }
  } else {
    for (unsigned int k = 0; k < 2; ++k) {
      const double v = blk.GetFitRange(k);
      if (v == -1.0 || v == PXELO_UNDEFINED)
        continue;
      out << std::setw(7) << std::left << std::fixed << std::setprecision(static_cast<int>(decimals(v))) << v << " ";
    }
  }
  out << std::endl;
}

// The text behind "RUN " or "ADDRUN " for run name idx of a RUN block:
// name, beamline, institute and file format, the last three stored back
// upper-cased ("??" and a diagnostic naming who for a missing entry).
std::string RunNameText(PYflRunBlock& run, unsigned int idx, bool addrun, const char* who);
// A RUN-block line of a parameter number, or "funN" for a FUNCTIONS entry.
void WriteParamOrFunLine(std::ostream& out, const char* key, int no);
// The "map" line of a RUN block, filled up to ten entries with 0.
void WriteMapLine(std::ostream& out, const PIntVector& map);
// The "xy-data" line of a RUN block: indices, or labels when it has them;
// nothing for neither.
void WriteXYDataLine(std::ostream& out, const PYflRunBlock& run);

// FOURIER lines; a value outside its table gets an empty name.
void WriteFourierUnits(std::ostream& out, int units);
void WriteFourierApodization(std::ostream& out, int apodization);
void WriteFourierPlotTag(std::ostream& out, int tag);
// The phase line: paramText when the phases are parameters, else the values;
// nothing when there are neither.
void WriteFourierPhase(std::ostream& out, const PYflFourierStructure& f, const std::string& paramText);
void WriteFourierPhaseCorrectionRange(std::ostream& out, const PYflFourierStructure& f);
void WriteFourierPlotRange(std::ostream& out, const PYflFourierStructure& f, unsigned int decimals);

// PLOT lines. decimals(v) gives the decimals a value needs in fixed notation.
void WritePlotRuns(std::ostream& out, const PYflPlotStructure& plot);
// "range" with the first time range and, when given, the y range; no end of
// line. The plot must have a time range.
void WritePlotRange(std::ostream& out, const PYflPlotStructure& plot,
                    const std::function<unsigned int(double)>& decimals);
} // namespace yflwrite

#endif

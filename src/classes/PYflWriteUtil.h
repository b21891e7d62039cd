// Texts and lines shared by the two writers of the fit description.
#ifndef PYFL_WRITE_UTIL_H
#define PYFL_WRITE_UTIL_H

#include <functional>
#include <ostream>
#include <string>

#include "PXeloTypes.h"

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

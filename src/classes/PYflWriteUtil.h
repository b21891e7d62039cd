// Texts shared by the two writers of the fit description.
#ifndef PYFL_WRITE_UTIL_H
#define PYFL_WRITE_UTIL_H

#include <string>

namespace yflwrite
{
// Comment after a fittype line; null for a type outside the table.
const char* FitTypeComment(int type);
// Comment after a PLOT line; null for a type outside the table.
const char* PlotTypeComment(int type);
// Local date and time as "YYYY-MM-DD hh:mm:ss".
std::string Now();
} // namespace yflwrite

#endif

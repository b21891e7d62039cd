// yfl2yfl: converts a fit description of the pre-2008 syntax line by line
// into the current syntax. The program's main only calls Yfl2YflMain.
#ifndef PYFL2YFL_H
#define PYFL2YFL_H

#include <string>
#include <vector>

namespace pxelo
{

// Exit codes: the usage text 0, a conversion written 1; failures write no
// output file and end with one of the negative codes.
constexpr int YFL2YFL_EXIT_USAGE = 0;
constexpr int YFL2YFL_EXIT_DONE = 1;
constexpr int YFL2YFL_EXIT_INPUT = -1;      // input not readable
constexpr int YFL2YFL_EXIT_OUTPUT = -2;     // output not writable, or the input itself
constexpr int YFL2YFL_EXIT_CONVERSION = -3; // a RUN, THEORY or STATISTIC line cannot be converted
constexpr int YFL2YFL_EXIT_OPTION = -4;     // an unknown option (never taken as a file name)

void yfl2yfl_syntax();
// The rules of the blocks; each rewrites the line in place and reports
// whether it could.
bool yfl2yfl_param(std::string& line);
bool yfl2yfl_run(std::string& line);
// Counts the internal-field lines; the marker becomes 0 for internFld and 1
// for internBsl (-1: none yet).
bool yfl2yfl_theory(std::string& line, int& internalFieldMarker, int& internalFieldCount);
bool yfl2yfl_statistic(std::string& line);
bool yfl2yfl_is_comment(const std::string& line);
bool yfl2yfl_is_whitespace(const std::string& line);
// Every "_x_" becomes the number.
void yfl2yfl_replace(std::string& line, int number);
// The second pass over the converted lines: one new fraction parameter per
// converted internal-field function, numbered into its THEORY line.
bool yfl2yfl_finalize_theory(std::vector<std::string>& lines, int internalFieldCount);
// The whole conversion of a text; false (message printed) when a rule failed.
bool yfl2yfl_convert(const std::string& in, std::string& out);

int Yfl2YflMain(int argc, char* argv[]);

} // namespace pxelo

#endif

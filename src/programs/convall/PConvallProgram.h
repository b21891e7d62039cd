// convall: converts measurement data files from one format into another.
// The command line becomes one conversion request (PConvallInfo) that the
// data-file handler carries out in its conversion mode.
#ifndef PCONVALL_PROGRAM_H
#define PCONVALL_PROGRAM_H

#include <string>
#include <vector>

#include "PRunDataHandler.h"

// Exit statuses of convall.
constexpr int kConvallOk = 0;
constexpr int kConvallConversionFailed = 1;
constexpr int kConvallUsage = -2;

// At most this many run numbers in one request.
constexpr long long kConvallMaxRuns = 100000;

// Prints the usage text to standard output.
void convall_syntax();

// The version line, without its framing empty lines.
std::string ConvallVersion();

// Reads the options (arguments without the program name, at least two)
// into info. Returns -1 when the conversion is to run, otherwise the exit
// status of the program, after its messages and, for errors, the usage.
int ConvallParseOptions(const std::vector<std::string>& args, PConvallInfo& info);

// The whole program: arguments without the program name; the exit status.
int ConvallMain(const std::vector<std::string>& args);

#endif

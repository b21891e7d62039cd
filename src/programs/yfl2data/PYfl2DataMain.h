// The command line and driver of yfl2data, reachable by tests; the
// program's main only calls Yfl2DataMain.
#ifndef PYFL2DATA_MAIN_H
#define PYFL2DATA_MAIN_H

#include <string>
#include <vector>

namespace pxelo
{

// Exit codes of yfl2data. A normal end is 1; every failure is non-zero and
// differs from it. Failures of the run-number digits and range checks and
// of reading the global fit description end with the code of the check
// (-1, -2, -3, -5, ...).
constexpr int YFL2DATA_EXIT_USAGE = 0;        // usage text, version
constexpr int YFL2DATA_EXIT_DONE = 1;         // normal end
constexpr int YFL2DATA_EXIT_ERROR = -1;       // command line, generation or table failure
constexpr int YFL2DATA_EXIT_FIT_OPTIONS = -2; // more than one fitting option
constexpr int YFL2DATA_EXIT_TEMPLATE = -3;    // template of "fit-"/"yfl-" not a run number
constexpr int YFL2DATA_EXIT_RUN_RANGE = -4;   // a run number 0 (or not a number in the run-list file), too many runs
constexpr int YFL2DATA_EXIT_FIT_FAILED = -6;  // at least one fit failed; the table holds the others

using PArgList = std::vector<std::string>;

// The whole text is an unsigned 32-bit number: optional sign, decimal
// digits; a leading '-' gives the two's complement.
bool isNumber(const std::string& text, unsigned int* value = nullptr);
void yfl2data_syntax();
// Removes the first entry equal to option; false when it was there
// ("true" means "not given").
bool yfl2data_useOption(PArgList& args, const std::string& option);
// The first entry that is not an option of yfl2data; empty when all are.
std::string yfl2data_validArguments(const PArgList& args);
// The output file name ("-o<name>" or "-o <name>"; default out.db/out.dat).
std::string yfl2data_outputfile(PArgList& args, bool db);
// "fit" (-1), "fit-<template>[!]" (the template); 0 none, -2 two of them,
// -3 a template that is no run number.
int yfl2data_doFitting(PArgList& args, bool& chain);
// "yfl-<template>": the template (input only); 0 none, -3 no run number.
int yfl2data_doInputCreation(PArgList& args, bool& inputOnly);
// "paramList" with numbers and ranges a-b: -1 on error, else the count.
int yfl2data_paramList(PArgList& args, std::vector<unsigned int>& paramList);
// "--jobs <n>": fits run n at a time where they are independent; 1 without
// the option, -1 for a value that is no number above 0.
int yfl2data_jobs(PArgList& args);

int Yfl2DataMain(int argc, char* argv[]);

} // namespace pxelo

#endif

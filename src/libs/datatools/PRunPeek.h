// runpeek: prints the run header of one data file (XeloRoot, the older ZGO
// ROOT format, KXN-BIN, KXN-RQV, MUD, QHT) on standard output. The file is
// named, or its name is built from a run number, and it is looked for under
// that name, in the working directory and below the startup file's data
// paths.
#ifndef PRUNPEEK_H
#define PRUNPEEK_H

#include <string>
#include <vector>

// Exit statuses of runpeek.
constexpr int kRunpeekOk = 0;
constexpr int kRunpeekError = 1;      // option error, file not found, no format
constexpr int kRunpeekDumpFailed = 2; // the file was found but could not be dumped

void runpeek_syntax();
// Every character a decimal digit (the empty text counts as a number).
bool dump_is_number(const std::string& str);
// The current year (local time), four digits.
std::string dump_current_year();
// File name of a run: "??" when the format has no naming rule.
std::string dump_create_fln(const std::string& runNo, const std::string& year, const std::string& fileFormat, bool pta,
                            const std::string& instrument);
// A readable regular file.
bool dump_file_exists(const std::string& path);
// Instrument, beamline, muon beam momentum, muon species and muon source of
// a KXN-BIN or KXN-RQV file from the instrument token of its path; empty for
// other paths.
std::vector<std::string> runpeek_instrument_info(const std::string& path);

// The dumpers; false when the file could not be dumped.
bool runpeek_root(const std::string& path, const std::string& fileFormat, bool summary);
bool runpeek_kxn_bin(const std::string& path, const std::string& fileFormat);
bool runpeek_mud(const std::string& path, const std::string& fileFormat);
bool runpeek_qht(const std::string& path, const std::string& fileFormat);

// The whole program.
int runpeek_main(int argc, const char* const argv[]);

#endif

// write_xeloRoot_runHeader: a ROOT file holding a complete sample XeloRoot
// run header (one entry of every value type, in every standard folder and a
// few more), for trying readers, dumpers and validators on a known file.
#ifndef PRUNHEADERSAMPLE_H
#define PRUNHEADERSAMPLE_H

#include <string>

class TXeloRunHeader;

// Seconds from start to stop, both "YYYY-MM-DD hh:mm:ss", counted the same
// in every time zone; false when a time does not parse.
bool PRunDurationSeconds(const std::string& start, const std::string& stop, long long& seconds);

// Sets the entries of the sample header.
void PSetSampleRunHeader(TXeloRunHeader& header);

// Writes the header as folder "RunHeader" into a new ROOT file (an existing
// one is replaced). 0 on success; -1, with a message, when the folder cannot
// be filled or the file cannot be written (nothing is left behind then).
int PWriteRunHeaderFile(const std::string& fileName, TXeloRunHeader& header);

// The whole program.
int write_xeloRoot_runHeader_main(int argc, const char* const argv[]);

#endif

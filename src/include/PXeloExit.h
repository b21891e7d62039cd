// The exit statuses of the programs that read a fit description (xelofit,
// xeloview, xelot0), each named once; the README's "Exit statuses" table
// says which program returns which, and when. A program returns them from
// main; the shell shows a negative status as 256 plus it.
#ifndef PXELO_EXIT_H
#define PXELO_EXIT_H

#include <iosfwd>
#include <string>

class PYflHandler;

namespace pxelo
{

// all three
constexpr int kExitOk = 0;
constexpr int kExitUsage = -2;        // the usage text after a command-line error
constexpr int kExitFileNotFound = -3; // the fit description cannot be found or opened
constexpr int kExitSyntaxError = -5;  // the fit description has a syntax error
constexpr int kExitDataMissing = -9;  // a data file cannot be read
constexpr int kExitRunRefused = -10;  // a RUN block the program cannot handle
// xelofit and xelot0
constexpr int kExitNoBackupName = -6; // the ".ybak" copy would be the fit description itself
constexpr int kExitBackupWrite = -7;  // the ".ybak" copy is not written
constexpr int kExitSwap = -12;        // the fit description and its ".ybak" copy are not swapped
constexpr int kExitLocked = -14;      // another program fits or rewrites the fit description
// xeloview and xelot0
constexpr int kExitCanvas = -11; // a canvas cannot be set up
// one program's own
constexpr int kExitNoArguments = -1;       // xeloview: no argument
constexpr int kExitCommands = -11;         // xelofit: the COMMANDS block is refused
constexpr int kExitExport = -12;           // xeloview: an export is not written
constexpr int kExitOutput = -13;           // xelofit: a report, dump or kept copy is not written
constexpr int kExitOutsideHistogram = -13; // xelot0 -g: a first good bin outside its histogram

// What a program prints when its fit description cannot be read, each text
// as it is printed (line ends included).
struct PYflReadMessages {
  std::string syntaxError; // kExitSyntaxError
  std::string notFound;    // kExitFileNotFound
  std::string other;       // any other failure of the reader
};

// Reads the fit description (PYflHandler::ReadYflFile): kExitOk, or after
// the failure's message on out (flushed) kExitSyntaxError,
// kExitFileNotFound or the reader's own status.
int ReadFitDescription(PYflHandler& yfl, const PYflReadMessages& messages, std::ostream& out);

} // namespace pxelo

#endif

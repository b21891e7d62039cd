#ifndef PXELO_VERSION_H
#define PXELO_VERSION_H

#include <string>

// "<program> version: <version>, git-branch: ..., git-rev: ... (<date>)"
std::string PXeloVersionString(const std::string& program);

// On a command line, a lone argument that begins with '-' is an option,
// never a name: a file whose name begins with '-' is given as "./-name".
enum class PXeloOption {
  kNone,    // no option: a name or a value
  kHelp,    // "--help" (also "-h" with short forms)
  kVersion, // "--version" (also "-v" with short forms)
  kUnknown  // any other argument beginning with '-'
};
PXeloOption PXeloOptionKind(const std::string& arg, bool shortForms = false);
// The refusal of an unknown option: ">> <program>: **ERROR** unknown option
// '<arg>'", with fileNames " (a file whose name begins with '-' is given as
// ./<arg>)", and ".".
std::string PXeloUnknownOption(const std::string& program, const std::string& arg, bool fileNames = true);

#endif

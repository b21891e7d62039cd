// The version line shared by the data-file tools.
#ifndef PDATATOOLS_VERSION_H
#define PDATATOOLS_VERSION_H

#include <string>

// "<program> version: <version>, git-branch: ..., git-rev: ... (<date>)
// (<build type>), ROOT-file library version: <version>"
std::string PDataToolVersion(const std::string& program);

#endif

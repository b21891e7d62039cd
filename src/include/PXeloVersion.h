#ifndef PXELO_VERSION_H
#define PXELO_VERSION_H

#include <string>

// "<program> version: <version>, git-branch: ..., git-rev: ... (<date>)"
std::string PXeloVersionString(const std::string& program);

#endif

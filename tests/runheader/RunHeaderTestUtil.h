// Helpers shared by the run-header tests.
#ifndef RUNHEADER_TEST_UTIL_H
#define RUNHEADER_TEST_UTIL_H

#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> SplitLines(const std::string& text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    lines.push_back(line);
  return lines;
}

#endif

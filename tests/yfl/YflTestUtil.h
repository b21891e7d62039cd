// Helpers for the fit-description tests.
#ifndef YFL_TEST_UTIL_H
#define YFL_TEST_UTIL_H

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <unistd.h>

// Writes text to a file below the test temp directory and returns its path.
// The process id keeps test cases that run in parallel apart.
inline std::string WriteTempFile(const std::string& name, const std::string& text)
{
  const std::string path = testing::TempDir() + std::to_string(getpid()) + "_" + name;
  std::ofstream out(path, std::ios::binary);
  out << text;
  return path;
}

inline std::string DataFile(const std::string& name)
{
  return std::string(XELO_TEST_DATA_DIR) + "/yfl/" + name;
}

inline bool Has(const std::string& hay, const std::string& needle)
{
  return hay.find(needle) != std::string::npos;
}

#endif

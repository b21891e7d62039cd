// The locales the number tests run in: the C locale and a comma-decimal one
// (the Qt programs run in the user's locale; scripts/install-deps.sh
// generates the second one).
#ifndef TEST_LOCALES_H
#define TEST_LOCALES_H

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace locales
{

inline const char* const kNames[] = {"C", "de_DE.UTF-8"};

// Sets the C library's locale and restores the old one at the end.
class ScopedCLocale
{
public:
  explicit ScopedCLocale(const std::string& name) : fOld(std::setlocale(LC_ALL, nullptr))
  {
    fOk = std::setlocale(LC_ALL, name.c_str()) != nullptr;
    EXPECT_TRUE(fOk) << "locale " << name << " is not installed (scripts/install-deps.sh installs it)";
  }
  ~ScopedCLocale() { std::setlocale(LC_ALL, fOld.c_str()); }
  ScopedCLocale(const ScopedCLocale&) = delete;
  ScopedCLocale& operator=(const ScopedCLocale&) = delete;
  bool ok() const { return fOk; }

private:
  std::string fOld;
  bool fOk = false;
};

} // namespace locales

#endif

// The locales the number tests run in: the C locale and a comma-decimal one
// (the Qt programs run in the user's locale; scripts/install-deps.sh
// generates the second one).
#ifndef TEST_LOCALES_H
#define TEST_LOCALES_H

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <string>
#include <vector>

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

// A decimal comma in text: a digit, a comma, a digit.
inline bool HasDecimalComma(const std::string& text)
{
  for (size_t i = 1; i + 1 < text.size(); ++i)
    if (text[i] == ',' && std::isdigit(static_cast<unsigned char>(text[i - 1])) &&
        std::isdigit(static_cast<unsigned char>(text[i + 1])))
      return true;
  return false;
}

// The texts of an SVG picture (what its <text> elements hold).
inline std::vector<std::string> SvgTexts(const std::string& svg)
{
  std::vector<std::string> texts;
  for (size_t at = svg.find("<text"); at != std::string::npos; at = svg.find("<text", at + 1)) {
    const size_t b = svg.find('>', at);
    const size_t e = b == std::string::npos ? b : svg.find("</text>", b);
    if (e == std::string::npos)
      break;
    texts.push_back(svg.substr(b + 1, e - b - 1));
  }
  return texts;
}

} // namespace locales

#endif

// What users type into the numeric fields of the Qt programs, in the C and
// a comma-decimal locale, and what each field must make of it: refused with
// the field's message, or taken exactly.
#ifndef TYPED_NUMBERS_H
#define TYPED_NUMBERS_H

#include <QLocale>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace typednumbers
{

// The locales every table runs in (scripts/install-deps.sh installs the
// second one).
inline const char* const kLocales[] = {"C", "de_DE.UTF-8"};

// Sets the C library's and Qt's default locale (widgets made afterwards
// follow it) and restores both at the end.
class ScopedLocale
{
public:
  explicit ScopedLocale(const char* name) : fOld(std::setlocale(LC_ALL, nullptr)), fOldQt(QLocale())
  {
    fOk = std::setlocale(LC_ALL, name) != nullptr;
    EXPECT_TRUE(fOk) << "locale " << name << " is not installed (scripts/install-deps.sh installs it)";
    QLocale::setDefault(std::string(name) == "C" ? QLocale::c() : QLocale(QString::fromLatin1(name)));
  }
  ~ScopedLocale()
  {
    std::setlocale(LC_ALL, fOld.c_str());
    QLocale::setDefault(fOldQt);
  }
  bool ok() const { return fOk; }

private:
  std::string fOld;
  QLocale fOldQt;
  bool fOk = false;
};

enum class Kind { Real, Whole };

// One typed text: what the field shows afterwards (a validator refuses
// letters as they are typed) and the message, %1 the field's name, or an
// empty message when the text is taken exactly.
struct Typed {
  QString typed;
  QString shown;
  QString realMessage;
  QString wholeMessage;
  QString message(Kind kind, const QString& field) const
  {
    const QString& m = kind == Kind::Real ? realMessage : wholeMessage;
    return m.isEmpty() ? QString() : m.arg(field);
  }
};

inline const Typed kTyped[] = {
    {"0,5", "0,5", "%1: '0,5' is no number: the decimal mark is a point.", "%1: '0,5' is no whole number."},
    {"", "", "%1: a number is needed.", "%1: a whole number is needed."},
    {"-", "-", "%1: '-' is no number.", "%1: '-' is no whole number."},
    {"inf", "", "%1: a number is needed.", "%1: a whole number is needed."},
    {"nan", "", "%1: a number is needed.", "%1: a whole number is needed."},
    {"1e400", "1e400", "%1: '1e400' is beyond the range of numbers.", "%1: '1e400' is no whole number."},
    {"1.5e400", "1.5e400", "%1: '1.5e400' is beyond the range of numbers.", "%1: '1.5e400' is no whole number."},
    // below the smallest number: 0, as the reader reads it in any locale
    {"2.5e-330", "2.5e-330", "", "%1: '2.5e-330' is no whole number."},
    {"1e-3", "1e-3", "", "%1: '1e-3' is no whole number."},
    {"2", "2", "", ""},
    {"0.123456789", "0.123456789", "", "%1: '0.123456789' is no whole number."},
};

} // namespace typednumbers

#endif

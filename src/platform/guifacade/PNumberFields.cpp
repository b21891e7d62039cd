/*
 * Applies one rule at two moments: PNumberValidator judges the text while it is typed, and
 * NumberFieldsOk() judges it again when the program takes the values. Both go through
 * IsNumberOf(), so a text the validator finds acceptable gets no error message. SetNumberField()
 * leaves the kind in the validator and the name in a property of the field, and NumberFieldError()
 * reads both back from there.
 */
#include "PNumberFields.h"

#include <QLineEdit>
#include <QVariant>

#include <climits>

#include "PDialogs.h"
#include "StrUtil.h"

namespace xelo::gui
{

namespace
{

const char* const kNameProperty = "xeloNumberFieldName";

// One word: the reader splits its lines at blanks.
bool OneWord(const QString& t)
{
  if (t.isEmpty())
    return false;
  for (QChar c : t)
    if (c.isSpace())
      return false;
  return true;
}

// Characters that may stand in a number, or in a number typed the way of
// another locale; a field keeps them, so that the message can name them.
bool BelongsToNumbers(QChar c)
{
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == ',' || c == 'e' || c == 'E' || c == ' ' ||
         c == '\t';
}

// Cuts at the first underscore, drops a leading f before a capital, then puts a blank where a word
// starts. A run of capitals stays together up to the one that begins a word: "fRFPhase2Max_edit"
// becomes "RF Phase2 Max".
QString Words(const QString& objectName)
{
  QString s = objectName.left(objectName.indexOf('_') < 0 ? objectName.size() : objectName.indexOf('_'));
  if (s.size() > 1 && s[0] == 'f' && s[1].isUpper())
    s.remove(0, 1);
  QString out;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const bool split =
        i > 0 && s[i].isUpper() &&
        (s[i - 1].isLower() || s[i - 1].isDigit() || (s[i - 1].isUpper() && i + 1 < s.size() && s[i + 1].isLower()));
    if (split)
      out += ' ';
    out += s[i];
  }
  return out;
}

} // namespace

bool IsRealNumber(const QString& text)
{
  const QString t = text.trimmed();
  return OneWord(t) && strutil::IsFiniteFloat(t.toStdString());
}

bool IsWholeNumber(const QString& text, int* value)
{
  const QString t = text.trimmed();
  if (!OneWord(t))
    return false;
  // Admits only the digits 0 to 9 and a sign in front. What toInt() can still refuse is a lone
  // sign or a value outside int.
  for (qsizetype i = 0; i < t.size(); ++i)
    if (!(t[i] >= '0' && t[i] <= '9') && !(i == 0 && (t[i] == '+' || t[i] == '-')))
      return false;
  bool ok = false;
  const int v = t.toInt(&ok, 10);
  // On failure value is left untouched, so callers read it only after a true result.
  if (ok && value)
    *value = v;
  return ok;
}

bool IsNumberOf(NumberKind kind, const QString& text)
{
  int value = 0;
  switch (kind) {
  case NumberKind::Real:
    return IsRealNumber(text);
  case NumberKind::Whole:
    return IsWholeNumber(text);
  case NumberKind::Positive:
    return IsWholeNumber(text, &value) && value >= 1;
  }
  return false;
}

double RealValue(const QString& text)
{
  return strutil::Atof(text.trimmed().toStdString());
}

bool HasDecimalComma(const QString& text)
{
  const QString t = text.trimmed();
  QString point = t;
  point.replace(',', '.');
  return t.contains(',') && IsRealNumber(point);
}

QString NumberError(const QString& name, const QString& text, NumberKind kind)
{
  if (IsNumberOf(kind, text))
    return QString();
  const QString t = text.trimmed();
  int value = 0;
  // A whole number that failed as Positive must be below 1, so "0" or "-3" is named by its value
  // here.
  if (kind == NumberKind::Positive && IsWholeNumber(t, &value))
    return QString("%1: %2 is not allowed, it must be at least 1.").arg(name).arg(value);
  if (kind != NumberKind::Real) {
    if (t.isEmpty())
      return QString("%1: a whole number is needed.").arg(name);
    // Finds texts written correctly but too large: "99999999999" is all digits, yet
    // IsWholeNumber() refused it, so only the range can be wrong. The size check keeps a lone "-"
    // out of this case.
    bool digits = OneWord(t);
    for (qsizetype i = 0; i < t.size(); ++i)
      digits = digits && ((t[i] >= '0' && t[i] <= '9') || (i == 0 && (t[i] == '+' || t[i] == '-') && t.size() > 1));
    if (digits)
      return QString("%1: '%2' is beyond the range of whole numbers (%3 to %4).")
          .arg(name, text)
          .arg(INT_MIN)
          .arg(INT_MAX);
    return QString("%1: '%2' is no whole number.").arg(name, text);
  }
  if (t.isEmpty())
    return QString("%1: a number is needed.").arg(name);
  // Comes before the general message so that "0,5" gets the hint about the point.
  if (HasDecimalComma(t))
    return QString("%1: '%2' is no number: the decimal mark is a point.").arg(name, text);
  if (OneWord(t) && strutil::IsFloat(t.toStdString()))
    return QString("%1: '%2' is beyond the range of numbers.").arg(name, text);
  return QString("%1: '%2' is no number.").arg(name, text);
}

PNumberValidator::PNumberValidator(NumberKind kind, QObject* parent) : QValidator(parent), fKind(kind) {}

QValidator::State PNumberValidator::validate(QString& input, int& pos) const
{
  (void)pos;
  if (IsNumberOf(fKind, input))
    return Acceptable;
  // A text such as "1e" or "0,5" stays Intermediate, so it can be completed or explained later; a
  // letter such as "x" makes it Invalid, and the line edit rejects that keystroke.
  for (QChar c : input)
    if (!BelongsToNumbers(c))
      return Invalid;
  return Intermediate;
}

void SetNumberField(QLineEdit* field, NumberKind kind, const QString& name)
{
  // The field is made the parent, because setValidator() takes no ownership; the validator is
  // deleted along with it.
  field->setValidator(new PNumberValidator(kind, field));
  if (!name.isEmpty())
    field->setProperty(kNameProperty, name);
}

QString NumberFieldName(const QLineEdit* field)
{
  const QVariant name = field->property(kNameProperty);
  return name.isValid() ? name.toString() : Words(field->objectName());
}

QString NumberFieldError(const QLineEdit* field, bool allowEmpty)
{
  // Gives null for a field without a validator or with one of another class; such a field is
  // judged as a real number.
  const auto* v = dynamic_cast<const PNumberValidator*>(field->validator());
  const NumberKind kind = v ? v->kind() : NumberKind::Real;
  // Only a truly empty text passes here. A text of blanks goes on to NumberError(), which asks for
  // a number.
  if (allowEmpty && field->text().isEmpty())
    return QString();
  return NumberError(NumberFieldName(field), field->text(), kind);
}

bool NumberFieldsOk(QWidget* parent, const QList<QLineEdit*>& fields, bool allowEmpty)
{
  for (QLineEdit* field : fields) {
    const QString error = NumberFieldError(field, allowEmpty);
    if (!error.isEmpty()) {
      // The focus moves after the box has been answered, and later fields are not looked at, so
      // the user meets one error at a time in the order of fields.
      Dialogs().Critical(parent, "ERROR", error);
      field->setFocus();
      return false;
    }
  }
  return true;
}

} // namespace xelo::gui

// The numeric fields of the Qt programs: one rule for what a user types,
// in any locale. A number is what the fit-description reader takes: one
// word, complete ("-", "1e" are none), a point as the decimal mark, finite
// ("1e400" is none); a whole number is a decimal integer in the range of
// int. A field never turns what is typed into another number: its validator
// keeps every character that belongs to numbers (digits, sign, point, comma,
// exponent, blanks) while typing, refuses the others, and only a complete
// number is acceptable; the program refuses anything else with the field's
// message when it takes the value.
#ifndef XELO_PNUMBERFIELDS_H
#define XELO_PNUMBERFIELDS_H

#include <QList>
#include <QString>
#include <QValidator>

class QLineEdit;
class QWidget;

namespace xelo::gui
{

// A count the reader takes only from 1 on (a packing) is Positive.
enum class NumberKind { Real, Whole, Positive };

// A real number of the fit description (blanks around it allowed).
bool IsRealNumber(const QString& text);
// A whole number (sign allowed, blanks around it); value receives it.
bool IsWholeNumber(const QString& text, int* value = nullptr);
bool IsNumberOf(NumberKind kind, const QString& text);
// The value of a text that passed IsRealNumber, exactly as the reader reads it.
double RealValue(const QString& text);

// A real number typed with a decimal comma ("0,5"); NumberError says that
// the decimal mark is a point.
bool HasDecimalComma(const QString& text);

// Empty when text is a number of its kind, else the message for the field
// called name (an empty text is refused too).
QString NumberError(const QString& name, const QString& text, NumberKind kind);

class PNumberValidator : public QValidator
{
public:
  PNumberValidator(NumberKind kind, QObject* parent);
  State validate(QString& input, int& pos) const override;
  NumberKind kind() const { return fKind; }

private:
  NumberKind fKind;
};

// Gives field the validator of its kind and the name its messages use (by
// default its object name in words: "fFitRangeStart_lineEdit" is "Fit
// Range Start").
void SetNumberField(QLineEdit* field, NumberKind kind, const QString& name = QString());
// The name the messages of field use.
QString NumberFieldName(const QLineEdit* field);
// Empty when field holds a number of its kind, or nothing and allowEmpty;
// else the field's message.
QString NumberFieldError(const QLineEdit* field, bool allowEmpty);
// The first of fields with a NumberFieldError gets its message in an
// "ERROR" box over parent and the focus; true when there is none.
bool NumberFieldsOk(QWidget* parent, const QList<QLineEdit*>& fields, bool allowEmpty);

} // namespace xelo::gui

#endif

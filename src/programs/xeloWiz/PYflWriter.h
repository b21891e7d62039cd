// The text of the fit description the wizard writes: single-histogram and
// asymmetry files from the answers and the instrument's setup, laid out to
// the blank, and the file and run names. Pure functions: the wizard window
// looks everything up first and writes the text in one piece.
#ifndef XELOWIZ_PYFLWRITER_H
#define XELOWIZ_PYFLWRITER_H

#include <QString>

#include "PInstitute.h"
#include "PYflData.h"

namespace xelowiz
{

// The name of the new file: the typed name, or the run number with the
// measurement and fit-type suffixes ("1234_tf_asym"); ".yfl" is appended
// when the name does not end with it. Empty when there is neither a typed
// name nor a run number.
QString YflFileName(const PYflData& data);

// What follows "RUN " in every RUN block: the run-name template with the
// year and the zero-padded run number filled in, then beamline, institute
// and data-file format.
QString RunName(const PInstrument& instrument, const PYflData& data);

// The setup of the answers' name in the list of their type of measurement;
// null when there is none (or the type is not ZF, TF or LF).
const PSetup* FindSetup(const PInstrument& instrument, const PYflData& data);

// A FITPARAMETER line: number right-aligned in 9 columns, two blanks, then
// the texts left-aligned in 11 columns each; the boundaries only when one
// is given (the missing one of the two then written as "none").
QString ParamLine(int number, const QString& name, const QString& value, const QString& step, const QString& posErr,
                  const QString& boundLow, const QString& boundHigh);

// A number as typed: the shortest text that reads back as it (0.123456789,
// not 0.123457), with a point.
QString Num(double value);

// The complete files. dateTime is the STATISTIC line's time stamp.
QString SingleHistoText(const PYflData& data, const PInstrument& instrument, const PSetup& setup,
                        const QString& dateTime);
QString AsymmetryText(const PYflData& data, const PInstrument& instrument, const PSetup& setup,
                      const QString& dateTime);

} // namespace xelowiz

#endif

// One parse of a program of the variable language.
#ifndef PVESKPARSE_H
#define PVESKPARSE_H

#include <string>

#include "PVeskAst.h"
#include "PVeskErrorHandler.h"

namespace vesk
{

// Deepest nesting of parentheses a program may use.
constexpr int kMaxNesting = 256;

// Parses the whole text (errorHandler runs over it) and appends the
// statements to list. True when the grammar matched and consumed the text;
// a program nested deeper than kMaxNesting is refused with a report.
bool ParseProgram(const std::string& text, PErrorHandler& errorHandler, ast::statement_list& list);

} // namespace vesk

#endif

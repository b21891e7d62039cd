// Storing the theory built in the wizard as a theory template of the
// per-user function-definition file: the template block and where it goes
// into the file's text.
#ifndef XELOWIZ_PTEMPLATESAVER_H
#define XELOWIZ_PTEMPLATESAVER_H

#include <QString>

#include "PYflData.h"

namespace xelowiz
{

// "T: " in front of a typed name that does not begin with it.
QString TemplateName(const QString& typed);

// The block of one template: its name, the theory (line feeds as the two
// characters backslash and n), the function lines, the maps and the fit
// parameters, XML-escaped.
QString TemplateBlock(const PYflData& data, const QString& name);

// Puts block into content: in place of the template of the name replace
// (the name exactly as stored), or, with an empty replace, before the
// comment that follows the last template. False with the message when
// the place is not found; content is then unchanged.
bool InsertTemplate(QString& content, const QString& block, const QString& replace, QString& message);

} // namespace xelowiz

#endif

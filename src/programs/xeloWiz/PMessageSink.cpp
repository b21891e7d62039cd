/*
 * Passes messages on to the dialog facade; the shared sink is built on first use.
 */
#include "PMessageSink.h"

namespace xelowiz
{

void PDialogSink::Message(BoxKind kind, const QString& title, const QString& text)
{
  xelo::gui::Dialogs().Message(nullptr, kind, title, text, QMessageBox::Ok);
}

PMessageSink& DialogSink()
{
  static PDialogSink sink;
  return sink;
}

} // namespace xelowiz

// Where the wizard's definitions store and its file readers send their
// messages. The programs show them as message boxes through the dialog
// facade; tests and headless callers install a sink of their own.
#ifndef XELOWIZ_PMESSAGESINK_H
#define XELOWIZ_PMESSAGESINK_H

#include <QString>

#include "PDialogs.h"

namespace xelowiz
{

using xelo::gui::BoxKind;

class PMessageSink
{
public:
  virtual ~PMessageSink() = default;
  virtual void Message(BoxKind kind, const QString& title, const QString& text) = 0;
};

// Message boxes without parent window, one OK button each.
class PDialogSink : public PMessageSink
{
public:
  void Message(BoxKind kind, const QString& title, const QString& text) override;
};

// The sink used when a caller names none (stateless).
PMessageSink& DialogSink();

} // namespace xelowiz

#endif

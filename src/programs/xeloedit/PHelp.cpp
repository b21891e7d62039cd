/*
 * Tries the browser first and falls back to an error box that shows the address as a link.
 */
#include "PHelp.h"

#include <QObject>
#include <QUrl>

#include "PDialogs.h"

void showHelp(QWidget* parent, const QString& url)
{
  using xelo::gui::BoxKind;
  using xelo::gui::Dialogs;
  if (url.isEmpty()) {
    Dialogs().Information(parent, QObject::tr("INFO"), QObject::tr("Will eventually show a help window"));
    return;
  }
  if (!Dialogs().OpenUrl(QUrl(url, QUrl::TolerantMode))) {
    // The box text is rich text, so the address is escaped; a quote in it would otherwise end the
    // href attribute early.
    const QString text = QObject::tr("<p>Sorry: Couldn't open default web-browser for the help.<br>Please try: <a "
                                     "href=\"%1\">xelofit docu</a> in your web-browser.")
                             .arg(url.toHtmlEscaped());
    Dialogs().Message(nullptr, BoxKind::Critical, QObject::tr("FATAL ERROR"), text, QMessageBox::Close);
  }
}

// Opening a help page: the address in the desktop's browser (through the
// dialog facade); an empty address shows a notice instead, so that no page
// is opened that the user did not set.
#ifndef PHELP_H
#define PHELP_H

#include <QString>

class QWidget;

// parent: the parent of the notice for an empty address.
void showHelp(QWidget* parent, const QString& url);

#endif

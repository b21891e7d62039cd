// Preferences and help of the main window.
#include "PTextEdit.h"

#include <QAction>

#include "PAdmin.h"
#include "PDialogs.h"
#include "PHelp.h"
#include "PPrefsDialog.h"
#include "PXeloEditAbout.h"

// Settings change only after OK, and then in fAdmin alone; nothing is written to a file here.
void PTextEdit::xeloPrefs()
{
  if (fAdmin == nullptr)
    return;
  PPrefsDialog* dialog = new PPrefsDialog(fAdmin);
  if (dialog->exec() == QDialog::Accepted) {
    fAdmin->setDarkThemeIconsMenuFlag(dialog->getDarkThemeIconsMenuFlag());
    fAdmin->setDarkThemeIconsToolbarFlag(dialog->getDarkThemeIconsToolbarFlag());
    fAdmin->setXeloviewFourierFlag(dialog->getXeloviewFourierFlag());
    fAdmin->setXeloviewAvgFlag(dialog->getXeloviewAvgFlag());
    fAdmin->setXeloviewOneToOneFlag(dialog->getXeloviewOneToOneFlag());
    fAdmin->setKeepMinuit2OutputFlag(dialog->getKeepMinuitOutputFlag());
    fAdmin->setTitleFromDataFileFlag(dialog->getTitleFromDataFileFlag());
    fAdmin->setEnableXeloT0Flag(dialog->getEnableXeloT0Flag());
    fAdmin->setChisqPerRunBlockFlag(dialog->getPerRunBlockChisqFlag());
    fAdmin->setEstimateN0Flag(dialog->getEstimateN0Flag());
    // The action follows the new flag at once, without a restart.
    if (fXeloT0Action)
      fXeloT0Action->setEnabled(fAdmin->getEnableXeloT0Flag());
    // One number from the dialog becomes two flags that exclude each other: 1 sets ASCII, 2 sets
    // ROOT, and any other value clears both.
    const int dump = dialog->getDump();
    fAdmin->setDumpAsciiFlag(dump == 1);
    fAdmin->setDumpRootFlag(dump == 2);
    fAdmin->setTimeout(dialog->getTimeout());
  }
  // The dialog has no parent that would delete it.
  delete dialog;
  // Runs after Cancel as well.
  followIconSettings();
}

// Without fAdmin there is no address to look up, so nothing happens.
void PTextEdit::helpContents()
{
  if (fAdmin)
    showHelp(this, fAdmin->getHelpUrl("main"));
}

void PTextEdit::helpAboutQt()
{
  xelo::gui::Dialogs().AboutQt(this, QString());
}

void PTextEdit::helpAbout()
{
  // Shown without waiting; it is deleted when it closes.
  PXeloEditAbout* about = new PXeloEditAbout();
  // Must be set before the window can close, since no pointer to it is kept.
  about->setAttribute(Qt::WA_DeleteOnClose);
  about->show();
}

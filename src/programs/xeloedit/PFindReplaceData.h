// The find and replace settings, kept by the main window between searches
// and edited in place by the find and the replace dialog.
#ifndef PFINDREPLACEDATA_H
#define PFINDREPLACEDATA_H

#include <QString>

struct PFindReplaceData {
  QString findText;
  QString replaceText;
  bool caseSensitive = true;
  bool wholeWordsOnly = false;
  bool fromCursor = true;
  bool findBackwards = false;
  bool selectedText = false;
  bool promptOnReplace = true;
};

#endif

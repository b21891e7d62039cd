// The Preferences dialog: the options handed to the suite's programs, the
// icon sets and the way to the data search paths. It changes nothing by
// itself; the main window reads it after OK.
#ifndef PPREFSDIALOG_H
#define PPREFSDIALOG_H

#include <QDialog>

#include <memory>

class PAdmin;
class Ui_PPrefsDialog;

class PPrefsDialog : public QDialog
{
  Q_OBJECT

public:
  explicit PPrefsDialog(PAdmin* admin);
  ~PPrefsDialog() override;

  bool getDarkThemeIconsMenuFlag() const;
  bool getDarkThemeIconsToolbarFlag() const;
  bool getKeepMinuitOutputFlag() const;
  bool getTitleFromDataFileFlag() const;
  bool getEnableXeloT0Flag() const;
  bool getPerRunBlockChisqFlag() const;
  bool getEstimateN0Flag() const;
  bool getXeloviewFourierFlag() const;
  bool getXeloviewAvgFlag() const;
  bool getXeloviewOneToOneFlag() const;
  // 1: dump ascii, 2: dump root, 0: none.
  int getDump() const;
  // The timeout field as a decimal int; 0 when it is none.
  int getTimeout() const;

public slots:
  // refused with the field's message while the timeout is no whole number
  void accept() override;
  void dumpAscii();
  void dumpRoot();
  void handleDefaultPaths();

private:
  PAdmin* fAdmin;
  std::unique_ptr<Ui_PPrefsDialog> fUi;
};

#endif

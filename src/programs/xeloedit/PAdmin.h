// The editor's settings: the preferences file "xeloedit_startup.xml" (the
// flags handed to the suite's programs, icon sets, font, help addresses,
// stored batch options), the recent-file list and the theory-function table.
//
// The preferences file is looked for in the working directory, then in
// "$HOME/.xelofit/xeloedit"; without one the defaults apply and the file
// beside the home directory is the one written. The recent-file list is
// written into that file at once whenever it changes, together with the
// values the file held (changes made in memory are written only by
// savePrefs). Every write replaces the file atomically.
#ifndef PADMIN_H
#define PADMIN_H

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include "PYfl2DataParam.h"

// One entry of the theory-function table.
struct PTheoryItem {
  QString name;       // THEORY keyword
  QString comment;    // written after the parameter numbers
  QString label;      // menu and list text
  QString pixmapName; // formula picture: ":/latex_images/" + name, else drawn from theoryFormula; empty: none
  int params = 0;     // number of parameters
};

// Every value of the preferences file.
struct PAdminValues {
  QString execPath;        // programs directory; empty: the editor's own folder
  QString defaultOpenPath; // start of the open dialog; empty: the working directory
  int timeout = 3600;
  bool keepMinuit2Output = false;
  bool dumpAscii = false;
  bool dumpRoot = false;
  bool titleFromDataFile = false;
  bool chisqPerRunBlock = false;
  bool estimateN0 = true;
  bool enableXeloT0 = true;
  bool darkThemeIconsMenu = false;
  bool darkThemeIconsToolbar = false;
  bool xeloviewFourier = false;
  bool xeloviewAvg = false;
  bool xeloviewOneToOne = false;
  QString fontName = "Monospace";
  int fontSize = 11;
  QMap<QString, QString> helpUrls; // by key; a missing key means no address
  PYfl2DataParam yfl2data;
  QStringList recentFiles; // newest first
};

class PAdmin : public QObject
{
  Q_OBJECT

public:
  static constexpr int kMaxRecentFiles = 5;
  static constexpr const char* kPrefFileName = "xeloedit_startup.xml";

  PAdmin();
  ~PAdmin() override;

  // Recent files (full paths), newest first; at most kMaxRecentFiles.
  int getNumRecentFiles() const { return static_cast<int>(fValues.recentFiles.size()); }
  QString getRecentFile(int i) const;
  void addRecentFile(const QString& path);

  // The theory-function table: the built-in functions of the fit, in their
  // order, and userFcn.
  unsigned int getTheoryCounts() const { return static_cast<unsigned int>(fTheory.size()); }
  unsigned int getTheoryItemCount() const { return getTheoryCounts(); }
  const PTheoryItem* getTheoryItem(unsigned int i) const;

  // Help addresses by key ("main", "title", "parameters", "theory",
  // "functions", "run", "fourier", "plot", "xeloFT", "yfl2data"); empty when
  // none is set (the default for every key).
  QString getHelpUrl(const QString& key) const { return fValues.helpUrls.value(key); }

  // Non-zero when the file was read; then its values replace the current
  // ones and it becomes the file the recent files go to. On failure nothing
  // changes and getLastError() says why.
  int loadPrefs(const QString& path);
  // Non-zero when the current values were written to path.
  int savePrefs(const QString& path);
  QString getLastError() const { return fLastError; }
  // The preferences file found at start-up, else the one below the home
  // directory (empty without HOME).
  QString getDefaultPrefPathName() const { return fDefaultPrefPathName; }
  // The preferences file in use (the recent files are written there).
  QString getPrefPathName() const { return fPrefPathName; }

  QString getExecPath() const;
  QString getDefaultOpenPath() const;
  int getTimeout() const { return fValues.timeout; }
  bool getKeepMinuit2OutputFlag() const { return fValues.keepMinuit2Output; }
  bool getDumpAsciiFlag() const { return fValues.dumpAscii; }
  bool getDumpRootFlag() const { return fValues.dumpRoot; }
  bool getTitleFromDataFileFlag() const { return fValues.titleFromDataFile; }
  bool getChisqPerRunBlockFlag() const { return fValues.chisqPerRunBlock; }
  bool getEstimateN0Flag() const { return fValues.estimateN0; }
  bool getEnableXeloT0Flag() const { return fValues.enableXeloT0; }
  bool getDarkThemeIconsMenuFlag() const { return fValues.darkThemeIconsMenu; }
  bool getDarkThemeIconsToolbarFlag() const { return fValues.darkThemeIconsToolbar; }
  bool getXeloviewFourierFlag() const { return fValues.xeloviewFourier; }
  bool getXeloviewAvgFlag() const { return fValues.xeloviewAvg; }
  bool getXeloviewOneToOneFlag() const { return fValues.xeloviewOneToOne; }
  QString getFontName() const { return fValues.fontName; }
  int getFontSize() const { return fValues.fontSize; }
  const PYfl2DataParam& getYfl2DataParam() const { return fValues.yfl2data; }

  void setTimeout(int seconds) { fValues.timeout = seconds; }
  void setKeepMinuit2OutputFlag(bool on) { fValues.keepMinuit2Output = on; }
  void setDumpAsciiFlag(bool on) { fValues.dumpAscii = on; }
  void setDumpRootFlag(bool on) { fValues.dumpRoot = on; }
  void setTitleFromDataFileFlag(bool on) { fValues.titleFromDataFile = on; }
  void setChisqPerRunBlockFlag(bool on) { fValues.chisqPerRunBlock = on; }
  void setEstimateN0Flag(bool on) { fValues.estimateN0 = on; }
  void setEnableXeloT0Flag(bool on) { fValues.enableXeloT0 = on; }
  void setDarkThemeIconsMenuFlag(bool on) { fValues.darkThemeIconsMenu = on; }
  void setDarkThemeIconsToolbarFlag(bool on) { fValues.darkThemeIconsToolbar = on; }
  void setXeloviewFourierFlag(bool on) { fValues.xeloviewFourier = on; }
  void setXeloviewAvgFlag(bool on) { fValues.xeloviewAvg = on; }
  void setXeloviewOneToOneFlag(bool on) { fValues.xeloviewOneToOne = on; }
  void setFontName(const QString& family) { fValues.fontName = family; }
  void setFontSize(int points) { fValues.fontSize = points; }

  const PAdminValues& values() const { return fValues; }

private:
  PAdminValues fValues;      // in memory
  PAdminValues fFileValues;  // as in fPrefPathName (the recent files excepted)
  bool fFileWritable = true; // false while fPrefPathName could not be read
  QString fPrefPathName;
  QString fDefaultPrefPathName;
  QString fLastError;
  QVector<PTheoryItem> fTheory;

  void saveRecentFiles();
};

// The preferences file as text, and read back; pure functions over the
// values (readPrefsXml returns false and sets error on a fault).
QByteArray writePrefsXml(const PAdminValues& values);
bool readPrefsXml(const QByteArray& xml, PAdminValues& values, QString& error);

// The theory-function table of the editor.
QVector<PTheoryItem> defaultTheoryTable();
// The formula (rich text) whose picture the table names pictureName; empty
// for a name the table does not give.
QString theoryFormula(const QString& pictureName);

#endif

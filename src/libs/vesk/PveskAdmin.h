// The plotter's settings: recent files, the dark-theme wish and the graph
// styles (markers, colours) of "vesk_startup.xml". The file is found (or
// written from the built-in default) and read once when the object is
// built; only the recent-file block is written back, atomically, when it
// is destroyed. Reports go to a PveskReporter: dialogs in the main window,
// standard error in script mode.
#ifndef PVESKADMIN_H
#define PVESKADMIN_H

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include "PveskStyle.h"

class PveskReporter;
class QIODevice;

class PveskAdmin : public QObject
{
public:
  // reporter null: the process's default (standard error).
  explicit PveskAdmin(PveskReporter* reporter = nullptr);
  ~PveskAdmin() override;

  void addRecentFile(QString path);
  int getNumRecentFiles() const { return static_cast<int>(fRecentFile.size()); }
  QString getRecentFile(int idx) const;
  void saveRecentFiles();

  bool getDarkThemeFlag() const { return fDarkThemeFlag; }
  void setDarkThemeFlag(bool flag) { fDarkThemeFlag = flag; }

  QList<PveskMarker> getMarkers() const { return fMarker; }
  QList<PveskColor> getColors() const { return fColor; }
  void setMarker(int marker, double size);
  PveskMarker getMarker(int idx) const;
  void setColor(int r, int g, int b, const QString& name);
  void getColor(const QString& name, int& r, int& g, int& b) const;
  // Positions count from 0; every position outside the list gives -1, -1, -1.
  void getColor(int idx, int& r, int& g, int& b) const;

  void createVeskStartupFile();

  // The file the settings were read from (empty when none was found).
  QString fileName() const { return fFileName; }
  PveskReporter& reporter() const;

private:
  PveskReporter* fReporter;
  QString fFileName;
  QStringList fRecentFile;
  bool fDarkThemeFlag = false;
  QList<PveskMarker> fMarker;
  QList<PveskColor> fColor;
};

class PveskAdminXMLParser
{
public:
  PveskAdminXMLParser(const QString& fln, PveskAdmin* admin);
  virtual ~PveskAdminXMLParser() = default;
  virtual bool isValid() const { return fValid; }

private:
  enum EAdminKeyWords { eEmpty, eRecentFile, eDarkTheme, eMarker, eColor };

  bool parse(QIODevice* device);
  bool startElement();
  bool characters();
  bool endElement();

  QXmlStreamReader fXml;
  PveskAdmin* fAdmin;
  bool fValid = false;
  EAdminKeyWords fKey = eEmpty;
};

#endif

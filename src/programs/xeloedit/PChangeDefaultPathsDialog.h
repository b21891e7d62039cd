// The data search paths of the fitting programs: the data_path lines of
// "xelofit_startup.xml", shown, edited and written back into that file
// (every other line of it stays as it is).
#ifndef PCHANGEDEFAULTPATHSDIALOG_H
#define PCHANGEDEFAULTPATHSDIALOG_H

#include <QDialog>
#include <QObject>
#include <QStringList>
#include <QXmlStreamReader>

#include <memory>

class PDefaultPaths : public QObject
{
  Q_OBJECT

public:
  // Finds the startup file and reads its data paths.
  PDefaultPaths();

  virtual bool isValid() { return fValid; }
  virtual void appendDefaultPath(QString str) { fDefaultPath << str; }
  virtual QStringList* getDefaultPathList() { return &fDefaultPath; }
  virtual QString getPrefPathName() { return fPrefPathName; }

private:
  bool fValid = true;
  QString fPrefPathName;
  QStringList fDefaultPath;
};

// The places of the startup file in the order they are tried: the working
// directory, "$HOME/.xelofit", $XELOFITPATH, "$ROOTSYS/bin" (an unset or
// empty variable's place is skipped).
QStringList startupFileCandidates();
// The first candidate that exists, else the last one.
QString findStartupFile();

class PDefaultPathsXMLParser
{
public:
  PDefaultPathsXMLParser(const QString& fln, PDefaultPaths* defaultPaths);
  virtual ~PDefaultPathsXMLParser() = default;

  virtual bool isValid() { return fValid; }

private:
  enum EKeyWords { eEmpty, eDataPath };

  bool parse(QIODevice* device);
  bool startDocument();
  bool startElement();
  bool endElement();
  bool characters();
  bool endDocument();

  QXmlStreamReader fXml;
  bool fValid = false;
  EKeyWords fKeyWord = eEmpty;
  bool fElementOpen = false;
  QString fText; // the text of the open data_path element
  PDefaultPaths* fDefaultPaths;
};

// The lines of a startup file with its data paths replaced: the first
// data_path line becomes the list, later ones go; without one the list goes
// in front of the closing "</xelofit>" line. placed is false when the list
// found no place. Every line ends with a newline.
QString rewriteDataPaths(const QStringList& lines, const QStringList& paths, bool* placed = nullptr);

class Ui_PChangeDefaultPathsDialog;

class PChangeDefaultPathsDialog : public QDialog
{
  Q_OBJECT

public:
  PChangeDefaultPathsDialog();
  ~PChangeDefaultPathsDialog() override;

  // The startup file was read and the form built.
  bool isValid() const { return fUi != nullptr; }

public slots:
  void addItem();
  void deleteItem();
  // Writes the list into the startup file; the dialog closes only when
  // that succeeded.
  void saveDefaultPathList();

private:
  std::unique_ptr<PDefaultPaths> fDefaultPath;
  std::unique_ptr<Ui_PChangeDefaultPathsDialog> fUi;
};

#endif

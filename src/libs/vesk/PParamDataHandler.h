// The collection store of the parameter plotter: the loaded collections in
// loading order, lookups by position and by exact (case-sensitive) name,
// first match winning, and the readers of DB tables, column tables and lists
// of fit descriptions (turned into a DB table by the child yfl2data).
//
// Collections are held through shared pointers: a pointer handed out stays
// valid (and keeps the collection it was taken from) when the store later
// grows, replaces or removes collections.
#ifndef PPARAMDATAHANDLER_H
#define PPARAMDATAHANDLER_H

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

#include "PveskCollection.h"

class PveskReporter;

class PParamDataHandler : public QObject
{
  Q_OBJECT

public:
  explicit PParamDataHandler(QObject* parent = nullptr);

  // Where the question for a collection name of a list of fit descriptions
  // goes; null: the process's default reporter (standard error, no dialog).
  void SetReporter(PveskReporter* reporter) { fReporter = reporter; }
  // Longest wait for yfl2data, in milliseconds (30 s by default); a child
  // still running then is terminated.
  void SetChildTimeout(int ms) { fChildTimeoutMs = ms; }

  void NewCollection(const QString& name);
  int GetNoOfCollections() const { return static_cast<int>(fCollection.size()); }
  PveskCollection GetCollection(int idx, bool& ok) const;
  std::shared_ptr<PveskCollection> GetCollection(int idx) const;
  PveskCollection GetCollection(const QString& name, bool& ok) const;
  std::shared_ptr<PveskCollection> GetCollection(const QString& name) const;
  int GetCollectionIndex(const QString& name) const;
  QString GetCollectionName(int idx) const;
  // One element per run: the value (positive, negative error) of the
  // parameter found by name in the first run, taken by position from every
  // run. Empty when the collection or parameter is unknown.
  QList<double> GetValues(const QString& collName, const QString& paramName) const;
  QList<double> GetPosErr(const QString& collName, const QString& paramName) const;
  QList<double> GetNegErr(const QString& collName, const QString& paramName) const;
  // The same for the collection at position collIdx (names need not be
  // unique, positions are).
  QList<double> GetValues(int collIdx, const QString& paramName) const;
  QList<double> GetPosErr(int collIdx, const QString& paramName) const;
  QList<double> GetNegErr(int collIdx, const QString& paramName) const;
  void RemoveCollection(const QString& name);
  // Puts coll at position idx (0 <= idx < count); holders of the old
  // pointer keep the old collection.
  void ReplaceCollection(const PveskCollection& coll, int idx);
  // Writes the whole store to standard output.
  void Dump() const;

  // Reads the files and appends one collection per table (one for a list of
  // fit descriptions); true when all were read. errorMsg is set on failure.
  bool ReadParamFile(QStringList fln, QString& errorMsg);
  PveskCollection ReadDbFile(const QString& fln, bool& valid, QString& errorMsg) const;
  PveskCollection ReadColumnParamFile(const QString& fln, bool& valid, QString& errorMsg) const;
  // The yfl2data arguments and working directory for a list of fit
  // descriptions <run><extension>.yfl of one directory.
  bool analyzeFileList(const QStringList& fln, const QString& collName, QStringList& argList, QString& workDir,
                       QString& errorMsg) const;

signals:
  void newData();

private:
  enum class Series { Value, PosErr, NegErr };
  static QList<double> GetSeries(const PveskCollection* coll, const QString& paramName, Series what);
  bool ReadYflList(const QStringList& fln, QString& errorMsg);

  QList<std::shared_ptr<PveskCollection>> fCollection;
  PveskReporter* fReporter = nullptr;
  int fChildTimeoutMs = 30000;
};

#endif

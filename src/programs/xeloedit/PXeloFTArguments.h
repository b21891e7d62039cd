// The argument list of the Fourier tool xeloFT as the editor's option
// dialog builds it, and the reading back of such a list into the dialog's
// fields: pure functions over the form's values.
#ifndef PXELOFTARGUMENTS_H
#define PXELOFTARGUMENTS_H

#include <QString>
#include <QStringList>

// The values of the option dialog's widgets and its file lists (entry k of
// a dirs/names pair is one file: dir + "/" + name).
struct PXeloFTOptions {
  bool currentYflFile = false;
  QString currentYflPath; // the fit description of the editor's current tab
  QStringList yflDirs, yflNames;
  QStringList dataDirs, dataNames;
  QString bkgStartBin, bkgEndBin;
  QString apodization = "none"; // "none", "weak", "medium", "strong"
  QString packing = "1";
  QString timeRangeStart, timeRangeEnd;
  QString histoList;               // blank-separated
  QString t0List;                  // blank-separated
  QString fourierOption = "UnDef"; // "UnDef", "real", "imag", "real+imag", "power", "phase"
  QString units = "UnDef";         // "UnDef", "Gauss", "Tesla", "MHz", "Mc/s"
  QString fourierPower;
  QString lifetimeCorrection;
  QString fourierRangeStart, fourierRangeEnd;
  bool averageAll = false;
  bool averagePerDataSet = false;
  bool createYflFile = false;
  QString templateFileName; // of --create-yfl-file
  QString title;
};

// The command-line words for xeloFT, one per item.
QStringList XeloFTArguments(const PXeloFTOptions& options);

// Reads a list made by XeloFTArguments back into options: leading fit
// descriptions, then the option words (other items are skipped). Fields the
// list does not name keep their values; "Current yfl-File" is never set.
void ReadXeloFTArguments(const QStringList& args, PXeloFTOptions& options);

// path split at its last "/"; a path without "/" lies in ".".
void SplitFilePath(const QString& path, QString& dir, QString& name);
// Each of paths split, appended to dirs and names.
void SplitFilePaths(const QStringList& paths, QStringList& dirs, QStringList& names);

#endif

/*
 * Turns the option form's values into the word list for xeloFT and reads such a list back into the
 * form's fields. Writing goes through the options in a fixed order, with small helpers that leave
 * out an option whose field is empty; reading walks the list once with a cursor that each option
 * moves past its own values. Both directions must agree on the option words and on "UnDef" for an
 * unset choice, so a new option needs a branch in each.
 */
#include "PXeloFTArguments.h"

namespace
{

// Stops at the shorter list, so a name without a directory is dropped instead of being read out of
// range.
QStringList Paths(const QStringList& dirs, const QStringList& names)
{
  QStringList paths;
  for (int k = 0; k < names.size() && k < dirs.size(); ++k)
    paths << dirs[k] + "/" + names[k];
  return paths;
}

// A range goes out only with both ends: "10" and an empty end leave the option out altogether.
void AddPair(QStringList& args, const char* option, const QString& a, const QString& b)
{
  if (!a.isEmpty() && !b.isEmpty())
    args << option << a << b;
}

// Each word becomes an item of its own: "1 3  5" gives the option and three items, the double
// blank adding none.
void AddWords(QStringList& args, const char* option, const QString& field)
{
  if (!field.isEmpty())
    args << option << field.split(' ', Qt::SkipEmptyParts);
}

// text when it is one of items, else fallback.
QString OneOf(const QString& text, const QStringList& items, const QString& fallback)
{
  return items.contains(text) ? text : fallback;
}

} // namespace

void SplitFilePath(const QString& path, QString& dir, QString& name)
{
  // "data/147.yfl" gives "data" and "147.yfl"; "/147.yfl" gives an empty directory, which Paths
  // joins to "/147.yfl" again.
  const int slash = path.lastIndexOf('/');
  if (slash < 0) {
    dir = ".";
    name = path;
    return;
  }
  dir = path.left(slash);
  name = path.mid(slash + 1);
}

void SplitFilePaths(const QStringList& paths, QStringList& dirs, QStringList& names)
{
  for (const QString& path : paths) {
    QString dir, name;
    SplitFilePath(path, dir, name);
    dirs << dir;
    names << name;
  }
}

QStringList XeloFTArguments(const PXeloFTOptions& o)
{
  QStringList args;
  // The current tab's file stands in for both lists, so chosen data files are not passed with it.
  if (o.currentYflFile) {
    args << o.currentYflPath;
  } else {
    args << Paths(o.yflDirs, o.yflNames);
    if (!o.dataNames.isEmpty())
      args << "-df" << Paths(o.dataDirs, o.dataNames);
  }
  AddPair(args, "-br", o.bkgStartBin, o.bkgEndBin);
  if (o.fourierOption != "UnDef")
    args << "-fo" << o.fourierOption;
  args << "-ap" << o.apodization;
  if (!o.fourierPower.isEmpty())
    args << "-fp" << o.fourierPower;
  if (o.units != "UnDef")
    args << "-u" << o.units;
  AddPair(args, "-fr", o.fourierRangeStart, o.fourierRangeEnd);
  AddPair(args, "-tr", o.timeRangeStart, o.timeRangeEnd);
  AddWords(args, "--histo", o.histoList);
  if (o.averageAll)
    args << "-a";
  if (o.averagePerDataSet)
    args << "-ad";
  AddWords(args, "--t0", o.t0List);
  if (!o.packing.isEmpty())
    args << "-pa" << o.packing;
  if (!o.title.isEmpty())
    args << "--title" << o.title;
  if (o.createYflFile)
    args << "--create-yfl-file" << o.templateFileName;
  if (!o.lifetimeCorrection.isEmpty())
    args << "-lc" << o.lifetimeCorrection;
  return args;
}

void ReadXeloFTArguments(const QStringList& args, PXeloFTOptions& o)
{
  int p = 0;
  const int n = static_cast<int>(args.size());
  // The next item, or an empty text past the end of the list.
  auto next = [&]() { return p < n ? args[p++] : QString(); };
  // The items up to the next option word.
  auto values = [&]() {
    QStringList v;
    // An item beginning with '-' ends the values and stays in the list, where the main loop takes
    // it as the next option.
    while (p < n && !args[p].startsWith('-'))
      v << args[p++];
    return v;
  };

  QStringList leading;
  // Only the items ahead of the first one without ".yfl" are fit descriptions; a later file name
  // belongs to the option before it.
  while (p < n && args[p].contains(".yfl"))
    leading << args[p++];
  SplitFilePaths(leading, o.yflDirs, o.yflNames);

  while (p < n) {
    const QString option = args[p++];
    if (option == "-df") {
      SplitFilePaths(values(), o.dataDirs, o.dataNames);
    } else if (option == "-br") {
      o.bkgStartBin = next();
      o.bkgEndBin = next();
    } else if (option == "-fo") {
      // An unknown word, or the empty text of a missing one, becomes "UnDef", which the writing
      // side leaves out.
      o.fourierOption = OneOf(next(), {"real", "imag", "real+imag", "power", "phase"}, "UnDef");
    } else if (option == "-ap") {
      o.apodization = OneOf(next(), {"weak", "medium", "strong"}, "none");
    } else if (option == "-fp") {
      o.fourierPower = next();
    } else if (option == "-u") {
      o.units = OneOf(next(), {"Gauss", "Tesla", "MHz", "Mc/s"}, "UnDef");
    } else if (option == "-fr") {
      o.fourierRangeStart = next();
      o.fourierRangeEnd = next();
    } else if (option == "-tr") {
      o.timeRangeStart = next();
      o.timeRangeEnd = next();
    } else if (option == "--histo") {
      o.histoList = values().join(' ');
    } else if (option == "-a") {
      o.averageAll = true;
    } else if (option == "-ad") {
      o.averagePerDataSet = true;
    } else if (option == "--t0") {
      o.t0List = values().join(' ');
    } else if (option == "-pa") {
      o.packing = next();
    } else if (option == "--title") {
      o.title = next();
    } else if (option == "--create-yfl-file") {
      o.templateFileName = next();
      o.createYflFile = true;
    } else if (option == "-lc") {
      o.lifetimeCorrection = next();
    }
  }
}

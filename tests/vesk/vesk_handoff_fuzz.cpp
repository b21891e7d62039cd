// Fuzz target: any bytes as the two files of the plot hand-off. As the data
// file, the text is read as vesk_plot reads it (ReadPlotData), listed and
// exported; what was read is written again as vesk writes it
// (WriteDataText) and must read back with the same collections and numbers.
// As key file 0 of a hand-off folder, it is read as vesk_plot reads it
// (ReadKeyFile), and vesk's instance claim must cope with it (the queue of
// the instance it claims goes again with the claim).
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzScratch.h"
#include "PveskHandoff.h"
#include "PveskText.h"

namespace
{

[[noreturn]] void Fail(const char* what, const QString& text)
{
  std::fprintf(stderr, "vesk_handoff_fuzz: %s:\n%s\n", what, text.toUtf8().constData());
  std::abort();
}

// The numbers of the collections as the data file writes them.
QString Numbers(const QList<vesk::PDataCollection>& collections)
{
  QString s;
  for (const vesk::PDataCollection& c : collections) {
    s += QStringLiteral("collection %1 y %2\n").arg(c.xValue.size()).arg(c.yLabel.size());
    for (double x : c.xValue)
      s += vesk::MacroNum(x) + u' ';
    // the y lists of the labels (a damaged file may leave more behind)
    for (int j = 0; j < c.yLabel.size() && j < c.yValue.size(); ++j)
      for (const vesk::PDataPoint& p : c.yValue[j])
        s += vesk::MacroNum(p.y) + u' ' + vesk::MacroNum(p.eYpos) + u' ' + vesk::MacroNum(p.eYneg) + u' ';
    s += u'\n';
  }
  return s;
}

void DataFile(const std::string& dir)
{
  const QString path = QString::fromStdString(dir + "/_vesk_1_1.dat");
  QList<vesk::PDataCollection> read;
  QString error;
  vesk::ReadPlotData(path, read, error);
  (void)vesk::DebugListing(read);
  (void)vesk::ExportText(read);

  QList<vesk::PveskHandoffSet> sets;
  for (const vesk::PDataCollection& c : read) {
    vesk::PveskHandoffSet set;
    set.collName = c.name;
    set.xTitle = c.xLabel;
    set.x = c.xValue;
    for (int j = 0; j < c.yLabel.size(); ++j) {
      vesk::PveskHandoffY y;
      y.title = c.yLabel[j];
      if (j < c.yValue.size())
        for (const vesk::PDataPoint& p : c.yValue[j]) {
          y.value.push_back(p.y);
          y.posErr.push_back(p.eYpos);
          y.negErr.push_back(p.eYneg);
        }
      set.y.append(y);
    }
    sets.append(set);
  }
  QStringList warnings;
  const QString text = vesk::WriteDataText(path, QDateTime::fromSecsSinceEpoch(0), sets, false, warnings, error);
  if (!error.isEmpty())
    return; // a collection the reader left uneven: vesk never writes one
  QList<vesk::PDataCollection> back;
  if (vesk::ParsePlotData(text, back, error) != 0)
    Fail(error.toUtf8().constData(), text);
  if (Numbers(back) != Numbers(read))
    Fail("the written data read back differently", text);
}

void KeyFile(const std::string& dir, const uint8_t* data, size_t size)
{
  const QString folder = QString::fromStdString(dir);
  fuzz::WriteBytes(vesk::KeyFilePath(folder, 0).toStdString(), data, size);
  QString exePath, error;
  vesk::ReadKeyFile(vesk::KeyFilePath(folder, 0), exePath, error);
  vesk::PveskInstanceClaim claim;
  if (claim.Claim(folder, folder + QStringLiteral("/no_such_program"), error) && claim.Instance() > 1)
    Fail("a free instance was skipped", QString::number(claim.Instance()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string dir = fuzz::FreshInput("_vesk_1_1.dat", data, size);
  DataFile(dir);
  KeyFile(dir, data, size);
  return 0;
}

// Fuzz target: any bytes as a plotter script, read (vesk_script_read) and
// pre-checked (vesk_script_syntax_check) as "vesk -s" does. A script that
// passes is run by PveskScript in a folder of its own holding the tables
// "scan.db" and "scan.dat", with a renderer that draws nothing; to keep the
// run inside that folder, scripts that name a path ('/'), that set the load
// or save path, or that would load fit descriptions (and so start yfl2data)
// are only pre-checked. Nothing may crash.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <iostream>
#include <string>

#include "FuzzScratch.h"
#include "PveskScript.h"
#include "PveskScriptCheck.h"
#include "VeskFuzzUtil.h"

namespace
{

const char* const kDb =
    "TITLE\nscan\n\nData dataT Sigma Asym RUN\n\\-e\n"
    "dataT = 10, 0.1, 0.1,\\\nSigma = 2, 0.2, -0.2,\\\nAsym = 0.2, 0.01, -0.01,\\\n2041,,, run 2041\n"
    "dataT = 60, 0.1, 0.1,\\\nSigma = 3, 0.25, -0.25,\\\nAsym = 0.21, 0.01, -0.01,\\\n2042,,, run 2042\n";
const char* const kDat = "dataT dataTErr Sigma SigmaPosErr SigmaNegErr RUN\n"
                         "10 0.1 2 0.2 0.2 2041\n60 0.1 3 0.25 0.25 2042\n110 0.1 4 0.3 0.3 2043\n";

class NoRenderer : public PveskPlotRenderer
{
public:
  bool Render(const PveskPlotSpec&, const QString&, QString&) override { return true; }
};

bool StaysInItsFolder(const QStringList& lines)
{
  for (const QString& line : lines)
    if (line.contains(u'/') || line.contains(QStringLiteral("yfl"), Qt::CaseInsensitive) ||
        line.startsWith(QStringLiteral("loadPath")) || line.startsWith(QStringLiteral("savePath")))
      return false;
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz::Quiet();
  const std::string dir = fuzz::FreshInput("script.vsk", data, size);
  fuzz::WriteText(dir + "/scan.db", kDb);
  fuzz::WriteText(dir + "/scan.dat", kDat);
  setenv("HOME", dir.c_str(), 1); // the error log of the variables goes there
  fuzz::InDir here(dir);

  QStringList lines;
  if (vesk_script_read("script.vsk", lines) != 0 || vesk_script_syntax_check(lines) != 0 || !StaysInItsFolder(lines))
    return 0;
  PQuietReporter reporter;
  NoRenderer renderer;
  PveskScript script(lines);
  script.setReporter(&reporter);
  script.setRenderer(&renderer);
  script.executeScript();
  return 0;
}

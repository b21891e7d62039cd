// Fuzz target: any text as a program of the variable language (parsed,
// checked and evaluated on a small collection) and as a DB and a column
// parameter table. Nothing may crash or read outside its input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzScratch.h"
#include "PParamDataHandler.h"
#include "PVarHandler.h"

namespace
{

std::shared_ptr<PveskCollection> Collection()
{
  auto coll = std::make_shared<PveskCollection>();
  for (int r = 0; r < 3; ++r) {
    PveskRun run;
    run.SetNumber(r);
    run.AddParam(PveskParam("a", r - 1.0, 0.1, -0.1));
    run.AddParam(PveskParam("bErr", 2.0 * r, 0.0, 0.0));
    coll->AddRun(run);
  }
  return coll;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const auto coll = Collection();
  static const std::string table = [] {
    unsetenv("HOME"); // no error log: the reports stay in memory
    return fuzz::ScratchDir() + "/table.tab";
  }();
  const std::string text(reinterpret_cast<const char*>(data), size);
  PVarHandler h(coll, text, "x");
  h.getValues();

  fuzz::WriteText(table, text);
  PParamDataHandler store;
  bool valid = false;
  QString error;
  store.ReadDbFile(QString::fromStdString(table), valid, error);
  store.ReadColumnParamFile(QString::fromStdString(table), valid, error);
  std::remove(table.c_str());
  return 0;
}

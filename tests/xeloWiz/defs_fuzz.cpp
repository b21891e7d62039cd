// Fuzz target: any bytes as each of the wizard's definition files
// ("xeloWiz.xml", "xelofit_funcs.xml", "instrument_def_kxn.xml"), found in
// the working directory by the definitions store and read by its three
// QXmlStreamReader readers (no application object needed). The store's
// lookups, its listing and the theory check of every template then run on
// what was read. Nothing may crash.
#include <QtGlobal>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

#include "FuzzScratch.h"
#include "PAdmin.h"
#include "PTheoryCheck.h"

namespace
{

class SilentSink : public xelowiz::PMessageSink
{
public:
  void Message(xelowiz::BoxKind, const QString&, const QString&) override {}
};

void NoMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz::Quiet();
  static const std::string builtin = [] {
    qInstallMessageHandler(NoMessages);
    return fuzz::FreshDir("builtin"); // no built-in defaults
  }();
  unsetenv("HOME"); // no per-user folder: nothing is copied anywhere
  const std::string dir = fuzz::FreshInput("xeloWiz.xml", data, size);
  for (const char* name : {"xelofit_funcs.xml", "instrument_def_kxn.xml"})
    fuzz::WriteBytes(dir + "/" + name, data, size);
  fuzz::InDir here(dir);

  SilentSink sink;
  xelowiz::PAdminOptions options;
  options.builtinRoot = QString::fromStdString(builtin);
  options.sink = &sink;
  xelowiz::PAdmin admin(options);
  for (const QString& institute : admin.getInstituteList())
    for (const QString& instrument : admin.getInstrumentList(institute))
      (void)admin.getInstrument(institute, instrument);
  for (const xelowiz::PXelofitFunc& f : admin.getXelofitFuncs())
    (void)admin.getXelofitFunc(f.getAbbrv());
  for (const xelowiz::PTheoTemplate& t : admin.getTheoTemplates()) {
    xelowiz::PTheoryCheck check(&admin, sink);
    check.checkTheory(t.getTheory());
  }
  admin.dump(1);
  admin.dump(2);
  return 0;
}

// Fuzz target: any bytes as the editor's preferences file
// "xeloedit_startup.xml", read as the editor reads it (PAdmin::loadPrefs;
// no application object needed). Values that were read are written again
// and must read back to the same file.
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzScratch.h"
#include "PAdmin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  unsetenv("HOME"); // PAdmin finds no preferences file of its own
  const std::string dir = fuzz::FreshInput("prefs.xml", data, size);
  const std::string path = dir + "/prefs.xml";
  fuzz::InDir here(dir);

  PAdmin admin;
  if (admin.loadPrefs(QString::fromStdString(path)) == 0)
    return 0;
  const QByteArray written = writePrefsXml(admin.values());
  PAdminValues back;
  QString error;
  if (!readPrefsXml(written, back, error) || writePrefsXml(back) != written) {
    std::fprintf(stderr, "prefs_fuzz: the written preferences do not read back (%s):\n%s\n", error.toUtf8().constData(),
                 written.constData());
    std::abort();
  }
  return 0;
}

/*
 * Copies the given environment and changes only LD_LIBRARY_PATH, which is removed, not set empty,
 * when no path results.
 */
#include "PChildProcess.h"

#include "PProcess.h"

QProcessEnvironment childProcessEnvironment(const QProcessEnvironment& base)
{
  QProcessEnvironment env = base;
  const std::string path = pxelo::ChildLibraryPath(base.value("LD_LIBRARY_PATH").toStdString());
  if (path.empty())
    env.remove("LD_LIBRARY_PATH");
  else
    env.insert("LD_LIBRARY_PATH", QString::fromStdString(path));
  return env;
}

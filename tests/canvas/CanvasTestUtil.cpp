#include "CanvasTestUtil.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "PProcess.h"

namespace canvastest
{

namespace fs = std::filesystem;

xcanvas::PApplication& App()
{
  static int argc = 1;
  static char name[] = "canvas_test";
  static char* argv[] = {name, nullptr};
  static xcanvas::PApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new xcanvas::PApplication(argc, argv, true);
  }();
  return *app;
}

std::string TempDir(const std::string& name)
{
  const std::string d = testing::TempDir() + "xcanvas_" + std::to_string(::getpid()) + "_" + name;
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

namespace
{

std::string FindInPath(const std::string& name)
{
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty())
      continue;
    const fs::path p = fs::path(dir) / name;
    if (access(p.c_str(), X_OK) == 0)
      return p.string();
  }
  return std::string();
}

} // namespace

int RunTool(const std::vector<std::string>& args, std::string* output, const std::string& dir)
{
  if (FindInPath(args.at(0)).empty())
    return -1;
  std::string captured;
  pxelo::PProcessOptions opt;
  opt.workingDir = dir;
  opt.stderrToStdout = true;
  opt.captureStdout = &captured;
  opt.timeoutSeconds = 60.0;
  const pxelo::PProcessResult r = pxelo::RunProcess(args, opt);
  if (output != nullptr)
    *output = captured;
  if (!r.started || r.timedOut || r.signal != 0)
    return -1;
  return r.exitCode;
}

bool HaveTool(const std::string& name)
{
  return !FindInPath(name).empty();
}

std::string PictureDir()
{
  const std::string d = std::string(XELO_PICTURE_DIR);
  fs::create_directories(d);
  return d;
}

} // namespace canvastest

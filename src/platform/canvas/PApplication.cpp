/*
 * Keeps the Qt application and a stack of nested event loops: Run() pushes a loop, and Terminate()
 * ends the top one or, with none running, leaves a request that the next Run() takes. The object
 * built last is the one Instance() returns.
 */
#include "PApplication.h"

#include <QApplication>
#include <QEventLoop>

#include "PCanvasHeader.h"
#include "PDisplay.h"
#include "PGuardedApplication.h"

namespace xcanvas
{

namespace
{

PApplication*& TheInstance()
{
  static PApplication* app = nullptr;
  return app;
}

} // namespace

PApplication::PApplication(int& argc, char** argv, bool batch) : fBatch(batch)
{
  // The Qt application reads this variable while it is constructed, so it has to be set first.
  if (batch && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  if (QCoreApplication::instance() == nullptr)
    fApp = std::make_unique<xelo::gui::PGuardedApplication<QApplication>>(argc, argv);
  TheInstance() = this;
  InstallHeaderDrawer();
}

PApplication::~PApplication()
{
  RemoveHeaderDrawer();
  // A later object may have registered itself; its entry is left alone.
  if (TheInstance() == this)
    TheInstance() = nullptr;
}

PApplication* PApplication::Instance()
{
  return TheInstance();
}

bool PApplication::HasDisplay()
{
  return xelo::gui::HasDisplay();
}

int PApplication::Run()
{
  if (fPending) {
    fPending = false;
    return fStatus;
  }
  QEventLoop loop;
  fLoops.push_back(&loop);
  const int status = loop.exec();
  fLoops.pop_back();
  // memory that ran out in an event handler ended the loops
  xelo::gui::RethrowOutOfMemory(fApp.get());
  return status;
}

void PApplication::Terminate(int status)
{
  fStatus = status;
  if (!fLoops.empty()) {
    fLoops.back()->exit(status);
    return;
  }
  fPending = true;
}

} // namespace xcanvas

// The tests of the wizard and of the step tool run under Qt's offscreen
// platform: no display, no person at the screen. Every dialog answer comes
// from a PScriptedDialogs. QT_TOOL_RESOURCE names the program's resources.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// The offscreen platform's notices say nothing about the programs;
// everything else is passed on.
QtMessageHandler gDefault = nullptr;
void Filter(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
  // the offscreen platform's notices about what it cannot do
  if (message.contains("does not support propagateSizeHints") || message.startsWith("This plugin does not support"))
    return;
  gDefault(type, context, message);
}
} // namespace

// The resources of the program under test (the argument is expanded first).
#define INIT_RESOURCE(name) Q_INIT_RESOURCE(name)

int main(int argc, char** argv)
{
  gDefault = qInstallMessageHandler(Filter);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  INIT_RESOURCE(QT_TOOL_RESOURCE);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}

// The step tool's tests run under Qt's offscreen platform; every dialog
// answer comes from a PScriptedDialogs.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// The offscreen platform's notices say nothing about the tool; everything
// else is passed on.
QtMessageHandler gDefault = nullptr;
void Filter(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
  if (message.contains("does not support propagateSizeHints") || message.startsWith("This plugin does not support"))
    return;
  gDefault(type, context, message);
}
} // namespace

int main(int argc, char** argv)
{
  gDefault = qInstallMessageHandler(Filter);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  Q_INIT_RESOURCE(xeloStep);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}

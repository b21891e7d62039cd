// The wizard's tests run under Qt's offscreen platform: no display, no
// person at the screen. Every dialog answer comes from a PScriptedDialogs.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// The offscreen platform's notices say nothing about the wizard;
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

int main(int argc, char** argv)
{
  gDefault = qInstallMessageHandler(Filter);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  Q_INIT_RESOURCE(xeloWiz);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}

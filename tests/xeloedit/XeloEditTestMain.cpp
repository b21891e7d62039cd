// The editor's tests run under Qt's offscreen platform: no display, no
// person at the screen. Every dialog answer comes from a PScriptedDialogs.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// The offscreen platform's notice about size hints says nothing about the
// editor; everything else is passed on.
QtMessageHandler gDefault = nullptr;
void Filter(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
  if (message.contains("does not support propagateSizeHints"))
    return;
  gDefault(type, context, message);
}
} // namespace

int main(int argc, char** argv)
{
  gDefault = qInstallMessageHandler(Filter);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  Q_INIT_RESOURCE(xeloedit);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}

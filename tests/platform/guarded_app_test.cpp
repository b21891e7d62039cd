// The application object of the Qt programs: memory that runs out in an
// event handler ends the event loops, and is thrown again after them for
// the program's main, instead of passing through Qt.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <new>

#include <gtest/gtest.h>

#include "PGuardedApplication.h"

TEST(GuardedApplication, BadAllocInAHandlerEndsTheLoopsAndIsThrownAfter)
{
  int argc = 1;
  char name[] = "guarded_app_test";
  char* argv[] = {name, nullptr};
  xelo::gui::PGuardedApplication<QCoreApplication> app(argc, argv);

  // a quiet loop ends normally and throws nothing
  QTimer::singleShot(0, &app, [] { QCoreApplication::exit(7); });
  EXPECT_EQ(app.exec(), 7);
  EXPECT_FALSE(app.OutOfMemory());
  EXPECT_NO_THROW(xelo::gui::RethrowOutOfMemory(&app));

  // a handler of an inner loop runs out: both loops end, later events
  // are not waited for
  bool innerEnded = false, later = false;
  QTimer::singleShot(0, &app, [&] {
    QEventLoop inner;
    QTimer::singleShot(0, &inner, []() { throw std::bad_alloc(); });
    inner.exec();
    innerEnded = true;
  });
  QTimer::singleShot(60000, &app, [&] { later = true; });
  EXPECT_EQ(app.exec(), 1);
  EXPECT_TRUE(innerEnded);
  EXPECT_FALSE(later);
  EXPECT_TRUE(app.OutOfMemory());
  EXPECT_THROW(app.RethrowOutOfMemory(), std::bad_alloc);
  EXPECT_THROW(xelo::gui::RethrowOutOfMemory(&app), std::bad_alloc);
  // an application without the guard has nothing to throw
  EXPECT_NO_THROW(xelo::gui::RethrowOutOfMemory(nullptr));
}

// A Qt application object whose event handlers may run out of memory. Qt
// must not see an exception: a std::bad_alloc thrown while an event is
// handled ends every running event loop instead, and RethrowOutOfMemory()
// throws it again once the loop has returned, for the program's main to
// report (pxelo::GuardedMain).
#ifndef XELO_GUI_PGUARDED_APPLICATION_H
#define XELO_GUI_PGUARDED_APPLICATION_H

#include <QCoreApplication>

#include <new>

namespace xelo::gui
{

// What every guarded application records.
class PGuardedEvents
{
public:
  virtual ~PGuardedEvents() = default;
  bool OutOfMemory() const { return fOutOfMemory; }
  void RethrowOutOfMemory() const
  {
    if (fOutOfMemory)
      throw std::bad_alloc();
  }

protected:
  bool fOutOfMemory = false;
};

template <class App> class PGuardedApplication : public App, public PGuardedEvents
{
public:
  // argc and argv must outlive the object (Qt's rule).
  PGuardedApplication(int& argc, char** argv) : App(argc, argv) {}

  bool notify(QObject* receiver, QEvent* event) override
  {
    try {
      return App::notify(receiver, event);
    } catch (const std::bad_alloc&) {
      fOutOfMemory = true;
      QCoreApplication::exit(1);
      return false;
    }
  }
};

// RethrowOutOfMemory() of app when it is a guarded application.
inline void RethrowOutOfMemory(const QCoreApplication* app)
{
  if (const auto* guarded = dynamic_cast<const PGuardedEvents*>(app))
    guarded->RethrowOutOfMemory();
}

} // namespace xelo::gui

#endif

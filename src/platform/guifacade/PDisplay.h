// Whether the Qt programs can show windows. Without a display Qt ends the
// process (abort) when the application object is built, so a program
// asks first and ends with its own message and status.
#ifndef XELO_PDISPLAY_H
#define XELO_PDISPLAY_H

#include <string>

namespace xelo::gui
{

// True when the environment names a Qt platform (QT_QPA_PLATFORM) or a
// display (DISPLAY, WAYLAND_DISPLAY), or the command line gives one of Qt's
// options "-platform" or "-display" (also with two dashes) with a value.
bool HasDisplay(int argc = 0, const char* const* argv = nullptr);

// ">> <program> **ERROR** no display found ..." for standard error.
std::string NoDisplayMessage(const std::string& program);

} // namespace xelo::gui

#endif

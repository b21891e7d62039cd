/*
 * Looks for a display setting in the environment first and then in the arguments, and words the
 * message for when there is none; it reads settings only and does not try to connect to a display.
 */
#include "PDisplay.h"

#include <QtGlobal>

#include <cstring>

namespace xelo::gui
{

bool HasDisplay(int argc, const char* const* argv)
{
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
      !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    return true;
  // Starts after the program name and stops one short of the end, so argv[i + 1] exists: a final
  // "-display" without a value does not count.
  for (int i = 1; argv != nullptr && i + 1 < argc; ++i) {
    const char* a = argv[i];
    // Skips one of two dashes, so "--platform" is compared as "-platform".
    if (std::strncmp(a, "--", 2) == 0)
      ++a;
    if ((std::strcmp(a, "-platform") == 0 || std::strcmp(a, "-display") == 0) && argv[i + 1][0] != '\0')
      return true;
  }
  return false;
}

std::string NoDisplayMessage(const std::string& program)
{
  return ">> " + program +
         " **ERROR** no display found (DISPLAY is not set), no window can be shown."
         "\n>> QT_QPA_PLATFORM=offscreen runs it without one.";
}

} // namespace xelo::gui

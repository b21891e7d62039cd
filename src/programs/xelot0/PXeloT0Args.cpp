/*
 * Turns the argument list into a PXeloT0Command in one pass from left to right, with no output of
 * its own. Errors are collected as messages for the caller, and the pass stops at the first one.
 * The usage text and its printing are kept separate from the parsing.
 */
#include "PXeloT0Args.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "StrUtil.h"

namespace
{

// The timeout's timer counts milliseconds in an int.
constexpr int kMaxTimeout = 2147483;

} // namespace

PXeloT0Command ParseXeloT0Args(const std::vector<std::string>& args)
{
  PXeloT0Command cmd;
  // No arguments at all is a plain request for help: the exit code stays kExitOk and there is no
  // message.
  if (args.empty()) {
    cmd.action = PXeloT0Action::kUsage;
    return cmd;
  }
  PXeloT0Options& o = cmd.options;
  bool haveFile = false, error = false;
  for (size_t i = 0; i < args.size() && !error; ++i) {
    const std::string& a = args[i];
    // This and the next two options return at once, so a file name is not required and later
    // arguments are not looked at.
    if (a == "--version") {
      cmd.action = PXeloT0Action::kVersion;
      return cmd;
    }
    if (a == "--help") {
      cmd.action = PXeloT0Action::kUsage;
      return cmd;
    }
    if (a == "--show-dynamic-path") {
      cmd.action = PXeloT0Action::kShowDynamicPath;
      return cmd;
    }
    // Matches anywhere in the argument and before the options are compared, so "run.yfl.old" also
    // counts as the file.
    if (a.find(".yfl") != std::string::npos) {
      if (haveFile) {
        cmd.messages.push_back("**ERROR** only one file name allowed.");
        error = true;
      } else {
        o.yflPath = a;
        haveFile = true;
      }
    } else if (a == "--getT0FromPromptPeak" || a == "-g") {
      o.promptPeak = true;
      // The offset is optional, so the next argument is consumed only if it is a number; otherwise
      // the loop handles it on its next turn.
      if (i + 1 < args.size() && strutil::IsFloat(args[i + 1])) {
        const double offset = std::trunc(strutil::Atof(args[++i]));
        o.offsetGiven = true;
        // Converting a double outside the range of int is undefined, hence the clamp first: 12.7
        // becomes 12, and 5e9 becomes 2147483647.
        o.firstGoodBinOffset = static_cast<int>(std::clamp(offset, -2147483647.0, 2147483647.0));
      }
    } else if (a == "--timeout") {
      if (i + 1 >= args.size()) {
        cmd.messages.push_back("**ERROR** no timeout given.");
        error = true;
      } else if (!strutil::IsDigit(args[i + 1])) {
        cmd.messages.push_back("**ERROR** timeout '" + args[i + 1] + "' is not a number");
        error = true;
      } else {
        // The cap keeps the milliseconds within an int: 2147483 s is 2147483000 ms, just below
        // 2147483647.
        o.timeout = std::min(strutil::Atoi(args[++i]), kMaxTimeout);
      }
    } else {
      // An unknown argument adds no message; the usage and the exit code report it.
      error = true;
    }
  }
  if (error || !haveFile) {
    // Checked even after another error, so "--timeout" alone yields two messages.
    if (!haveFile)
      cmd.messages.push_back("**ERROR** yfl-file missing!");
    cmd.action = PXeloT0Action::kUsage;
    cmd.exitCode = pxelo::kExitUsage;
  }
  return cmd;
}

std::string XeloT0Usage()
{
  return "\n"
         "usage: xelot0 <yfl-file> [{--getT0FromPromptPeak | -g} [<firstGoodBinOffset>]]\n"
         "       [--timeout <timeout>] | --show-dynamic-path | --version | --help\n"
         "       <yfl-file>: yfl input file\n"
         "       --getT0FromPromptPeak, -g with <firstGoodBinOffset>:\n"
         "         will, in non-interactive mode estimate the t0's from the prompt peak\n"
         "         and write it into the yfl-file.\n"
         "         if <firstGoodBinOffset> is given, to first good bin will be t0+<firstGoodBinOffset>.\n"
         "         if no <firstGoodBinOffset> is given, only t0 will be set.\n"
         "       --timeout <timeout>: <timeout> given in seconds after which xeloview terminates.\n"
         "           If <timeout> <= 0, no timeout will take place. Default <timeout> is 0.\n"
         "\n"
         "       'xelot0 <yfl-file>' will execute xelot0\n"
         "       'xelot0 <yfl-file> --timeout 180' will execute xelot0, but terminate it after\n"
         "                          180 sec if not already done so.\n"
         "       'xelot0' or 'xelot0 --help' will show this help\n"
         "       'xelot0 --version' will print the xelot0 version\n"
         "       'xelot0 --show-dynamic-path' dumps the dynamic search paths and exit.\n"
         "\n";
}

void xelot0_syntax()
{
  // The text ends with its own newlines, so a flush is enough.
  std::cout << XeloT0Usage() << std::flush;
}

/*
 * Turns the command-line arguments into one command value holding an action, an exit code, an
 * error text and the viewer options, and supplies the help text. The arguments are read once from
 * left to right, and the first one that settles the outcome ends the scan. Nothing is printed or
 * opened here; acting on the result is left to the caller.
 */
#include "PXeloViewArgs.h"

#include <cmath>
#include <cstdlib>

#include "StrUtil.h"

PXeloViewCommand ParseXeloViewArgs(const std::vector<std::string>& args)
{
  PXeloViewCommand cmd;
  if (args.empty()) {
    cmd.action = PXeloViewAction::kUsage;
    cmd.exitCode = pxelo::kExitNoArguments;
    return cmd;
  }
  // Returns a copy of the command, so options read before the bad argument stay set in it. An
  // empty error means there is no specific message.
  auto usage = [&cmd](const std::string& error = std::string()) {
    cmd.action = PXeloViewAction::kUsage;
    cmd.exitCode = pxelo::kExitUsage;
    cmd.error = error;
    return cmd;
  };
  PXeloViewOptions& o = cmd.options;
  bool haveFile = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Tested before the options and matched anywhere in the text, so "3310.yfl.old" also counts as
    // the file.
    if (a.find(".yfl") != std::string::npos || a.find(".ybak") != std::string::npos) {
      if (haveFile)
        return usage("**ERROR** only one file name allowed.");
      o.yflPath = a;
      haveFile = true;
    } else if (a == "--version") {
      // Returns at once: later arguments are not checked, and no file is needed.
      cmd.action = PXeloViewAction::kVersion;
      return cmd;
    } else if (a == "--show-dynamic-path") {
      cmd.action = PXeloViewAction::kShowDynamicPath;
      return cmd;
    } else if (a == "--help") {
      return usage();
    } else if (a == "-f" || a == "--fourier") {
      o.fourier = true;
    } else if (a == "-a" || a == "--avg") {
      o.averaged = true;
    } else if (a == "-1" || a == "--one_to_one") {
      o.theoAsData = true;
    } else if (a == "--eps" || a == "--pdf" || a == "--gif" || a == "--jpg" || a == "--png" || a == "--svg" ||
               a == "--xpm" || a == "--root") {
      o.graphics = true;
      // Drops the two dashes, so "--png" gives "png"; with several formats the last one wins.
      o.graphicsFormat = a.substr(2);
    } else if (a == "--ascii") {
      o.ascii = true;
    } else if (a == "--timeout") {
      if (i + 1 >= args.size() || !strutil::IsFloat(args[i + 1]))
        return usage();
      const double t = strutil::Atof(args[++i]);
      // Casting a double outside the range of int is undefined, hence the limits first. NaN fails
      // the finite test and gives 2147483; 12.9 is cut to 12.
      o.timeout = !std::isfinite(t) || t > 2147483.0 ? 2147483 : t < -2147483.0 ? -2147483 : static_cast<int>(t);
    } else {
      return usage();
    }
  }
  // Options without a file name also end here, with yflPath still at its initial value.
  return cmd;
}

// Written by hand, so a new option must be added both here and in the parser.
std::string XeloViewUsage()
{
  return "\n"
         "usage: xeloview <yfl-file> [Options]\n"
         "       <yfl-file>: yfl/ybak input file\n"
         "       Options:\n"
         "       --help    : display this help and exit.\n"
         "       --version : output version information and exit.\n"
         "       --show-dynamic-path : dumps the dynamic search paths and exit.\n"
         "       -f, --fourier: will directly present the Fourier transform of the <yfl-file>.\n"
         "       -a, --avg: will directly present the averaged data/Fourier of the <yfl-file>.\n"
         "       -1, --one_to_one: calculate theory points only at data points.\n"
         "       --<graphic-format-extension>: \n"
         "           will produce a graphics-output-file without starting a root session.\n"
         "           the name is based on the <yfl-file>, e.g. 3310.yfl -> 3310_0.png\n"
         "           supported graphic-format-extension:\n"
         "           eps, pdf, gif, jpg, png, svg, xpm, root\n"
         "           example: xeloview 3310.yfl --png, will produce a files 3310_X.png\n"
         "                    where 'X' stands for the plot number (starting form 0)\n"
         "       --ascii: \n"
         "           will produce an ascii dump of the data and fit as plotted.\n"
         "       --timeout <timeout>: <timeout> given in seconds after which xeloview terminates.\n"
         "           If <timeout> <= 0, no timeout will take place. Default <timeout> is 0.\n"
         "\n";
}

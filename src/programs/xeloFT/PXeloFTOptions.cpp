// The command line of xeloFT: defaults, the scan over the option table,
// histogram lists and the usage text.
#include "PXeloFTOptions.h"

#include <algorithm>
#include <initializer_list>
#include <iostream>
#include <sstream>

#include "PXeloVersion.h"
#include "StrUtil.h"
#include "rootio/TFile.h"

#ifndef XELO_BUILD_TYPE
// Fallback for builds that define no build type. A definition given from outside must be a quoted
// string literal as well, since xeloFT_version joins it to other text with +.
#define XELO_BUILD_TYPE "unknown"
#endif

namespace
{

// Writes an error of the command line; the parser's result for errors.
int Fail(const std::string& msg)
{
  // Errors go to stderr, so standard output stays free for the usage and version texts. Returning
  // the error code lets a caller report and leave in one statement, "return Fail(...)".
  std::cerr << std::endl << ">> xeloFT **ERROR** " << msg << std::endl;
  return XELOFT_PARSE_ERROR;
}

// Unlike Fail this returns nothing, because the caller repairs the setting itself and the run goes
// on.
void Warn(const std::string& msg)
{
  std::cerr << std::endl << ">> xeloFT **WARNING** " << msg << std::endl;
}

// True when s starts with one of the prefixes; text after the prefix is not looked at. A short
// entry therefore covers longer names: "real" also lets "real+imag" pass. An option that needs the
// exact name has to compare again later, as xeloFT_plotTag does.
bool BeginsWithAny(const std::string& s, std::initializer_list<const char*> prefixes, bool noCase = false)
{
  for (const char* p : prefixes) {
    if (noCase ? strutil::BeginsWithNoCase(s, p) : strutil::BeginsWith(s, p))
      return true;
  }
  return false;
}

// The arguments after index i up to, not including, the first one that
// begins with '-'; i is left on the last one taken.
PStringVector TakeList(int& i, int argc, char* argv[])
{
  // The caller has i on the option itself. Afterwards i is on the last element taken, so the ++i
  // of the scan moves to the next option. With "--t0 10 20 -a" the list is 10, 20 and "-a" is
  // scanned next. When nothing follows, i stays put and the list is empty, which the callers
  // report as a missing argument.
  PStringVector list;
  while (i + 1 < argc && argv[i + 1][0] != '-')
    list.emplace_back(argv[++i]);
  return list;
}

// Format tag of a data file from its extension (anywhere in the name,
// ignoring case); empty when none matches.
std::string DataFileFormat(const std::string& name)
{
  // The second column holds the format tag that is stored beside the file name and later handed to
  // the PRunDataHandler constructor. Rows are tried from the top and the first hit wins, so
  // "a.root.bin" counts as XeloRoot.
  static const char* const kExt[][2] = {
      {".root", "XeloRoot"}, {".bin", "KxnBin"}, {".rqv", "KxnRqv"}, {".nxs", "NeXus"}, {".msr", "Mud"}};
  for (const auto& e : kExt) {
    if (strutil::ContainsNoCase(name, e[0]))
      return e[1];
  }
  return std::string();
}

// Stream formatting keeps numbers short in the warnings: a double of -1.0 appears as "-1", where
// std::to_string would give "-1.000000".
template <typename T> std::string ToText(const T& value)
{
  std::ostringstream s;
  s << value;
  return s.str();
}

} // namespace

// Written to standard output for --help, for a call without arguments, and by the driver after a
// failed parse, below the error message. The text is maintained by hand: a changed option, limit
// or default has to be changed here too, for instance the timeout of 3600 set in xeloFT_init.
void xeloFT_syntax()
{
  std::cout
      << std::endl
      << "usage: xeloFT [Options] [<yfl-files> | -df, --data-file <data-file>]\n"
         "  <yfl-files> : yfl-file name(s). These yfl-files are used for the Fourier transform.\n"
         "                It can be a list of yfl-files, e.g. xeloFT 3110.yfl 3111.yfl\n"
         "                For the syntax of the yfl-file check the user manual of xelofit.\n"
         "  -df, --data-file <data-file> : This allows to feed only xeLO data file(s) to\n"
         "                perform the Fourier transform. Since the extended <yfl-file> information\n"
         "                are missing, they will need to be provided by to options, or xeloFT\n"
         "                tries to guess, based on xelofit_startup.xml settings.\n"
         "  Options: \n"
         "    --help    : display this help and exit\n"
         "    --version : output version information and exit\n"
         "    -g, --graphic-format <graphic-format-extension> : \n"
         "                will produce a graphic-output-file without starting a root session.\n"
         "                the name is based either on the <yfl-file> or the <data-file>,\n"
         "                e.g. 3310.yfl -> 3310_0.png.\n"
         "                Supported graphic-format-extension: eps, pdf, gif, jpg, png, svg, xpm, root\n"
         "    --dump <fln> : rather than starting a root session and showing Fourier graphs of the data,\n"
         "                it will output the Fourier data in an ascii file <fln>.\n"
         "    -br, --background-range <start> <end>: background interval used to estimate the background to be\n"
         "                subtracted before the Fourier transform. <start>, <end> to be given in bins.\n"
         "    -bg, --background <list> : gives the background explicit for each histogram.\n"
         "    -fo, --fourier-option <fopt>: <fopt> can be 'real', 'imag', 'real+imag', 'power', 'phase', or "
         "'phaseOptReal'.\n"
         "                If this is not defined (neither on the command line nor in the xelofit_startup.xml),\n"
         "                default will be 'power'.\n"
         "    -ap, --apodization <val> : <val> can be either 'none', 'weak', 'medium', 'strong'.\n"
         "                Default will be 'none'.\n"
         "    -fp, --fourier-power <N> : <N> being the Fourier power, i.e. 2^<N> used for zero padding.\n"
         "                Default is -1, i.e. no zero padding will be performed.\n"
         "    -u, --units <units> : <units> is used to define the x-axis of the Fourier transform.\n"
         "                One may choose between the fields (Gauss) or (Tesla), the frequency (MHz),\n"
         "                and the angular-frequency domain (Mc/s).\n"
         "                Default will be 'MHz'.\n"
         "    -ph, --phase <val> : defines the initial phase <val>. This only is of concern for 'real',\n"
         "                '<imag>', and 'real+imag'.\n"
         "                 Default will be 0.0.\n"
         "    -fr, --fourier-range <start> <end> : Fourier range. <start>, <end> are interpreted in the units given.\n"
         "                 Default will be -1.0 for both which means, take the full Fourier range.\n"
         "    -tr, --time-range <start> <end> : time domain range to be used for Fourier transform.\n"
         "                 <start>, <end> are to be given in (us). If nothing is given, the full time range\n"
         "                 found in the data file(s) will be used.\n"
         "    --histo <list> : give the <list> of histograms to be used for the Fourier transform.\n"
         "                 E.g. xeloFT -df zgo15_his_01234.root --histo 1 3, will only be needed together with\n"
         "                 the option --data-file. If multiple data file are given, <list> will apply\n"
         "                 to all data-files given. If --histo is not given, all histos of a data file will be used.\n"
         "                 <list> can be anything like: 2 3 6, or 2-17, or 1-6 9, etc.\n"
         "    -a, --average : show the average of ALL Fourier transformed data.\n"
         "    -ad, --average-per-data-set : show the average of the Fourier transformed data per data set.\n"
         "    --t0 <list> : A list of t0's can be provided. This in conjunction with --data-file and\n"
         "                 --fourier-option real allows to get the proper initial phase if t0's are known.\n"
         "                 If a single t0 for multiple histos is given, it is assume, that this t0 is common\n"
         "                 to all histos.\n"
         "                 Example: xeloFT -df zgo15_his_01234.root -fo real --t0 2750 --histo 1 3\n"
         "    -pa, --packing <N> : if <N> (an integer), the time domain data will first be packed/rebinned by <N>.\n"
         "    --title <title> : give a global title for the plot.\n"
         "    --create-yfl-file <fln> : creates a yfl-file based on the command line options\n"
         "                 provided. This will help on the way to a full fitting model.\n"
         "    -lc, --lifetimecorrection <fudge>: try to eliminate muon life time decay. Only makes sense for low\n"
         "                 transverse fields. <fudge> is a tweaking factor and should be kept around 1.0.\n"
         "    --timeout <timeout> : <timeout> given in seconds after which xeloFT terminates.\n"
         "                 If <timeout> <= 0, no timeout will take place. Default <timeout> is 3600.\n"
      << std::endl;
}

// Must run before xeloFT_parse_options, which sets no defaults of its own and appends to the file,
// background, t0 and histogram lists. Without the clearing, a structure used twice would carry
// over the entries of the first parse.
void xeloFT_init(xeloFT_startup_param& param)
{
  param.yflFileList.clear();
  param.dataFileList.clear();
  param.dataFileFormatList.clear();
  param.graphicsExt.clear();
  param.dumpFileName.clear();
  param.templateFileName.clear();
  param.bkgBinRange[0] = -1;
  param.bkgBinRange[1] = -1;
  param.bkgValues.clear();
  param.fourierOption = "??";
  param.apodizationName = "none";
  // Anything below 1 reaches the engines as power 0, meaning no zero padding. The parser accepts 1
  // to 20 only, so this value stands for "option not given".
  param.fourierPowerN = -1;
  param.unitsName = "??";
  param.startPhase = 0.0;
  // Both ends at -1.0 mean the full range: the driver replaces the pair by 0 and the highest
  // frequency of the first transform. Equal ends also pass the swap test after the scan without a
  // warning.
  param.fourierWindow[0] = -1.0;
  param.fourierWindow[1] = -1.0;
  param.timeWindow[0] = -1.0;
  param.timeWindow[1] = -1.0;
  param.histoRanges.clear();
  param.histoNumbers.clear();
  param.averageAll = false;
  param.averagePerSet = false;
  param.t0Bins.clear();
  param.packingFactor = 1;
  param.plotTitle.clear();
  // Zero switches the lifetime correction off; the driver calls it only for a fudge other than
  // 0.0.
  param.lifetimeFudge = 0.0;
  param.timeoutSec = 3600;
}

std::string xeloFT_version()
{
  return PXeloVersionString("xeloFT") + " (" + XELO_BUILD_TYPE +
         "), ROOT-file library version: " + rootio::RootioVersion();
}

// Reads the elements after --histo and stores them as pairs of first and last number; the numbers
// themselves are written out later by xeloFT_expandHistos. On entry i is on the option, on success
// on the last element taken. An empty list returns true and adds no pair. Repeated --histo options
// add to the same list.
bool xeloFT_filter_histo(int& i, int argc, char* argv[], xeloFT_startup_param& param)
{
  // The list ends before an argument "-" followed by a non-digit, so that
  // "-5" still belongs to it.
  auto endsList = [](const char* a) { return a[0] == '-' && a[1] != '\0' && !(a[1] >= '0' && a[1] <= '9'); };
  // A bad element discards the whole list, including pairs stored by earlier elements or an
  // earlier --histo, so no partial selection is left behind.
  auto fail = [&param](const std::string& msg) {
    std::cerr << std::endl << ">> xeloFT **ERROR** " << msg << std::endl;
    param.histoRanges.clear();
    return false;
  };

  while (i + 1 < argc && !endsList(argv[i + 1])) {
    const std::string element = argv[++i];
    if (element.find('-') == std::string::npos) {
      if (!strutil::IsDigit(element))
        return fail("found --histo argument '" + element + "' which is not a number.");
      const int h = strutil::Atoi(element);
      // A single number becomes a range of one, 7 being stored as (7, 7), so that the expansion
      // has just one case to handle.
      param.histoRanges.emplace_back(h, h);
      continue;
    }
    // "2-17" gives the two tokens 2 and 17. "1-2-3" gives three and is refused.
    const PStringVector tok = strutil::Tokenize(element, "-");
    if (tok.size() != 2)
      return fail("found --histo argument '" + element + "' which is not of the form <h0>-<hN>.");
    for (int k = 0; k < 2; ++k) {
      if (!strutil::IsDigit(tok[k]))
        return fail("found --histo argument '" + element + "' which is of the form <h0>-<hN>,\n          but <" +
                    (k == 0 ? "h0" : "hN") + ">='" + tok[k] + "' is not a number.");
    }
    const int h0 = strutil::Atoi(tok[0]);
    const int hN = strutil::Atoi(tok[1]);
    // Equal ends are fine and select one histogram. A reversed range must not get through, because
    // xeloFT_expandHistos computes last minus first as an unsigned count: 9-3 would give -6, which
    // turns into a huge number.
    if (h0 > hN)
      return fail("found --histo argument of the form <h0>-<hN> with h0=" + std::to_string(h0) +
                  " > hN=" + std::to_string(hN) + ".");
    param.histoRanges.emplace_back(h0, hN);
  }
  return true;
}

// Turns the stored ranges into single histogram numbers. It fails in two ways that the caller must
// tell apart. With tooLarge set, a number exceeds maxHisto and nothing has been printed yet; with
// tooLarge 0, the list is too long and the message is already out. In both cases param is
// unchanged. Success uses up the ranges, so another call without new ones leaves histoNumbers
// empty.
bool xeloFT_expandHistos(xeloFT_startup_param& param, int maxHisto, int& tooLarge)
{
  tooLarge = 0;
  size_t count = 0;
  for (const PIntPair& r : param.histoRanges) {
    if (r.second > maxHisto) {
      // Reports the smallest number of this range that is beyond the limit. With maxHisto 8, the
      // range 5-12 gives 9 and 10-12 gives 10. The sum cannot overflow for the driver's limit of
      // INT_MAX, since no int is larger and this branch is then not entered.
      tooLarge = std::max(r.first, maxHisto + 1);
      return false;
    }
    // Both ends belong to the range, hence the 1: 2-17 counts 16. The total is checked after each
    // range and before any number is stored, so a short argument such as 1-2000000000 cannot claim
    // a huge amount of memory.
    count += static_cast<size_t>(r.second - r.first) + 1;
    if (count > XELOFT_MAX_HISTOS) {
      std::cerr << std::endl
                << ">> xeloFT **ERROR** found --histo list of more than " << XELOFT_MAX_HISTOS << " histograms."
                << std::endl;
      return false;
    }
  }
  // Ranges are written out in the order given, and duplicates stay: "1-3 2" becomes 1, 2, 3, 2.
  // The list is built aside and moved into param once complete.
  PIntVector numbers;
  numbers.reserve(count);
  for (const PIntPair& r : param.histoRanges)
    for (int h = r.first; h <= r.second; ++h)
      numbers.push_back(h);
  param.histoNumbers = std::move(numbers);
  param.histoRanges.clear();
  return true;
}

// Scans the arguments from left to right, and the first branch that matches takes the argument, so
// the order of the branches matters. Each branch moves i past the values it uses, which keeps a
// value from being read as an option. Errors return at once and leave param partly filled; the
// caller must not go on with it. Checks that involve several settings follow after the scan.
int xeloFT_parse_options(int argc, char* argv[], xeloFT_startup_param& param)
{
  using strutil::BeginsWith;

  for (int i = 1; argc >= 2 && i < argc; ++i) {
    const std::string arg = argv[i];
    // Tells whether one or two values are available. Options with a fixed number of values take
    // them whatever they begin with, so "-ph -10" sets a phase of -10.
    const bool hasNext = i + 1 < argc;
    const bool hasTwo = i + 2 < argc;

    if (BeginsWith(arg, "--version")) {
      // Ends the scan immediately: options before it have no effect and those after it are not
      // checked. The driver then exits with the OK code. --help below does the same.
      std::cout << std::endl << xeloFT_version() << std::endl << std::endl;
      return XELOFT_PARSE_DONE;
    } else if (BeginsWith(arg, "--help")) {
      xeloFT_syntax();
      return XELOFT_PARSE_DONE;
    } else if (BeginsWith(arg, "-g") || BeginsWith(arg, "--graphic-format")) {
      if (!hasNext)
        return Fail("found option --graphic-format without argument!");
      const std::string v = argv[++i];
      if (!BeginsWithAny(v, {"eps", "pdf", "gif", "jpg", "png", "svg", "xpm", "root"}))
        return Fail("found unrecogniced graphic format '" + v + "'!");
      param.graphicsExt = v;
    } else if (BeginsWith(arg, "--dump")) {
      if (!hasNext)
        return Fail("found option --dump without argument!");
      param.dumpFileName = argv[++i];
    } else if (strutil::Contains(arg, "-br") || strutil::Contains(arg, "--background-range")) {
      if (!hasTwo)
        return Fail("found option --background-range with wrong number of arguments.");
      const std::string first = argv[++i];
      const std::string second = argv[++i];
      if (!strutil::IsDigit(first))
        return Fail("<start> bin of option --background-range is NOT an int-number! ('" + first + "').");
      if (!strutil::IsDigit(second))
        return Fail("<end> bin of option --background-range is NOT an int-number! ('" + second + "').");
      param.bkgBinRange[0] = strutil::Atoi(first);
      param.bkgBinRange[1] = strutil::Atoi(second);
    } else if (BeginsWith(arg, "-bg") || arg == "--background") {
      // "--background-range" does not arrive here, since the branch above has taken it. Values
      // from a repeated option are appended to the earlier ones.
      const PStringVector list = TakeList(i, argc, argv);
      for (const auto& element : list) {
        if (!strutil::IsFloat(element))
          return Fail("found option --background='" + element + "' which is not a float");
        param.bkgValues.push_back(strutil::Atof(element));
      }
      if (list.empty())
        return Fail("found option --background without argument!");
    } else if (BeginsWith(arg, "-fo") || BeginsWith(arg, "--fourier-option")) {
      if (!hasNext)
        return Fail("found option --fourier-option without arguments.");
      const std::string v = argv[++i];
      // "real+imag" and "phaseOptReal" pass through the prefixes "real" and "phase". The text is
      // stored as typed and turned into a tag later by xeloFT_plotTag.
      if (!BeginsWithAny(v, {"real", "imag", "power", "phase", "phaseOptReal"}))
        return Fail("found option --fourier-option with unrecognized argument '" + v + "'.");
      param.fourierOption = v;
    } else if (BeginsWith(arg, "-ap") || BeginsWith(arg, "--apodization")) {
      if (!hasNext)
        return Fail("found option --apodization without arguments.");
      const std::string v = argv[++i];
      if (!BeginsWithAny(v, {"none", "weak", "medium", "strong"}))
        return Fail("found option --apodization with unrecognized argument '" + v + "'.");
      param.apodizationName = v;
    } else if (BeginsWith(arg, "-fp") || BeginsWith(arg, "--fourier-power")) {
      if (!hasNext)
        return Fail("found option --fourier-power without arguments.");
      const std::string v = argv[++i];
      if (!strutil::IsDigit(v))
        return Fail("found option --fourier-power with a power which is not an integer '" + v + "'.");
      const int power = strutil::Atoi(v);
      // Both limits are allowed: 1 and 20 pass, 0 and 21 are refused. A power of 12 stands for
      // 2^12 = 4096 points.
      if (power < 1 || power > 20)
        return Fail("found Fourier power '" + v + "', which is out of range [1..20]");
      param.fourierPowerN = power;
    } else if (BeginsWith(arg, "-u") || BeginsWith(arg, "--units")) {
      if (!hasNext)
        return Fail("found option --units without arguments.");
      const std::string v = argv[++i];
      // The case is ignored here as in xeloFT_unitsTag, and the names are the same four. A unit
      // added to one list has to be added to the other, or it would be refused here or count as
      // "not given" there.
      if (!BeginsWithAny(v, {"MHz", "Gauss", "Tesla", "Mc/s"}, true))
        return Fail("found option --units with unrecognized argument '" + v +
                    "'; <units> is one of 'MHz', 'Gauss', 'Tesla' or 'Mc/s'.");
      param.unitsName = v;
    } else if (BeginsWith(arg, "-ph") || BeginsWith(arg, "--phase")) {
      if (!hasNext)
        return Fail("found option --phase without argument!");
      const std::string v = argv[++i];
      if (!strutil::IsFloat(v))
        return Fail("found --phase argument '" + v + "' which is not a number.");
      param.startPhase = strutil::Atof(v);
    } else if (BeginsWith(arg, "-fr") || BeginsWith(arg, "--fourier-range")) {
      if (!hasTwo)
        return Fail("found option --fourier-range with wrong number of arguments!");
      const std::string first = argv[++i];
      const std::string second = argv[++i];
      if (!strutil::IsFloat(first) || !strutil::IsFloat(second))
        return Fail("found invalid --fourier-range arguments '" + first + "' and/or '" + second + "'.");
      param.fourierWindow[0] = strutil::Atof(first);
      param.fourierWindow[1] = strutil::Atof(second);
    } else if (BeginsWith(arg, "-tr") || BeginsWith(arg, "--time-range")) {
      if (!hasTwo)
        return Fail("found option --time-range with wrong number of arguments!");
      const std::string first = argv[++i];
      const std::string second = argv[++i];
      if (!strutil::IsFloat(first) || !strutil::IsFloat(second))
        return Fail("found invalid --time-range arguments '" + first + "' and/or '" + second + "'.");
      param.timeWindow[0] = strutil::Atof(first);
      param.timeWindow[1] = strutil::Atof(second);
    } else if (arg == "-a" || arg == "--average") {
      // Compared as a whole, because a prefix test for "-a" would also catch "-ad" of the next
      // branch.
      param.averageAll = true;
    } else if (arg == "-ad" || arg == "--average-per-data-set") {
      param.averagePerSet = true;
    } else if (BeginsWith(arg, "--histo")) {
      if (!xeloFT_filter_histo(i, argc, argv, param))
        return XELOFT_PARSE_ERROR;
    } else if (BeginsWith(arg, "--t0")) {
      const PStringVector list = TakeList(i, argc, argv);
      for (const auto& element : list) {
        if (!strutil::IsDigit(element))
          return Fail("found option t0='" + element + "' which is not a number");
        // Kept as bin numbers in the order given; a second --t0 adds to the list instead of
        // replacing it.
        param.t0Bins.push_back(strutil::Atoi(element));
      }
      if (list.empty())
        return Fail("found option --t0 without argument!");
    } else if (BeginsWith(arg, "--title")) {
      if (!hasNext)
        return Fail("found option --title without argument!");
      param.plotTitle = argv[++i];
    } else if (BeginsWith(arg, "-pa") || BeginsWith(arg, "--packing")) {
      if (!hasNext)
        return Fail("found option --packing without argument!");
      const std::string v = argv[++i];
      if (!strutil::IsDigit(v))
        return Fail("found option --packing with argument '" + v + "' which is NOT an integer!");
      param.packingFactor = strutil::Atoi(v);
    } else if (BeginsWith(arg, "--create-yfl-file")) {
      if (!hasNext)
        return Fail("found option --create-yfl-file without argument!");
      param.templateFileName = argv[++i];
    } else if (BeginsWith(arg, "-lc") || BeginsWith(arg, "--lifetimecorrection")) {
      if (!hasNext)
        return Fail("found option --lifetimecorrection without argument!");
      const std::string v = argv[++i];
      if (!strutil::IsFloat(v))
        return Fail("found option --lifetimecorrection with a fudge which is not a double '" + v + "'.");
      param.lifetimeFudge = strutil::Atof(v);
    } else if (BeginsWith(arg, "--timeout")) {
      if (!hasNext)
        return Fail("found option --timeout without argument!");
      const std::string v = argv[++i];
      if (!strutil::IsDigit(v))
        return Fail("found option --timeout with a <timeout> which is not an integer '" + v + "'.");
      param.timeoutSec = strutil::Atoi(v);
    } else if (BeginsWith(arg, "-df") || BeginsWith(arg, "--data-file")) {
      const PStringVector list = TakeList(i, argc, argv);
      for (const auto& element : list) {
        const std::string format = DataFileFormat(element);
        if (format.empty())
          return Fail("found data file name with unrecognized data file format ('" + element + "').");
        // The two lists are filled together and must keep the same length: the driver pairs file
        // and format by index when it creates the data handlers.
        param.dataFileList.push_back(element);
        param.dataFileFormatList.push_back(format);
      }
      if (list.empty())
        return Fail("found option --data-file without argument!");
    } else if (strutil::Contains(arg, ".yfl")) {
      // Reached only by arguments that no option branch took, so "--dump a.yfl" names an output
      // and not an input. The extension may stand anywhere in the argument.
      param.yflFileList.push_back(arg);
    } else {
      return Fail("unrecognized option '" + arg + "' found.");
    }
  }

  // An input is required for every run, also when only a template fit description is to be
  // written.
  if (param.yflFileList.empty() && param.dataFileList.empty())
    return Fail("neither <yfl-file> nor <data-file> defined.");

  // Runs after the scan, when the final values are known. "-br 600 100" is used as 100 to 600
  // after a warning. The defaults of -1 and -1 are equal and pass untouched.
  if (param.bkgBinRange[0] > param.bkgBinRange[1]) {
    Warn("in --background-range, start=" + ToText(param.bkgBinRange[0]) + " > end=" + ToText(param.bkgBinRange[1]) +
         ", will swap them.");
    std::swap(param.bkgBinRange[0], param.bkgBinRange[1]);
  }
  if (param.fourierWindow[0] > param.fourierWindow[1]) {
    Warn("in --fourier-range, start=" + ToText(param.fourierWindow[0]) + " > end=" + ToText(param.fourierWindow[1]) +
         ", will swap them.");
    std::swap(param.fourierWindow[0], param.fourierWindow[1]);
  }
  if (param.averageAll && param.averagePerSet) {
    Warn("Options: --average and --average-per-data-set exclude each other, will choose the latter.");
    // From here on at most one of the two flags is set, which the canvas request takes over as it
    // is.
    param.averageAll = false;
  }
  return XELOFT_PARSE_RUN;
}

int xeloFT_unitsTag(const std::string& unitsName)
{
  if (strutil::BeginsWithNoCase(unitsName, "gauss"))
    return FOURIER_UNIT_GAUSS;
  if (strutil::BeginsWithNoCase(unitsName, "tesla"))
    return FOURIER_UNIT_TESLA;
  if (strutil::BeginsWithNoCase(unitsName, "mhz"))
    return FOURIER_UNIT_FREQ;
  if (strutil::BeginsWithNoCase(unitsName, "mc/s"))
    return FOURIER_UNIT_CYCLES;
  return FOURIER_UNIT_NOT_GIVEN;
}

// There is no "not given" result here: "none" and any unknown text both mean no apodization.
int xeloFT_apodizationTag(const std::string& apodizationName)
{
  if (strutil::BeginsWithNoCase(apodizationName, "weak"))
    return FOURIER_APOD_WEAK;
  if (strutil::BeginsWithNoCase(apodizationName, "medium"))
    return FOURIER_APOD_MEDIUM;
  if (strutil::BeginsWithNoCase(apodizationName, "strong"))
    return FOURIER_APOD_STRONG;
  return FOURIER_APOD_NONE;
}

int xeloFT_plotTag(const std::string& fourierOption)
{
  // The position in this list is the tag: "real" gives 1, "power" gives 4. The order must
  // therefore agree with the FOURIER_PLOT constants, and a new view needs the loop limit raised
  // too. Names are in lower case, but the comparison ignores case. It covers the whole name, so
  // that "real+imag" is not taken for "real", nor "phaseOptReal" for "phase".
  static const char* const kViews[] = {"real", "imag", "real+imag", "power", "phase", "phaseoptreal"};
  for (int tag = 1; tag <= 6; ++tag) {
    if (strutil::EqualsNoCase(fourierOption, kViews[tag - 1]))
      return tag;
  }
  return FOURIER_PLOT_NOT_GIVEN;
}

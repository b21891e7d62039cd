// convall: the command line, its checks and the conversion through the
// data-file handler.
#include "PConvallProgram.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <memory>

#include "PStartupHandler.h"
#include "PXeloVersion.h"
#include "StrUtil.h"
#include "XmlSax.h"

#ifndef XELO_BUILD_TYPE
// Stands in the version line when the build does not define a type of its own.
#define XELO_BUILD_TYPE "unknown"
#endif

namespace
{

// The format words accepted after -c. IsKeyword compares them without regard to case, so XeloRoot,
// xeloroot and XELOROOT all match, and Formats stores the word as it was typed. Whoever reads the
// formats from the request must therefore ignore case too, as CheckRequest does. The usage text
// repeats both lists by hand, so a new format has to be entered there as well.
const char* const kInputFormats[] = {"xeloroot", "kxn-bin", "root", "mud", "nexus", "kxn-rqv", "qht"};
const char* const kOutputFormats[] = {"kxn-bin",     "xeloroot",    "root",       "mud",
                                      "nexus1-hdf4", "nexus1-hdf5", "nexus1-xml", "nexus2-hdf4",
                                      "nexus2-hdf5", "nexus2-xml",  "qht",        "ascii"};

// The array length is deduced from the argument, so a list can grow without a count to keep in
// step.
template <size_t N> bool IsKeyword(const std::string& word, const char* const (&list)[N])
{
  for (const char* keyword : list) {
    if (strutil::EqualsNoCase(word, keyword))
      return true;
  }
  return false;
}

// Messages go to the error stream because with -s the converted data itself goes to standard
// output, and the two must not mix.
void Error(const std::string& message)
{
  std::cerr << "\n>> convall **ERROR** " << message << "\n";
}

// Tells an option from a value where a list of values ends or a value is required. A lone "-"
// counts as an option, an empty argument does not.
bool BeginsWithDash(const std::string& arg)
{
  return !arg.empty() && arg[0] == '-';
}

bool AllDigits(const std::string& text)
{
  // Without this test an empty text would pass the loop and count as a number, and ReadRange would
  // accept "5-".
  if (text.empty())
    return false;
  for (char c : text) {
    // The cast is needed because isdigit is undefined for negative values, which a plain char
    // above 127 can have.
    if (!std::isdigit(static_cast<unsigned char>(c)))
      return false;
  }
  return true;
}

// "a-b" made of two unsigned integers of any length.
bool ReadRange(const std::string& text, std::string& a, std::string& b)
{
  // The text is split at its first dash. "111-222" gives a = 111 and b = 222. "-5" has its dash in
  // front and is no range but a negative number, "5-" fails on the empty b, and "1-2-3" fails
  // because b would be "2-3". Both outputs may be overwritten even when the answer is false, so
  // callers must use them only after true.
  const size_t dash = text.find('-');
  if (dash == std::string::npos || dash == 0)
    return false;
  a = text.substr(0, dash);
  b = text.substr(dash + 1);
  return AllDigits(a) && AllDigits(b);
}

// The leading integer of a text (a sign before it) when it lies beyond the
// int range; empty otherwise.
std::string LeadingIntegerBeyondRange(const std::string& text)
{
  // Walks over blanks, then one sign, then digits, so that first to end covers the number with its
  // sign. "-2147483649abc" gives "-2147483649", while "12abc" gives an empty text because 12 fits
  // into an int.
  size_t first = 0;
  while (first < text.size() && std::isspace(static_cast<unsigned char>(text[first])))
    ++first;
  size_t i = first;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    ++i;
  size_t end = i;
  while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
    ++end;
  // No digit after the blanks and the sign means there is no number at all. That also returns
  // empty, so an empty result does not prove that the text is an integer; ReadIntegers asks fText
  // for that afterwards.
  if (end == i)
    return "";
  int value = 0;
  return strutil::AtoiInRange(text.substr(first, end - first), value) ? "" : text.substr(first, end - first);
}

} // namespace

// Printed for --help as well as after errors, in both cases to standard output, while the error
// message before it goes to the error stream.
void convall_syntax()
{
  std::cout << "\n"
            << "usage: convall [--help]   : will show this help.\n"
            << "       convall --version  : will show the git version.\n"
            << "       convall -f <filenameList-input> | -r <runList-input>\n"
            << "                -c <convert-options> [-p <output-path>] [-y <year>]\n"
            << "                [-o <outputFileName> | -t <in-template> <out-template>] [-s]\n"
            << "                [-rebin <n>] [-z <compressed>]\n"
            << "          -f <filenameList-input> : where <filenameList-input> is space\n"
            << "                separeted a list of file names (not starting with a '-'),\n"
            << "                e.g. 2010/zgo10_his_0111.root 2010/zgo10_his_0112.root\n"
            << "          -o <outputFileName> : this option only makes sense, if <filenameList-input>\n"
            << "                is a single input file name!\n"
            << "          -r <runList-input> : where <runList-input> is a list of run numbers\n"
            << "                separated by spaces ' ' of the form:  <run1>  <run2>  <run3>\n"
            << "                etc., or a sequence of runs <runStart>-<runEnd>, e.g. 111-222\n"
            << "          -t <in-template> <out-template> : \n"
            << "             <in-/out-template> : template file name. Needed for run-lists in\n"
            << "                order to generate the proper file names. The following template\n"
            << "                tags can be used: [yy] for year, and [rrrr] for the run number.\n"
            << "                If the run number tag is used, the number of 'r' will give the\n"
            << "                number of digits used with leading zeros, e.g. [rrrrrr] and run\n"
            << "                number 123 will result in 000123. The same is true for the\n"
            << "                year, i.e. [yyyy] will result in something like 1999.\n"
            << "          -c <convert-options> : <inFormat> <outFormat>\n"
            << "             <inFormat>  : input data file format. Supported formats are:\n"
            << "                XeloRoot, KXN-BIN, ROOT (ZGO), MUD, NeXus, KXN-RQV, QHT\n"
            << "             <outFormat> : ouput data file format. Supported formats are:\n"
            << "                KXN-BIN, XeloRoot, ROOT, MUD, NeXus1-HDF4, NeXus1-HDF5, NeXus1-XML,\n"
            << "                NeXus2-HDF4, NeXus2-HDF5, NeXus2-XML, QHT, ASCII\n"
            << "                Comment: ROOT is superseeded by XeloRoot. If there is not a very good\n"
            << "                reason, avoid it!\n"
            << "          -h <histo-group-list> : This option is for XeloRoot input files only!\n"
            << "                Select the the histo groups to be exported. <histo-group-list> is a space\n"
            << "                separated list of the histo group, e.g. -h 0, 20 will try to export the histo\n"
            << "                0 (NPP) and 20 (PPC).\n"
            << "          -p <output-path> : where <output-path> is the output path for the\n"
            << "               converted files. If nothing is given, the current directory\n"
            << "               will be used, unless the option '-s' is used.\n"
            << "          -y <year> : if the option -y is used, here a year in the form 'yy' or 'yyyy' can\n"
            << "                be given, if this is the case, any automatic file name\n"
            << "                generation needs a year, this number will be used.\n"
            << "          -s : with this option the output data file will be sent to the stdout.\n"
            << "          -rebin <n> : where <n> is the number of bins to be packed\n"
            << "          -z [g|b] <compressed> : where <compressed> is the output file name\n"
            << "                (without extension) of the compressed data collection, and\n"
            << "                'g' will result in .tar.gz, and 'b' in .tar.bz2 files.\n"
            << "\n"
            << "          If the template option '-t' is absent, the output file name will be\n"
            << "          generated according to the input data file name, and the output data\n"
            << "          format.\n"
            << "\n"
            << "examples:\n"
            << "\n"
            << "  convall -f 2010/zgo10_his_0123.root -c ROOT ASCII -rebin 25\n"
            << "      Will take the ZGO ROOT file '2010/zgo10_his_0123.root' rebin it with 25\n"
            << "      and convert it to ASCII. The output file name will be\n"
            << "      zgo10_his_0123.ascii, and the file will be saved in the current directory.\n"
            << "\n"
            << "  convall -f 2010/zgo10_his_0123.root -c XeloRoot NEXUS2-HDF5 -o 2010/zgo10_his_0123_v2.nxs\n"
            << "      Will take the XeloRoot file '2010/zgo10_his_0123.root' \n"
            << "      and convert it to NeXus IDF V2. The output file name will be\n"
            << "      zgo10_his_0123_v2.nxs, and the file will be saved in the current directory.\n"
            << "\n"
            << "  convall -r 1234 1235 -c KXN-BIN MUD -y 2001 \\\n"
            << "          -t d[yyyy]/kxn_[yyyy]_[rrrr].bin kxn_[yyyy]_[rrrrrr].msr\n"
            << "      Will read the files 'd2001/kxn_2001_1234.bin' and 'd2001/kxn_2001_1235.bin'\n"
            << "      and convert them to MUD. The output file names will be\n"
            << "      kxn_2001_001234.msr and kxn_2001_001235.msr.\n"
            << "\n"
            << "  convall -r 100-117 -c KXN-RQV ASCII -y 2011 -s \\\n"
            << "          -t d[yyyy]/kxn_[yyyy]_[rrrr].rqv kxn_[yyyy]_[rrrr].ascii\n"
            << "      Will read the runs 100 to 117 of the year 2011 and convert them to ASCII.\n"
            << "      The output is not written into files, it is sent to the standard\n"
            << "      output instead.\n"
            << "\n"
            << "  convall -r 100-117 -c NeXus XeloRoot -y 2011 -z b kxn_2011_runs \\\n"
            << "          -t d[yyyy]/kxn_[yyyy]_[rrrr].nxs kxn_[yyyy]_[rrrr].root\n"
            << "      Will read the runs 100 to 117 of the year 2011 and convert them to\n"
            << "      XeloRoot. The new files are collected in the compressed archive\n"
            << "      kxn_2011_runs.tar.bz2.\n"
            << "\n"
            << "  convall -f 2010/zgo10_his_0123.root 2010/zgo10_his_0012.root -c XeloRoot XeloRoot -rebin 25\n"
            << "      Will read the two files '2010/zgo10_his_0123.root' and '2010/zgo10_his_0012.root',\n"
            << "      rebin them with 25 and export them as ZGO ROOT files with adding rebin25 to the\n"
            << "      name, e.g. 2010/zgo10_his_0123_rebin25.root\n"
            << "\n"
            << std::flush;
}

// The build type and the file library version are added to the program's own version string, all
// on one line; ConvallMain puts the empty lines around it.
std::string ConvallVersion()
{
  return PXeloVersionString("convall") + " (" + XELO_BUILD_TYPE + "), ROOT-file library version: rootio 1";
}

namespace
{

// Reads the options one by one into the request; each option's method
// reads its arguments from args[i] on and moves i past them, or shows
// the error and returns false.
class ConvallOptionReader
{
public:
  // Only references are kept, so the argument list and the request must outlive the reader. The
  // options write straight into the request, which stays partly filled when a later option fails.
  ConvallOptionReader(const std::vector<std::string>& args, PConvallInfo& info) : fArgs(args), fInfo(info) {}

  // false after the first error
  bool ReadAll()
  {
    // The loop has no step of its own: the option's method moves i. Each of them advances by at
    // least one on success, which is what ends this loop, and a new option method must do the
    // same.
    for (size_t i = 0; i < fArgs.size();) {
      if (!ReadOption(i))
        return false;
    }
    return true;
  }

  // the argument of "-o", "" without one
  const std::string& OutputFile() const { return fOutputFile; }

private:
  // Names are compared whole and with their case, so -r and -rebin cannot be confused. A value
  // left over by the option before it also lands here: in "-r 100-117 118" the range takes one
  // argument, and 118 is then reported as an unrecognized option.
  bool ReadOption(size_t& i)
  {
    using Reader = bool (ConvallOptionReader::*)(size_t&);
    // Each name is paired with a pointer to the member that reads it, so a new option needs one
    // entry here and one method. The table is static and built once.
    static const std::pair<const char*, Reader> kOptions[] = {
        {"-f", &ConvallOptionReader::Files},       {"-o", &ConvallOptionReader::OutputFileName},
        {"-r", &ConvallOptionReader::Runs},        {"-c", &ConvallOptionReader::Formats},
        {"-h", &ConvallOptionReader::HistoGroups}, {"-p", &ConvallOptionReader::OutputPath},
        {"-rebin", &ConvallOptionReader::Rebin},   {"-t", &ConvallOptionReader::Templates},
        {"-y", &ConvallOptionReader::Year},        {"-s", &ConvallOptionReader::ToStandardOutput},
        {"-z", &ConvallOptionReader::Archive},
    };
    for (const auto& [name, read] : kOptions) {
      if (fArgs[i] == name)
        return (this->*read)(i);
    }
    Error("found unrecognized option " + fArgs[i]);
    return false;
  }

  // true when the option has at least count arguments, else the message
  bool HasArguments(size_t i, size_t count, const std::string& message) const
  {
    // The last argument wanted is args[i + count], and it must exist. With five arguments and -c
    // at index 3, two values would need index 5, so the test fails. It only counts: whether a
    // value begins with a dash is left to the methods that care, such as Templates and Archive.
    if (i + count < fArgs.size())
      return true;
    Error(message);
    return false;
  }

  // Takes everything up to the next dash. "-f -s" passes the count but adds no name, and
  // CheckRequest then reports the missing input unless runs were given. A second -f adds to the
  // list.
  bool Files(size_t& i)
  {
    if (!HasArguments(i, 1, "found input option '-f' without any arguments"))
      return false;
    size_t j = i + 1;
    for (; j < fArgs.size() && !BeginsWithDash(fArgs[j]); ++j)
      fInfo.inFileName.push_back(fArgs[j]);
    i = j;
    return true;
  }

  // The name is held back in the reader instead of going into the request, because whether it is
  // allowed depends on the number of input files and on -t, which may still follow. CheckRequest
  // decides and copies it.
  bool OutputFileName(size_t& i)
  {
    if (!HasArguments(i, 1, "found output file name option '-o' without any arguments"))
      return false;
    fOutputFile = fArgs[i + 1];
    i += 2;
    return true;
  }

  // one range "a-b", or run numbers up to the first argument that is none
  bool Runs(size_t& i)
  {
    if (!HasArguments(i, 1, "found input option '-r' without any arguments"))
      return false;
    // Counts what this one -r has added, whereas fRunCount adds up all of them.
    size_t appended = 0;
    size_t j = i + 1;
    std::string a, b;
    // Only the first argument is tried as a range. When it is one, it is the only argument this
    // option takes.
    if (ReadRange(fArgs[j], a, b)) {
      int bound[2] = {0, 0};
      for (int k = 0; k < 2; ++k) {
        const std::string& text = k == 0 ? a : b;
        // ReadRange accepts digits of any length, so each bound still has to fit into an int
        // before it is used.
        if (!strutil::AtoiInRange(text, bound[k])) {
          BeyondRange("'-r' the run number", text);
          return false;
        }
      }
      // Either order of the bounds is accepted: "117-100" gives the runs 100 to 117. The wide type
      // keeps the count right for extreme bounds, since "0-2147483647" holds 2147483648 runs, one
      // more than an int can express.
      const long long first = std::min(bound[0], bound[1]), last = std::max(bound[0], bound[1]);
      const long long count = last - first + 1;
      // Tested before anything is appended, so a huge range costs no memory. Earlier -r options
      // count too: after 99990 runs a range of 20 would make 100010 and is refused.
      if (fRunCount + count > kConvallMaxRuns) {
        Error("found in option '-r' the run range '" + fArgs[j] + "' of " + std::to_string(count) + " runs, at most " +
              std::to_string(kConvallMaxRuns) + " runs can be converted at once.");
        return false;
      }
      // The counter is wider than int because a range may end at 2147483647, and an int could not
      // step past that value to leave the loop.
      for (long long run = first; run <= last; ++run)
        fInfo.runNumbers.push_back(static_cast<int>(run));
      fRunCount += count;
      appended = static_cast<size_t>(count);
      ++j;
    } else {
      // In the list form the limit has to be tested number by number, since the length is not
      // known beforehand. Returning false from the lambda makes ReadIntegers stop and report
      // failure.
      const bool read = ReadIntegers(j, "'-r' the run number", [&](int value) {
        if (fRunCount + 1 > kConvallMaxRuns) {
          Error("found in option '-r' more than " + std::to_string(kConvallMaxRuns) +
                " runs, they cannot be converted at once.");
          return false;
        }
        fInfo.runNumbers.push_back(value);
        ++fRunCount;
        ++appended;
        return true;
      });
      if (!read)
        return false;
    }
    // Reached with zero when the first argument is no number, as in "-r -c ROOT ASCII": the count
    // test passes because something follows, but the list ends at once.
    if (appended == 0) {
      Error("found input option '-r' without any valid arguments");
      return false;
    }
    // i moves only on success; after an error the whole reading ends, so its value no longer
    // matters.
    i = j;
    return true;
  }

  // Both words are checked before either is stored, so a wrong output format does not leave a lone
  // input format in the request.
  bool Formats(size_t& i)
  {
    if (!HasArguments(i, 2, "found option '-c' with missing arguments"))
      return false;
    if (!IsKeyword(fArgs[i + 1], kInputFormats)) {
      Error("found unkown input data file format option '" + fArgs[i + 1] + "'");
      return false;
    }
    if (!IsKeyword(fArgs[i + 2], kOutputFormats)) {
      Error("found unkown output data file format option '" + fArgs[i + 2] + "'");
      return false;
    }
    fInfo.inFormat = fArgs[i + 1];
    fInfo.outFormat = fArgs[i + 2];
    i += 3;
    return true;
  }

  // Unlike -r, this option may stand without numbers: the group list then stays as it was and
  // reading goes on with the next argument. Because the leading integer of each text is taken, the
  // comma in "-h 0, 20" does no harm and the groups are 0 and 20.
  bool HistoGroups(size_t& i)
  {
    size_t j = i + 1;
    if (!ReadIntegers(j, "'-h' the histo group", [&](int value) {
          fInfo.histoGroups.push_back(value);
          return true;
        }))
      return false;
    i = j;
    return true;
  }

  // The path is made to end in a slash so that a file name can be put right behind it: "out"
  // becomes "out/". Whether the folder exists is tested later in ConvallMain, because with -s it
  // may not be needed.
  bool OutputPath(size_t& i)
  {
    if (!HasArguments(i, 1, "found output option '-p' without any argument."))
      return false;
    fInfo.outDirectory = fArgs[i + 1];
    if (!strutil::EndsWith(fInfo.outDirectory, "/"))
      fInfo.outDirectory += "/";
    i += 2;
    return true;
  }

  bool Rebin(size_t& i)
  {
    if (!HasArguments(i, 1, "found output option '-rebin' without any argument."))
      return false;
    const std::string& arg = fArgs[i + 1];
    // One leading plus sign is allowed and cut off, so "+25" means 25. A minus sign stays in the
    // text and fails the digit test.
    const std::string digits = (!arg.empty() && arg[0] == '+') ? arg.substr(1) : arg;
    // The order matters: stoll throws on text without digits and on values too large for it, so
    // the digit and length tests must come first. Nine digits also keep the value, at most
    // 999999999, within the unsigned type below. Zero is refused; 1 is accepted and means no
    // packing.
    if (!AllDigits(digits) || digits.size() > 9 || std::stoll(digits) < 1) {
      Error("found in option '-rebin " + arg + "' which doesn't make any sense.");
      return false;
    }
    fInfo.rebinFactor = static_cast<unsigned int>(std::stoll(digits));
    i += 2;
    return true;
  }

  bool Templates(size_t& i)
  {
    if (!HasArguments(i, 2, "found option '-t' with missing arguments"))
      return false;
    // With one template forgotten, the next option would be taken as its value: in "-t a.bin -s"
    // the -s would become the output template.
    if (BeginsWithDash(fArgs[i + 1]) || BeginsWithDash(fArgs[i + 2])) {
      Error("found invalid template in option '-t'");
      return false;
    }
    fInfo.inTemplate = fArgs[i + 1];
    fInfo.outTemplate = fArgs[i + 2];
    i += 3;
    return true;
  }

  bool ToStandardOutput(size_t& i)
  {
    fInfo.writeToStdout = true;
    ++i;
    return true;
  }

  // The year is kept as text, not as a number, so the request still shows whether two or four
  // digits were given.
  bool Year(size_t& i)
  {
    if (i + 1 >= fArgs.size())
      return false; // the usage says it
    const std::string& year = fArgs[i + 1];
    // The length is tested before the number, so "999" is refused for its form although it is an
    // integer.
    if (year.size() != 2 && year.size() != 4) {
      Error("found in option '-y' the argument '" + year + "' which is neither of the form 'yy' nor 'yyyy'.");
      return false;
    }
    fText.ToInt(year, fIsInt);
    if (!fIsInt) {
      Error("found in option '-y' the argument '" + year + "' which is not a number.");
      return false;
    }
    fInfo.yearString = year;
    i += 2;
    return true;
  }

  bool Archive(size_t& i)
  {
    if (!HasArguments(i, 2, "found option '-z' with missing arguments"))
      return false;
    const std::string& tag = fArgs[i + 1];
    if (BeginsWithDash(tag) || BeginsWithDash(fArgs[i + 2]))
      return false; // the usage says it
    // Only the first letter of the tag counts, so "gz" means the same as "g". By the usage text
    // kind 1 gives .tar.gz and kind 2 .tar.bz2; 0, set in ConvallMain, stands for no archive.
    if (!tag.empty() && tag[0] == 'g') {
      fInfo.archiveKind = 1;
    } else if (!tag.empty() && tag[0] == 'b') {
      fInfo.archiveKind = 2;
    } else {
      Error("found in option '-z' compression tag '" + tag + "' which is not supported.");
      return false;
    }
    fInfo.archiveName = fArgs[i + 2];
    i += 3;
    return true;
  }

  // The integers from args[j] on, up to the first argument that is none,
  // each handed to take; false after the message for one beyond the range
  // of int (in any form: "99999999999", "5-99999999999", "-2147483649"), or
  // when take refuses one.
  template <class Take> bool ReadIntegers(size_t& j, const std::string& what, Take take)
  {
    for (; j < fArgs.size(); ++j) {
      const std::string& arg = fArgs[j];
      // A number too large is looked for before the text is read as an integer, so that it is
      // reported by name and not taken for the end of the list.
      std::string beyond = LeadingIntegerBeyondRange(arg);
      std::string a, b;
      int bound = 0;
      // For a range the leading number alone is not enough: in "5-99999999999" the 5 fits and only
      // the second bound lies beyond the range.
      if (beyond.empty() && ReadRange(arg, a, b) && !strutil::AtoiInRange(b, bound))
        beyond = b;
      if (!beyond.empty()) {
        BeyondRange(what, beyond);
        return false;
      }
      const int value = fText.ToInt(arg, fIsInt);
      // The first argument that is no integer ends the list without an error, with j standing on
      // it. Usually it is the next option, and ReadOption judges it.
      if (!fIsInt)
        break;
      if (!take(value))
        return false;
    }
    return true;
  }

  // The message of a number of a list beyond the int range.
  static void BeyondRange(const std::string& what, const std::string& number)
  {
    // The sign selects which limit the message names. The number must not be empty; the callers
    // pass a bound made of digits or a text already tested.
    Error("found in option " + what + " '" + number + "' which lies beyond " +
          (number[0] == '-' ? "-2147483648." : "2147483647."));
  }

  const std::vector<std::string>& fArgs;
  PConvallInfo& fInfo;
  PRunDataHandler fText; // its number reading: the leading integer of a text
  // Set by the latest fText.ToInt call and read right after it; it carries nothing from one option
  // to the next.
  bool fIsInt = false;
  std::string fOutputFile;
  // The runs of all -r options together, held at or below kConvallMaxRuns.
  long long fRunCount = 0;
};

// The checks of the whole request after the options; the exit status, or
// -1 when the conversion is to run.
int CheckRequest(PConvallInfo& info, const std::string& outputFile, bool error)
{
  // The flag comes in true when an option has failed. These checks only set it and go on, so
  // several messages can appear before the usage is printed once.
  if (info.inFileName.empty() && info.runNumbers.empty()) {
    Error("neither a input filename list, nor a run list was given.");
    error = true;
  }
  if (info.inFormat.empty() || info.outFormat.empty()) {
    Error("conversion information is missing.");
    error = true;
  }
  if (!outputFile.empty()) {
    // Exactly one input file is required. Two files would share one output name, and a run list
    // alone, with zero files, is refused as well.
    if (info.inFileName.size() != 1) {
      Error("found option '-o' with multiple input file names, which doesn't make any sense.");
      convall_syntax();
      return kConvallUsage;
    }
    // Both options decide the output name, so only one of them may be given.
    if (!info.inTemplate.empty() || !info.outTemplate.empty()) {
      Error("found option '-o' cannot be combined with option '-t'.");
      convall_syntax();
      return kConvallUsage;
    }
    info.outFileName = outputFile;
  }
  if (error) {
    convall_syntax();
    return kConvallUsage;
  }
  // Equal formats without packing would only copy the data. The request is dropped with a message,
  // but the status is kConvallOk. "XeloRoot xeloroot" counts as equal, while "XeloRoot XeloRoot
  // -rebin 25" goes on. The test relies on rebinFactor being 1 when -rebin is absent, so it must
  // be set before the options are read.
  if (strutil::EqualsNoCase(info.inFormat, info.outFormat) && info.rebinFactor == 1) {
    std::cerr << "\n>> convall **ERROR** input data format == output data format, only allowed if rebin != 1.\n"
              << "            will ignore the request.\n\n";
    return kConvallOk;
  }
  // Differs from all exit statuses, which are 0, 1 and -2, so the caller can tell it apart.
  return -1;
}

} // namespace

// CheckRequest runs even after a failed option, because it is what prints the usage and turns the
// failure into a status. The caller must have set the defaults in info beforehand.
int ConvallParseOptions(const std::vector<std::string>& args, PConvallInfo& info)
{
  ConvallOptionReader reader(args, info);
  const bool read = reader.ReadAll();
  return CheckRequest(info, reader.OutputFile(), !read);
}

// Goes from the command line to a request, checks the output folder, looks for search paths and
// then hands the request to the data handler. Each stage returns its own status, and nothing is
// converted before all checks have passed.
int ConvallMain(const std::vector<std::string>& args)
{
  if (args.empty()) {
    convall_syntax();
    return kConvallOk;
  }
  // One argument can never form a request, which needs an input and a conversion, so only the two
  // information options are looked for here. Given together with other arguments, --help is an
  // unrecognized option.
  if (args.size() == 1) {
    if (args[0] == "--help") {
      convall_syntax();
      return kConvallOk;
    }
    // A search, not a comparison: "--v" and "--version" both give the version.
    if (args[0].find("--v") != std::string::npos) {
      std::cout << "\n" << ConvallVersion() << "\n\n" << std::flush;
      return kConvallOk;
    }
    convall_syntax();
    return kConvallUsage;
  }

  PConvallInfo info;
  // Defaults for what the options may leave out: the current folder, no packing and no archive.
  // The folder ends in a slash just as OutputPath leaves it.
  info.outDirectory = "./";
  info.rebinFactor = 1;
  info.archiveKind = 0;
  const int status = ConvallParseOptions(args, info);
  if (status != -1)
    return status;
  // the converted files (or the archive) go into the output folder; only a
  // stream without an archive needs none
  struct stat st;
  // stat has to come first, since st holds nothing usable until it succeeds. It follows symbolic
  // links, so a link to a folder is accepted.
  if (!(info.writeToStdout && info.archiveKind == 0) &&
      (::stat(info.outDirectory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
    Error("the output folder '" + info.outDirectory + "' does not exist or is no folder, nothing converted.");
    return kConvallConversionFailed;
  }

  // data search paths from the startup file
  auto startup = std::make_unique<PStartupHandler>();
  // Declared out here so that both live until the conversion is over. The parser is given a plain
  // pointer to the startup handler, so it must not be used after that handler is gone.
  std::unique_ptr<xml::SaxParser> parser;
  std::unique_ptr<PRunDataHandler> dataHandler;
  if (startup->StartupFileFound()) {
    parser = std::make_unique<xml::SaxParser>();
    parser->ConnectToHandler(startup.get());
    // Zero means the file was parsed; only then are the search paths taken from it.
    if (parseXmlFile(parser.get(), startup->GetStartupFilePath()) == 0) {
      dataHandler = std::make_unique<PRunDataHandler>(&info, startup->GetDataPathList());
    } else {
      // A startup file that is missing or unreadable only costs the search paths: a warning is
      // shown and the conversion still runs. The parser goes first because it points to the
      // startup handler.
      std::cerr << "\n>> convall **WARNING** Reading/parsing xelofit_startup.xml failed.\n";
      parser.reset();
      startup.reset();
    }
  } else {
    std::cerr << "\n>> convall **WARNING** couldn't find " << startup->GetStartupFilePath() << "\n";
    startup.reset();
  }
  // Both warning branches arrive here without a handler and get one that knows the request but no
  // search paths.
  if (!dataHandler)
    dataHandler = std::make_unique<PRunDataHandler>(&info);

  dataHandler->ConvertData();
  int result = kConvallOk;
  // The first question decides the status; the second only selects which of the two messages is
  // shown. Both failures end with status 1.
  if (!dataHandler->IsAllDataAvailable()) {
    Error(dataHandler->IsAllDataWritten() ? "Couldn't read all data files, will quit ..."
                                          : "Couldn't write all converted data files, will quit ...");
    result = kConvallConversionFailed;
  }
  // Released against the order of creation. The handler was given the address of info, which lives
  // until the function returns.
  dataHandler.reset();
  parser.reset();
  startup.reset();
  return result;
}

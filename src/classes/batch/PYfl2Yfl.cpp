// yfl2yfl: the line rules of the old-file converter and its two passes.
// The whole output is built in memory and written at once, so a failure
// leaves no output file.
#include "PYfl2Yfl.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "PBatchText.h"
#include "PFileUtil.h"
#include "PXeloVersion.h"
#include "StrUtil.h"

namespace pxelo
{

namespace
{

// Converts an old fit description to the newer format. Yfl2YflMain checks the arguments, reads the
// input, has yfl2yfl_convert build the output text and writes it. The converter tracks the current
// block by its keyword and gives each line to the rule of that block, which edits it in place or
// returns false to stop everything. Internal-field lines in the theory get the placeholder _x_ at
// first; yfl2yfl_finalize_theory later adds a fraction parameter for each and fills in its number.
std::vector<std::string> Words(const std::string& line)
{
  return strutil::Tokenize(line, " \t");
}

// s followed by blanks up to width characters, or by one blank when it is
// that long already.
std::string Pad(const std::string& s, size_t width)
{
  return s.size() >= width ? s + " " : s + std::string(width - s.size(), ' ');
}

bool Contains(const std::string& line, const char* what)
{
  // Finds the text anywhere in the line, also inside a longer word, and heeds upper and lower
  // case.
  return line.find(what) != std::string::npos;
}

// The number behind key; absent: found false. ok false when the key is
// there but no number follows.
bool NumberBehind(const std::string& line, const char* key, double& value, bool& found)
{
  const size_t pos = line.find(key);
  found = pos != std::string::npos;
  value = 0.0;
  if (!found)
    return true;
  size_t i = pos + std::string(key).size();
  while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
    ++i;
  // Success means that at least one character was read as a number. An absent key was dealt with
  // above and leaves value at 0.
  return strutil::ReadNumber(std::string_view(line).substr(i), value) > 0;
}

// The state before the first block keyword is kNone, in which lines pass unchanged.
enum class Block { kNone, kFitParameter, kTheory, kRun, kStatistic };

} // namespace

void yfl2yfl_syntax()
{
  std::cout << "\nusage: yfl2yfl <yfl-file-in> <yfl-file-out> | [--help]"
               "\n  <yfl-file-in> : input yfl-file"
               "\n  <yfl-file-out>: converted yfl-output-file"
               "\n  if the <yfl-file-in> is already in the 2008 format"
               "\n  the output file will be identical to the input file.\n"
            << std::endl;
}

bool yfl2yfl_param(std::string& line)
{
  if (Contains(line, "Nr.")) {
    line = "#       No Name        Value     Step        Pos_Error   Boundaries";
    return true;
  }
  const std::vector<std::string> w = Words(line);
  // Four words are number, name, value and step; six have two boundaries as well. A converted line
  // has five or seven words because of the added "none", so it passes through untouched, like a
  // blank line.
  if (w.size() != 4 && w.size() != 6)
    return true;
  char no[64];
  // Sets the parameter number flush right in ten characters, so that the names behind it start in
  // one column.
  std::snprintf(no, sizeof(no), "%10s", w[0].c_str());
  std::string out = std::string(no) + " " + Pad(w[1], 12) + Pad(w[2], 10);
  if (w.size() == 4) {
    // The old format has no column for the positive error, so "none" fills it.
    out += Pad(w[3], 12) + "none";
  } else {
    out += Pad(w[3], 12) + Pad("none", 12) + Pad(w[4], 8) + w[5];
  }
  line = out;
  return true;
}

bool yfl2yfl_run(std::string& line)
{
  if (!Contains(line, "RUN"))
    return true;
  std::string copy = line;
  const size_t paren = copy.find('(');
  // Cuts off a trailing comment so that its words are not counted. A bracket at the very start is
  // left, since nothing would remain.
  if (paren != std::string::npos && paren != 0)
    copy.erase(paren);
  const std::vector<std::string> w = Words(copy);
  // RUN, name, beamline and institute are the least that is needed, which also makes w[1] and w[2]
  // below exist.
  if (w.size() <= 3) {
    std::cout << "\n**ERROR**: Something is wrong with the RUN block header:"
              << "\n  >> " << line << "\n  >> no <yfl-file-out> is created" << std::endl;
    return false;
  }
  const char* const kComment = "   (name beamline institute data-file-format)";
  // Five words mean that the data format is already given; only the comment is put on again.
  if (w.size() == 5) {
    line = copy + " (name beamline institute data-file-format)";
    return true;
  }
  const std::string upper = strutil::ToUpper(line);
  // The first match decides, so the order counts: a line with both QZAR and KXN takes the first
  // branch, which fixes beamline, institute and format. "RUN abc pim3 kxn" matches the second and
  // becomes "RUN abc pim3 KXN KXN-BIN". A line without a match stays as it is.
  if (Contains(upper, "QZAR"))
    line = "RUN " + w[1] + " KOV7 KXN QHT" + kComment;
  else if (Contains(upper, "KXN"))
    line = "RUN " + w[1] + " " + w[2] + " KXN KXN-BIN" + kComment;
  else if (Contains(upper, "TRIUMF"))
    line = "RUN " + w[1] + " " + w[2] + " TRIUMF MUD" + kComment;
  else if (Contains(upper, "RAL"))
    line = "RUN " + w[1] + " " + w[2] + " RAL NEXUS" + kComment;
  return true;
}

// Rewrites old theory statements and leaves all other lines alone. The marker is set to 0 or 1
// once an internal-field line was found, and the count tells how many fraction parameters have to
// be added later.
bool yfl2yfl_theory(std::string& line, int& internalFieldMarker, int& internalFieldCount)
{
  // the Kubo-Toyabe families: old names, words needed, the kinds by the
  // text they hold and their new names, the comment
  struct Family {
    const char* oldNames[2];
    size_t words;
    const char* statement;
    const char* kinds[2][2];
    const char* comment;
  };
  static const Family kFamilies[] = {
      {{"sktt", "statKTTab"},
       3,
       "statKTTab",
       {{"glf", "statGssKTLF "}, {"llf", "statExpKTLF "}},
       "  (frequency damping)"},
      {{"dktt", "dynmKTTab"},
       4,
       "dynmKTTab",
       {{"kdglf", "dynGssKTLF "}, {"kdllf", "dynExpKTLF "}},
       "  (frequency damping hopping-rate)"},
  };
  const std::vector<std::string> w = Words(line);
  std::string name, comment;
  size_t needed = 0;
  std::string statement;
  for (const auto& f : kFamilies) {
    if (!Contains(line, f.oldNames[0]) && !Contains(line, f.oldNames[1]))
      continue;
    needed = f.words;
    statement = f.statement;
    // The kind may stand anywhere in the line. "sktt 3 4 glf" becomes statGssKTLF with the numbers
    // 3 and 4; the words behind the needed ones are dropped.
    for (const auto& kind : f.kinds) {
      if (Contains(line, kind[0])) {
        name = kind[1];
        break;
      }
    }
    comment = f.comment;
    break;
  }
  if (statement.empty() && (Contains(line, "internFld") || Contains(line, "internBsl"))) {
    const bool bessel = !Contains(line, "internFld");
    needed = 4;
    statement = bessel ? "internBsl" : "internFld";
    // The number of the fraction parameter is not known yet, because it depends on all parameters
    // and on the earlier internal-field lines. The placeholder keeps its place.
    name = statement + "   _x_";
    comment = "  (fraction phase frequency Trate Lrate)";
    internalFieldMarker = bessel ? 1 : 0;
    ++internalFieldCount;
  }
  if (statement.empty())
    return true;
  // Guards the loop below, which reads the words up to needed - 1.
  if (w.size() < needed) {
    std::cout << "\n**ERROR** in THEORY block"
              << "\n  Line: '" << line << "' is not a valid " << statement << " statement."
              << "\n  Cannot handle file." << std::endl;
    return false;
  }
  if (name.empty()) // a Kubo-Toyabe line of another kind: left as it is
    return true;
  std::string out = name;
  for (size_t i = 1; i < needed; ++i)
    out += "  " + w[i];
  line = out + comment;
  return true;
}

bool yfl2yfl_statistic(std::string& line)
{
  if (!Contains(line, "  chi"))
    return true;
  double chisq = 0.0, norm = 0.0;
  bool hasChisq = false, hasNorm = false;
  // A key without a number behind it makes the line unreadable and stops the conversion; an absent
  // key counts as 0.
  if (!NumberBehind(line, "abs = ", chisq, hasChisq) || !NumberBehind(line, "norm = ", norm, hasNorm))
    return false;
  // without a reduced chi-square there are no degrees of freedom to give
  int ndf = 0;
  if (norm != 0.0) {
    // The degrees of freedom follow from the two values: 210.6 divided by 1.05 is 200.57, which
    // gives 200.
    const double q = std::trunc(chisq / norm);
    // Casting a double outside the range of int is undefined, so such a quotient leaves NDF at 0.
    if (std::isfinite(q) && q >= INT_MIN && q <= INT_MAX)
      ndf = static_cast<int>(q);
  }
  line = strutil::FormatC("  chisq = %lf, NDF = %d, chisq/NDF = %lf", chisq, ndf, norm);
  return true;
}

bool yfl2yfl_is_comment(const std::string& line)
{
  const size_t pos = line.find_first_not_of(" \t");
  return pos != std::string::npos && line[pos] == '#';
}

bool yfl2yfl_is_whitespace(const std::string& line)
{
  return line.find_first_not_of(" \t") == std::string::npos;
}

void yfl2yfl_replace(std::string& line, int number)
{
  const std::string n = std::to_string(number);
  // The search goes on behind the inserted number, and each placeholder in the line gets the same
  // one.
  for (size_t pos = line.find("_x_"); pos != std::string::npos; pos = line.find("_x_", pos + n.size()))
    line.replace(pos, 3, n);
}

bool yfl2yfl_finalize_theory(std::vector<std::string>& lines, int internalFieldCount)
{
  // The FITPARAMETER block runs up to the THEORY line; the new parameters
  // follow its last parameter line, numbered after it: before the first
  // blank line behind it, else right before THEORY. A blank line between
  // parameters is no end of them.
  const size_t none = lines.size();
  // The line count stands for "not found", as no line has that index.
  size_t lastParam = none, insertAt = none;
  int params = 0;
  bool inBlock = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (Contains(l, "FITPARAMETER")) {
      inBlock = true;
      // With no parameter line at all, the block line itself counts as the last one and the search
      // for a blank line begins right behind it.
      lastParam = i;
      params = 0;
    } else if (Contains(l, "THEORY")) {
      if (inBlock) {
        insertAt = i;
        for (size_t k = lastParam + 1; k < i; ++k) {
          if (yfl2yfl_is_whitespace(lines[k])) {
            insertAt = k;
            break;
          }
        }
      }
      break;
    } else if (inBlock && !yfl2yfl_is_comment(l) && !yfl2yfl_is_whitespace(l)) {
      // The new numbers come from counting lines, not from reading the numbers in them, so the old
      // parameters are taken to run from 1 without a gap.
      ++params;
      lastParam = i;
    }
  }

  // (without a FITPARAMETER block before THEORY no parameter is added)
  const int first = (insertAt == none) ? params : params + 1;
  std::vector<std::string> out;
  bool theory = false;
  int substituted = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string l = lines[i];
    if (i == insertAt) {
      // With two old parameters and one internal field, first is 3: the new line is parameter 3,
      // named frac1, and the theory line refers to 3 as well.
      for (int j = 0; j < internalFieldCount; ++j)
        out.push_back("        " + std::to_string(first + j) + " frac" + std::to_string(j + 1) +
                      "       0.333333 0.0        none");
    }
    if (Contains(l, "FITPARAMETER")) {
      theory = false;
    } else if (Contains(l, "THEORY")) {
      theory = true;
    } else if (theory && Contains(l, "_x_")) {
      // Placeholder lines are numbered in the order they appear, the same order in which the
      // fractions were added: the second one gets first + 1.
      yfl2yfl_replace(l, first + substituted);
      ++substituted;
    }
    out.push_back(l);
  }
  lines.swap(out);
  return true;
}

bool yfl2yfl_convert(const std::string& in, std::string& out)
{
  std::vector<std::string> lines = pbatch::SplitLines(in);
  Block state = Block::kNone;
  int marker = -1, count = 0;
  for (std::string& line : lines) {
    // The state changes before the line is handled, so a keyword line goes to the rule of its own
    // block. The RUN rule needs this, since the RUN line is the one it rewrites.
    if (Contains(line, "FITPARAMETER"))
      state = Block::kFitParameter;
    else if (Contains(line, "RUN"))
      state = Block::kRun;
    else if (Contains(line, "THEORY"))
      state = Block::kTheory;
    else if (Contains(line, "STATISTIC"))
      state = Block::kStatistic;
    bool ok = true;
    switch (state) {
    case Block::kFitParameter:
      ok = yfl2yfl_param(line);
      break;
    case Block::kRun:
      ok = yfl2yfl_run(line);
      break;
    case Block::kTheory:
      ok = yfl2yfl_theory(line, marker, count);
      break;
    case Block::kStatistic:
      ok = yfl2yfl_statistic(line);
      break;
    case Block::kNone:
      break;
    }
    // The caller's string has not been touched at this point, as the output is put together after
    // the last line.
    if (!ok)
      return false;
  }
  // Has to wait until all lines are done: only then is the number of internal fields known, and
  // the new parameters go in above the theory.
  if (marker >= 0)
    yfl2yfl_finalize_theory(lines, count);
  out.clear();
  for (const auto& l : lines)
    out += l + "\n";
  return true;
}

int Yfl2YflMain(int argc, char* argv[])
{
  for (int i = 1; i < argc; ++i) {
    // Options are looked at before the arguments are counted, so --help works with any number of
    // them. The first one found decides.
    switch (PXeloOptionKind(argv[i])) {
    case PXeloOption::kHelp:
      yfl2yfl_syntax();
      return YFL2YFL_EXIT_USAGE;
    case PXeloOption::kVersion:
      std::cout << "\n" << PXeloVersionString("yfl2yfl") << "\n" << std::endl;
      return YFL2YFL_EXIT_USAGE;
    case PXeloOption::kUnknown:
      std::cerr << "\n" << PXeloUnknownOption("yfl2yfl", argv[i]) << std::endl;
      yfl2yfl_syntax();
      return YFL2YFL_EXIT_OPTION;
    case PXeloOption::kNone:
      break;
    }
  }
  if (argc != 3) {
    yfl2yfl_syntax();
    return YFL2YFL_EXIT_USAGE;
  }
  const std::string inName = argv[1], outName = argv[2];
  std::string in;
  if (!pbatch::ReadWholeFile(inName, in)) {
    std::cout << "\n**ERROR**: Couldn't open input yfl-file " << inName << "\n           Will quit." << std::endl;
    return YFL2YFL_EXIT_INPUT;
  }
  std::error_code ec;
  // Compares the files themselves, so another path or a link to the input is noticed too. If the
  // output does not exist yet, the call with ec returns false instead of throwing, and the
  // conversion goes on.
  if (std::filesystem::equivalent(inName, outName, ec)) {
    std::cout << "\n**ERROR**: The output yfl-file " << outName << " is the input yfl-file " << inName
              << "\n           Will quit." << std::endl;
    return YFL2YFL_EXIT_OUTPUT;
  }
  std::string out;
  if (!yfl2yfl_convert(in, out)) {
    std::cout << "\ndone ..." << std::endl;
    return YFL2YFL_EXIT_CONVERSION;
  }
  std::string error;
  if (!WriteFileAtomic(outName, out, &error)) {
    std::cout << "\n**ERROR**: Couldn't open output yfl-file " << outName << " (" << error << ")"
              << "\n           Will quit." << std::endl;
    return YFL2YFL_EXIT_OUTPUT;
  }
  std::cout << "\ndone ..." << std::endl;
  return YFL2YFL_EXIT_DONE;
}

} // namespace pxelo

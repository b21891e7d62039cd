// bprofile: writes the field profile B(z) that the nonlocal Pippard user
// function computes for the parameters of a fit description, as a table
// of depth (nm) and field (G).
#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "PFileUtil.h"
#include "PNL_PippardFitter.h"
#include "PXeloMemory.h"
#include "StrUtil.h"
#include "XeloBuildInfo.h"

namespace
{

constexpr int kExitCommandLine = -1;
constexpr int kExitYfl = -2;
constexpr int kExitOutput = -3;
// Most rows a table may have; a step that gives more is refused.
constexpr long kMaxRows = 1000000;

void tesk_syntax()
{
  std::cout << std::endl
            << "usage: bprofile [<yfl-file> --out <field-dump> [--step <stepVal>] | --version | --help]" << std::endl
            << "   <yfl-file> : nonlocal yfl-file name." << std::endl
            << "   --out <field-dump> : ascii field dump output file name." << std::endl
            << "   --step <stepVal>   : this optional parameters allows to define the z-value step size in (nm)."
            << std::endl
            << "   --version          : dumps the version" << std::endl
            << "   --help             : will dump this help" << std::endl
            << std::endl;
}

// Leading digits of a token as a parameter number; 0 when it does not begin with one.
int ParamNo(const std::string& token)
{
  if (token.empty() || token[0] < '0' || token[0] > '9')
    return 0;
  return strutil::Atoi(token);
}

// The values of the parameters named on the first PNL_PippardFitter line,
// in its order (0 for a word that is no parameter number). A number that
// the FITPARAMETER block does not define is refused.
bool tesk_read_yfl(const std::string& fileName, std::vector<double>& params)
{
  std::ifstream in(fileName);
  if (!in) {
    std::cerr << std::endl << "**ERROR** couldn't open yfl-file: " << fileName << std::endl << std::endl;
    return false;
  }
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);

  const std::string cls = " PNL_PippardFitter";
  std::vector<std::string> words;
  bool found = false;
  for (const auto& line : lines) {
    if (line.find("userFcn") == std::string::npos || line.find("PNL_PippardFitter") == std::string::npos)
      continue;
    const std::size_t pos = line.find(cls);
    if (pos != std::string::npos)
      words = strutil::Tokenize(strutil::Trim(line.substr(pos + cls.size())), " \t");
    found = true;
    break;
  }
  if (!found) {
    std::cerr << std::endl
              << "**ERROR** yfl-file: " << fileName << " seems not a proper nonlocal fit file." << std::endl
              << std::endl;
    return false;
  }

  std::map<int, double> values;
  bool inBlock = false;
  for (const auto& line : lines) {
    if (!inBlock) {
      inBlock = line.find("FITPARAMETER") != std::string::npos;
      continue;
    }
    if (line.find("THEORY") != std::string::npos)
      break;
    const std::string trimmed = strutil::Trim(line);
    if (trimmed.empty() || trimmed[0] == '#')
      continue;
    const std::vector<std::string> tok = strutil::Tokenize(trimmed, " \t");
    if (tok.size() <= 2) {
      std::cerr << "**ERROR** bug in the fit parameter block!" << std::endl << "'" << line << "'" << std::endl;
      return false;
    }
    values[ParamNo(tok[0])] = strutil::IsFloat(tok[2]) ? strutil::Atof(tok[2]) : 0.0;
  }

  params.clear();
  for (const auto& w : words) {
    const int no = ParamNo(w);
    if (no == 0) {
      std::cerr << std::endl
                << "**WARNING** yfl-file: " << fileName << ": '" << w
                << "' on the PNL_PippardFitter line is no parameter number, its value is taken as 0." << std::endl;
      params.push_back(0.0);
      continue;
    }
    const auto it = values.find(no);
    if (it == values.end()) {
      std::cerr << std::endl
                << "**ERROR** yfl-file: " << fileName << ": parameter " << no
                << " of the PNL_PippardFitter line is not defined in the FITPARAMETER block." << std::endl
                << std::endl;
      return false;
    }
    params.push_back(it->second);
  }
  return true;
}

int CannotWrite(const std::string& name, const std::string& why = std::string())
{
  std::cout << std::endl;
  std::cerr << "**ERROR** can not write to file '" << name << "'." << std::endl;
  if (!why.empty())
    std::cerr << why << std::endl;
  std::cout << std::endl;
  return kExitOutput;
}

} // namespace

// The program; main runs it behind the last line of defence against
// memory running out.
static int Run(int argc, char* argv[])
{
  if (argc == 1) {
    tesk_syntax();
    return 0;
  }

  std::string yflName, outName;
  double step = 0.1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--version") {
      std::cout << std::endl
                << "bprofile version: 1.0.0, git-branch: " << XELO_GIT_BRANCH << ", git-rev: " << XELO_GIT_HASH << " ("
                << XELO_BUILD_DATE << ")" << std::endl
                << std::endl;
      return 0;
    }
    if (a == "--help") {
      tesk_syntax();
      return 0;
    }
    if (a == "--out") {
      if (i + 1 >= argc) {
        std::cerr << std::endl << "bprofile: **ERROR** found option --out without <field-dump>" << std::endl;
        tesk_syntax();
        return kExitCommandLine;
      }
      outName = argv[++i];
    } else if (a == "--step") {
      if (i + 1 >= argc) {
        std::cerr << std::endl << "bprofile: **ERROR** found option --step without <stepVal>" << std::endl;
        tesk_syntax();
        return kExitCommandLine;
      }
      const std::string v = argv[++i];
      if (!strutil::IsFloat(v)) {
        std::cout << "bprofile: **ERROR** <stepVal> '" << v << "' seems not to be a double." << std::endl;
        tesk_syntax();
        return kExitCommandLine;
      }
      const double s = strutil::Atof(v);
      // a negative step never leaves the dead layer
      if (s < 0.0 || !std::isfinite(s)) {
        std::cerr << std::endl << "bprofile: **ERROR** <stepVal> '" << v << "' must be a positive number." << std::endl;
        tesk_syntax();
        return kExitCommandLine;
      }
      step = s == 0.0 ? 0.1 : s;
    } else if (!a.empty() && a[0] == '-') {
      continue;
    } else {
      yflName = a;
    }
  }

  // the other options are ignored; without a fit description there is
  // nothing to do
  if (yflName.empty()) {
    std::cerr << std::endl << "bprofile: **ERROR** no <yfl-file> given." << std::endl;
    tesk_syntax();
    return kExitCommandLine;
  }

  std::vector<double> params;
  if (!tesk_read_yfl(yflName, params))
    return kExitYfl;
  // the table never replaces what was read (the profiles and the startup
  // file register themselves where they are read)
  pxelo::RegisterInput(yflName);
  if (params.size() < 9) {
    std::cerr << std::endl
              << "**ERROR** yfl-file: " << yflName << ": the PNL_PippardFitter line names " << params.size()
              << " parameter(s), 9 or 10 are needed." << std::endl
              << std::endl;
    return kExitYfl;
  }

  PNL_PippardFitterGlobal global;
  if (!global.IsValid()) {
    std::cerr << std::endl
              << "bprofile: **ERROR** the field profile cannot be computed: nonlocal_startup.xml or the implantation "
                 "profiles it names are missing or invalid."
              << std::endl
              << std::endl;
    return kExitYfl;
  }
  // with ten parameters the exponent of lambdaL(T) is the tenth, as in the fit
  const std::shared_ptr<const PNL_FieldProfile> profile = global.CalculateField(params);
  if (!profile || !profile->valid) {
    std::cerr << std::endl
              << "bprofile: **ERROR** the parameters of " << yflName << " give no field profile (t = " << params[1]
              << ", d = " << params[2] << ", l = " << params[3] << ", xi0 = " << params[4]
              << ", lambdaL = " << params[5] << ")." << std::endl
              << std::endl;
    return kExitYfl;
  }

  std::string table = "% z (nm), field (G)\n";
  char buf[64];
  long rows = 0;
  // false once the table would have more than kMaxRows rows
  const auto row = [&](double z, double b) {
    if (++rows > kMaxRows)
      return false;
    std::snprintf(buf, sizeof(buf), "%g, %g\n", z, b);
    table += buf;
    return true;
  };
  const double b0 = params[6], dead = params[8];
  double z = 0.0;
  bool complete = true;
  for (; z < dead && complete; z += step)
    complete = row(z, b0);
  // The table ends after the line whose b differs from the previous one by
  // less than 1e-10. Two samples in the same cell of the computed profile
  // (a step below its resolution dz) are always equal, and so are two in
  // mirror cells of a film, which is symmetric about its middle: only samples
  // in different cells are compared, and in a film only beyond its thickness.
  const double filmEnd = params[2] < profile->zMax ? params[2] : 0.0;
  double prevB = 0.0;
  long prevCell = -1;
  bool first = true;
  const auto cellOf = [&](double zz) {
    const double c = zz / profile->dz;
    return c <= 0.0 ? 0L : (c < 9.0e18 ? static_cast<long>(c) : LONG_MAX);
  };
  for (; complete; z += step) {
    const double b = profile->At(z - dead);
    complete = row(z, b0 * b);
    const long cell = cellOf(z - dead);
    if ((first || cell != prevCell) && z - dead >= filmEnd && std::fabs(b - prevB) < 1.0e-10)
      break;
    first = false;
    prevB = b;
    prevCell = cell;
  }
  if (!complete) {
    std::cerr << std::endl
              << "bprofile: **ERROR** a step of " << step << " nm gives more than " << kMaxRows
              << " rows; choose a larger <stepVal>." << std::endl;
    tesk_syntax();
    return kExitCommandLine;
  }

  if (outName.empty())
    return CannotWrite(outName);
  pxelo::PAtomicFile out;
  if (!out.Open(outName) || !out.Write(table) || !out.Commit())
    return CannotWrite(outName, out.Error());
  return 0;
}

int main(int argc, char* argv[])
{
  return pxelo::GuardedMain("bprofile", [&] { return Run(argc, argv); });
}

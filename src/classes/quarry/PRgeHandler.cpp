/*
 * Loads a set of depth profiles listed in an XML file and answers density lookups on them. The
 * PRgeHandler constructor drives everything: PXmlRgeHandler collects the data path, the file name
 * prefix and the energies during the parse, then one rge-file per energy is read, checked, scaled
 * to unit area and appended to fData. The lookups only read fData; those that take an energy first
 * turn it into an index and pass that on. Errors clear a validity flag and are reported, and an
 * index or depth outside the data gives -1, 0 or an empty table.
 */
#include "PRgeHandler.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/stat.h>

#include "StrUtil.h"
#include "fileio/OutputCheck.h"

namespace
{

enum class ENumber { kOk, kNotANumber, kOutOfRange, kError };

// A base-10 integer as std::stoi reads it (leading white space, optional
// sign); *rest receives the number of characters after it.
ENumber ParseInt(const std::string& text, int& value, std::size_t* rest)
{
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtol sets errno only on failure, so a value left by an earlier call has to be cleared first.
  errno = 0;
  const long v = std::strtol(begin, &end, 10);
  if (end == begin)
    return ENumber::kNotANumber;
  // Where long is wider than int, strtol takes 3000000000 without ERANGE; only the comparison with
  // the int limits catches it.
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
    return ENumber::kOutOfRange;
  if (errno != 0)
    return ENumber::kError;
  value = static_cast<int>(v);
  *rest = text.size() - static_cast<std::size_t>(end - begin);
  return ENumber::kOk;
}

// A floating-point number as the C locale writes it, in any process locale;
// beyond the range of double it is out of range.
ENumber ParseDouble(const std::string& text, double& value, std::size_t* rest)
{
  double v = 0.0;
  const std::size_t n = strutil::ReadNumber(text, v);
  if (n == 0)
    return ENumber::kNotANumber;
  if (!std::isfinite(v))
    return ENumber::kOutOfRange;
  value = v;
  *rest = text.size() - n;
  return ENumber::kOk;
}

// Each text begins with the quote that closes the one the caller opened before the offending
// value.
const char* Ending(ENumber e)
{
  switch (e) {
  case ENumber::kNotANumber:
    return "' which is not a number";
  case ENumber::kOutOfRange:
    return "' which is out-of-range.";
  default:
    return "' which generates an error.";
  }
}

bool FileExists(const std::string& name)
{
  struct stat st {
  };
  return stat(name.c_str(), &st) == 0;
}

// Messages of the constructor and the file reader: an empty line before and after.
void Report(const std::string& text)
{
  std::cerr << std::endl << text << std::endl << std::endl;
}

} // namespace

// ---------------------------------------------------------------------------
// PXmlRgeHandler

void PXmlRgeHandler::Fail(const std::string& text)
{
  // Nothing here sets the flag back to true, so one failure marks the whole document, whatever is
  // parsed later.
  fIsValid = false;
  OnError(text.c_str());
}

void PXmlRgeHandler::OnStartDocument()
{
  fKey = eEmpty;
}

void PXmlRgeHandler::OnEndDocument()
{
  // After an earlier failure the checks for missing content are skipped, as they would mostly
  // report its consequences.
  if (!fIsValid)
    return;
  if (fTrimSpDataPath.empty()) {
    Fail("<data_path> content is missing!");
    return;
  }
  if (fTrimSpFlnPre.empty()) {
    Fail("<rge_fln_pre> content is missing!");
    return;
  }
  if (fTrimSpDataEnergyList.empty())
    Fail("no implantation energies present!");
}

void PXmlRgeHandler::OnStartElement(const char* name, const xml::AttributeList& attributes)
{
  const std::string elem = name;
  if (elem == "trim_sp") {
    isTrimSp = true;
    return;
  }
  // Elements outside trim_sp leave fKey alone, so their text is not taken for a path, prefix or
  // energy.
  if (!isTrimSp)
    return;
  if (elem == "data_path")
    fKey = eDataPath;
  else if (elem == "rge_fln_pre")
    fKey = eFlnPre;
  else if (elem == "energy")
    fKey = eEnergy;
  else if (elem == "energy_vect")
    HandleEnergyVect(attributes);
}

void PXmlRgeHandler::HandleEnergyVect(const xml::AttributeList& attributes)
{
  if (attributes.empty()) {
    Fail("Found energy_list without attributes");
    return;
  }
  if (attributes.size() != 3) {
    Fail("energy_list: expect 3 attributes (start, stop, step), found " + std::to_string(attributes.size()));
    return;
  }
  // -1 stands for an attribute not seen yet, so a start, stop or step given as -1 is reported as
  // missing too.
  int start = -1, stop = -1, step = -1;
  for (const auto& [attrName, attrValue] : attributes) {
    int v = 0;
    std::size_t rest = 0;
    const ENumber e = ParseInt(attrValue, v, &rest);
    if (e != ENumber::kOk) {
      Fail("The found energy_list attribute '" + attrValue + Ending(e));
      return;
    }
    if (attrName == "start")
      start = v;
    else if (attrName == "stop")
      stop = v;
    else if (attrName == "step")
      step = v;
  }
  if (start == -1 || stop == -1 || step == -1) {
    Fail("Found energy_list with missing attributes. Needed start, stop and step.");
    return;
  }
  if (start > stop) {
    Fail("Found energy_list with start > stop. Not allowed in the context.");
    return;
  }
  if (step < 0) {
    Fail("Found energy_list with step < 0. Not allowed in the context.");
    return;
  }
  // a step of 0 would never reach stop
  if (step == 0) {
    Fail("Found energy_list with step == 0. Not allowed in the context.");
    return;
  }
  // Both ends count if the step meets stop: start 1000, stop 2000, step 250 gives 1000 / 250 + 1 =
  // 5 energies, while stop 1900 gives 4. The difference is taken in long long because it can
  // exceed int, and the limit is checked before the list grows.
  const long long count = (static_cast<long long>(stop) - start) / step + 1;
  if (count + static_cast<long long>(fTrimSpDataEnergyList.size()) > kMaxEnergies) {
    Fail("Found energy_list with " + std::to_string(count) + " energies, more than the " +
         std::to_string(kMaxEnergies) + " allowed.");
    return;
  }
  // The counter is wider than int because the last addition may pass INT_MAX when stop lies close
  // to it.
  for (long long e = start; e <= stop; e += step)
    fTrimSpDataEnergyList.push_back(static_cast<int>(e));
}

void PXmlRgeHandler::OnEndElement(const char* name)
{
  if (std::string(name) == "trim_sp")
    isTrimSp = false;
  // Without this reset, white space between two elements would replace the path or prefix just
  // read, or be refused as an energy.
  fKey = eEmpty;
}

void PXmlRgeHandler::OnCharacters(const char* text)
{
  switch (fKey) {
  case eDataPath:
    fTrimSpDataPath = text;
    break;
  case eFlnPre:
    fTrimSpFlnPre = text;
    break;
  case eEnergy: {
    const std::string str = text;
    int v = 0;
    std::size_t rest = 0;
    const ENumber e = ParseInt(str, v, &rest);
    if (e != ENumber::kOk) {
      Fail("The found energy '" + str + Ending(e));
      break;
    }
    if (fTrimSpDataEnergyList.size() >= static_cast<std::size_t>(kMaxEnergies)) {
      Fail("More than " + std::to_string(kMaxEnergies) + " energies found.");
      break;
    }
    // A text such as "1000.5" parses as 1000 with two characters left over. The number is still
    // stored, but the handler is invalid from here on, so the constructor does not use the list.
    if (rest != 0)
      Fail("The found energy '" + str + "' which is not an integer");
    fTrimSpDataEnergyList.push_back(v);
    break;
  }
  default:
    break;
  }
}

// ---------------------------------------------------------------------------
// PRgeHandler

std::string PRgeHandler::RgeFileName(const std::string& path, const std::string& prefix, int energy)
{
  // Path "data", prefix "run_" and energy 14000 give "data/run_14000.rge"; a slash already at the
  // end of the path is not doubled.
  std::string name = path;
  if (name.empty() || name.back() != '/')
    name += '/';
  return name + prefix + std::to_string(energy) + ".rge";
}

PRgeHandler::PRgeHandler(const std::string& fileName)
{
  if (fileName.empty()) {
    Report("**ERROR** NO xml file name provided.");
    return;
  }
  if (!FileExists(fileName)) {
    Report("**ERROR** xml file named: " + fileName + " does not exist.");
    return;
  }

  PXmlRgeHandler handler;
  xml::SaxParser parser;
  parser.ConnectToHandler(&handler);
  if (parser.ParseFile(fileName) != 0) {
    Report("**ERROR** parsing the xml-file: " + fileName + ".");
    return;
  }

  // A parse that returns 0 is not enough, since the handler may have refused the content. fValid
  // must also be true before the loop below, because ReadRgeFile takes lines only while it is.
  fValid = handler.IsValid();
  if (!fValid)
    return;
  // no output of the program replaces what is read here
  fileio::RegisterInput(fileName);

  const std::string path = handler.GetTrimSpDataPath();
  const std::string prefix = handler.GetTrimSpFlnPre();
  PRgeData data;
  for (const int energy : handler.GetTrimSpDataVectorList()) {
    const std::string rgeName = RgeFileName(path, prefix, energy);
    if (!FileExists(rgeName)) {
      Report("**ERROR** rge-file: " + rgeName + " not found.");
      fValid = false;
      break;
    }
    data.energy = static_cast<double>(energy);
    data.depth.clear();
    data.amplitude.clear();
    if (!ReadRgeFile(rgeName, data)) {
      Report("**ERROR** read error in rge-file: " + rgeName + " not found.");
      fValid = false;
      break;
    }
    // also a profile kept after a bad number: the per-nm tables follow its depths
    const auto deepest = std::max_element(data.depth.begin(), data.depth.end());
    // The maximum is searched rather than taken from the last entry because the order of the
    // depths is checked only later, in Normalise. An empty profile yields end(), which must not be
    // dereferenced.
    if (deepest != data.depth.end() && *deepest > kMaxDepth) {
      std::ostringstream text;
      text << "**ERROR** rge-file: " << rgeName << ": the deepest depth (" << *deepest << " nm) lies beyond the "
           << kMaxDepth << " nm a profile may reach.";
      Report(text.str());
      fValid = false;
      break;
    }
    // after a bad number the later profiles are only looked up
    if (fValid && !Normalise(rgeName, data)) {
      fValid = false;
      break;
    }
    // A bad number does not end the loop: the profile goes in with zero densities, one per
    // amplitude, so nn keeps the length of depth and the indexing in Get_n stays within bounds.
    if (!fValid)
      data.nn.assign(data.amplitude.size(), 0.0);
    fData.push_back(data);
  }
}

bool PRgeHandler::ReadRgeFile(const std::string& fileName, PRgeData& data)
{
  std::ifstream in(fileName);
  if (!in)
    return false;
  fileio::RegisterInput(fileName);

  std::string line;
  int lineNo = 0;
  while (fValid && std::getline(in, line)) {
    ++lineNo;
    const std::size_t first = line.find_first_not_of(" \t\n\v\f\r");
    if (first == std::string::npos)
      continue;
    const std::size_t last = line.find_last_not_of(" \t\n\v\f\r");
    line = line.substr(first, last - first + 1);
    // Only lines that begin with a digit are data, so headings are passed over without a message,
    // as is a line that begins with a sign or a decimal point.
    if (line[0] < '0' || line[0] > '9')
      continue;

    const std::vector<std::string> tok = strutil::Tokenize(line, " \t");
    if (tok.size() != 2) {
      Report("**ERROR** in rge-file: " + fileName + ", unexpected number of tokens (" + std::to_string(tok.size()) +
             ").");
      return false;
    }

    // Converts one column and reports trouble with its line number. It clears fValid instead of
    // returning a status, so both columns of the line are checked before the loop stops; the
    // function still returns true, and the constructor adds no read error.
    const auto convert = [&](const std::string& token, const char* what, const char* leftOver, double& value) {
      std::size_t rest = 0;
      const ENumber e = ParseDouble(token, value, &rest);
      if (e == ENumber::kOk && rest == 0)
        return;
      const std::string ending = e == ENumber::kOk ? leftOver : Ending(e);
      Report("**ERROR** in rge-file: " + fileName + ": lineNo: " + std::to_string(lineNo) + "\n   The found " + what +
             " '" + token + ending);
      fValid = false;
    };
    double depth = 0.0, count = 0.0;
    convert(tok[0], "depth", "' which is not an number.", depth);
    convert(tok[1], "#particles", "' which is not an integer.", count);
    // The file counts depth in tenths of a nanometre: 125 becomes 12.5 nm.
    data.depth.push_back(depth / 10.0);
    data.amplitude.push_back(count);
  }
  return true;
}

// Unit area: bin i reaches from depth[i-1] (the surface for i = 0) to
// depth[i]. A profile needs at least two depths (the first bin's density is
// interpolated towards the surface), increasing depths (the lookup divides
// by their differences) and a positive area.
bool PRgeHandler::Normalise(const std::string& fileName, PRgeData& data)
{
  const std::size_t n = data.depth.size();
  if (n < 2) {
    Report("**ERROR** rge-file: " + fileName + " holds " + std::to_string(n) + " data line(s), at least 2 are needed.");
    return false;
  }
  double sum = 0.0, area = 0.0;
  // Depths 1, 2, 4 with amplitudes 10, 20, 5 give the area 10*1 + 20*1 + 5*2 = 40 and the
  // densities 0.25, 0.5, 0.125, which times the bin widths add up to 1. The sum, 35 here, ignores
  // the widths and is kept as the number of particles.
  for (std::size_t i = 0; i < n; ++i) {
    const double prev = i == 0 ? 0.0 : data.depth[i - 1];
    // The first depth may be 0, but a repeated depth is refused because Get_n would divide by zero
    // there.
    if (i == 0 ? data.depth[0] < 0.0 : data.depth[i] <= prev) {
      Report("**ERROR** rge-file: " + fileName + ": the depths do not increase from the surface on (data line " +
             std::to_string(i + 1) + ").");
      return false;
    }
    sum += data.amplitude[i];
    area += data.amplitude[i] * (data.depth[i] - prev);
  }
  if (!(area > 0.0) || !std::isfinite(area)) {
    Report("**ERROR** rge-file: " + fileName + ": the profile holds no particles (area 0).");
    return false;
  }
  data.noOfParticles = sum;
  data.nn.resize(n);
  for (std::size_t i = 0; i < n; ++i)
    data.nn[i] = data.amplitude[i] / area;
  return true;
}

int PRgeHandler::GetEnergyIndex(const double energy) const
{
  // The first profile in list order that lies less than 900 away wins. With profiles at 14000 and
  // 16000, 14500 gives index 0, 15500 gives 1 and 18000 gives -1.
  for (std::size_t i = 0; i < fData.size(); ++i)
    if (std::fabs(fData[i].energy - energy) * 0.001 < 0.9)
      return static_cast<int>(i);
  return -1;
}

double PRgeHandler::GetZmax(const int index) const
{
  if (index < 0 || static_cast<std::size_t>(index) >= fData.size() || fData[index].depth.empty())
    return -1.0;
  return fData[index].depth.back();
}

// An int argument selects the overload by index, so an energy has to be passed as a double. An
// unknown energy arrives there as -1 and comes back as -1.0.
double PRgeHandler::GetZmax(const double energy) const
{
  return GetZmax(GetEnergyIndex(energy));
}

double PRgeHandler::Get_n(const int index, const double z) const
{
  // The negated comparison also turns away a NaN depth, which z < 0.0 would let through.
  if (index < 0 || static_cast<std::size_t>(index) >= fData.size() || !(z >= 0.0))
    return 0.0;
  const PRgeData& d = fData[index];
  if (d.depth.size() < 2 || z > d.depth.back())
    return 0.0;
  // the first depth not below z (depths increase)
  const std::size_t i = static_cast<std::size_t>(std::lower_bound(d.depth.begin(), d.depth.end(), z) - d.depth.begin());
  if (i == 0)
    return d.nn[0] * z / (d.depth[1] - d.depth[0]);
  // Linear between the two neighbours: with depths 1 and 2, densities 0.2 and 0.4 and z = 1.5, the
  // result is 0.2 + 0.2 * 0.5 / 1 = 0.3.
  return d.nn[i - 1] + (d.nn[i] - d.nn[i - 1]) * (z - d.depth[i - 1]) / (d.depth[i] - d.depth[i - 1]);
}

double PRgeHandler::Get_n(const double energy, const double z) const
{
  return Get_n(GetEnergyIndex(energy), z);
}

PDoubleVector PRgeHandler::GetDensitiesPerNm(const int index) const
{
  const double zmax = GetZmax(index);
  PDoubleVector n;
  if (zmax < 0.0)
    return n;
  // The table runs one step past the deepest depth: zmax 10.5 gives 12 entries for z = 0 to 11,
  // and the last one is 0 because Get_n returns 0 beyond the profile.
  n.resize(static_cast<std::size_t>(std::floor(zmax)) + 2);
  for (std::size_t z = 0; z < n.size(); ++z)
    n[z] = Get_n(index, static_cast<double>(z));
  return n;
}

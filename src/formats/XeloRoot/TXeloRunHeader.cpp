// Typed entries, defaults, line formatting and parsing, and the dump of the
// XeloRoot run header. The folder operations are in TXeloRunHeaderFolder.cpp.
#include "TXeloRunHeader.h"

#include <cmath>
#include <cstdio>
#include <iostream>

#include "PHeaderCanvas.h"
#include "StrUtil.h"
#include "XeloBuildInfo.h"

// The declaration in the header carries extern; without it, a namespace-scope const pointer like
// this one would have internal linkage and could not be linked from other sources.
const char* const MRH_GENERIC_VALIDATOR_URL =
    "http://xelo.example.org/facilities/software/XeloRoot/Validation/XeloRoot.xsd";

namespace
{

// Indexed by the MRH_ type codes 0 to 6, so the order must follow those constants. The same code
// ends each header line after "-@", and GetType turns it back into a name through this table.
const char* const kTypeNames[7] = {"TString",       "Int_t",      "Double_t",     "TXeloRunPhysicalQuantity",
                                   "TStringVector", "TIntVector", "TDoubleVector"};

// An empty or all-blank description is stored as "n/a".
std::string NormDescription(const std::string& description)
{
  // Only the space character counts as blank, so a lone tab is kept. SetDescription stores its
  // text without passing through here.
  if (description.find_first_not_of(' ') == std::string::npos)
    return "n/a";
  return description;
}

std::string FormatFixed(double val, unsigned int decimals)
{
  // The "*" precision is read from the variable arguments as an int, hence the cast from unsigned.
  return strutil::FormatC("%.*f", static_cast<int>(decimals), val);
}

} // namespace

// ---------------------------------------------------------------------------
// TXeloRunPhysicalQuantity

TXeloRunPhysicalQuantity::TXeloRunPhysicalQuantity()
    : fLabel("n/a"), fDemand(MRH_UNDEFINED), fValue(MRH_UNDEFINED), fError(MRH_UNDEFINED), fUnit("n/a"),
      fDescription("n/a")
{
}

// The members have no initial values of their own here; they are filled because Set assigns all
// six. A Set that skipped one would leave a number uninitialised. The two shorter constructors
// rely on this as well.
TXeloRunPhysicalQuantity::TXeloRunPhysicalQuantity(std::string label, double demand, double value, double error,
                                                   std::string unit, std::string description)
{
  Set(std::move(label), demand, value, error, std::move(unit), std::move(description));
}

TXeloRunPhysicalQuantity::TXeloRunPhysicalQuantity(std::string label, double demand, double value, std::string unit,
                                                   std::string description)
{
  Set(std::move(label), demand, value, std::move(unit), std::move(description));
}

TXeloRunPhysicalQuantity::TXeloRunPhysicalQuantity(std::string label, double value, std::string unit,
                                                   std::string description)
{
  Set(std::move(label), value, std::move(unit), std::move(description));
}

// The two shorter overloads end up here, which makes this the one place where a description is
// normalised.
void TXeloRunPhysicalQuantity::Set(std::string label, double demand, double value, double error, std::string unit,
                                   std::string description)
{
  fLabel = std::move(label);
  fDemand = demand;
  fValue = value;
  fError = error;
  fUnit = std::move(unit);
  fDescription = NormDescription(description);
}

// The error is stored as MRH_UNDEFINED, which GetQuantityText takes as a sign to leave out the
// "+-" part.
void TXeloRunPhysicalQuantity::Set(std::string label, double demand, double value, std::string unit,
                                   std::string description)
{
  Set(std::move(label), demand, value, MRH_UNDEFINED, std::move(unit), std::move(description));
}

void TXeloRunPhysicalQuantity::Set(std::string label, double value, std::string unit, std::string description)
{
  Set(std::move(label), MRH_UNDEFINED, value, MRH_UNDEFINED, std::move(unit), std::move(description));
}

// ---------------------------------------------------------------------------
// TXeloRunHeader: construction and typed entries

TXeloRunHeader::TXeloRunHeader(bool quiet) : fQuiet(quiet)
{
  // Init is virtual, but during construction the call resolves to this class's own version; an
  // override in a derived class is not reached. The same holds for CleanUp in the destructor.
  Init("n/a");
}

TXeloRunHeader::TXeloRunHeader(const char* fileName, bool quiet) : fQuiet(quiet)
{
  Init(fileName ? fileName : "n/a");
}

TXeloRunHeader::~TXeloRunHeader()
{
  CleanUp();
}

// Creates the default entries through Set, so their order here becomes the creation order and thus
// the number of each line: Version is 000 and Run Number is 008. It does not clear the lists
// first, so a call on a filled header takes the replace path of SetEntry for paths already present
// under the same type, with a warning unless fQuiet is set.
void TXeloRunHeader::Init(std::string fileName)
{
  fFileName = fileName;
  fVersion = std::string("git-sha: ") + XELO_GIT_HASH;

  Set("RunInfo/Version", fVersion);
  Set("RunInfo/Generic Validator URL", std::string(MRH_GENERIC_VALIDATOR_URL));
  Set("RunInfo/Specific Validator URL", std::string("n/a"));
  Set("RunInfo/Generator", std::string("n/a"));
  Set("RunInfo/Proposal Number", -1);
  Set("RunInfo/Main Proposer", std::string("n/a"));
  Set("RunInfo/File Name", std::string("n/a"));
  Set("RunInfo/Run Title", std::string("n/a"));
  Set("RunInfo/Run Number", -1);
  Set("RunInfo/Run Start Time", std::string("1970-01-01 00:00:00"));
  Set("RunInfo/Run Stop Time", std::string("1970-01-01 00:00:00"));
  Set("RunInfo/Run Duration", TXeloRunPhysicalQuantity("Run Duration", 0.0, "sec"));
  Set("RunInfo/Laboratory", std::string("n/a"));
  Set("RunInfo/Instrument", std::string("n/a"));
  Set("RunInfo/Muon Beam Momentum", TXeloRunPhysicalQuantity("Muon Beam Momentum", 0.0, "MeV/c"));
  Set("RunInfo/Muon Species", std::string("n/a"));
  Set("RunInfo/Muon Source", std::string("n/a"));
  Set("RunInfo/Setup", std::string("n/a"));
  Set("RunInfo/Comment", std::string("n/a"));
  Set("RunInfo/Sample Name", std::string("n/a"));
  Set("RunInfo/Sample Temperature", TXeloRunPhysicalQuantity("Sample Temperature", 0.0, "K"));
  Set("RunInfo/Sample Magnetic Field", TXeloRunPhysicalQuantity("Sample Magnetic Field", 1000.0, "T"));
  Set("RunInfo/No of Histos", 0);
  Set("RunInfo/Time Resolution", TXeloRunPhysicalQuantity("Time Resolution", 0.0, "ns"));
  Set("RunInfo/RedGreen Offsets", TIntVector{0});
  Set("DetectorInfo/Detector001/Name", std::string("n/a"));
  Set("DetectorInfo/Detector001/Histo Number", 0);
  Set("DetectorInfo/Detector001/Histo Length", 0);
  // The literal 0.0 selects the double overload. Writing 0 would put the entry in the int list,
  // and a Get with a double would no longer find it.
  Set("DetectorInfo/Detector001/Time Zero Bin", 0.0);
  Set("DetectorInfo/Detector001/First Good Bin", 0);
  Set("DetectorInfo/Detector001/Last Good Bin", 0);
  Set("SampleEnvironmentInfo/Cryo", std::string("n/a"));
  Set("MagneticFieldEnvironmentInfo/Magnet Name", std::string("n/a"));
  Set("BeamlineInfo/Name", std::string("n/a"));
}

// The seven lists and fPathNameOrder have to be emptied together: GetHeaderLine looks up each
// ordered path in the lists, and a path left without its entry would give "n/a". The file name and
// the version string stay as they are.
void TXeloRunHeader::CleanUp()
{
  fStringObj.clear();
  fIntObj.clear();
  fDoubleObj.clear();
  fXeloRunPhysQuantityObj.clear();
  fStringVectorObj.clear();
  fIntVectorObj.clear();
  fDoubleVectorObj.clear();
  fPathNameOrder.clear();
}

// Looks for the path in one typed list only, ignoring letter case. On a hit the entry keeps its
// place and the spelling it was created with, so its text in fPathNameOrder still matches exactly;
// for example, setting "runinfo/setup" changes the value of "RunInfo/Setup" and adds no path. On a
// miss the entry and its path are appended together, which keeps list and order in step.
template <class T>
void TXeloRunHeader::SetEntry(std::vector<TXeloRunObject<T>>& list, const char* typeName, const std::string& pathName,
                              const T& value)
{
  for (auto& entry : list) {
    if (strutil::EqualsNoCase(entry.GetPathName(), pathName)) {
      if (!fQuiet) {
        std::cerr << std::endl << ">> **WARNING** " << pathName << " already exists, will replace it." << std::endl;
      }
      entry.SetType(typeName);
      entry.SetValue(value);
      return;
    }
  }
  list.emplace_back(pathName, typeName, value);
  fPathNameOrder.push_back(pathName);
}

// Unlike SetEntry, this compares letter case, so a value set through a differently spelled path is
// found only under the spelling of its first Set. Clearing ok first covers an empty list and a
// missing path alike.
template <class T>
void TXeloRunHeader::GetEntry(const std::vector<TXeloRunObject<T>>& list, const std::string& pathName, T& value,
                              bool& ok)
{
  ok = false;
  for (const auto& entry : list) {
    if (entry.GetPathName() == pathName) {
      value = entry.GetValue();
      ok = true;
      return;
    }
  }
}

// The type of the value argument chooses the list and the type code in this and the following
// overloads; SetEntry does the rest.
void TXeloRunHeader::Set(std::string pathName, std::string value)
{
  SetEntry(fStringObj, kTypeNames[MRH_TSTRING], pathName, value);
}

void TXeloRunHeader::Set(std::string pathName, int value)
{
  SetEntry(fIntObj, kTypeNames[MRH_INT], pathName, value);
}

void TXeloRunHeader::Set(std::string pathName, double value)
{
  SetEntry(fDoubleObj, kTypeNames[MRH_DOUBLE], pathName, value);
}

void TXeloRunHeader::Set(std::string pathName, TXeloRunPhysicalQuantity value)
{
  SetEntry(fXeloRunPhysQuantityObj, kTypeNames[MRH_TXELO_RUN_PHYSICAL_QUANTITY], pathName, value);
}

void TXeloRunHeader::Set(std::string pathName, TStringVector value)
{
  SetEntry(fStringVectorObj, kTypeNames[MRH_TSTRING_VECTOR], pathName, value);
}

void TXeloRunHeader::Set(std::string pathName, TIntVector value)
{
  SetEntry(fIntVectorObj, kTypeNames[MRH_INT_VECTOR], pathName, value);
}

void TXeloRunHeader::Set(std::string pathName, TDoubleVector value)
{
  SetEntry(fDoubleVectorObj, kTypeNames[MRH_DOUBLE_VECTOR], pathName, value);
}

// No conversion between types takes place: the type of value selects the list to search. Reading
// "DetectorInfo/Detector001/Time Zero Bin" into an int gives ok false, because Init stores it as a
// double.
void TXeloRunHeader::Get(std::string pathName, std::string& value, bool& ok) const
{
  GetEntry(fStringObj, pathName, value, ok);
}

void TXeloRunHeader::Get(std::string pathName, int& value, bool& ok) const
{
  GetEntry(fIntObj, pathName, value, ok);
}

void TXeloRunHeader::Get(std::string pathName, double& value, bool& ok) const
{
  GetEntry(fDoubleObj, pathName, value, ok);
}

void TXeloRunHeader::Get(std::string pathName, TXeloRunPhysicalQuantity& value, bool& ok) const
{
  GetEntry(fXeloRunPhysQuantityObj, pathName, value, ok);
}

void TXeloRunHeader::Get(std::string pathName, TStringVector& value, bool& ok) const
{
  GetEntry(fStringVectorObj, pathName, value, ok);
}

void TXeloRunHeader::Get(std::string pathName, TIntVector& value, bool& ok) const
{
  GetEntry(fIntVectorObj, pathName, value, ok);
}

void TXeloRunHeader::Get(std::string pathName, TDoubleVector& value, bool& ok) const
{
  GetEntry(fDoubleVectorObj, pathName, value, ok);
}

// The lists are searched in the order of the type codes and the first exact match decides.
std::string TXeloRunHeader::GetTypeOfPath(std::string pathName) const
{
  for (const auto& e : fStringObj)
    if (e.GetPathName() == pathName)
      return e.GetType();
  for (const auto& e : fIntObj)
    if (e.GetPathName() == pathName)
      return e.GetType();
  for (const auto& e : fDoubleObj)
    if (e.GetPathName() == pathName)
      return e.GetType();
  for (const auto& e : fXeloRunPhysQuantityObj)
    if (e.GetPathName() == pathName)
      return e.GetType();
  for (const auto& e : fStringVectorObj)
    if (e.GetPathName() == pathName)
      return e.GetType();
  for (const auto& e : fIntVectorObj)
    if (e.GetPathName() == pathName)
      return e.GetType();
  for (const auto& e : fDoubleVectorObj)
    if (e.GetPathName() == pathName)
      return e.GetType();
  return "undef";
}

// ---------------------------------------------------------------------------
// Decimal rules and line formatting

unsigned int TXeloRunHeader::GetDecimalPlace(double val)
{
  // Written as a negation so that NaN also returns 0, as do values of 1 and above.
  if (!(val < 1.0))
    return 0;
  // Counts the multiplications by ten needed to get above 1: 0.05 becomes 0.5, then 5, so the
  // result is 2. Zero and negative numbers never get there and fall through to 0 after 19 rounds.
  for (unsigned int count = 1; count <= 19; ++count) {
    val *= 10.0;
    if (val > 1.0)
      return count;
  }
  return 0;
}

unsigned int TXeloRunHeader::GetLeastSignificantDigit(double val) const
{
  const std::string str = FormatFixed(val, 10);
  const size_t dot = str.find('.');
  if (dot == std::string::npos)
    return 0;
  unsigned int digits = 0;
  for (size_t i = dot + 1; i < str.size(); ++i) {
    if (str[i] >= '1' && str[i] <= '9')
      digits = static_cast<unsigned int>(i - dot);
  }
  return digits;
}

// Cuts at the last slash: "DetectorInfo/Detector001/Name" becomes "DetectorInfo/Detector001" and
// "Name". Without a slash the path is empty and the whole text is the name.
void TXeloRunHeader::SplitPathName(std::string pathName, std::string& path, std::string& name) const
{
  const size_t pos = pathName.rfind('/');
  if (pos == std::string::npos) {
    path.clear();
    name = pathName;
    return;
  }
  path = pathName.substr(0, pos);
  name = pathName.substr(pos + 1);
}

std::string TXeloRunHeader::GetQuantityText(const TXeloRunPhysicalQuantity& pq) const
{
  // A quantity whose unit is "n/a" yields no text at all, not even its label, so its header line
  // has an empty body.
  if (pq.GetUnit() == "n/a")
    return std::string();

  // An unknown value keeps its line (and its label): it is written as the
  // undefined value in a short form that every reader of the line reads
  // back as it is, not as a hundred digits.
  // A value that is no finite number is not known either.
  auto known = [](double v) { return v != MRH_UNDEFINED && std::isfinite(v); };
  // An unknown value is replaced by the short text here, whereas an unknown error or demand is
  // simply left out of the line.
  auto value = [&](unsigned int decimals) {
    return known(pq.GetValue()) ? FormatFixed(pq.GetValue(), decimals) : std::string(MRH_UNDEFINED_TEXT);
  };
  // Decimal places depend on whether an error is known.
  auto* self = const_cast<TXeloRunHeader*>(this);
  const bool hasDemand = known(pq.GetDemand());
  const bool hasError = known(pq.GetError());
  std::string str = pq.GetLabel() + ": ";
  // With an error, its size sets the decimals of both numbers. Value 3.2, error 0.05, unit K and
  // demand 3.0 give "3.20 +- 0.05 K; SP: 3" after the label. Without an error the value keeps its
  // own significant decimals, up to ten.
  if (hasError) {
    const unsigned int d1 = self->GetDecimalPlace(pq.GetError());
    str += value(d1) + " +- " + FormatFixed(pq.GetError(), d1) + " " + pq.GetUnit();
  } else {
    str += value(GetLeastSignificantDigit(pq.GetValue())) + " " + pq.GetUnit();
  }
  // ParseQuantity recognises the set point by the text "SP:", so the two must change together.
  if (hasDemand)
    str += "; SP: " + FormatFixed(pq.GetDemand(), GetLeastSignificantDigit(pq.GetDemand()));
  if (pq.GetDescription() != "n/a")
    str += "; " + pq.GetDescription();
  return str;
}

// Builds the line for one position of the creation order. Position 8 of a fresh header gives "008
// - Run Number: -1 -@1". GetLabel, GetStrValue and GetType take this form apart again and depend
// on its separators and single blanks.
std::string TXeloRunHeader::GetHeaderLine(unsigned int idx) const
{
  std::string result = "n/a";
  if (idx >= fPathNameOrder.size())
    return result;

  const std::string& pathName = fPathNameOrder[idx];
  std::string path, name;
  SplitPathName(pathName, path, name);

  char num[32];
  // Three digits is a minimum width; from position 1000 on the number simply gets longer.
  std::snprintf(num, sizeof(num), "%03u", idx);
  auto line = [&](const std::string& body, int code) {
    return std::string(num) + " - " + body + " -@" + std::to_string(code);
  };
  auto join = [](const auto& vec, auto toText) {
    std::string s;
    for (size_t i = 0; i < vec.size(); ++i) {
      if (i > 0)
        s += "; ";
      s += toText(vec[i]);
    }
    return s;
  };
  auto dbl = [](double d) { return FormatFixed(d, MRH_DOUBLE_PREC); };

  // Comparing exactly is enough here, because SetEntry never changes the spelling of a path once
  // it stands in fPathNameOrder.
  for (const auto& e : fStringObj)
    if (e.GetPathName() == pathName)
      result = line(name + ": " + e.GetValue(), MRH_TSTRING);
  for (const auto& e : fIntObj)
    if (e.GetPathName() == pathName)
      result = line(name + ": " + std::to_string(e.GetValue()), MRH_INT);
  for (const auto& e : fDoubleObj)
    if (e.GetPathName() == pathName)
      result = line(name + ": " + dbl(e.GetValue()), MRH_DOUBLE);
  // The text before the colon is the quantity's own label, not the last path component as for the
  // other types.
  for (const auto& e : fXeloRunPhysQuantityObj)
    if (e.GetPathName() == pathName)
      result = line(GetQuantityText(e.GetValue()), MRH_TXELO_RUN_PHYSICAL_QUANTITY);
  for (const auto& e : fStringVectorObj)
    if (e.GetPathName() == pathName)
      result = line(name + ": " + join(e.GetValue(), [](const std::string& s) { return s; }), MRH_TSTRING_VECTOR);
  for (const auto& e : fIntVectorObj)
    if (e.GetPathName() == pathName)
      result = line(name + ": " + join(e.GetValue(), [](int i) { return std::to_string(i); }), MRH_INT_VECTOR);
  for (const auto& e : fDoubleVectorObj)
    if (e.GetPathName() == pathName)
      result = line(name + ": " + join(e.GetValue(), dbl), MRH_DOUBLE_VECTOR);
  return result;
}

// ---------------------------------------------------------------------------
// Line parsing

std::string TXeloRunHeader::GetLabel(std::string str) const
{
  // Takes the text between the first "-" and the first ":", less the blank after the dash. In "008
  // - Run Number: -1 -@1" these stand at 4 and 16, so ten characters from 6 on give "Run Number".
  const size_t a = str.find('-');
  const size_t b = str.find(':');
  if (a == std::string::npos || b == std::string::npos) {
    if (!fQuiet) {
      std::cerr << std::endl
                << ">> TXeloRunHeader::GetLabel(): **WARNING** str='" << str << "', seems not correctly encoded."
                << std::endl
                << ">>   Will omit it." << std::endl;
    }
    return "n/a";
  }
  // Catches an empty label and a colon that comes before the dash; the unsigned length below would
  // otherwise wrap around to a huge number.
  if (a + 2 >= b)
    return std::string();
  return str.substr(a + 2, b - a - 2);
}

std::string TXeloRunHeader::GetStrValue(std::string str) const
{
  // The first ":" and the last "-" enclose the value, so colons and dashes inside it survive, as
  // in "1970-01-01 00:00:00". In "008 - Run Number: -1 -@1" they stand at 16 and 21, and the two
  // characters from 18 on give "-1".
  const size_t a = str.find(':');
  const size_t b = str.rfind('-');
  if (a == std::string::npos || b == std::string::npos) {
    if (!fQuiet) {
      std::cerr << std::endl
                << ">> TXeloRunHeader::GetStrValue(): **WARNING** str='" << str << "', seems not correctly encoded."
                << std::endl
                << ">>   Will omit it." << std::endl;
    }
    return "n/a";
  }
  // b is tested for 0 first because b - 1 is unsigned and would wrap. An empty value leaves two
  // blanks between colon and dash and ends here too.
  if (b == 0 || a + 2 >= b - 1)
    return std::string();
  return str.substr(a + 2, b - 1 - (a + 2));
}

std::string TXeloRunHeader::GetType(std::string str) const
{
  // The last "@" is taken, since a string value may contain one itself.
  const size_t pos = str.rfind('@');
  if (pos == std::string::npos) {
    if (!fQuiet) {
      std::cerr << std::endl
                << ">> TXeloRunHeader::GetType(): **WARNING** str=" << str
                << " seems to be an invalid XeloROOT run header string." << std::endl
                << ">>   Will omit it." << std::endl;
    }
    return "n/a";
  }
  const std::string typeStr = str.substr(pos + 1);
  // fQuiet silences only the message about a missing "@"; an unknown code or a non-numeric one is
  // reported regardless. All three cases return "n/a".
  if (strutil::IsDigit(typeStr)) {
    const int code = strutil::Atoi(typeStr);
    if (code >= 0 && code <= 6)
      return kTypeNames[code];
    std::cerr << std::endl
              << ">> TXeloRunHeader::GetType(): **ERROR** found unsupport type encoded with: " << code << "."
              << std::endl;
    return "n/a";
  }
  std::cerr << std::endl
            << ">> TXeloRunHeader::GetType(): **ERROR** typeStr=" << typeStr << " is not supported." << std::endl;
  return "n/a";
}

// Drops everything up to and including the first splitter: "RunInfo/Run Title" becomes "Run Title"
// for '/'. Without a splitter str stays unchanged and the result is false, which can end a loop
// over path components.
bool TXeloRunHeader::RemoveFirst(std::string& str, const char splitter) const
{
  const size_t pos = str.find(splitter);
  if (pos == std::string::npos)
    return false;
  str.erase(0, pos + 1);
  return true;
}

// Returns the part before the first splitter, or the whole text if there is none. str is not
// shortened despite the non-const reference; RemoveFirst does that.
std::string TXeloRunHeader::GetFirst(std::string& str, const char splitter) const
{
  const size_t pos = str.find(splitter);
  if (pos == std::string::npos)
    return str;
  return str.substr(0, pos);
}

namespace
{

// A number of a physical quantity's text; the header's undefined value for
// a word that holds none ("nan", "inf", "abc"), never 0.
double QuantityNumber(const std::string& word)
{
  // Accepts leading blanks, one sign and one decimal point, and then requires a digit. Only this
  // beginning is checked, so "-.5" and "-9.99e99" go on to Atof, while "." or "-inf" come back as
  // undefined.
  size_t i = word.find_first_not_of(" \t");
  if (i != std::string::npos && (word[i] == '+' || word[i] == '-'))
    ++i;
  if (i != std::string::npos && i < word.size() && word[i] == '.')
    ++i;
  if (i == std::string::npos || i >= word.size() || word[i] < '0' || word[i] > '9')
    return MRH_UNDEFINED;
  return strutil::Atof(word);
}

} // namespace

TXeloRunPhysicalQuantity TXeloRunHeader::ParseQuantity(const std::string& label, std::string value) const
{
  TXeloRunPhysicalQuantity pq;
  pq.SetLabel(label);

  // The description: second part unless it is the set point, or third part.
  const auto parts = strutil::Tokenize(value, ";");
  // Two parts are a value with either a set point or a description; three are value, set point and
  // description. With any other count the description stays "n/a".
  if (parts.size() == 2) {
    if (parts[1].find("SP:") == std::string::npos)
      pq.SetDescription(parts[1]);
  } else if (parts.size() == 3) {
    pq.SetDescription(parts[2]);
  }

  // Cut the description off before reading the numbers.
  const size_t last = value.rfind(';');
  // The words of a description would upset the token count used below, so "3.2 K; SP: 3; cooled
  // slowly" is shortened to "3.2 K; SP: 3". A set point in last place is kept. The size check
  // matters when ";" is the final character, because substr throws for a start beyond the end.
  if (last != std::string::npos && last != 0) {
    const std::string rest = (last + 2 <= value.size()) ? value.substr(last + 2) : std::string();
    if (rest.find("SP:") == std::string::npos)
      value.resize(last);
  }

  // "+" is a separator, so "+-" leaves the single token "-". The number of tokens then tells the
  // form of the line, which requires a unit of one word such as "MeV/c". For other counts the
  // numbers stay undefined and the unit "n/a".
  const auto tok = strutil::Tokenize(value, " +;");
  switch (tok.size()) {
  case 2:
    pq.SetValue(QuantityNumber(tok[0]));
    pq.SetUnit(tok[1]);
    break;
  case 4:
    pq.SetValue(QuantityNumber(tok[0]));
    // Four tokens fit two forms: "3.20 +- 0.05 K" has "-" in second place, while "3.2 K; SP: 3"
    // has the unit there.
    if (tok[1] == "-") {
      pq.SetError(QuantityNumber(tok[2]));
      pq.SetUnit(tok[3]);
    } else {
      pq.SetUnit(tok[1]);
      pq.SetDemand(QuantityNumber(tok[3]));
    }
    break;
  // The full form, "3.20 +- 0.05 K; SP: 3"; tokens 1 and 4 are the "-" and "SP:" marks and are
  // skipped.
  case 6:
    pq.SetValue(QuantityNumber(tok[0]));
    pq.SetError(QuantityNumber(tok[2]));
    pq.SetUnit(tok[3]);
    pq.SetDemand(QuantityNumber(tok[5]));
    break;
  default:
    break;
  }
  return pq;
}

// ---------------------------------------------------------------------------
// Dump and drawing

void TXeloRunHeader::DumpHeader() const
{
  std::cout << std::endl
            << "***************************************" << std::endl
            << "header info of file : " << fFileName << std::endl
            << "***************************************" << std::endl;

  // A directory is printed only when it differs from that of the previous entry. Entries follow
  // creation order and are not grouped, so a RunInfo path added after the defaults prints its
  // heading a second time. Leading entries without a slash get no heading, as their directory
  // equals the empty start value.
  std::string lastDir;
  for (unsigned int i = 0; i < fPathNameOrder.size(); ++i) {
    std::string dir, name;
    SplitPathName(fPathNameOrder[i], dir, name);
    if (dir != lastDir) {
      std::cout << dir << std::endl;
      lastDir = dir;
    }
    std::cout << "  " << GetHeaderLine(i) << std::endl;
  }
}

void TXeloRunHeader::DrawHeader() const
{
  // An empty pave on a canvas of its own (the entries are not put on it).
  drawseam::HeaderCanvas c = drawseam::RunHeaderCanvas("XeloRoot RunHeader");
  drawseam::DrawHeaderCanvas(c);
}

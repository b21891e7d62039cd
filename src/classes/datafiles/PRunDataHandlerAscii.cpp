// PRunDataHandler: readers of the x/y ASCII data files and of the RQV-ASCII
// histogram files. Both are sectioned text files ("header", "data"); the
// line loop is ForEachSectionLine.
#include "PRunDataHandler.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iostream>
#include <utility>

#include "PRunDataHandlerDetail.h"
#include "PXeloMemory.h"
#include "StrUtil.h"

using pxelo_detail::ESection;
using pxelo_detail::LineReader;

namespace
{

constexpr size_t kMaxLineLength = 511;

// The text starting skip characters behind the first ':'; empty when the
// line ends before.
std::string ValueBehindColon(const std::string& line, size_t skip)
{
  const size_t colon = line.find(':');
  if (colon == std::string::npos || colon + skip >= line.size())
    return "";
  return line.substr(colon + skip);
}

// The columns of an x/y ASCII file as they are read.
struct XYColumns {
  PDoubleVector x, y, xErr, yErr;
};

// One header line of an x/y ASCII file; false (with the diagnostic) when
// it cannot be used.
bool ReadAsciiHeaderLine(const std::string& work, int lineNo, PRawRunData& runData)
{
  const char* const me = ">> PRunDataHandler::ReadAsciiFile **ERROR** line no ";
  const std::string value = ValueBehindColon(work, 2);
  PNonXeloRawRunData* xy = runData.GetDataNonXelo();
  // a finite numeric value, or the diagnostic naming what it should be
  auto number = [&](const char* what, double& out) {
    if (strutil::IsFiniteFloat(value)) {
      out = strutil::Atof(value);
      return true;
    }
    std::cerr << "\n" << me << lineNo << ", " << what << " is not a number.\n";
    return false;
  };
  double v = 0.0;
  if (strutil::BeginsWithNoCase(work, "title:")) {
    runData.SetRunTitle(value);
  } else if (strutil::BeginsWithNoCase(work, "setup:")) {
    runData.SetSetup(value);
  } else if (strutil::BeginsWithNoCase(work, "field:")) {
    if (!number("field", v))
      return false;
    runData.SetField(v);
  } else if (strutil::BeginsWithNoCase(work, "x-axis-title:")) {
    xy->SetLabel(0, value);
  } else if (strutil::BeginsWithNoCase(work, "y-axis-title:")) {
    xy->SetLabel(1, value);
  } else if (strutil::BeginsWithNoCase(work, "temp:")) {
    if (!number("temperature", v))
      return false;
    runData.SetTemperature(0, v, 0.0);
  } else if (strutil::BeginsWithNoCase(work, "energy:")) {
    if (!number("energy", v))
      return false;
    runData.SetEnergy(v);
    runData.SetTransport(PXELO_UNDEFINED);
  } else {
    std::cerr << "\n" << me << lineNo << ", illegal header line.\n";
    return false;
  }
  return true;
}

// One data line of an x/y ASCII file: "x, y [, error y]".
bool ReadAsciiDataLine(const std::string& line, int lineNo, XYColumns& cols)
{
  const PStringVector tok = strutil::Tokenize(line, " ,\t");
  if (tok.size() != 2 && tok.size() != 3) {
    std::cerr << "\n>> PRunDataHandler::ReadAsciiFile **ERROR** found data line with a structure different "
                 "than \"x, y [, error y]\", cannot be handled (line no "
              << lineNo << ")\n";
    return false;
  }
  static const char* const kWhat[3] = {": x = ", ": y = ", ": error y = "};
  for (size_t k = 0; k < tok.size(); ++k) {
    if (!strutil::IsFloat(tok[k])) {
      std::cerr << "\n>> PRunDataHandler::ReadAsciiFile **ERROR** line no " << lineNo << kWhat[k] << tok[k]
                << " is not a number, sorry.\n";
      return false;
    }
  }
  cols.x.push_back(strutil::Atof(tok[0]));
  cols.y.push_back(strutil::Atof(tok[1]));
  cols.yErr.push_back(tok.size() == 3 ? strutil::Atof(tok[2]) : 1.0);
  cols.xErr.push_back(1.0);
  return true;
}

} // namespace

bool PRunDataHandler::ReadAsciiFile()
{
  LineReader in("ReadAsciiFile", fCurrentRunPath, kMaxLineLength, true);
  if (!in.Open())
    return false;

  PRawRunData runData;
  runData.GetDataNonXelo()->SetFromAscii(true);
  runData.GetDataNonXelo()->AppendLabel("??");
  runData.GetDataNonXelo()->AppendLabel("??");
  runData.SetRunName(fCurrentRunName);

  // every line may be a point: the columns and the fit's copies of them are
  // estimated, and taken at once, before anything is stored
  const size_t lines = in.CountLines();
  if (!pxelo::MemoryFits(static_cast<double>(lines) * kXYPointBytes, "\n>> PRunDataHandler::ReadAsciiFile **ERROR** ",
                         fCurrentRunPath + ": " + std::to_string(lines) + " lines of x/y data", std::cerr))
    return false;
  XYColumns cols;
  for (PDoubleVector* c : {&cols.x, &cols.y, &cols.xErr, &cols.yErr})
    c->reserve(lines);
  const bool ok = pxelo_detail::ForEachSectionLine(
      in, false, [&](ESection section, const std::string& line, const std::string& work) {
        if (section == ESection::kHeader)
          return ReadAsciiHeaderLine(work, in.LineNo(), runData);
        if (section == ESection::kData)
          return ReadAsciiDataLine(line, in.LineNo(), cols);
        std::cerr << "\n>> PRunDataHandler::ReadAsciiFile **ERROR** line no " << in.LineNo()
                  << " neither header nor data line. No idea how to handle it!\n";
        return false;
      });
  if (!ok)
    return false;

  runData.GetDataNonXelo()->AppendData(std::move(cols.x));
  runData.GetDataNonXelo()->AppendData(std::move(cols.y));
  runData.GetDataNonXelo()->AppendErrData(std::move(cols.xErr));
  runData.GetDataNonXelo()->AppendErrData(std::move(cols.yErr));
  fRunDataList.push_back(std::move(runData));
  return true;
}

namespace
{

// Histograms a data line can hold: it has one token more than there are
// histograms, each of at least one character and a separator.
constexpr size_t kMaxRqvGroups = (kMaxLineLength + 1) / 2 - 1;

// A count of the header: one word of digits. Other text (a blank inside
// the digits too) is no count; a count that does not fit is kept large.
bool ReadCount(const std::string& text, long long& value)
{
  const std::string word = strutil::Trim(text);
  if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos)
    return false;
  value = 0;
  for (char c : word)
    value = std::min(value * 10 + (c - '0'), 1LL << 40);
  return true;
}

// What the header of an RQV-ASCII file gives besides the run fields.
struct RqvHeader {
  size_t groups = 0;
  int expectedBins = 0;
};

// Splits a header line with a unit, "key: number (unit)", at ':' and '('.
// Exactly three non-empty parts: key, number, unit followed by ')'.
bool SplitUnitLine(const std::string& line, PStringVector& parts)
{
  parts = strutil::Tokenize(line, ":(");
  return parts.size() == 3;
}

// The unit of a header line's unit part "unit)", without blanks.
std::string UnitOf(const std::string& part)
{
  std::string unit = part;
  const size_t close = unit.rfind(')');
  if (close != std::string::npos)
    unit.resize(close);
  return strutil::Strip(unit, strutil::StripMode::kBoth, ' ');
}

// Factor of a time-resolution unit to ns; 0 for an unknown unit.
double TimeUnitFactor(const std::string& unit)
{
  if (strutil::Contains(unit, "fs"))
    return 1.0e-6;
  if (strutil::Contains(unit, "ps"))
    return 1.0e-3;
  if (strutil::Contains(unit, "ns"))
    return 1.0;
  if (strutil::Contains(unit, "us"))
    return 1.0e3;
  return 0.0;
}

// One header line of an RQV-ASCII file; false (with the diagnostic) when it
// cannot be used.
bool ReadRqvHeaderLine(const PRunDataHandler& handler, const std::string& line, const std::string& work, int lineNo,
                       PRawRunData& runData, RqvHeader& header)
{
  // the diagnostic; echo: the line behind ">> " on a line of its own,
  // bareEcho: the line alone
  auto fail = [&](const char* what, bool echo, bool bareEcho = false) {
    std::cerr << "\n>> PRunDataHandler::ReadRqvAsciiFile **ERROR** line no " << lineNo << what << "\n";
    if (echo)
      std::cerr << ">> " << line << "\n";
    else if (bareEcho)
      std::cerr << line << "\n";
    return false;
  };
  PStringVector parts;
  if (strutil::BeginsWithNoCase(work, "title:")) {
    runData.SetRunTitle(ValueBehindColon(work, 2));
  } else if (strutil::BeginsWithNoCase(work, "field:")) {
    if (!SplitUnitLine(work, parts))
      return fail(", invalid field entry in header.", true);
    if (!strutil::IsFloat(parts[1]))
      return fail(", field value is not float/doulbe.", true);
    const std::string unit = UnitOf(parts[2]);
    if (pxelo_detail::QuantityUnitFactor(EHeaderQuantity::kField, unit) == 0.0)
      return fail(", unkown field units.", true);
    runData.SetField(handler.HeaderQuantity(strutil::Atof(parts[1]), unit, EHeaderQuantity::kField));
  } else if (strutil::BeginsWithNoCase(work, "temp:")) {
    if (!SplitUnitLine(work, parts))
      return fail(", invalid temperatue entry in header.", true);
    if (!strutil::IsFloat(parts[1]))
      return fail(", temperature value is not float/doulbe.", true);
    runData.SetTemperature(
        0, handler.HeaderQuantity(strutil::Atof(parts[1]), UnitOf(parts[2]), EHeaderQuantity::kTemperature), 0.0);
  } else if (strutil::BeginsWithNoCase(work, "setup:")) {
    runData.SetSetup(ValueBehindColon(work, 2));
  } else if (strutil::BeginsWithNoCase(work, "groups:")) {
    long long groups = 0;
    if (!ReadCount(ValueBehindColon(work, 2), groups) || groups == 0)
      return fail(", groups is not a number or 0.", false);
    // bounded before the histograms are made
    if (groups > static_cast<long long>(kMaxRqvGroups)) {
      const std::string what = ", groups " + std::to_string(groups) + " is more than a data line of " +
                               std::to_string(kMaxLineLength) + " characters can hold.";
      return fail(what.c_str(), false);
    }
    header.groups = static_cast<size_t>(groups);
  } else if (strutil::BeginsWithNoCase(work, "channels:")) {
    long long channels = 0;
    if (!ReadCount(ValueBehindColon(work, 2), channels) || channels == 0 || channels > INT_MAX)
      return fail(", channels is not a number or 0.", false);
    header.expectedBins = static_cast<int>(channels);
  } else if (strutil::BeginsWithNoCase(work, "resolution:")) {
    if (!SplitUnitLine(work, parts))
      return fail(", invalid time resolution entry in header.", false, true);
    if (!strutil::IsFloat(parts[1]))
      return fail(", time resolution value is not float/doulbe.", true);
    const double factor = TimeUnitFactor(parts[2]);
    if (factor == 0.0)
      return fail(", unkown time resolution units.", true);
    const double res = strutil::Atof(parts[1]) * factor;
    if (!std::isfinite(res))
      return fail(", time resolution is not a finite number.", true);
    if (res <= 0.0)
      return fail(", time resolution has to be above 0.", true);
    runData.SetTimeResolution(res);
  } else {
    return fail(", illegal header line.", false);
  }
  return true;
}

// One data line of an RQV-ASCII file: a first token (time or bin) and one
// count per histogram.
bool ReadRqvDataLine(const std::string& line, int lineNo, std::vector<PDoubleVector>& histos)
{
  const PStringVector tok = strutil::Tokenize(line, " ,\t");
  if (tok.size() != histos.size() + 1) {
    std::cerr << "\n>> PRunDataHandler::ReadRqvAsciiFile **ERROR** found data line with a wrong data format, "
                 "cannot be handled (line no "
              << lineNo << ")\n>> line:\n>> " << line << "\n";
    return false;
  }
  for (size_t k = 1; k < tok.size(); ++k)
    histos[k - 1].push_back(strutil::Atof(tok[k]));
  return true;
}

} // namespace

bool PRunDataHandler::ReadRqvAsciiFile()
{
  LineReader in("ReadRqvAsciiFile", fCurrentRunPath, kMaxLineLength);
  if (!in.Open())
    return false;

  PRawRunData runData;
  runData.SetRunName(fCurrentRunName);

  RqvHeader header;
  std::vector<PDoubleVector> histos;
  int dataLines = 0;
  const bool ok = pxelo_detail::ForEachSectionLine(
      in, true, [&](ESection section, const std::string& line, const std::string& work) {
        if (section == ESection::kHeader) {
          if (!ReadRqvHeaderLine(*this, line, work, in.LineNo(), runData, header))
            return false;
          // a later "groups:" line keeps the counts of the histograms it keeps
          histos.resize(header.groups);
          return true;
        }
        if (section == ESection::kData) {
          if (!ReadRqvDataLine(line, in.LineNo(), histos))
            return false;
          ++dataLines;
        }
        return true; // before the first section every line is ignored
      });

  if (dataLines != header.expectedBins) {
    std::cerr << "\n>> PRunDataHandler::ReadRqvAsciiFile **WARNING** found " << dataLines << " data bins,\n"
              << ">> expected " << header.expectedBins << " according to the header.\n";
  }
  if (!ok)
    return false;

  PRawRunDataSet dataSet;
  for (size_t i = 0; i < histos.size(); ++i) {
    dataSet.Clear();
    dataSet.SetHistoNo(static_cast<int>(i));
    dataSet.SetData(histos[i]);
    dataSet.SetTimeZeroBinEstimated(pxelo_detail::EstimateT0(histos[i]));
    runData.SetDataSet(dataSet);
  }
  fRunDataList.push_back(runData);
  return true;
}

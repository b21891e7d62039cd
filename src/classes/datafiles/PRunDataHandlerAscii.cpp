// PRunDataHandler: readers of the x/y ASCII data files and of the RQV-ASCII
// histogram files.
#include "PRunDataHandler.h"

#include <iostream>

#include "PRunDataHandlerDetail.h"
#include "StrUtil.h"

using pxelo_detail::LineReader;

namespace
{

constexpr size_t kMaxLineLength = 511;

bool IsBlankLine(const std::string& line)
{
  return line.find_first_not_of(' ') == std::string::npos;
}

std::string StripLeadingBlanks(const std::string& line)
{
  const size_t pos = line.find_first_not_of(' ');
  return (pos == std::string::npos) ? std::string() : line.substr(pos);
}

// The text starting skip characters behind the first ':'; empty when the
// line ends before.
std::string ValueBehindColon(const std::string& line, size_t skip)
{
  const size_t colon = line.find(':');
  if (colon == std::string::npos || colon + skip >= line.size())
    return "";
  return line.substr(colon + skip);
}

void PrintLineTooLong(const char* reader, int lineNo)
{
  std::cerr << "\n>> PRunDataHandler::" << reader << " **ERROR** line no " << lineNo << " is longer than "
            << kMaxLineLength << " characters, cannot be handled.\n";
}

} // namespace

bool PRunDataHandler::ReadAsciiFile()
{
  LineReader in(fCurrentRunPath, kMaxLineLength, true);
  if (!in.IsOpen()) {
    std::cerr << "\n>> PRunDataHandler::ReadAsciiFile **ERROR** Couldn't open data file (" << fCurrentRunPath
              << ") for reading, sorry ...\n";
    return false;
  }

  PRawRunData runData;
  runData.GetDataNonXelo()->SetFromAscii(true);
  runData.GetDataNonXelo()->AppendLabel("??");
  runData.GetDataNonXelo()->AppendLabel("??");
  runData.SetRunName(fCurrentRunName);

  PDoubleVector xVec, yVec, xErrVec, yErrVec;
  bool headerSection = false, dataSection = false;
  bool success = true;
  std::string line;
  const char* const me = ">> PRunDataHandler::ReadAsciiFile **ERROR** line no ";

  while (success && in.Next(line)) {
    const int lineNo = in.LineNo();
    if (!line.empty() && (line[0] == '#' || line[0] == '%'))
      continue;

    const std::string work = StripLeadingBlanks(line);
    if (strutil::BeginsWithNoCase(work, "header")) {
      headerSection = true;
      dataSection = false;
      continue;
    }
    if (strutil::BeginsWithNoCase(work, "data")) {
      headerSection = false;
      dataSection = true;
      continue;
    }

    if (headerSection) {
      if (IsBlankLine(line))
        continue;
      const std::string value = ValueBehindColon(work, 2);
      if (strutil::BeginsWithNoCase(work, "title:")) {
        runData.SetRunTitle(value);
      } else if (strutil::BeginsWithNoCase(work, "setup:")) {
        runData.SetSetup(value);
      } else if (strutil::BeginsWithNoCase(work, "field:")) {
        if (!strutil::IsFloat(value)) {
          std::cerr << "\n" << me << lineNo << ", field is not a number.\n";
          success = false;
          break;
        }
        runData.SetField(strutil::Atof(value));
      } else if (strutil::BeginsWithNoCase(work, "x-axis-title:")) {
        runData.GetDataNonXelo()->SetLabel(0, value);
      } else if (strutil::BeginsWithNoCase(work, "y-axis-title:")) {
        runData.GetDataNonXelo()->SetLabel(1, value);
      } else if (strutil::BeginsWithNoCase(work, "temp:")) {
        if (!strutil::IsFloat(value)) {
          std::cerr << "\n" << me << lineNo << ", temperature is not a number.\n";
          success = false;
          break;
        }
        runData.SetTemperature(0, strutil::Atof(value), 0.0);
      } else if (strutil::BeginsWithNoCase(work, "energy:")) {
        if (!strutil::IsFloat(value)) {
          std::cerr << "\n" << me << lineNo << ", energy is not a number.\n";
          success = false;
          break;
        }
        runData.SetEnergy(strutil::Atof(value));
        runData.SetTransport(PXELO_UNDEFINED);
      } else {
        std::cerr << "\n" << me << lineNo << ", illegal header line.\n";
        success = false;
        break;
      }
    } else if (dataSection) {
      if (IsBlankLine(line))
        continue;
      const PStringVector tok = strutil::Tokenize(line, " ,\t");
      if (tok.size() != 2 && tok.size() != 3) {
        std::cerr << "\n>> PRunDataHandler::ReadAsciiFile **ERROR** found data line with a structure different "
                     "than \"x, y [, error y]\", cannot be handled (line no "
                  << lineNo << ")\n";
        success = false;
        break;
      }
      static const char* const kWhat[3] = {": x = ", ": y = ", ": error y = "};
      for (size_t k = 0; k < tok.size(); ++k) {
        if (!strutil::IsFloat(tok[k])) {
          std::cerr << "\n" << me << lineNo << kWhat[k] << tok[k] << " is not a number, sorry.\n";
          success = false;
          break;
        }
      }
      if (!success)
        break;
      xVec.push_back(strutil::Atof(tok[0]));
      yVec.push_back(strutil::Atof(tok[1]));
      yErrVec.push_back(tok.size() == 3 ? strutil::Atof(tok[2]) : 1.0);
      xErrVec.push_back(1.0);
    } else {
      std::cerr << "\n" << me << lineNo << " neither header nor data line. No idea how to handle it!\n";
      success = false;
      break;
    }
  }
  if (in.TooLong()) {
    PrintLineTooLong("ReadAsciiFile", in.LineNo());
    success = false;
  }
  if (!success)
    return false;

  runData.GetDataNonXelo()->AppendData(xVec);
  runData.GetDataNonXelo()->AppendData(yVec);
  runData.GetDataNonXelo()->AppendErrData(xErrVec);
  runData.GetDataNonXelo()->AppendErrData(yErrVec);
  fRunDataList.push_back(runData);
  return true;
}

namespace
{

// Splits a header line with a unit, "key: number (unit)", at ':' and '('.
// Exactly three non-empty parts: key, number, unit followed by ')'.
bool SplitUnitLine(const std::string& line, PStringVector& parts)
{
  parts = strutil::Tokenize(line, ":(");
  return parts.size() == 3;
}

} // namespace

bool PRunDataHandler::ReadRqvAsciiFile()
{
  LineReader in(fCurrentRunPath, kMaxLineLength);
  if (!in.IsOpen()) {
    std::cerr << "\n>> PRunDataHandler::ReadRqvAsciiFile **ERROR** Couldn't open data file (" << fCurrentRunPath
              << ") for reading, sorry ...\n";
    return false;
  }

  PRawRunData runData;
  runData.SetRunName(fCurrentRunName);

  std::vector<PDoubleVector> histos;
  int expectedBins = 0;
  int dataLines = 0;
  bool headerSection = false, dataSection = false;
  bool success = true;
  std::string line;
  PStringVector parts;
  const char* const me = ">> PRunDataHandler::ReadRqvAsciiFile **ERROR** line no ";

  // the line, echoed behind ">> " on a line of its own
  auto fail = [&](const char* what, bool echo, bool bareEcho = false) {
    std::cerr << "\n" << me << in.LineNo() << what << "\n";
    if (echo)
      std::cerr << ">> " << line << "\n";
    else if (bareEcho)
      std::cerr << line << "\n";
    success = false;
  };

  while (success && in.Next(line)) {
    if (!line.empty() && (line[0] == '#' || line[0] == '%'))
      continue;
    if (IsBlankLine(line))
      continue;

    const std::string work = StripLeadingBlanks(line);
    if (strutil::BeginsWithNoCase(work, "header")) {
      headerSection = true;
      dataSection = false;
      continue;
    }
    if (strutil::BeginsWithNoCase(work, "data")) {
      headerSection = false;
      dataSection = true;
      continue;
    }

    if (headerSection) {
      if (strutil::BeginsWithNoCase(work, "title:")) {
        runData.SetRunTitle(ValueBehindColon(work, 2));
      } else if (strutil::BeginsWithNoCase(work, "field:")) {
        if (!SplitUnitLine(work, parts)) {
          fail(", invalid field entry in header.", true);
        } else if (!strutil::IsFloat(parts[1])) {
          fail(", field value is not float/doulbe.", true);
        } else if (strutil::Contains(parts[2], "G")) {
          runData.SetField(strutil::Atof(parts[1]));
        } else if (strutil::Contains(parts[2], "T")) {
          runData.SetField(strutil::Atof(parts[1]) * 1.0e4);
        } else {
          fail(", unkown field units.", true);
        }
      } else if (strutil::BeginsWithNoCase(work, "temp:")) {
        if (!SplitUnitLine(work, parts)) {
          fail(", invalid temperatue entry in header.", true);
        } else if (!strutil::IsFloat(parts[1])) {
          fail(", temperature value is not float/doulbe.", true);
        } else {
          runData.SetTemperature(0, strutil::Atof(parts[1]), 0.0);
        }
      } else if (strutil::BeginsWithNoCase(work, "setup:")) {
        runData.SetSetup(ValueBehindColon(work, 2));
      } else if (strutil::BeginsWithNoCase(work, "groups:")) {
        const int groups = strutil::Atoi(ValueBehindColon(work, 2));
        if (groups <= 0)
          fail(", groups is not a number or 0.", false);
        else
          histos.resize(static_cast<size_t>(groups));
      } else if (strutil::BeginsWithNoCase(work, "channels:")) {
        const int channels = strutil::Atoi(ValueBehindColon(work, 2));
        if (channels <= 0)
          fail(", channels is not a number or 0.", false);
        else
          expectedBins = channels;
      } else if (strutil::BeginsWithNoCase(work, "resolution:")) {
        if (!SplitUnitLine(work, parts)) {
          fail(", invalid time resolution entry in header.", false, true);
        } else if (!strutil::IsFloat(parts[1])) {
          fail(", time resolution value is not float/doulbe.", true);
        } else {
          double factor = 0.0;
          if (strutil::Contains(parts[2], "fs"))
            factor = 1.0e-6;
          else if (strutil::Contains(parts[2], "ps"))
            factor = 1.0e-3;
          else if (strutil::Contains(parts[2], "ns"))
            factor = 1.0;
          else if (strutil::Contains(parts[2], "us"))
            factor = 1.0e3;
          if (factor == 0.0) {
            fail(", unkown time resolution units.", true);
          } else {
            const double res = strutil::Atof(parts[1]) * factor;
            if (res <= 0.0)
              fail(", time resolution has to be above 0.", true);
            else
              runData.SetTimeResolution(res);
          }
        }
      } else {
        fail(", illegal header line.", false);
      }
    } else if (dataSection) {
      const PStringVector tok = strutil::Tokenize(line, " ,\t");
      if (tok.size() != histos.size() + 1) {
        std::cerr << "\n>> PRunDataHandler::ReadRqvAsciiFile **ERROR** found data line with a wrong data format, "
                     "cannot be handled (line no "
                  << in.LineNo() << ")\n>> line:\n>> " << line << "\n";
        success = false;
        break;
      }
      for (size_t k = 1; k < tok.size(); ++k)
        histos[k - 1].push_back(strutil::Atof(tok[k]));
      ++dataLines;
    }
  }
  if (in.TooLong()) {
    PrintLineTooLong("ReadRqvAsciiFile", in.LineNo());
    success = false;
  }

  if (dataLines != expectedBins) {
    std::cerr << "\n>> PRunDataHandler::ReadRqvAsciiFile **WARNING** found " << dataLines << " data bins,\n"
              << ">> expected " << expectedBins << " according to the header.\n";
  }
  if (!success)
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

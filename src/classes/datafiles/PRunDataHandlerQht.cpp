// PRunDataHandler: QHT histogram files (and their QZAR variant), reading
// and writing. A header of keyword lines, then one block of integer counts
// per histogram, the blocks separated by empty lines.
#include "PRunDataHandler.h"

#include <cmath>
#include <fstream>
#include <iostream>
#include <string_view>

#include "PRunDataHandlerDetail.h"
#include "PRunDataHandlerWrite.h"
#include "StrUtil.h"

namespace
{

constexpr size_t kMaxLineLength = 511;

// Made only of decimal digits and spaces, with at least one digit.
bool IsDataLine(std::string_view line)
{
  bool digit = false;
  for (char c : line) {
    if (c >= '0' && c <= '9')
      digit = true;
    else if (c != ' ')
      return false;
  }
  return digit;
}

// The largest count read, the one the writers hold exactly (unsigned, as
// the digits are read).
constexpr unsigned long long kMaxCount = pxelo_detail::kMaxExactCount;

// The counts of a data line (digits and spaces only), each exactly as
// written; false, with a message, for a count beyond kMaxCount (never
// clamped to a smaller one).
bool AppendDataLine(std::string_view line, size_t lineNo, PDoubleVector& counts)
{
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ') {
      ++i;
      continue;
    }
    const size_t first = i;
    unsigned long long v = 0;
    bool tooLarge = false;
    for (; i < line.size() && line[i] != ' '; ++i) {
      if (!tooLarge)
        v = v * 10 + static_cast<unsigned long long>(line[i] - '0');
      tooLarge = tooLarge || v > kMaxCount;
    }
    if (tooLarge) {
      std::cerr << "\n>> PRunDataHandler::ReadQhtFile(): **ERROR** while reading data: the count "
                << line.substr(first, i - first) << " in line no " << lineNo << " is larger than " << kMaxCount
                << ", which is the largest count held exactly.\n";
      return false;
    }
    counts.push_back(static_cast<double>(v));
  }
  return true;
}

// A sign or none, then a digit.
bool BeginsWithInteger(const std::string& text)
{
  const size_t digit = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  return digit < text.size() && text[digit] >= '0' && text[digit] <= '9';
}

// The text before the first occurrence of sep, when sep is found behind
// the first character; the whole text otherwise.
std::string CutAt(const std::string& text, const std::string& sep)
{
  const size_t pos = text.find(sep);
  return (pos != std::string::npos && pos > 0) ? text.substr(0, pos) : text;
}

// Label padded with blanks to 21 characters, followed by the value; cut to
// the longest line the reader takes.
std::string Line(const std::string& label, const std::string& value)
{
  std::string line = label;
  if (line.size() < 21)
    line.append(21 - line.size(), ' ');
  line += value;
  if (line.size() > kMaxLineLength)
    line.resize(kMaxLineLength);
  return line;
}

} // namespace

bool PRunDataHandler::ReadQhtFile()
{
  std::ifstream in(fCurrentRunPath, std::ios::in | std::ios::binary);
  if (!in.is_open()) {
    std::cerr << "\n>> PRunDataHandler::ReadQhtFile: **ERROR** Couldn't open run data (" << fCurrentRunPath
              << ") file for reading, sorry ...\n";
    return false;
  }
  // Read in pieces: a line that passes the limit (an endless one) ends the
  // reading at once, and the line check below reports it.
  std::string text;
  char piece[65536];
  size_t open = 0; // characters of the last line read so far
  while (open <= kMaxLineLength && (in.read(piece, sizeof(piece)) || in.gcount() > 0)) {
    const std::string_view got(piece, static_cast<size_t>(in.gcount()));
    text.append(got);
    const size_t nl = got.rfind('\n');
    open = nl == std::string_view::npos ? open + got.size() : got.size() - nl - 1;
  }

  // Lines split at the line breaks only: a carriage return stays part of
  // its line. The last line may lack its line break.
  std::vector<std::string_view> lines;
  size_t begin = 0;
  while (begin < text.size()) {
    const size_t end = text.find('\n', begin);
    const size_t stop = (end == std::string::npos) ? text.size() : end;
    if (stop - begin > kMaxLineLength) {
      std::cerr << "\n>> PRunDataHandler::ReadQhtFile(): **ERROR** line no " << lines.size() + 1 << " is longer than "
                << kMaxLineLength << " characters, cannot be handled.\n";
      return false;
    }
    lines.push_back(std::string_view(text).substr(begin, stop - begin));
    begin = (end == std::string::npos) ? text.size() : end + 1;
  }
  const bool lastLineOpen = !text.empty() && text.back() != '\n';

  PRawRunData runData;
  int groups = 0, channels = 0;
  bool ok = false;

  // An integer of the header; a text without one keeps the value, a number
  // beyond the int range is refused.
  auto readInt = [&](const std::string& value, int& target, const char* what) {
    const int ival = ToInt(value, ok);
    if (ok) {
      target = ival;
      return true;
    }
    if (!BeginsWithInteger(value))
      return true;
    std::cerr << "\n>> PRunDataHandler::ReadQhtFile(): **ERROR** the " << what << " " << value
              << " lies beyond the integer range.\n";
    return false;
  };

  // leading empty or blank lines, then the header up to the first data line
  size_t idx = 0;
  while (idx < lines.size() && lines[idx].find_first_not_of(' ') == std::string::npos)
    ++idx;
  for (; idx < lines.size() && !IsDataLine(lines[idx]); ++idx) {
    const std::string line(lines[idx]);
    const size_t colon = line.find(':');
    std::string value = (colon == std::string::npos) ? line : line.substr(colon + 1);
    if (!StripWhitespace(value))
      value.clear();

    if (strutil::Contains(line, "Title") || strutil::Contains(line, "Titel")) {
      runData.SetRunTitle(value);
    } else if (strutil::Contains(line, "Run:")) {
      // a run number of any size the text gives (MUD ones beyond 2^31)
      long long run = 0;
      if (pxelo_detail::ScanLongLong(value, 0, run, nullptr)) {
        runData.SetRunNumber(run);
      } else if (BeginsWithInteger(value)) {
        std::cerr << "\n>> PRunDataHandler::ReadQhtFile(): **ERROR** the run number " << value
                  << " lies beyond the integer range.\n";
        return false;
      }
    } else if (strutil::Contains(line, "Field")) {
      const double field = HeaderQuantity(value, EHeaderQuantity::kField);
      if (field != PXELO_UNDEFINED)
        runData.SetField(field);
    } else if (strutil::Contains(line, "Setup")) {
      runData.SetSetup(value);
    } else if (strutil::Contains(line, "Temp:") || strutil::Contains(line, "Temp(meas1):") ||
               strutil::Contains(line, "Temp(meas2):")) {
      const unsigned int entry = strutil::Contains(line, "Temp(meas2):") ? 1 : 0;
      // "10.5 K +/- 0.2"; the converter writes "+-"
      const std::string sep = strutil::Contains(line, "+/-") ? "+/-" : "+-";
      const double temp = HeaderQuantity(CutAt(value, sep), EHeaderQuantity::kTemperature);
      if (temp != PXELO_UNDEFINED) {
        runData.SetTemperature(entry, temp, 0.0);
        const size_t sepPos = line.find(sep);
        if (sepPos != std::string::npos) {
          std::string errText = line.substr(sepPos + sep.size());
          StripWhitespace(errText);
          const double err = ToDouble(errText, ok);
          if (ok && std::isfinite(err))
            runData.SetTempError(entry, err);
        }
      }
    } else if (strutil::Contains(line, "Groups")) {
      if (!readInt(value, groups, "number of groups"))
        return false;
    } else if (strutil::Contains(line, "Channels")) {
      if (!readInt(value, channels, "number of channels"))
        return false;
    } else if (strutil::Contains(line, "Resolution")) {
      const double dval = ToDouble(value, ok);
      if (ok)
        runData.SetTimeResolution(dval * 1000.0);
    }
  }

  if (groups == 0 || channels == 0 || runData.GetTimeResolution() == PXELO_UNDEFINED ||
      runData.GetTimeResolution() == 0.0) {
    std::cerr << "\n>> PRunDataHandler::ReadQhtFile(): **ERROR** essential header informations are missing!"
              << "\n>> groups          = " << groups << "\n>> channels        = " << channels
              << "\n>> time resolution = " << runData.GetTimeResolution() << "\n";
    return false;
  }
  if (!CheckTimeResolution("ReadQhtFile():", runData.GetTimeResolution()))
    return false;

  // histograms: blocks of counts, numbered from 1 in file order
  PRawRunDataSet dataSet;
  PDoubleVector counts;
  int histoNo = 0;
  auto closeHisto = [&]() {
    dataSet.Clear();
    dataSet.SetHistoNo(++histoNo);
    dataSet.SetTimeZeroBinEstimated(pxelo_detail::EstimateT0(counts));
    dataSet.SetData(counts);
    runData.SetDataSet(dataSet);
    counts.clear();
  };
  // One rule for every line, the last one (without its line break) too:
  // counts come from data lines only, so a count is never negative. A last
  // line that is neither blank nor a data line is refused.
  for (; idx < lines.size(); ++idx) {
    const std::string_view line = lines[idx];
    bool blank = true;
    for (size_t i = 0; blank && i < line.size(); ++i)
      blank = pxelo_detail::IsCWhitespace(static_cast<unsigned char>(line[i]));
    const bool last = lastLineOpen && idx + 1 == lines.size();
    if (blank) {
      if (!last)
        closeHisto();
    } else if (IsDataLine(line)) {
      if (!AppendDataLine(line, idx + 1, counts))
        return false;
    } else if (last) {
      std::cerr << "\n>> PRunDataHandler::ReadQhtFile(): **ERROR** while reading data: data line contains "
                   "non-integer values.\n";
      return false;
    }
  }
  if (!counts.empty())
    closeHisto();

  if (static_cast<int>(runData.GetNoOfHistos()) != groups) {
    std::cerr << "\n>> PRunDataHandler::ReadQhtFile(): **ERROR**\n>> expected " << groups << " histos, but found "
              << runData.GetNoOfHistos() << "\n";
    return false;
  }
  for (unsigned int k = 0; k < runData.GetNoOfHistos(); ++k) {
    const PRawRunDataSet* set = runData.GetDataSet(k, false);
    if (static_cast<int>(set->GetData()->size()) != channels) {
      std::cerr << "\n>> PRunDataHandler::ReadQhtFile(): **ERROR**\n>> expected " << channels << " bins in histo "
                << set->GetHistoNo() << ", but found " << set->GetData()->size() << "\n";
      return false;
    }
  }

  runData.SetRunName(fCurrentRunName);
  fRunDataList.push_back(runData);
  return true;
}

bool PRunDataHandler::WriteQhtFile(std::string fileName)
{
  PRawRunData* run = RunToWrite("WriteQhtFile", true);
  if (run == nullptr)
    return false;
  const unsigned int r = fConvallInfo->rebinFactor;
  if (!pxelo_detail::CheckRebinLeavesBins("WriteQhtFile", run->GetDataSet(0, false)->GetData()->size(), r))
    return false;
  const bool qzar = strutil::EqualsNoCase(*run->GetBeamline(), "kov7");

  // the values of every histogram, refused before anything is written when
  // the reader would not read them back as they are
  std::vector<std::vector<long long>> values(run->GetNoOfHistos());
  for (unsigned int k = 0; k < run->GetNoOfHistos(); ++k) {
    const PRawRunDataSet* set = run->GetDataSet(k, false);
    values[k] = pxelo_detail::WrittenCounts(*set->GetData(), r, false);
    if (!pxelo_detail::CountsFit("WriteQhtFile", qzar ? "a qzar file" : "a qht file", values[k], r, set->GetHistoNo(),
                                 0, pxelo_detail::kMaxExactCount))
      return false;
  }

  pxelo_detail::ScopedRemove streamed;
  if (!OutputFileName("WriteQhtFile", "a qht data file", qzar ? ".qzar" : ".qht", fileName, streamed))
    return false;
  const bool stream = StreamsWithoutArchive();

  std::vector<std::string> out;
  out.push_back("- QHT data file converted with convall");
  if (qzar) {
    out.push_back(Line("QZAR_Run:", std::to_string(run->GetRunNumber())));
    out.push_back(Line("qzar_Run:", fileName));
  } else {
    out.push_back(Line("Run:", std::to_string(run->GetRunNumber())));
  }
  out.push_back(Line("Date:", *run->GetStartTime() + " " + *run->GetStartDate() + " / " + *run->GetStopTime() + " " +
                                  *run->GetStopDate()));
  if (!run->GetRunTitle()->empty())
    out.push_back(Line("Title:", *run->GetRunTitle()));
  // a value nobody knows is written "??"
  auto number = [](double value) {
    return pxelo_detail::Known(value) ? pxelo_detail::FormatG(value) : std::string("??");
  };
  out.push_back(Line("Field:", number(run->GetField())));
  out.push_back(Line("Setup:", *run->GetSetup()));
  const unsigned int noOfTemps = run->GetNoOfTemperatures();
  if (noOfTemps == 0) {
    out.push_back(Line("Temp:", "??"));
  } else if (noOfTemps == 1) {
    out.push_back(Line("Temp:", number(run->GetTemperature(0))));
  } else {
    for (unsigned int i = 0; i < 2; ++i)
      out.push_back(Line(i == 0 ? "Temp(meas1):" : "Temp(meas2):",
                         number(run->GetTemperature(i)) + " +- " + number(run->GetTempError(i))));
  }
  if (qzar)
    out.push_back("TOF(B2X5):           nocut");
  out.push_back(Line("Groups:", std::to_string(run->GetNoOfHistos())));
  // the bins of histogram histoGroups[0] + 1 (all histograms have that length)
  const int histoNo = fConvallInfo->histoGroups.empty() ? 1 : fConvallInfo->histoGroups[0] + 1;
  const PRawRunDataSet* channelSet = run->GetDataSet(static_cast<unsigned int>(histoNo), true);
  if (channelSet == nullptr)
    channelSet = run->GetDataSet(0, false);
  out.push_back(Line("Channels:", std::to_string(channelSet->GetData()->size() / r)));
  out.push_back(Line("Resolution:", pxelo_detail::FormatG(run->GetTimeResolution() * r / 1000.0, 10)));

  std::string text;
  for (size_t i = 0; i < out.size(); ++i)
    text += (i == 0 ? "" : "\n") + out[i];

  const size_t perLine = qzar ? 10 : 16;
  text.reserve(text.size() + run->GetNoOfHistos() * (channelSet->GetData()->size() / r) * 8);
  for (const std::vector<long long>& histo : values) {
    text += "\n\n";
    for (size_t j = 0; j < histo.size(); ++j) {
      const bool lineStart = (j % perLine == 0);
      if (lineStart && j > 0)
        text += '\n';
      if (qzar) {
        pxelo_detail::AppendField(text, histo[j], 8, lineStart);
      } else {
        pxelo_detail::AppendInt(text, histo[j]);
        text += ' ';
      }
    }
  }

  return pxelo_detail::WriteTextOutput("WriteQhtFile", fileName, text, stream, NewFilesOnly());
}

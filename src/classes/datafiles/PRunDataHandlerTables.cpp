// PRunDataHandler: readers of the parameter tables written by the batch
// tool, the DB table and the column (DAT) table. Both give column data.
#include "PRunDataHandler.h"

#include <cctype>
#include <iostream>

#include "PRunDataHandlerDetail.h"
#include "StrUtil.h"

using pxelo_detail::LineReader;

namespace
{

bool IsBlankLine(const std::string& line)
{
  return line.find_first_not_of(' ') == std::string::npos;
}

std::string StripLeadingBlanks(const std::string& line)
{
  const size_t pos = line.find_first_not_of(' ');
  return (pos == std::string::npos) ? std::string() : line.substr(pos);
}

std::string RemoveBlanks(const std::string& line)
{
  std::string out;
  for (char c : line) {
    if (c != ' ')
      out += c;
  }
  return out;
}

bool IsRunSeparator(const std::string& line)
{
  return strutil::BeginsWithNoCase(line, "\\-e") || strutil::BeginsWithNoCase(line, "\\e") ||
         strutil::BeginsWithNoCase(line, "/-e") || strutil::BeginsWithNoCase(line, "/e");
}

enum class DbBlock { kNone, kTitle, kAbstract, kComments, kLabel, kData };
enum class DbLayout { kUndecided, kTag, kColumn };

const char* const kTagStructure = ">> Expected db-data line with structure: tag = val,err1,err2,\\";
const char* const kColumnStructure =
    ">> Expected db-data line with structure: val1, err11, err12, ..., valn, errn1, errn2, runNo, , , , runTitle";

} // namespace

bool PRunDataHandler::ReadDBFile()
{
  constexpr size_t kMaxLen = 511;
  LineReader in(fCurrentRunPath, kMaxLen);
  if (!in.IsOpen()) {
    std::cerr << "\n>> PRunDataHandler::ReadDBFile **ERROR** Couldn't open data file (" << fCurrentRunPath
              << ") for reading, sorry ...\n";
    return false;
  }

  PRawRunData runData;
  PNonXeloRawRunData* cols = runData.GetDataNonXelo();
  cols->SetFromAscii(false);

  DbBlock block = DbBlock::kNone;
  DbLayout layout = DbLayout::kUndecided;
  bool tagsKnown = false;
  PStringVector tags;
  bool success = true;
  std::string line;

  auto header = [&](const std::string& shown) {
    std::cerr << "\n>> PRunDataHandler::ReadDBFile **ERROR** in line no " << in.LineNo() << ":\n>> " << shown << "\n";
    success = false;
  };

  while (success && in.Next(line)) {
    if (!line.empty() && (line[0] == '#' || line[0] == '%'))
      continue;
    if (IsBlankLine(line))
      continue;
    const std::string work = StripLeadingBlanks(line);

    // keywords start a block, on every line
    if (strutil::BeginsWithNoCase(work, "title")) {
      block = DbBlock::kTitle;
      continue;
    }
    if (strutil::BeginsWithNoCase(work, "abstract")) {
      block = DbBlock::kAbstract;
      continue;
    }
    if (strutil::BeginsWithNoCase(work, "comments")) {
      block = DbBlock::kComments;
      continue;
    }
    if (strutil::BeginsWithNoCase(work, "label")) {
      block = DbBlock::kLabel;
      continue;
    }
    if (!tagsKnown && strutil::BeginsWithNoCase(work, "data")) {
      block = DbBlock::kData;
      const PStringVector words = strutil::Tokenize(work, " ,\t");
      for (size_t i = 1; i < words.size(); ++i) {
        tags.push_back(words[i]);
        cols->AppendDataTag(words[i]);
      }
      tagsKnown = true;
      continue;
    }

    switch (block) {
    case DbBlock::kTitle:
      runData.SetRunTitle(work);
      break;
    case DbBlock::kLabel:
      cols->AppendLabel(work);
      break;
    case DbBlock::kData: {
      if (IsRunSeparator(work))
        break;
      if (layout == DbLayout::kUndecided) {
        const PStringVector fields = strutil::Tokenize(work, ",");
        layout = (!fields.empty() && strutil::IsFloat(fields[0])) ? DbLayout::kColumn : DbLayout::kTag;
        cols->SetSize(static_cast<unsigned int>(tags.size()));
      }
      if (layout == DbLayout::kTag) {
        if (std::isdigit(static_cast<unsigned char>(work[0]))) { // run line: runNo,,, runTitle
          const int idx = GetDataTagIndex("run", &tags);
          if (idx == -1) {
            header(work);
            std::cerr << ">> found potential run data line without run data tag.\n";
            break;
          }
          const PStringVector fields = strutil::Tokenize(work, ",");
          if (fields.empty() || !strutil::IsFloat(fields[0])) {
            header(work);
            std::cerr << ">> Expected db-data line with structure: runNo,,, runTitle\n"
                      << ">> runNo = " << (fields.empty() ? std::string() : fields[0])
                      << ", seems to be not a number.\n";
            break;
          }
          cols->AppendSubData(static_cast<unsigned int>(idx), strutil::Atof(fields[0]));
          cols->AppendSubErrData(static_cast<unsigned int>(idx), 1.0);
        } else { // parameter line: tag = val,err1,err2,\ .
          const std::string noBlanks = RemoveBlanks(work);
          const PStringVector fields = strutil::Tokenize(noBlanks, "=,");
          if (fields.size() < 3 || fields.size() > 5) {
            header(noBlanks);
            std::cerr << kTagStructure << "\n";
            break;
          }
          const int idx = GetDataTagIndex(fields[0], &tags);
          if (idx == -1) {
            header(noBlanks);
            std::cerr << ">> data tag error: " << fields[0] << " seems not present in the data tag list\n";
            break;
          }
          if (!strutil::IsFloat(fields[1])) {
            header(noBlanks);
            std::cerr << kTagStructure << "\n>> val = " << fields[1] << ", seems to be not a number.\n";
            break;
          }
          double err = 1.0;
          if (fields.size() >= 4) {
            if (!strutil::IsFloat(fields[2])) {
              header(noBlanks);
              std::cerr << kTagStructure << "\n>> err1 = " << fields[2] << ", seems to be not a number.\n";
              break;
            }
            err = strutil::Atof(fields[2]);
          }
          cols->AppendSubData(static_cast<unsigned int>(idx), strutil::Atof(fields[1]));
          cols->AppendSubErrData(static_cast<unsigned int>(idx), err);
        }
      } else { // column layout: one run per line
        const PStringVector fields = strutil::Tokenize(work, ",");
        const size_t expected = 3 * tags.size() + 1;
        if (fields.size() != expected) {
          header(work);
          std::cerr << kColumnStructure << "\n>> found = " << fields.size() << " tokens, however expected " << expected
                    << "\n>> Perhaps there are commas without space inbetween, like 12.3,, 3.2,...\n";
          break;
        }
        PDoubleVector values, errors;
        for (size_t k = 0; k < tags.size(); ++k) {
          const std::string& val = fields[3 * k];
          const std::string& err1 = fields[3 * k + 1];
          if (!strutil::IsFloat(val)) {
            header(work);
            std::cerr << kColumnStructure << "\n>> value=" << val << " seems not to be a number\n";
            break;
          }
          values.push_back(strutil::Atof(val));
          if (IsBlankLine(err1)) {
            errors.push_back(1.0);
          } else if (strutil::IsFloat(err1)) {
            errors.push_back(strutil::Atof(err1));
          } else {
            header(work);
            std::cerr << kColumnStructure << "\n>> error1=" << err1 << " seems not to be a number\n";
            break;
          }
        }
        if (!success)
          break;
        for (size_t k = 0; k < tags.size(); ++k) {
          cols->AppendSubData(static_cast<unsigned int>(k), values[k]);
          cols->AppendSubErrData(static_cast<unsigned int>(k), errors[k]);
        }
      }
      break;
    }
    default: // abstract, comments, before the first keyword
      break;
    }
  }
  if (in.TooLong()) {
    std::cerr << "\n>> PRunDataHandler::ReadDBFile **ERROR** line no " << in.LineNo() << " is longer than " << kMaxLen
              << " characters, cannot be handled.\n";
    success = false;
  }
  if (!success)
    return false;

  // a file without the data line holds no table (empty, cut short, or no
  // db file at all)
  if (!tagsKnown) {
    std::cerr << "\n>> PRunDataHandler::ReadDBFile **ERROR** no data tags found in " << fCurrentRunPath
              << ",\n>> the 'data' line is missing. Is this a db file?\n";
    return false;
  }

  // consistency of the table
  if (cols->GetLabels()->size() != cols->GetDataTags()->size()) {
    std::cerr << "\n>> PRunDataHandler::ReadDBFile **ERROR**\n"
              << ">> number of LABELS found    = " << cols->GetLabels()->size() << "\n"
              << ">> number of Data tags found = " << cols->GetDataTags()->size() << "\n"
              << ">> They have to be equal!!\n";
    return false;
  }
  const auto& data = *cols->GetData();
  for (size_t i = 1; i < data.size(); ++i) {
    if (data[i].size() != data[i - 1].size()) {
      std::cerr << "\n>> PRunDataHandler::ReadDBFile **ERROR** in line no " << in.LineNo() << "\n"
                << ">> label: " << tags[i - 1] << ", number data elements = " << data[i - 1].size() << "\n"
                << ">> label: " << tags[i] << ", number data elements = " << data[i].size() << "\n"
                << ">> They have to be equal!!\n";
      return false;
    }
  }
  const auto& errData = *cols->GetErrData();
  for (size_t i = 1; i < errData.size(); ++i) {
    if (errData[i].size() != errData[i - 1].size()) {
      std::cerr << "\n>> PRunDataHandler::ReadDBFile **ERROR** in line no " << in.LineNo() << "\n"
                << ">> label: " << tags[i - 1] << ", number error data elements = " << errData[i - 1].size() << "\n"
                << ">> label: " << tags[i] << ", number error data elements = " << errData[i].size() << "\n"
                << ">> They have to be equal!!\n";
      return false;
    }
  }

  runData.SetRunName(fCurrentRunName);
  fRunDataList.push_back(runData);
  return true;
}

bool PRunDataHandler::ReadDatFile()
{
  constexpr size_t kMaxLen = 4095;
  LineReader in(fCurrentRunPath, kMaxLen);
  if (!in.IsOpen()) {
    std::cerr << "\n>> PRunDataHandler::ReadDatFile **ERROR** Couldn't open data file (" << fCurrentRunPath
              << ") for reading, sorry ...\n";
    return false;
  }

  PRawRunData runData;
  PNonXeloRawRunData* cols = runData.GetDataNonXelo();
  cols->SetFromAscii(false);

  bool headerRead = false;
  std::vector<bool> isError; // per header name: error name or data name
  std::string line;
  while (in.Next(line)) {
    if (!line.empty() && (line[0] == '#' || line[0] == '%'))
      continue;
    if (IsBlankLine(line))
      continue;
    const PStringVector fields = strutil::Tokenize(line, " \t");

    if (!headerRead) {
      unsigned int noOfData = 0;
      for (const auto& name : fields) {
        if (strutil::EndsWith(name, "Err")) {
          isError.push_back(true);
        } else {
          isError.push_back(false);
          cols->AppendDataTag(name);
          cols->AppendLabel(name);
          ++noOfData;
        }
      }
      cols->SetSize(noOfData);
      headerRead = true;
      continue;
    }

    if (isError.empty()) {
      std::cerr << "\n>> PRunDataHandler::ReadDatFile **ERROR** header information is missing.\n";
      return false;
    }
    if (fields.size() != isError.size()) {
      std::cerr << "\n>> PRunDataHandler::ReadDatFile **ERROR** data set with wrong number of entries: "
                << fields.size() << ", should be " << isError.size() << ".\n"
                << ">>  in line: " << in.LineNo() << "\n"
                << ">>  line: '" << line << "'.\n";
      return false;
    }
    unsigned int c = 0;
    for (size_t k = 0; k < fields.size(); ++k) {
      if (!strutil::IsFloat(fields[k])) {
        std::cerr << "\n>> PRunDataHandler::ReadDatFile **ERROR** data set entry is not a number: " << fields[k]
                  << "\n>>  in line: " << in.LineNo() << "\n";
        return false;
      }
      const double value = strutil::Atof(fields[k]);
      if (!isError[k]) {
        cols->AppendSubData(c, value);
        ++c;
      } else if (k > 0 && !isError[k - 1]) {
        cols->AppendSubErrData(c - 1, value);
      }
    }
  }
  if (in.TooLong()) {
    std::cerr << "\n>> PRunDataHandler::ReadDatFile **ERROR** line no " << in.LineNo() << " is longer than " << kMaxLen
              << " characters, cannot be handled.\n";
    return false;
  }

  if (!headerRead) { // nothing but comments and blank lines
    std::cerr << "\n>> PRunDataHandler::ReadDatFile **ERROR** header information is missing.\n";
    return false;
  }

  // a data column without an error column gets the error 0.0
  const auto& data = *cols->GetData();
  const auto& errData = *cols->GetErrData();
  for (size_t i = 0; i < data.size(); ++i) {
    if (i < errData.size() && errData[i].empty()) {
      for (size_t j = 0; j < data[i].size(); ++j)
        cols->AppendSubErrData(static_cast<unsigned int>(i), 0.0);
    }
  }

  runData.SetRunName(fCurrentRunName);
  fRunDataList.push_back(runData);
  return true;
}

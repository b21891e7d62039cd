// PRunDataHandler: readers of the parameter tables written by the batch
// tool, the DB table and the column (DAT) table. Both give column data.
#include "PRunDataHandler.h"

#include <cctype>
#include <iostream>
#include <utility>

#include "PRunDataHandlerDetail.h"
#include "StrUtil.h"

using pxelo_detail::LineReader;

using pxelo_detail::IsBlankLine;
using pxelo_detail::StripLeadingBlanks;

namespace
{

// Only the space character is dropped, a tab stays. ReadDbTagLine splits what is left at '=' and
// ',', so "T = 1.5, 0.1" has to become "T=1.5,0.1" first, else the tag would keep its blank and
// not be found in the tag list.
std::string RemoveBlanks(const std::string& line)
{
  std::string out;
  for (char c : line) {
    if (c != ' ')
      out += c;
  }
  return out;
}

// Compares only the start of the line, so the caller strips the leading blanks first. A separator
// must be skipped before the layout is decided: it does not start with a number and would make the
// table a tag table.
bool IsRunSeparator(const std::string& line)
{
  return strutil::BeginsWithNoCase(line, "\\-e") || strutil::BeginsWithNoCase(line, "\\e") ||
         strutil::BeginsWithNoCase(line, "/-e") || strutil::BeginsWithNoCase(line, "/e");
}

enum class DbBlock { kNone, kTitle, kAbstract, kComments, kLabel, kData };
// Stays kUndecided until the first data line that is no separator, and is then fixed for the rest
// of the table.
enum class DbLayout { kUndecided, kTag, kColumn };

const char* const kTagStructure = ">> Expected db-data line with structure: tag = val,err1,err2,\\";
const char* const kColumnStructure =
    ">> Expected db-data line with structure: val1, err11, err12, ..., valn, errn1, errn2, runNo, , , , runTitle";

// The state of a DB table while it is read.
struct DbTable {
  // Holds from one keyword line to the next, so a block may span several lines.
  DbBlock block = DbBlock::kNone;
  DbLayout layout = DbLayout::kUndecided;
  // Set by the first "data" line. From then on a line starting with "data" is no keyword but
  // content of the current block.
  bool tagsKnown = false;
  // The position of a tag here is also its column index in the run data.
  PStringVector tags;
};

// The head of every DB diagnostic: the line number and the line as shown.
void DbLineError(int lineNo, const std::string& shown)
{
  std::cerr << "\n>> PRunDataHandler::ReadDBFile **ERROR** in line no " << lineNo << ":\n>> " << shown << "\n";
}

// A keyword line of a DB table ("title", "abstract", ..., "data <tags>");
// false when the line is none.
bool ReadDbKeyword(const std::string& work, DbTable& db, PNonXeloRawRunData& cols)
{
  static const struct {
    const char* word;
    DbBlock block;
  } kKeywords[] = {{"title", DbBlock::kTitle},
                   {"abstract", DbBlock::kAbstract},
                   {"comments", DbBlock::kComments},
                   {"label", DbBlock::kLabel}};
  for (const auto& k : kKeywords) {
    // Only the beginning of the line is compared, and what follows the keyword on the same line is
    // not stored.
    if (strutil::BeginsWithNoCase(work, k.word)) {
      db.block = k.block;
      return true;
    }
  }
  if (db.tagsKnown || !strutil::BeginsWithNoCase(work, "data"))
    return false;
  db.block = DbBlock::kData;
  const PStringVector words = strutil::Tokenize(work, " ,\t");
  // Word 0 is the keyword itself. "data T B run" gives the tags T, B and run with the indexes 0, 1
  // and 2. Both lists are filled in the same order, so an index found in db.tags addresses the
  // right column of cols.
  for (size_t i = 1; i < words.size(); ++i) {
    db.tags.push_back(words[i]);
    cols.AppendDataTag(words[i]);
  }
  db.tagsKnown = true;
  return true;
}

// A data line of the tag layout: a run line "runNo,,, runTitle" or a
// parameter line "tag = val,err1,err2,\".
bool ReadDbTagLine(PRunDataHandler& h, const std::string& work, int lineNo, const DbTable& db, PNonXeloRawRunData& cols)
{
  // The first character decides: a digit means a run line, all else is tried as a parameter line.
  // The cast is needed because isdigit is undefined for negative char values.
  if (std::isdigit(static_cast<unsigned char>(work[0]))) {
    const int idx = h.GetDataTagIndex("run", &db.tags);
    if (idx == -1) {
      DbLineError(lineNo, work);
      std::cerr << ">> found potential run data line without run data tag.\n";
      return false;
    }
    const PStringVector fields = strutil::Tokenize(work, ",");
    if (fields.empty() || !strutil::IsFloat(fields[0])) {
      DbLineError(lineNo, work);
      std::cerr << ">> Expected db-data line with structure: runNo,,, runTitle\n"
                << ">> runNo = " << (fields.empty() ? std::string() : fields[0]) << ", seems to be not a number.\n";
      return false;
    }
    // Only the run number is kept from this line, as a value of the "run" column. The error 1.0 is
    // a filler that lets the error column grow in step with the other ones, which ReadDBFile
    // checks at the end.
    cols.AppendSubData(static_cast<unsigned int>(idx), strutil::Atof(fields[0]));
    cols.AppendSubErrData(static_cast<unsigned int>(idx), 1.0);
    return true;
  }
  const std::string noBlanks = RemoveBlanks(work);
  const PStringVector fields = strutil::Tokenize(noBlanks, "=,");
  // The full form "T=1.5,0.1,0.2,\" gives five fields: tag, value, two errors and the backslash.
  if (fields.size() < 3 || fields.size() > 5) {
    DbLineError(lineNo, noBlanks);
    std::cerr << kTagStructure << "\n";
    return false;
  }
  const int idx = h.GetDataTagIndex(fields[0], &db.tags);
  if (idx == -1) {
    DbLineError(lineNo, noBlanks);
    std::cerr << ">> data tag error: " << fields[0] << " seems not present in the data tag list\n";
    return false;
  }
  if (!strutil::IsFloat(fields[1])) {
    DbLineError(lineNo, noBlanks);
    std::cerr << kTagStructure << "\n>> val = " << fields[1] << ", seems to be not a number.\n";
    return false;
  }
  // With three fields, as in "T=1.5,\", the third is the backslash and no error, so the error
  // stays 1.0. From four fields on, fields[2] is the first error. A second error is not evaluated.
  double err = 1.0;
  if (fields.size() >= 4) {
    if (!strutil::IsFloat(fields[2])) {
      DbLineError(lineNo, noBlanks);
      std::cerr << kTagStructure << "\n>> err1 = " << fields[2] << ", seems to be not a number.\n";
      return false;
    }
    err = strutil::Atof(fields[2]);
  }
  // Value and error are appended only after all checks, so a refused line adds nothing to either
  // column.
  cols.AppendSubData(static_cast<unsigned int>(idx), strutil::Atof(fields[1]));
  cols.AppendSubErrData(static_cast<unsigned int>(idx), err);
  return true;
}

// A data line of the column layout: value, two errors per tag, then the run.
bool ReadDbColumnLine(const std::string& work, int lineNo, const DbTable& db, PNonXeloRawRunData& cols)
{
  const PStringVector fields = strutil::Tokenize(work, ",");
  // Three fields per tag and one closing field: two tags need 3 * 2 + 1 = 7 fields.
  const size_t expected = 3 * db.tags.size() + 1;
  if (fields.size() != expected) {
    DbLineError(lineNo, work);
    std::cerr << kColumnStructure << "\n>> found = " << fields.size() << " tokens, however expected " << expected
              << "\n>> Perhaps there are commas without space inbetween, like 12.3,, 3.2,...\n";
    return false;
  }
  // The row is collected here first and handed to cols when all of it could be read, so that a bad
  // field leaves no half row.
  PDoubleVector values, errors;
  for (size_t k = 0; k < db.tags.size(); ++k) {
    const std::string& val = fields[3 * k];
    const std::string& err1 = fields[3 * k + 1];
    if (!strutil::IsFloat(val)) {
      DbLineError(lineNo, work);
      std::cerr << kColumnStructure << "\n>> value=" << val << " seems not to be a number\n";
      return false;
    }
    values.push_back(strutil::Atof(val));
    // An error field of nothing but blanks counts as not given and becomes 1.0. The third field of
    // each tag, the second error, is not read.
    if (IsBlankLine(err1)) {
      errors.push_back(1.0);
    } else if (strutil::IsFloat(err1)) {
      errors.push_back(strutil::Atof(err1));
    } else {
      DbLineError(lineNo, work);
      std::cerr << kColumnStructure << "\n>> error1=" << err1 << " seems not to be a number\n";
      return false;
    }
  }
  for (size_t k = 0; k < db.tags.size(); ++k) {
    cols.AppendSubData(static_cast<unsigned int>(k), values[k]);
    cols.AppendSubErrData(static_cast<unsigned int>(k), errors[k]);
  }
  return true;
}

} // namespace

// Goes through the file once, with the keyword lines steering what the following lines mean, and
// checks the finished table afterwards. The run enters fRunDataList as the last step, so a failure
// leaves the list as it was.
bool PRunDataHandler::ReadDBFile()
{
  // LineReader refuses a line of more than 511 characters rather than cutting it.
  LineReader in("ReadDBFile", fCurrentRunPath, 511);
  if (!in.Open())
    return false;

  PRawRunData runData;
  PNonXeloRawRunData* cols = runData.GetDataNonXelo();
  cols->SetFromAscii(false);

  DbTable db;
  const bool ok = pxelo_detail::ForEachDataLine(in, [&](const std::string& line) {
    const std::string work = StripLeadingBlanks(line);
    // keywords start a block, on every line
    if (ReadDbKeyword(work, db, *cols))
      return true;
    switch (db.block) {
    case DbBlock::kTitle:
      runData.SetRunTitle(work);
      return true;
    case DbBlock::kLabel:
      cols->AppendLabel(work);
      return true;
    case DbBlock::kData:
      if (IsRunSeparator(work))
        return true;
      if (db.layout == DbLayout::kUndecided) {
        const PStringVector fields = strutil::Tokenize(work, ",");
        // "1.5, 0.1, ..." starts with a number and means columns, while the first field "T = 1.5"
        // is none and means tags. In a tag table a parameter line must therefore come before the
        // first run line, which starts with a number too.
        db.layout = (!fields.empty() && strutil::IsFloat(fields[0])) ? DbLayout::kColumn : DbLayout::kTag;
        // Done once and before the first append, since the readers address the columns by index.
        cols->SetSize(static_cast<unsigned int>(db.tags.size()));
      }
      if (db.layout == DbLayout::kTag)
        return ReadDbTagLine(*this, work, in.LineNo(), db, *cols);
      return ReadDbColumnLine(work, in.LineNo(), db, *cols);
    default: // abstract, comments, before the first keyword
      return true;
    }
  });
  if (!ok)
    return false;
  const PStringVector& tags = db.tags;

  // a file without the data line holds no table (empty, cut short, or no
  // db file at all)
  if (!db.tagsKnown) {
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
  // every column as long as the one before it, values and errors
  auto sameLengths = [&](const std::vector<PDoubleVector>& columns, const char* what) {
    // Equal neighbours make all columns equal. With no column or a single one the loop does not
    // run and the check passes. The line number in the message is that of the last line read, not
    // of a faulty one.
    for (size_t i = 1; i < columns.size(); ++i) {
      if (columns[i].size() != columns[i - 1].size()) {
        std::cerr << "\n>> PRunDataHandler::ReadDBFile **ERROR** in line no " << in.LineNo() << "\n"
                  << ">> label: " << tags[i - 1] << ", number " << what << " = " << columns[i - 1].size() << "\n"
                  << ">> label: " << tags[i] << ", number " << what << " = " << columns[i].size() << "\n"
                  << ">> They have to be equal!!\n";
        return false;
      }
    }
    return true;
  };
  if (!sameLengths(*cols->GetData(), "data elements") || !sameLengths(*cols->GetErrData(), "error data elements"))
    return false;

  runData.SetRunName(fCurrentRunName);
  fRunDataList.push_back(std::move(runData));
  return true;
}

// The first line delivered is the header, and each later one is a row with exactly one number per
// header name.
bool PRunDataHandler::ReadDatFile()
{
  constexpr size_t kMaxLen = 4095;
  LineReader in("ReadDatFile", fCurrentRunPath, kMaxLen);
  if (!in.Open())
    return false;

  PRawRunData runData;
  PNonXeloRawRunData* cols = runData.GetDataNonXelo();
  cols->SetFromAscii(false);

  bool headerRead = false;
  std::vector<bool> isError; // per header name: error name or data name
  const bool ok = pxelo_detail::ForEachDataLine(in, [&](const std::string& line) {
    const PStringVector fields = strutil::Tokenize(line, " \t");
    if (!headerRead) {
      unsigned int noOfData = 0;
      for (const auto& name : fields) {
        // The header "T TErr B" gives isError = {false, true, false} and two data columns. Error
        // names get no tag and no label of their own.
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
      return true;
    }

    // A header line was read but gave no names.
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
    // Counts the data columns met so far in this row, so c - 1 is the column just written. With "T
    // TErr B", T goes to column 0, TErr to the errors of column 0 and B to column 1.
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
        // Reached only directly behind a data column, so c is at least 1 and c - 1 cannot wrap. An
        // error column in first place, or behind another error column, has to be numeric but is
        // not stored.
        cols->AppendSubErrData(c - 1, value);
      }
    }
    return true;
  });
  if (!ok)
    return false;

  if (!headerRead) { // nothing but comments and blank lines
    std::cerr << "\n>> PRunDataHandler::ReadDatFile **ERROR** header information is missing.\n";
    return false;
  }

  // a data column without an error column gets the error 0.0
  const auto& data = *cols->GetData();
  const auto& errData = *cols->GetErrData();
  for (size_t i = 0; i < data.size(); ++i) {
    // Empty errors mark a column that had no error name right behind it. It gets one zero per
    // value, so that errors and values have the same length.
    if (i < errData.size() && errData[i].empty()) {
      for (size_t j = 0; j < data[i].size(); ++j)
        cols->AppendSubErrData(static_cast<unsigned int>(i), 0.0);
    }
  }

  runData.SetRunName(fCurrentRunName);
  fRunDataList.push_back(std::move(runData));
  return true;
}

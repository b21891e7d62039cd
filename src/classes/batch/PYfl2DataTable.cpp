// PYfl2Data: the parameter tables. One call of WriteOutput appends the
// present run (run summary, run-list values, parameters, fit statistics)
// in the DB form or the column form.

#include <cmath>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "PBatchText.h"
#include "PFileUtil.h"
#include "PRunDataHandler.h"
#include "PYfl2Data.h"
#include "PYflHandler.h"
#include "StrUtil.h"
#include "fileio/GrowingFile.h"

using namespace pbatch;

// Formats what one run adds to a parameter table and puts it into the output file. WriteOutput
// leads: it checks the parameter list, gathers a TableRow from the data file, the run-list line
// and the fit result, opens the table, has TableEntries turn the row into text and passes that to
// AddToTable. Header and value writers walk the row in the same order, so titles and numbers
// belong together. fCurrentRun, the position in the run list, and fHeaderWritten last from one
// call to the next. For a global fit, the layout checked at the first run places the parameters of
// the later ones.
int GetFirstSignificantDigit(double x)
{
  // Each step shifts the number one decimal place to the left until it reaches 1. An error of 0.03
  // gets there at n = 2 and gives 4, an error of 50 gives 2 at once.
  for (int n = 0; n < 19; ++n) {
    if (std::fabs(x) >= 1.0)
      return n + 2;
    x *= 10.0;
  }
  // Reached for an error of 0, for one too small for 19 steps and for NaN, whose comparisons all
  // fail; the value is then written with a fixed number of digits.
  return 7;
}

bool InParameterList(unsigned int idx, const std::vector<unsigned int>& paramList)
{
  // An empty list means that no selection was made, so every parameter is taken.
  if (paramList.empty())
    return true;
  // The list counts parameters from 1 while idx counts from 0: parameter 3 of the list is idx 2.
  for (unsigned int n : paramList)
    if (n == idx + 1)
      return true;
  return false;
}

namespace
{

// |v| of a million or more, or below 1e-4 but not 0: scientific notation.
bool NeedsScientific(double v)
{
  const double a = std::fabs(v);
  return a >= 1.0e6 || (a < 1.0e-4 && v != 0.0 && !std::isnan(v));
}

// The notation decides what a precision means: digits after the point in scientific notation,
// significant digits in the default one. Both WriteValue functions therefore set it anew for each
// number, because the stream keeps the setting of the number before.
void SetNotation(std::ostream& out, bool scientific)
{
  if (scientific)
    out.setf(std::ios::scientific, std::ios::floatfield);
  else
    out.unsetf(std::ios::floatfield);
}

} // namespace

// Writes value with as many digits as its error justifies. For 1234.5678 with error 0.03 the error
// gives 4 and the three further digits before the point add 3, so 7 significant digits are
// written: 1234.568. The column form adds a blank, since setw does not cut a number that fills its
// field.
std::ostream& WriteValue(std::ostream& out, double value, double error, int width, bool db)
{
  int precision = GetFirstSignificantDigit(error);
  // Zero has no logarithm, and an infinite or NaN one could not be cast to int; such values keep
  // the precision that comes from the error alone.
  if (value != 0.0 && std::isfinite(value))
    precision += static_cast<int>(std::trunc(std::log10(std::fabs(value))));
  SetNotation(out, NeedsScientific(value));
  const std::streamsize old = out.precision(precision);
  out << std::setw(width) << std::left << value;
  out.precision(old);
  if (!db)
    out << " ";
  return out;
}

std::ostream& WriteValue(std::ostream& out, double value, int width)
{
  const bool scientific = NeedsScientific(value);
  SetNotation(out, scientific);
  // Sign, leading digit, point and a two-digit exponent take 7 characters. With width - 8 decimals
  // at least one blank is left: width 13 gives 5 decimals, and -1.23457e+06 takes 12 characters.
  if (scientific)
    out.precision(width - 8);
  out << std::setw(width) << std::left << value;
  return out;
}

namespace
{

using SummaryEntry = PYfl2DataSummaryEntry;

enum class ParamKind { kNormal, kGlobal, kRunSpecific };

struct ParamEntry {
  // The column title. For a run-specific parameter of a global fit it is the name without the run
  // number.
  std::string name;
  // Points into the parameter list of the fit handler and owns nothing, so an entry may be used
  // only while that list stays unchanged.
  const PYflParamStructure* param = nullptr;
  ParamKind kind = ParamKind::kNormal;
};

bool Known(double v)
{
  return v != PXELO_UNDEFINED;
}

bool EndsWithRunText(const std::string& name, const std::string& runText, unsigned int digits)
{
  // The name has to be longer than the run number, or nothing would be left for a column title
  // once the number is cut off.
  return name.size() > digits && strutil::EndsWith(name, runText);
}

// Position after the last line of the table that is not blank, found from
// its end (a piece at a time, as far back as the blank tail reaches); -1
// when the whole file is blank. False after a read error.
bool EndOfLastNonBlankLine(fileio::GrowingFile& table, off_t size, off_t& pos)
{
  constexpr off_t kPiece = 65536;
  // The scan goes backwards and each line end met replaces the one before. For "a\n\n\n" the
  // offsets 3, 2 and 1 are stored in turn; then the letter is found and pos becomes 2, right after
  // its line.
  off_t lineEnd = -1; // the first line end after the text found
  std::string piece;
  for (off_t end = size; end > 0;) {
    // The pieces adjoin without a gap, and lineEnd is kept as an offset in the file, so a blank
    // tail may stretch over several pieces.
    const off_t begin = end > kPiece ? end - kPiece : 0;
    if (!table.ReadAt(begin, static_cast<size_t>(end - begin), piece))
      return false;
    for (size_t i = piece.size(); i > 0; --i) {
      const char c = piece[i - 1];
      if (!IsSpace(c)) {
        pos = lineEnd >= 0 ? lineEnd + 1 : size;
        return true;
      }
      if (c == '\n')
        lineEnd = begin + static_cast<off_t>(i - 1);
    }
    end = begin;
  }
  pos = -1;
  return true;
}

// The parameters of a fit description of one run that the list selects.
std::vector<ParamEntry> SelectedParameters(const PYflParamList& params, const std::vector<unsigned int>& paramList)
{
  std::vector<ParamEntry> selected;
  for (size_t i = 0; i < params.size(); ++i)
    if (InParameterList(static_cast<unsigned int>(i), paramList))
      selected.push_back({params[i].fName, &params[i], ParamKind::kNormal});
  return selected;
}

// Where the run-specific parameters of one run of a global fit
// description stand: after the global ones, perRun for each run before.
struct GlobalRunPlace {
  unsigned int globalCount;
  unsigned int perRun;
  unsigned int counter;       // the run's place in the list
  // A reference to the caller's string: the struct serves during one call and must not be stored.
  const std::string& runText; // its number as the names end with it
  unsigned int digits;
};

// The global parameters and those of the run that the list selects;
// run-specific ones by their number in the first run, so that every run
// of the table has the same columns.
std::vector<ParamEntry> SelectedGlobalParameters(const PYflParamList& params,
                                                 const std::vector<unsigned int>& paramList,
                                                 const GlobalRunPlace& place)
{
  std::vector<ParamEntry> selected;
  const size_t noOfParams = params.size();
  for (size_t i = 0; i < place.globalCount && i < noOfParams; ++i)
    if (InParameterList(static_cast<unsigned int>(i), paramList))
      selected.push_back({params[i].fName, &params[i], ParamKind::kGlobal});
  for (size_t m = 0; m < place.perRun; ++m) {
    // With 3 global parameters and 4 per run, the second parameter (m = 1) of the run at counter 2
    // stands at index 3 + 2 * 4 + 1 = 12.
    const size_t idx = place.globalCount + static_cast<size_t>(place.counter) * place.perRun + m;
    // The list is asked for globalCount + m, the place in the first run: index 12 of that example
    // is selected by number 5, as is its counterpart in the other runs.
    if (idx >= noOfParams || !InParameterList(static_cast<unsigned int>(place.globalCount + m), paramList))
      continue;
    const std::string& name = params[idx].fName;
    // A name that ends with another run number shows that the index points into the wrong group.
    // The parameter is left out instead of being written under this run.
    if (!EndsWithRunText(name, place.runText, place.digits)) {
      std::cerr << "\n>> yfl2data: **ERROR** The run index of some parameter does not match the run number being "
                   "processed!"
                << "\n>> yfl2data: **ERROR** The output will be flawed!" << std::endl;
      continue;
    }
    // The name ends with the run number, so rfind meets that last occurrence even if the same
    // digits stand earlier in the name: "Asy0123" becomes "Asy".
    selected.push_back({name.substr(0, name.rfind(place.runText)), &params[idx], ParamKind::kRunSpecific});
  }
  return selected;
}

// The run summary from the data file of the run's first RUN block.
std::vector<SummaryEntry> RunSummaryOf(PRunDataHandler* dataHandler, const PYflRunList& runs, size_t block)
{
  if (!dataHandler)
    return {};
  // The block index and the run name are tested before the data handler is asked. Without a block,
  // a name or data the summary stays empty and its columns are missing from the row.
  const PRawRunData* raw =
      block < runs.size() && runs[block].GetRunName(0) ? dataHandler->GetRunData(*runs[block].GetRunName(0)) : nullptr;
  if (raw == nullptr)
    return {};
  return PYfl2DataRunSummary(*raw);
}

// What one run adds to the table.
struct TableRow {
  // The members down to selected are in the order in which the columns are written.
  std::vector<SummaryEntry> summary;
  std::vector<SummaryEntry> listValues;
  std::vector<ParamEntry> selected;
  // Statistic and title are references into the fit handler, so the row must be written out before
  // the handlers are released.
  const PYflStatisticStructure& stat;
  unsigned int present;
  const std::string& title;
  const char* MinLabel() const { return stat.fChisq ? "CHISQ" : "maxLH"; }
  const char* ReducedLabel() const { return stat.fChisq ? "CHISQred" : "maxLHred"; }
  double Reduced() const { return stat.fMin / static_cast<double>(stat.fNdf); }
};

// The names come twice: under LABELS the readable labels, behind Data the tags that WriteDbValues
// puts in front of each value. A new column has to be added to both lists here and to the values,
// at the same place.
void WriteDbHeader(std::ostream& out, const TableRow& row)
{
  out << "TITLE\n>>>Put your title here<<<\n\nAbstract\n>>>Put your abstract here<<<\n\nLABELS\n";
  for (const auto& e : row.summary)
    out << e.label << "\n";
  for (const auto& e : row.listValues)
    out << e.label << "\n";
  for (const auto& p : row.selected)
    out << p.name << "\n";
  out << row.MinLabel() << "\nNDF\n" << row.ReducedLabel() << "\nRUN\n\nData";
  for (const auto& e : row.summary)
    out << " " << e.tag;
  for (const auto& e : row.listValues)
    out << " " << e.tag;
  for (const auto& p : row.selected)
    out << " " << p.name;
  out << " " << row.MinLabel() << " NDF " << row.ReducedLabel() << " RUN\n\\-e\n";
}

// Each entry has the form name = value, positive error, negative error. The backslash at the line
// end continues the record, so only the last line, with run number and title, goes without it.
void WriteDbValues(std::ostream& out, const TableRow& row)
{
  for (const auto& e : row.summary) {
    out << e.tag << " = " << e.value;
    // The summary knows one error, which is given for both directions; a quantity without an error
    // gets two zeros.
    if (e.hasError)
      out << ", " << e.error << ", " << e.error << ",\\\n";
    else
      out << ", 0, 0,\\\n";
  }
  for (const auto& e : row.listValues)
    out << e.tag << " = " << e.value << ", 0, 0,\\\n";
  // Width 0 turns padding off, as the DB form separates its fields by commas.
  auto wv = [&](double v, double err) { WriteValue(out, v, err, 0, true); };
  for (const auto& e : row.selected) {
    const PYflParamStructure& p = *e.param;
    const bool pe = p.fPosErrorPresent;
    const double absStep = std::fabs(p.fStep);
    out << e.name << " = ";
    // The positive error sets the digits when the fit gave one, otherwise the step does for a
    // parameter of a single fit. Global and run-specific parameters without a positive error are
    // written with the precision the stream has.
    if (pe)
      wv(p.fValue, p.fPosError);
    else if (e.kind == ParamKind::kNormal)
      wv(p.fValue, absStep);
    else
      out << p.fValue;
    out << ", ";
    // Global parameters take the positive error, or the step in its place, and then the step as
    // negative error, both with the precision of the stream.
    if (e.kind == ParamKind::kGlobal) {
      out << (pe ? p.fPosError : absStep) << ", " << absStep;
    } else {
      if (pe)
        wv(p.fPosError, p.fPosError);
      else
        wv(p.fStep, p.fStep);
      out << ", ";
      wv(p.fStep, p.fStep);
    }
    out << ",\\\n";
  }
  out << row.MinLabel() << " = " << row.stat.fMin << ", 0, 0,\\\n";
  out << "NDF = " << row.stat.fNdf << ", 0, 0,\\\n";
  out << row.ReducedLabel() << " = " << row.Reduced() << ", 0, 0,\\\n";
  out << row.present << ",,, " << row.title << "\n";
}

// The column width of the column table: the longest title and one more.
int ColumnWidth(const TableRow& row)
{
  // The starting value covers the fixed titles, of which maxLHred is the longest with 8
  // characters, so they need not be measured. It also keeps the width at 13 or more, which
  // WriteValue needs for its width - 8 decimals.
  size_t w = 12;
  for (const auto& e : row.summary)
    w = std::max(w, e.tag.size());
  for (const auto& e : row.listValues)
    w = std::max(w, e.tag.size());
  for (const auto& p : row.selected)
    w = std::max(w, p.name.size());
  return static_cast<int>(w + 1);
}

void WriteColumnHeader(std::ostream& out, const TableRow& row, int width)
{
  auto field = [&](const std::string& text, int fw) { out << std::setw(fw) << std::left << text; };
  for (const auto& e : row.summary) {
    field(e.tag, width);
    // The extra 3 characters are the length of "Err", as the 6 further down are that of "PosErr"
    // and "NegErr"; even the longest title is followed by a blank.
    if (e.hasError)
      field(e.tag + "Err", width + 3);
  }
  for (const auto& e : row.listValues)
    field(e.tag, width);
  for (const auto& p : row.selected) {
    field(p.name, width);
    field(p.name + "PosErr", width + 6);
    field(p.name + "NegErr", width + 6);
  }
  field(row.MinLabel(), width);
  field("NDF", width);
  field(row.ReducedLabel(), width);
  field("RUN", width);
  out << "\n";
}

// The conditions for a column must be those of WriteColumnHeader: one value per title, with an
// error after a summary value only if hasError is set and two errors after each parameter.
void WriteColumnValues(std::ostream& out, const TableRow& row, int width)
{
  for (const auto& e : row.summary) {
    WriteValue(out, e.value, width);
    if (e.hasError)
      WriteValue(out, e.error, width + 3);
  }
  for (const auto& e : row.listValues)
    WriteValue(out, e.value, width);
  auto w5 = [&](double v, double err) { WriteValue(out, v, err, width, false); };
  for (const auto& e : row.selected) {
    const PYflParamStructure& p = *e.param;
    const bool pe = p.fPosErrorPresent;
    const double absStep = std::fabs(p.fStep);
    // Same choice as in the DB form: digits from the positive error, else from the step for a
    // single fit, else the general rule of the column width.
    if (pe)
      w5(p.fValue, p.fPosError);
    else if (e.kind == ParamKind::kNormal)
      w5(p.fValue, absStep);
    else
      WriteValue(out, p.fValue, width);
    // The positive error of the fit is used in the first round only. Without it both rounds write
    // the step, so a parameter fills three columns in either case. The sign of the second argument
    // does not matter, because the digit search takes its absolute value.
    for (int k = 0; k < 2; ++k) { // positive, then negative error
      if (k == 0 && pe)
        w5(p.fPosError, p.fPosError);
      else if (e.kind == ParamKind::kNormal)
        w5(absStep, absStep);
      else if (e.kind == ParamKind::kGlobal)
        w5(absStep, p.fStep);
      else
        w5(p.fStep, p.fStep);
    }
  }
  WriteValue(out, row.stat.fMin, width);
  WriteValue(out, static_cast<double>(row.stat.fNdf), width);
  WriteValue(out, row.Reduced(), width);
  WriteValue(out, static_cast<double>(row.present), width);
  out << "\n";
}

// The run's entries (after the header when one is to be written).
std::string TableEntries(const TableRow& row, bool db, bool header, const std::string& outFileName)
{
  // Header and row are collected in one string, so that AddToTable can put them into the file with
  // a single write.
  std::ostringstream out;
  if (db) {
    if (header) {
      std::cout << "\n>> yfl2data: **INFO** Write a new DB file header to " << outFileName << std::endl;
      WriteDbHeader(out, row);
    }
    WriteDbValues(out, row);
  } else {
    // Header and values get the same width, worked out from this row alone; rows with the same
    // titles therefore have the same width from run to run.
    const int width = ColumnWidth(row);
    if (header) {
      std::cout << "\n>> yfl2data: **INFO** Write a new simple-ASCII file header to " << outFileName << std::endl;
      WriteColumnHeader(out, row, width);
    }
    WriteColumnValues(out, row, width);
  }
  return out.str();
}

} // namespace

std::vector<PYfl2DataSummaryEntry> PYfl2DataRunSummary(const PRawRunData& raw)
{
  std::vector<PYfl2DataSummaryEntry> e;
  const unsigned int nT = raw.GetNoOfTemperatures();
  for (unsigned int i = 0; i < nT; ++i) {
    // A single temperature is called dataT; with two or more the index is added, giving dataT0,
    // dataT1 and so on.
    const std::string idx = nT == 1 ? std::string() : std::to_string(i);
    e.push_back({"dataT" + idx, "T" + idx + " (K)", raw.GetTemperature(i), true, raw.GetTempError(i)});
  }
  // From here on a quantity that equals PXELO_UNDEFINED gets no entry, so the columns depend on
  // what the data file holds.
  if (Known(raw.GetField()))
    e.push_back({"dataB", "B (G)", raw.GetField()});
  if (Known(raw.GetEnergy()))
    e.push_back({"dataE", "Implantation Energy (keV)", raw.GetEnergy()});
  if (Known(raw.GetTransport()))
    e.push_back({"dataTr", "Transport (kV)", raw.GetTransport()});
  const PDoubleVector ra = raw.GetRingAnode();
  // The size is tested before the elements are read. The first two values give the left-right
  // difference; the top-bottom one needs exactly four.
  if (ra.size() >= 2 && Known(ra[0]) && Known(ra[1]))
    e.push_back({"dataRALRAR", "RAL-RAR (kV)", ra[0] - ra[1]});
  if (ra.size() == 4 && Known(ra[2]) && Known(ra[3]))
    e.push_back({"dataRATRAB", "RAT-RAB (kV)", ra[2] - ra[3]});
  if (Known(raw.GetMuonSpinAngle()))
    e.push_back({"dataSpinRot", "Spin Rotation Angle (degree)", raw.GetMuonSpinAngle()});
  return e;
}

// Ends the work on a run. The position moves first, so the test looks at the run that comes next:
// a global fit description serves all runs and is kept until none is left, while a single fit
// gives up its handlers after each run.
void PYfl2Data::SkipPresentRun(bool global)
{
  NextRun();
  if (!global || GetPresentRun() == 0)
    ReleaseHandlers();
}

// Returns 0 when the run is done, -1 after an error and -2 when the fit did not converge. The
// counter gives the place of the run in a global fit description and is not used for a single fit.
int PYfl2Data::WriteOutput(const std::string& outFileName, const std::vector<unsigned int>& paramList, bool db,
                           unsigned int headerMode, bool global, unsigned int counter)
{
  // 1. the parameter list against the fit description held (when there is one)
  if (fYflHandler && !ParameterListInRange(paramList))
    return -1;
  // 2. no table
  if (strutil::EqualsNoCase(outFileName, "none")) {
    // The run counts as done although nothing is written. This comes before the handler test, so
    // no fit description is needed here.
    NextRun();
    return 0;
  }
  if (!fYflHandler || GetPresentRun() == 0) {
    std::cerr << "\n>> yfl2data: **ERROR** No fit description to write to " << outFileName << "!" << std::endl;
    // Puts the position behind the last run, so that a loop over the runs ends instead of
    // repeating the error for each of them.
    fCurrentRun = fRunVector.size();
    return -1;
  }

  // 3. what the run's entries are made of
  const unsigned int present = GetPresentRun();
  const std::string runText = RunNumberText(present);
  const std::string& title = *fYflHandler->GetYflTitle();
  const std::string& yflName = fYflHandler->GetFileName();
  const PYflParamList& params = *fYflHandler->GetYflParamList();
  const PYflRunList& runs = *fYflHandler->GetYflRunList();

  // 4. layout of a global fit description, tested at its first run
  if (global && fCurrentRun == 0 && !CheckGlobalLayout(params, runs, runText))
    return -1;

  // 5. - 6. run summary and run-list values
  TableRow row{RunSummaryOf(fDataHandler.get(), runs, global ? static_cast<size_t>(fRunBlocksPerRun) * counter : 0),
               {},
               {},
               *fYflHandler->GetYflStatistic(),
               present,
               title};
  // Comes before the table is opened: a run list that does not fit leaves the output file
  // untouched.
  if (!RunListValues(present, row.listValues))
    return -1;

  // 7. a fit that did not converge gives no entry
  if (!row.stat.fValid) {
    std::cerr << "\n>> yfl2data: **WARNING** The fit of run " << present << " has not converged!"
              << "\n>> yfl2data: **WARNING** Its parameter data have not been appended to the output file "
              << outFileName << std::endl;
    // The list still moves on, so the caller can go on with the next run after -2. No table has
    // been opened yet, and a due header stays due.
    SkipPresentRun(global);
    return -2;
  }
  row.selected = global
                     ? SelectedGlobalParameters(params, paramList,
                                                {fGlobalParamCount, fRunParamCount, counter, runText, fRunNumberDigits})
                     : SelectedParameters(params, paramList);

  // 8. - 9. where the entries go, header and entries: added to the table,
  // which is never read whole
  fileio::GrowingFile table;
  off_t pos = 0;
  if (!OpenTable(outFileName, headerMode, table, pos))
    return -1;
  // Must follow OpenTable, which sets or clears fHeaderWritten according to what the file already
  // holds.
  const bool header = headerMode != YFL2DATA_HEADER_NEVER && !fHeaderWritten;
  if (!AddToTable(outFileName, table, pos, TableEntries(row, db, header, outFileName)))
    return -1;
  // Set only after a successful write; from then on later runs add their values without a header.
  if (header)
    fHeaderWritten = true;

  // 10. - 12.
  if (global)
    std::cout << "\n>> yfl2data: **INFO** Parameter data of run " << present << " of file " << yflName
              << " have been appended to " << outFileName << std::endl;
  else
    std::cout << "\n>> yfl2data: **INFO** Parameter data of file " << yflName << " have been appended to "
              << outFileName << std::endl;
  // Last step, because title, file name and parameters used above are references into the handler
  // that may be released here.
  SkipPresentRun(global);
  return 0;
}

bool PYfl2Data::ParameterListInRange(const std::vector<unsigned int>& paramList) const
{
  const unsigned int noOfParams = fYflHandler->GetNoOfParams();
  for (unsigned int n : paramList) {
    // Numbers count from 1, so the number equal to the parameter count is the last one allowed.
    // The caller makes sure that a handler is there.
    if (n > noOfParams) {
      std::cerr << "yfl2data: **ERROR** found parameter " << n << " which is out of bound (>" << noOfParams << ")."
                << std::endl;
      return false;
    }
  }
  return true;
}

bool PYfl2Data::CheckGlobalLayout(const PYflParamList& params, const PYflRunList& runs, const std::string& runText)
{
  const size_t noOfParams = params.size();
  // Counts that are already set are kept and only checked; counting needs all three to be 0, as
  // CountGlobalLayout adds to them.
  if (fGlobalParamCount == 0 && fRunParamCount == 0 && fRunBlocksPerRun == 0)
    CountGlobalLayout(params, runs, runText);
  const size_t n = fRunVector.size();
  auto refuse = [&](const char* what, const char* check) {
    std::cerr << "\n>> yfl2data: **ERROR** " << what << "\n>> yfl2data: **ERROR** " << check
              << "\n>> yfl2data: **ERROR** No output will be written!" << std::endl;
    return false;
  };
  // A global count above the total is refused before the subtraction, which would wrap around in
  // unsigned arithmetic. With 3 global parameters, 2 per run and 4 runs the description must hold
  // 11.
  if (fRunParamCount == 0 || fGlobalParamCount > noOfParams || noOfParams - fGlobalParamCount != n * fRunParamCount)
    return refuse("The number of parameters or their grouping is not consistent with the specified run list!",
                  "Please check carefully the integrity of the yfl file!");
  if (fRunBlocksPerRun == 0 || runs.size() != n * fRunBlocksPerRun)
    return refuse("The number of RUN blocks or their grouping is not consistent with the specified run list!",
                  "Please check carefully the integrity of the yfl file!");
  // The totals match by now, so the indices below stay inside both lists. Each group must carry
  // the number of the run at the same place in the run list, or values would be filed under the
  // wrong run.
  for (size_t k = 0; k < n; ++k) {
    const std::string text = RunNumberText(fRunVector[k]);
    for (size_t m = 0; m < fRunParamCount; ++m)
      if (!EndsWithRunText(params[fGlobalParamCount + k * fRunParamCount + m].fName, text, fRunNumberDigits))
        return refuse("The run specific parameter names are not consistent with the specified run list!",
                      "Please check carefully the integrity of the yfl file and the run list!");
    for (size_t b = 0; b < fRunBlocksPerRun; ++b) {
      const std::string* name = runs[k * fRunBlocksPerRun + b].GetRunName(0);
      if (!name || name->find(text) == std::string::npos)
        return refuse("The run names in the RUN blocks are not consistent with the specified run list!",
                      "Please check carefully the integrity of the yfl file!");
    }
  }
  return true;
}

void PYfl2Data::CountGlobalLayout(const PYflParamList& params, const PYflRunList& runs, const std::string& runText)
{
  const size_t noOfParams = params.size();
  // All parameters count as global until a name with the run number turns up.
  fGlobalParamCount = static_cast<unsigned int>(noOfParams);
  for (size_t i = 0; i < noOfParams; ++i) {
    if (EndsWithRunText(params[i].fName, runText, fRunNumberDigits)) {
      // The first match marks the end of the global part. Field, Asy0123, Rate0123, Asy0124,
      // Rate0124 with run text 0123 give 1 global parameter and 2 per run.
      if (fRunParamCount == 0)
        fGlobalParamCount = static_cast<unsigned int>(i);
      ++fRunParamCount;
    }
  }
  for (const auto& run : runs) {
    const std::string* name = run.GetRunName(0);
    if (name && name->find(runText) != std::string::npos)
      ++fRunBlocksPerRun;
  }
}

bool PYfl2Data::RunListValues(unsigned int present, std::vector<PYfl2DataSummaryEntry>& listValues)
{
  // Without a run-list file, or past its last line, there are no extra columns, which is no error.
  if (!fFromRunListFile || fCurrentRun >= fRunListLines.size())
    return true;
  std::istringstream line(fRunListLines[fCurrentRun]);
  std::string first;
  line >> first;
  unsigned int run = 0;
  // Lines and runs are matched by position only, so the number at the start of the line has to
  // confirm the pairing.
  if (!ParseUnsigned(first, run) || run != present) {
    std::cerr << "\n>> yfl2data: **ERROR** The run number in the runlist file does not match the one which should "
                 "be processed..."
              << "\n>> yfl2data: **ERROR** Something is very strange... Please report this bug!" << std::endl;
    fCurrentRun = fRunVector.size();
    return false;
  }
  std::vector<double> values;
  double v = 0.0;
  // Reading stops at the first word that is not a number; the count test below then reports the
  // line as too short for its labels.
  while (line >> v)
    values.push_back(v);
  if (values.size() != fRunListLabels.size()) {
    std::cerr << "\n>> yfl2data: **ERROR** The number of data entries in the runlist file for the run number "
              << present
              << "\n>> yfl2data: **ERROR** does not match the number of labels given in the RUN-line! Please check "
                 "the file!"
              << std::endl;
    fCurrentRun = fRunVector.size();
    return false;
  }
  for (size_t i = 0; i < values.size(); ++i)
    listValues.push_back({fRunListLabels[i], fRunListLabels[i], values[i]});
  return true;
}

// Opens the file and finds the place for the next entries. A file just created starts at 0 and
// leaves fHeaderWritten as it is.
bool PYfl2Data::OpenTable(const std::string& outFileName, unsigned int headerMode, fileio::GrowingFile& table,
                          off_t& pos)
{
  // only a regular file is added to: a device or pipe may never end
  if (PathKind(outFileName) == PPathKind::kOther) {
    std::cerr << "\n>> yfl2data: **ERROR** The output file " << outFileName << " is not a regular file! Please check!"
              << std::endl;
    fCurrentRun = fRunVector.size();
    return false;
  }
  if (!table.Open(outFileName)) {
    std::cerr << "\n>> yfl2data: **ERROR** The output file " << outFileName << " cannot be opened! Please check! ("
              << table.Error() << ")" << std::endl;
    fCurrentRun = fRunVector.size();
    return false;
  }
  const off_t size = table.Size();
  pos = 0;
  if (!table.Created()) {
    // A table that was there before is taken to have its header, unless it turns out to be blank
    // below.
    if (headerMode == YFL2DATA_HEADER_IF_NEW)
      fHeaderWritten = true;
    if (headerMode == YFL2DATA_HEADER_IF_NEW || fHeaderWritten) {
      if (size < 0 || !EndOfLastNonBlankLine(table, size, pos)) {
        std::cerr << "\n>> yfl2data: **ERROR** The output file " << outFileName << " cannot be read! Please check! ("
                  << table.Error() << ")" << std::endl;
        fCurrentRun = fRunVector.size();
        return false;
      }
      if (pos < 0) { // blank (or empty): a header again
        pos = 0;
        fHeaderWritten = false;
      }
    } else {
      // A header is still due in a table that has text, or none is wanted: the entries go to the
      // very end and any blank tail stays in front of them.
      pos = size;
    }
  }
  return true;
}

bool PYfl2Data::AddToTable(const std::string& outFileName, fileio::GrowingFile& table, off_t pos,
                           const std::string& entries)
{
  // the entries go over the blank tail (what is left of it stays) in one
  // write; a write cut short leaves the table as it was
  const bool written = table.Write(pos, entries);
  // The file is closed even after a failed write. Success needs both results, since an error may
  // show up only on closing.
  const bool closed = table.Close();
  if (written && closed)
    return true;
  std::cerr << "\n>> yfl2data: **ERROR** The output file " << outFileName << " cannot be written! Please check! ("
            << table.Error() << ")" << std::endl;
  fCurrentRun = fRunVector.size();
  return false;
}

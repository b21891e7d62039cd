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

using namespace pbatch;

int GetFirstSignificantDigit(double x)
{
  for (int n = 0; n < 19; ++n) {
    if (std::fabs(x) >= 1.0)
      return n + 2;
    x *= 10.0;
  }
  return 7;
}

bool InParameterList(unsigned int idx, const std::vector<unsigned int>& paramList)
{
  if (paramList.empty())
    return true;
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

void SetNotation(std::ostream& out, bool scientific)
{
  if (scientific)
    out.setf(std::ios::scientific, std::ios::floatfield);
  else
    out.unsetf(std::ios::floatfield);
}

} // namespace

std::ostream& WriteValue(std::ostream& out, double value, double error, int width, bool db)
{
  int precision = GetFirstSignificantDigit(error);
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
  std::string name;
  const PYflParamStructure* param = nullptr;
  ParamKind kind = ParamKind::kNormal;
};

bool Known(double v)
{
  return v != PXELO_UNDEFINED;
}

bool EndsWithRunText(const std::string& name, const std::string& runText, unsigned int digits)
{
  return name.size() > digits && strutil::EndsWith(name, runText);
}

// Position after the last line that is not blank; npos when the whole
// content is blank (a zero-byte file included).
size_t EndOfLastNonBlankLine(const std::string& content)
{
  size_t end = content.size();
  while (end > 0) {
    const size_t nl = content.rfind('\n', end - 1);
    const size_t start = nl == std::string::npos ? 0 : nl + 1;
    if (!TrimBlanks(content.substr(start, end - start)).empty())
      return end < content.size() ? end + 1 : end; // after its line end
    if (nl == std::string::npos)
      break;
    end = nl;
  }
  return std::string::npos;
}

} // namespace

std::vector<PYfl2DataSummaryEntry> PYfl2DataRunSummary(const PRawRunData& raw)
{
  std::vector<PYfl2DataSummaryEntry> e;
  const unsigned int nT = raw.GetNoOfTemperatures();
  for (unsigned int i = 0; i < nT; ++i) {
    const std::string idx = nT == 1 ? std::string() : std::to_string(i);
    e.push_back({"dataT" + idx, "T" + idx + " (K)", raw.GetTemperature(i), true, raw.GetTempError(i)});
  }
  if (Known(raw.GetField()))
    e.push_back({"dataB", "B (G)", raw.GetField()});
  if (Known(raw.GetEnergy()))
    e.push_back({"dataE", "Implantation Energy (keV)", raw.GetEnergy()});
  if (Known(raw.GetTransport()))
    e.push_back({"dataTr", "Transport (kV)", raw.GetTransport()});
  const PDoubleVector ra = raw.GetRingAnode();
  if (ra.size() >= 2 && Known(ra[0]) && Known(ra[1]))
    e.push_back({"dataRALRAR", "RAL-RAR (kV)", ra[0] - ra[1]});
  if (ra.size() == 4 && Known(ra[2]) && Known(ra[3]))
    e.push_back({"dataRATRAB", "RAT-RAB (kV)", ra[2] - ra[3]});
  if (Known(raw.GetMuonSpinAngle()))
    e.push_back({"dataSpinRot", "Spin Rotation Angle (degree)", raw.GetMuonSpinAngle()});
  return e;
}

void PYfl2Data::SkipPresentRun(bool global)
{
  NextRun();
  if (!global || GetPresentRun() == 0)
    ReleaseHandlers();
}

int PYfl2Data::WriteOutput(const std::string& outFileName, const std::vector<unsigned int>& paramList, bool db,
                           unsigned int headerMode, bool global, unsigned int counter)
{
  // 1. the parameter list against the fit description held (when there is one)
  if (fYflHandler) {
    const unsigned int noOfParams = fYflHandler->GetNoOfParams();
    for (unsigned int n : paramList) {
      if (n > noOfParams) {
        std::cerr << "yfl2data: **ERROR** found parameter " << n << " which is out of bound (>" << noOfParams << ")."
                  << std::endl;
        return -1;
      }
    }
  }
  // 2. no table
  if (strutil::EqualsNoCase(outFileName, "none")) {
    NextRun();
    return 0;
  }
  if (!fYflHandler || GetPresentRun() == 0) {
    std::cerr << "\n>> yfl2data: **ERROR** No fit description to write to " << outFileName << "!" << std::endl;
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
  const size_t noOfParams = params.size();

  // 4. layout of a global fit description, tested at its first run
  if (global && fCurrentRun == 0) {
    if (fGlobalParamCount == 0 && fRunParamCount == 0 && fRunBlocksPerRun == 0) {
      fGlobalParamCount = static_cast<unsigned int>(noOfParams);
      for (size_t i = 0; i < noOfParams; ++i) {
        if (EndsWithRunText(params[i].fName, runText, fRunNumberDigits)) {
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
    const size_t n = fRunVector.size();
    auto refuse = [&](const char* what, const char* check) {
      std::cerr << "\n>> yfl2data: **ERROR** " << what << "\n>> yfl2data: **ERROR** " << check
                << "\n>> yfl2data: **ERROR** No output will be written!" << std::endl;
      return -1;
    };
    if (fRunParamCount == 0 || fGlobalParamCount > noOfParams || noOfParams - fGlobalParamCount != n * fRunParamCount)
      return refuse("The number of parameters or their grouping is not consistent with the specified run list!",
                    "Please check carefully the integrity of the yfl file!");
    if (fRunBlocksPerRun == 0 || runs.size() != n * fRunBlocksPerRun)
      return refuse("The number of RUN blocks or their grouping is not consistent with the specified run list!",
                    "Please check carefully the integrity of the yfl file!");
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
  }

  // 5. run summary from the data file of the run's first RUN block
  std::vector<SummaryEntry> summary;
  if (fDataHandler) {
    const size_t block = global ? static_cast<size_t>(fRunBlocksPerRun) * counter : 0;
    const PRawRunData* raw = block < runs.size() && runs[block].GetRunName(0)
                                 ? fDataHandler->GetRunData(*runs[block].GetRunName(0))
                                 : nullptr;
    if (raw != nullptr)
      summary = PYfl2DataRunSummary(*raw);
  }

  // 6. run-list values: the data line of this run
  std::vector<SummaryEntry> listValues;
  if (fFromRunListFile && fCurrentRun < fRunListLines.size()) {
    std::istringstream line(fRunListLines[fCurrentRun]);
    std::string first;
    line >> first;
    unsigned int run = 0;
    if (!ParseUnsigned(first, run) || run != present) {
      std::cerr << "\n>> yfl2data: **ERROR** The run number in the runlist file does not match the one which should "
                   "be processed..."
                << "\n>> yfl2data: **ERROR** Something is very strange... Please report this bug!" << std::endl;
      fCurrentRun = fRunVector.size();
      return -1;
    }
    std::vector<double> values;
    double v = 0.0;
    while (line >> v)
      values.push_back(v);
    if (values.size() != fRunListLabels.size()) {
      std::cerr << "\n>> yfl2data: **ERROR** The number of data entries in the runlist file for the run number "
                << present
                << "\n>> yfl2data: **ERROR** does not match the number of labels given in the RUN-line! Please check "
                   "the file!"
                << std::endl;
      fCurrentRun = fRunVector.size();
      return -1;
    }
    for (size_t i = 0; i < values.size(); ++i)
      listValues.push_back({fRunListLabels[i], fRunListLabels[i], values[i]});
  }

  // 7. a fit that did not converge gives no entry
  const PYflStatisticStructure& stat = *fYflHandler->GetYflStatistic();
  if (!stat.fValid) {
    std::cerr << "\n>> yfl2data: **WARNING** The fit of run " << present << " has not converged!"
              << "\n>> yfl2data: **WARNING** Its parameter data have not been appended to the output file "
              << outFileName << std::endl;
    SkipPresentRun(global);
    return -2;
  }

  // the parameters of the run
  std::vector<ParamEntry> selected;
  if (!global) {
    for (size_t i = 0; i < noOfParams; ++i)
      if (InParameterList(static_cast<unsigned int>(i), paramList))
        selected.push_back({params[i].fName, &params[i], ParamKind::kNormal});
  } else {
    for (size_t i = 0; i < fGlobalParamCount && i < noOfParams; ++i)
      if (InParameterList(static_cast<unsigned int>(i), paramList))
        selected.push_back({params[i].fName, &params[i], ParamKind::kGlobal});
    // run-specific ones are selected by their number in the first run, so
    // that every run of the table has the same columns
    for (size_t m = 0; m < fRunParamCount; ++m) {
      const size_t idx = fGlobalParamCount + static_cast<size_t>(counter) * fRunParamCount + m;
      if (idx >= noOfParams || !InParameterList(static_cast<unsigned int>(fGlobalParamCount + m), paramList))
        continue;
      const std::string& name = params[idx].fName;
      if (!EndsWithRunText(name, runText, fRunNumberDigits)) {
        std::cerr << "\n>> yfl2data: **ERROR** The run index of some parameter does not match the run number being "
                     "processed!"
                  << "\n>> yfl2data: **ERROR** The output will be flawed!" << std::endl;
        continue;
      }
      selected.push_back({name.substr(0, name.rfind(runText)), &params[idx], ParamKind::kRunSpecific});
    }
  }

  // 8. where the entries go
  // only a regular file is read back: a device or pipe may never end
  std::string content;
  const PPathKind kind = PathKind(outFileName);
  const bool exists = kind != PPathKind::kAbsent;
  if (kind == PPathKind::kOther) {
    std::cerr << "\n>> yfl2data: **ERROR** The output file " << outFileName << " is not a regular file! Please check!"
              << std::endl;
    fCurrentRun = fRunVector.size();
    return -1;
  }
  if (exists && !ReadWholeFile(outFileName, content, true)) {
    std::cerr << "\n>> yfl2data: **ERROR** The output file " << outFileName << " cannot be opened! Please check!"
              << std::endl;
    fCurrentRun = fRunVector.size();
    return -1;
  }
  size_t pos = 0;
  if (exists) {
    if (headerMode == YFL2DATA_HEADER_IF_NEW)
      fHeaderWritten = true;
    if (headerMode == YFL2DATA_HEADER_IF_NEW || fHeaderWritten) {
      pos = EndOfLastNonBlankLine(content);
      if (pos == std::string::npos) { // blank (or empty): a header again
        pos = 0;
        fHeaderWritten = false;
      }
    } else {
      pos = content.size();
    }
  }

  // 9. header and entries
  const bool chisq = stat.fChisq;
  const char* minLabel = chisq ? "CHISQ" : "maxLH";
  const char* redLabel = chisq ? "CHISQred" : "maxLHred";
  const double reduced = stat.fMin / static_cast<double>(stat.fNdf);
  std::ostringstream out;
  const bool header = headerMode != YFL2DATA_HEADER_NEVER && !fHeaderWritten;
  if (db) {
    if (header) {
      std::cout << "\n>> yfl2data: **INFO** Write a new DB file header to " << outFileName << std::endl;
      out << "TITLE\n>>>Put your title here<<<\n\nAbstract\n>>>Put your abstract here<<<\n\nLABELS\n";
      for (const auto& e : summary)
        out << e.label << "\n";
      for (const auto& e : listValues)
        out << e.label << "\n";
      for (const auto& p : selected)
        out << p.name << "\n";
      out << minLabel << "\nNDF\n" << redLabel << "\nRUN\n\nData";
      for (const auto& e : summary)
        out << " " << e.tag;
      for (const auto& e : listValues)
        out << " " << e.tag;
      for (const auto& p : selected)
        out << " " << p.name;
      out << " " << minLabel << " NDF " << redLabel << " RUN\n\\-e\n";
    }
    for (const auto& e : summary) {
      out << e.tag << " = " << e.value;
      if (e.hasError)
        out << ", " << e.error << ", " << e.error << ",\\\n";
      else
        out << ", 0, 0,\\\n";
    }
    for (const auto& e : listValues)
      out << e.tag << " = " << e.value << ", 0, 0,\\\n";
    auto wv = [&](double v, double err) { WriteValue(out, v, err, 0, true); };
    for (const auto& e : selected) {
      const PYflParamStructure& p = *e.param;
      const bool pe = p.fPosErrorPresent;
      const double absStep = std::fabs(p.fStep);
      out << e.name << " = ";
      if (pe)
        wv(p.fValue, p.fPosError);
      else if (e.kind == ParamKind::kNormal)
        wv(p.fValue, absStep);
      else
        out << p.fValue;
      out << ", ";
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
    out << minLabel << " = " << stat.fMin << ", 0, 0,\\\n";
    out << "NDF = " << stat.fNdf << ", 0, 0,\\\n";
    out << redLabel << " = " << reduced << ", 0, 0,\\\n";
    out << present << ",,, " << title << "\n";
  } else {
    size_t w = 12;
    for (const auto& e : summary)
      w = std::max(w, e.tag.size());
    for (const auto& e : listValues)
      w = std::max(w, e.tag.size());
    for (const auto& p : selected)
      w = std::max(w, p.name.size());
    const int width = static_cast<int>(w + 1);
    auto field = [&](const std::string& text, int fw) { out << std::setw(fw) << std::left << text; };
    if (header) {
      std::cout << "\n>> yfl2data: **INFO** Write a new simple-ASCII file header to " << outFileName << std::endl;
      for (const auto& e : summary) {
        field(e.tag, width);
        if (e.hasError)
          field(e.tag + "Err", width + 3);
      }
      for (const auto& e : listValues)
        field(e.tag, width);
      for (const auto& p : selected) {
        field(p.name, width);
        field(p.name + "PosErr", width + 6);
        field(p.name + "NegErr", width + 6);
      }
      field(minLabel, width);
      field("NDF", width);
      field(redLabel, width);
      field("RUN", width);
      out << "\n";
    }
    for (const auto& e : summary) {
      WriteValue(out, e.value, width);
      if (e.hasError)
        WriteValue(out, e.error, width + 3);
    }
    for (const auto& e : listValues)
      WriteValue(out, e.value, width);
    auto w5 = [&](double v, double err) { WriteValue(out, v, err, width, false); };
    for (const auto& e : selected) {
      const PYflParamStructure& p = *e.param;
      const bool pe = p.fPosErrorPresent;
      const double absStep = std::fabs(p.fStep);
      if (pe)
        w5(p.fValue, p.fPosError);
      else if (e.kind == ParamKind::kNormal)
        w5(p.fValue, absStep);
      else
        WriteValue(out, p.fValue, width);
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
    WriteValue(out, stat.fMin, width);
    WriteValue(out, static_cast<double>(stat.fNdf), width);
    WriteValue(out, reduced, width);
    WriteValue(out, static_cast<double>(present), width);
    out << "\n";
  }
  const std::string entries = out.str();
  std::string updated = content.substr(0, pos) + entries;
  if (pos + entries.size() < content.size()) // blank tail longer than the entries: kept
    updated += content.substr(pos + entries.size());
  std::string error;
  if (!pxelo::WriteFileAtomic(outFileName, updated, &error)) {
    std::cerr << "\n>> yfl2data: **ERROR** The output file " << outFileName << " cannot be opened! Please check! ("
              << error << ")" << std::endl;
    fCurrentRun = fRunVector.size();
    return -1;
  }
  if (header)
    fHeaderWritten = true;

  // 10. - 12.
  if (global)
    std::cout << "\n>> yfl2data: **INFO** Parameter data of run " << present << " of file " << yflName
              << " have been appended to " << outFileName << std::endl;
  else
    std::cout << "\n>> yfl2data: **INFO** Parameter data of file " << yflName << " have been appended to "
              << outFileName << std::endl;
  SkipPresentRun(global);
  return 0;
}

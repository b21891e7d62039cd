// PYfl2Data: the fit description of a run written from the one of a
// template run, as a text copy or from the template held in memory.
#include <iostream>

#include "PBatchText.h"
#include "PFileUtil.h"
#include "PYfl2Data.h"
#include "PYflHandler.h"
#include "StrUtil.h"

using namespace pbatch;

// Makes the fit description of the present run out of that of a template run. PrepareNewInputFile
// copies the template file line by line, while PrepareNewSortedInputFile changes the description
// held by fYflHandler, writes it and puts the old content back. Both replace the run number in
// title and run names and mark the new fit as not converged. The second one relies on
// fGlobalParamCount and fRunBlocksPerRun, which must describe the held list before the call.
bool PYfl2Data::PrepareNewInputFile(unsigned int tempRun, bool oneRunFit)
{
  const unsigned int present = GetPresentRun();
  if (present == 0)
    return false;
  // The template is the description of this very run; it is used as it stands and not written
  // over.
  if (tempRun == present)
    return true;

  const std::string suffix = oneRunFit ? "-OneRunFit" : "";
  const std::string templateName = YflFileName(tempRun, suffix);
  const std::string newName = YflFileName(present, suffix);
  std::string text;
  if (!ReadWholeFile(templateName, text)) {
    std::cerr << "\n>> yfl2data: **ERROR** The template yfl-file " << templateName << " cannot be opened! Please check!"
              << std::endl;
    return false;
  }
  pxelo::RegisterInput(templateName);

  const std::string templateText = RunNumberText(tempRun);
  const std::string presentText = RunNumberText(present);
  const std::vector<std::string> lines = SplitLines(text);
  // The title takes the place of the template's first line, which is why the copy starts at index
  // 1.
  std::string out = std::to_string(present) + "\n"; // the title
  unsigned int emptyLines = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty()) {
      // Of a longer series of empty lines two are kept; any other line starts the count again.
      if (++emptyLines <= 2)
        out += "\n";
      continue;
    }
    emptyLines = 0;
    // These two commands are dropped only when they make up the whole line.
    if (line == "SET BATCH" || line == "END RETURN")
      continue;
    const PStringVector words = SplitWords(line);
    if (!words.empty() && strutil::EqualsNoCase(words[0], "run")) {
      std::string runName = words.size() > 1 ? words[1] : std::string();
      // A run name without the template's run number would fit the
      // template's data under the new run's number.
      if (!ReplaceLast(runName, templateText, presentText)) {
        std::cerr << "\n>> yfl2data: **ERROR** The template run file number does not match the \"file index\""
                  << "\n>> yfl2data: **ERROR** The run name " << runName << " of " << templateName
                  << " does not contain " << templateText << "; " << newName << " is not written." << std::endl;
        return false;
      }
      out += "RUN " + runName;
      // The words behind the run name are joined by single blanks, so the spacing of the template
      // is not kept.
      for (size_t w = 2; w < words.size(); ++w)
        out += " " + words[w];
      out += "\n";
      continue;
    }
    if (!words.empty() && (strutil::EqualsNoCase(words[0], "chisq") || strutil::EqualsNoCase(words[0], "maxlh"))) {
      out += "*** FIT DID NOT CONVERGE ***\n";
      // The fit result belongs to the template's data. Copying ends here, and whatever follows the
      // result line is left out as well.
      break;
    }
    out += line + "\n";
  }

  std::string error;
  if (!pxelo::WriteFileAtomic(newName, out, &error)) {
    std::cerr << "\n>> yfl2data: **ERROR** The new yfl file " << newName << " cannot be opened! Please check! ("
              << error << ")" << std::endl;
    return false;
  }
  std::cout << "\n>> yfl2data: **INFO** Generating new input yfl file " << newName << std::endl;
  return true;
}

// Writes the description of one run from the global one in memory. The handler's writer works on
// its own lists, so these are changed for the time of the call.
bool PYfl2Data::PrepareNewSortedInputFile(unsigned int tempRun)
{
  if (!fYflHandler || GetPresentRun() == 0)
    return false;
  PYflParamList* params = fYflHandler->GetYflParamList();
  PYflRunList* runs = fYflHandler->GetYflRunList();
  // Full copies, not references: restore has to bring back the names after the lists were edited
  // in place.
  const PYflParamList savedParams = *params;
  const PYflRunList savedRuns = *runs;
  const std::string savedTitle = *fYflHandler->GetYflTitle();
  auto restore = [&] {
    *params = savedParams;
    *runs = savedRuns;
    fYflHandler->SetYflTitle(savedTitle);
  };

  const unsigned int present = GetPresentRun();
  const std::string newName = YflFileName(present, "-OneRunFit");
  std::cout << "\n>> yfl2data: **INFO** Generating new input yfl file " << newName << std::endl;

  const std::string templateText = RunNumberText(tempRun);
  const std::string presentText = RunNumberText(present);
  fYflHandler->SetYflTitle(presentText);
  // Starts behind the global parameters, whose names carry no run number.
  for (size_t i = fGlobalParamCount; i < params->size(); ++i) {
    std::string& name = (*params)[i].fName;
    const size_t pos = name.rfind(templateText);
    if (pos == std::string::npos) {
      std::cerr << "\n>> yfl2data: **ERROR** The indices of the run specific parameters do not match the template "
                   "run number!"
                << "\n>> yfl2data: **ERROR** This should not happen! Please report a bug!" << std::endl;
      // The parameter keeps its name and the file is still written; only the message tells of the
      // mismatch.
      continue;
    }
    // Cuts from the run number to the end of the name: "Asy0123" becomes "Asy".
    name.erase(pos);
  }
  // If the run is its own template, the run names are right already.
  if (templateText != presentText) {
    for (size_t b = 0; b < fRunBlocksPerRun && b < runs->size(); ++b) {
      const std::string* runName = (*runs)[b].GetRunName(0);
      std::string name = runName ? *runName : std::string();
      if (!ReplaceLast(name, templateText, presentText)) {
        std::cerr << "\n>> yfl2data: **ERROR** A template run file number does not match the \"file index\""
                  << "\n>> yfl2data: **ERROR** Please check the template file!" << std::endl;
        // Earlier blocks may have been renamed by now, so the lists are put back before leaving.
        restore();
        return false;
      }
      (*runs)[b].SetRunName(name, 0);
    }
  }
  // The new file must not show the template's result as that of a converged fit.
  fYflHandler->GetYflStatistic()->fValid = false;
  const int status = fYflHandler->WriteYflFile(newName.c_str());
  // Done before the status is looked at, so that the lists are put back after a failed write too.
  restore();
  if (status != PYFL_SUCCESS) {
    std::cerr << "\n>> yfl2data: **ERROR** Writing the new yfl file has not been successful!" << std::endl;
    return false;
  }
  return true;
}

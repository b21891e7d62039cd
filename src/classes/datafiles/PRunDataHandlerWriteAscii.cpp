// PRunDataHandler: the converter's ASCII output, a commented header with
// the run's values and a table of counts, one column per histogram.
#include "PRunDataHandler.h"

#include <iostream>

#include "PRunDataHandlerWrite.h"

using pxelo_detail::FormatG;

// Collects and checks every column before the output name is settled, then builds the whole file
// as one string and hands it over in a single call, so a count that is refused leaves no partly
// written table.
bool PRunDataHandler::WriteAsciiFile(std::string fileName)
{
  PRawRunData* run = RunToWrite("WriteAsciiFile", true);
  if (run == nullptr)
    return false;
  const unsigned int r = fConvallInfo->rebinFactor;
  const unsigned int n = static_cast<unsigned int>(run->GetNoOfHistos());
  const size_t bins = run->GetDataSet(0, false)->GetData()->size();
  if (!pxelo_detail::CheckRebinLeavesBins("WriteAsciiFile", bins, r))
    return false;

  // one column per histogram, every count as it is
  std::vector<std::vector<long long>> columns(n);
  for (unsigned int k = 0; k < n; ++k) {
    // With false the index is a position in the run, not a histogram number, so columns and the t0
    // list below share the run's order.
    const PRawRunDataSet* set = run->GetDataSet(k, false);
    columns[k] = pxelo_detail::WrittenCounts(*set->GetData(), r, false);
    if (!pxelo_detail::CountsFit("WriteAsciiFile", "an ascii file", columns[k], r, set->GetHistoNo(),
                                 -pxelo_detail::kMaxExactCount, pxelo_detail::kMaxExactCount))
      return false;
  }

  pxelo_detail::ScopedRemove streamed;
  if (!OutputFileName("WriteAsciiFile", "an ascii data file", ".ascii", fileName, streamed))
    return false;
  const bool stream = StreamsWithoutArchive();

  const std::string frame = "%" + std::string(73, '*') + "\n";
  std::string text = frame;
  // Needs the name as OutputFileName left it, so the header text cannot be built earlier.
  text += "% file name   : " + fileName + "\n";
  if (!run->GetRunTitle()->empty())
    text += "% title       : " + *run->GetRunTitle() + "\n";
  // Run number 0 is written; a negative one drops the line.
  if (run->GetRunNumber() >= 0)
    text += "% run number  : " + std::to_string(run->GetRunNumber()) + "\n";
  if (!run->GetSetup()->empty())
    text += "% setup       : " + *run->GetSetup() + "\n";
  // a value nobody knows is written "??"
  auto number = [](double value) { return pxelo_detail::Known(value) ? FormatG(value) : std::string("??"); };
  text += "% field       : " + number(run->GetField()) + " (G)\n";
  if (!run->GetStartTime()->empty())
    text += "% date        : " + *run->GetStartTime() + " " + *run->GetStartDate() + " / " + *run->GetStopTime() + " " +
            *run->GetStopDate() + "\n";
  if (run->GetNoOfTemperatures() > 0) {
    text += "% temperature : ";
    for (unsigned int i = 0; i < run->GetNoOfTemperatures(); ++i)
      text += (i == 0 ? "" : " , ") +
              (pxelo_detail::Known(run->GetTemperature(i))
                   ? FormatG(run->GetTemperature(i)) + "+-" + number(run->GetTempError(i))
                   : std::string("??")) +
              "(K)";
    text += "\n";
  }
  if (pxelo_detail::Known(run->GetEnergy()))
    text += "% energy      : " + FormatG(run->GetEnergy()) + " (keV)\n";
  if (pxelo_detail::Known(run->GetTransport()))
    text += "% transport   : " + FormatG(run->GetTransport()) + " (kV)\n";
  // Width of a packed bin: 0.2 ns with r = 5 gives 1 ns.
  text += "% time resolution : " + FormatG(run->GetTimeResolution() * r, 10) + " (ns)\n";
  text += "% t0          : ";
  // The t0s count in packed bins too. The division is a real one, so bin 215 with r = 4 enters the
  // conversion as 53.75.
  for (unsigned int k = 0; k < n; ++k)
    text +=
        (k == 0 ? "" : ", ") +
        std::to_string(pxelo_detail::CountToU32(run->GetDataSet(k, false)->GetTimeZeroBin() / static_cast<double>(r)));
  text += "\n";
  text += "% # histos    : " + std::to_string(n) + "\n";
  text += "% # of bins   : " + std::to_string(bins / r) + "\n";
  text += frame;

  // Integer quotient: 10 bins with r = 4 give 2 rows, and the 2 bins left over get none. The first
  // histogram sets the count, so each column must hold at least this many values.
  const size_t rows = bins / r;
  // Eight characters per column plus the newline, 25 a row for 3 histograms; wider counts only
  // make the string grow.
  text.reserve(text.size() + rows * (8 * n + 1));
  for (size_t i = 0; i < rows; ++i) {
    for (unsigned int k = 0; k < n; ++k)
      pxelo_detail::AppendField(text, columns[k][i], 8, k == 0);
    text += '\n';
  }

  return pxelo_detail::WriteTextOutput("WriteAsciiFile", fileName, text, stream, NewFilesOnly());
}

// The ASCII dump of the spectra and the template fit description.
#include "PXeloFTOutput.h"

#include <algorithm>
#include <iostream>
#include <locale>
#include <memory>
#include <sstream>

#include "PFileUtil.h"
#include "PFourier.h"
#include "StrUtil.h"

namespace
{

const char* const kSeparator = "###############################################################";

bool WriteText(const std::string& fileName, const std::string& text, const char* what,
               const pxelo::OutputMode& mode = pxelo::OutputMode())
{
  std::string error;
  if (pxelo::WriteFileAtomic(fileName, text, &error, mode))
    return true;
  std::cerr << std::endl
            << ">> xeloFT **ERROR** couldn't write the " << what << " '" << fileName << "': " << error << std::endl;
  return false;
}

// The bins of one data set that lie in the Fourier window: bins are
// centred in ascending order, so they are one run first .. first + count - 1.
struct DumpBins {
  int first = 1;
  size_t count = 0;
};

DumpBins BinsInWindow(const rootio::TH1F& re, int noOfBins, double start, double end)
{
  DumpBins bins;
  for (int j = 1; j <= noOfBins - 2; ++j) {
    // A centre on a window edge counts in, whatever the rounding.
    const double x = re.GetXaxis()->GetBinCenter(j);
    const double slack = 1.0e-9 * re.GetXaxis()->GetBinWidth(j);
    if (x < start - slack || x > end + slack)
      continue;
    if (bins.count == 0)
      bins.first = j;
    ++bins.count;
  }
  return bins;
}

// Text collected in pieces and handed to the file whenever a piece is full,
// so that a dump of any size needs no more than one piece in memory.
class ChunkedWriter
{
public:
  explicit ChunkedWriter(pxelo::PAtomicFile& file) : fFile(file) { fText.imbue(std::locale::classic()); }
  std::ostringstream& Text() { return fText; }
  // Hands the piece on when it is full (always with force); false, with
  // Error(), when the piece could not be made or the file refused it.
  bool Flush(bool force = false)
  {
    if (!fText) {
      fError = "no memory left for the text";
      return false;
    }
    if (!force && fText.tellp() < static_cast<std::streamoff>(kPiece))
      return true;
    const std::string piece = fText.str();
    fText.str(std::string());
    if (fFile.Write(piece))
      return true;
    fError = fFile.Error();
    return false;
  }
  const std::string& Error() const { return fError; }

private:
  static constexpr size_t kPiece = size_t(1) << 20;
  pxelo::PAtomicFile& fFile;
  std::ostringstream fText;
  std::string fError;
};

} // namespace

bool xeloFT_dumpData(const std::string& fileName, std::vector<PFourier*>& fourier, double start, double end)
{
  std::vector<std::unique_ptr<rootio::TH1F>> re, im;
  for (PFourier* f : fourier) {
    re.emplace_back(f != nullptr ? f->GetRealFourier(1.0) : nullptr);
    im.emplace_back(f != nullptr ? f->GetImaginaryFourier(1.0) : nullptr);
    if (re.back() == nullptr || im.back() == nullptr) {
      std::cerr << std::endl
                << ">> xeloFT **ERROR** no spectrum of data set " << re.size() - 1 << ", nothing dumped." << std::endl;
      return false;
    }
  }
  if (re.empty()) {
    std::cerr << std::endl << ">> xeloFT **ERROR** no data set to dump." << std::endl;
    return false;
  }

  if (start == -1.0) {
    start = re[0]->GetXaxis()->GetBinCenter(1);
    if (end == -1.0)
      end = re[0]->GetXaxis()->GetBinCenter(re[0]->GetNbinsX());
  }

  int noOfBins = re[0]->GetNbinsX();
  for (const auto& h : re)
    noOfBins = std::min(noOfBins, h->GetNbinsX());

  std::vector<DumpBins> bins;
  for (const auto& h : re)
    bins.push_back(BinsInWindow(*h, noOfBins, start, end));

  // Sets on different frequency axes can select different numbers of bins;
  // only rows that every set fills are written.
  size_t noOfRows = bins[0].count;
  for (const auto& b : bins)
    noOfRows = std::min(noOfRows, b.count);
  for (size_t i = 0; i < bins.size(); ++i) {
    if (bins[i].count != noOfRows)
      std::cerr << std::endl
                << ">> xeloFT **WARNING** data set " << i << " has " << bins[i].count
                << " bins in the Fourier window, only the first " << noOfRows << " common to all sets are dumped."
                << std::endl;
  }

  // The rows go to the file as they are made; the file replaces an older
  // one only when every byte of it was written.
  pxelo::PAtomicFile file;
  bool ok = file.Open(fileName);
  std::string error = file.Error();
  ChunkedWriter out(file);
  if (ok) {
    out.Text() << "% ";
    for (size_t i = 0; i < bins.size(); ++i) {
      out.Text() << "freq" << i << ", Re[d" << i << "], Im[d" << i << "], Pwr[d" << i << "]";
      if (i + 1 < bins.size())
        out.Text() << ", ";
    }
    out.Text() << "\n";
  }
  for (size_t row = 0; ok && row < noOfRows; ++row) {
    for (size_t i = 0; i < bins.size(); ++i) {
      const int j = bins[i].first + static_cast<int>(row);
      const double r = re[i]->GetBinContent(j);
      const double m = im[i]->GetBinContent(j);
      out.Text() << re[i]->GetXaxis()->GetBinCenter(j) << ", " << r << ", " << m << ", " << r * r + m * m;
      out.Text() << (i + 1 < bins.size() ? ", " : "\n");
    }
    ok = out.Flush();
  }
  ok = ok && out.Flush(true);
  if (ok && file.Commit())
    return true;
  if (error.empty())
    error = !out.Error().empty() ? out.Error() : file.Error();
  std::cerr << std::endl
            << ">> xeloFT **ERROR** couldn't write the dump file '" << fileName << "': " << error << std::endl;
  return false;
}

std::string xeloFT_yflFormatName(const std::string& formatTag)
{
  if (strutil::BeginsWith(formatTag, "KxnBin"))
    return "KXN-BIN";
  if (strutil::BeginsWith(formatTag, "KxnRqv"))
    return "KXN-RQV";
  if (strutil::BeginsWith(formatTag, "NeXus"))
    return "NEXUS";
  if (strutil::BeginsWith(formatTag, "Mud"))
    return "MUD";
  return "XELO-ROOT";
}

std::string xeloFT_yflTemplate(const xeloFT_startup_param& param)
{
  // The FOURIER settings are written as the fit-description keywords of
  // what the tool itself makes of the options, so that the file reads back.
  static const char* const kUnits[] = {"MHz", "Gauss", "Tesla", "MHz", "Mc/s"};
  static const char* const kApod[] = {"none", "none", "weak", "medium", "strong"};
  static const char* const kPlot[] = {"POWER", "REAL", "IMAG", "REAL_AND_IMAG", "POWER", "PHASE", "PHASE_OPT_REAL"};

  std::ostringstream y;
  if (!param.plotTitle.empty())
    y << param.plotTitle << "\n";
  else if (!param.dataFileList.empty())
    y << param.dataFileList[0] << "\n";
  else
    y << param.templateFileName << "\n";

  y << kSeparator << "\n";
  y << "GLOBAL\n";
  y << "fittype         0         (single histogram fit)\n";
  if (param.t0Bins.size() == 1)
    y << "t0              " << param.t0Bins[0] << "\n";
  if (param.timeWindow[0] != -1.0 && param.timeWindow[1] != -1.0)
    y << "fit             " << param.timeWindow[0] << "  " << param.timeWindow[1] << "\n";
  y << "packing         " << param.packingFactor << "\n";
  y << "\n" << kSeparator << "\n";

  for (size_t f = 0; f < param.dataFileList.size(); ++f) {
    const std::string format =
        xeloFT_yflFormatName(f < param.dataFileFormatList.size() ? param.dataFileFormatList[f] : std::string());
    for (size_t k = 0; k < param.histoNumbers.size(); ++k) {
      y << "RUN " << param.dataFileList[f] << " BXXX IXX " << format
        << "   (name beamline institute data-file-format)\n";
      y << "forward         " << param.histoNumbers[k] << "\n";
      if (param.t0Bins.size() >= 2 && k < param.t0Bins.size())
        y << "t0              " << param.t0Bins[k] << "\n";
      if (param.bkgBinRange[0] >= 0 && param.bkgBinRange[1] >= 0)
        y << "background      " << param.bkgBinRange[0] << "     " << param.bkgBinRange[1] << "\n";
      y << "#--------------------------------------------------------------\n";
    }
  }

  y << "\n" << kSeparator << "\n";
  y << "PLOT 0   (single histo plot)\n";
  if (param.histoNumbers.empty()) {
    y << "runs     1\n";
  } else {
    y << "runs     ";
    for (size_t k = 0; k < param.histoNumbers.size(); ++k)
      y << k + 1 << " ";
    y << "\n";
  }
  if (param.timeWindow[0] != -1.0 || param.timeWindow[1] != -1.0)
    y << "range    " << param.timeWindow[0] << "   " << param.timeWindow[1] << "\n";
  else
    y << "range    0    10\n";

  y << "\n" << kSeparator << "\n";
  y << "FOURIER\n";
  y << "units            " << kUnits[xeloFT_unitsTag(param.unitsName)]
    << "   # units either 'Gauss', 'MHz', or 'Mc/s'\n";
  if (strutil::BeginsWith(param.fourierOption, "??"))
    y << "plot             POWER   # REAL, IMAG, REAL_AND_IMAG, POWER, PHASE, PHASE_OPT_REAL\n";
  else
    y << "plot             " << kPlot[xeloFT_plotTag(param.fourierOption)]
      << "     # REAL, IMAG, REAL_AND_IMAG, POWER, PHASE, PHASE_OPT_REAL\n";
  if (param.fourierPowerN > 1)
    y << "fourier_power    " << param.fourierPowerN << "\n";
  y << "apodization      " << kApod[xeloFT_apodizationTag(param.apodizationName)]
    << "        # NONE, WEAK, MEDIUM, STRONG\n";
  if (param.fourierWindow[0] > -1.0 && param.fourierWindow[1] > -1.0)
    y << "range            " << param.fourierWindow[0] << "   " << param.fourierWindow[1] << "\n";
  return y.str();
}

bool xeloFT_dumpYflFile(const xeloFT_startup_param& param)
{
  // a new file, never one made since the driver looked
  return WriteText(param.templateFileName, xeloFT_yflTemplate(param), "template fit description",
                   pxelo::OutputMode::New());
}

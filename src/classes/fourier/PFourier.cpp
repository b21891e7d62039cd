// Fourier engine and phase correction (see PFourier.h).
#include "PFourier.h"

#include <cmath>
#include <iostream>
#include <limits>
#include <new>

#include <fftw3.h>

#include "Minuit2/FunctionMinimum.h"
#include "Minuit2/MnMinimize.h"
#include "Minuit2/MnUserParameters.h"

namespace
{

constexpr double kPi = 3.14159265358979323846;

// Window polynomial coefficients c0..c4 in q^0, q^2, q^4, q^6, q^8.
constexpr double kApodWeak[5] = {1.0, -1.319391, 0.703484, 0.0, 0.0};
// The coefficients of a set add up to the window height at the end of the data: about 0.384 for
// weak, 0.152 for medium and 0.045 for strong. All three start at 1.
constexpr double kApodMedium[5] = {1.0, -1.831292, 0.983734, 0.0, 0.0};
constexpr double kApodStrong[5] = {1.0, -2.708894, 2.953575, -1.599128, 0.399782};

// Name and title texts are formed in 256-character buffers.
std::string Cut255(const std::string& s)
{
  // 255 characters leave room for the terminating zero.
  return s.size() > 255 ? s.substr(0, 255) : s;
}

// Angle of (re, im) in (-pi, pi]; (0, 0) gives +pi/2.
double PhaseOf(double re, double im)
{
  // Handled first because the quotient below would divide by zero.
  if (re == 0.0)
    return (im >= 0.0) ? kPi / 2.0 : -kPi / 2.0;
  double ph = std::atan(im / re);
  // The arctangent covers only the right half plane, so the left half is shifted by pi. For (-1,
  // 1) it gives -pi/4, which becomes 3 pi/4; for (-1, -1) it gives pi/4, which becomes -3 pi/4.
  if (re < 0.0)
    ph += (im >= 0.0) ? kPi : -kPi;
  return ph;
}

} // namespace

//---------------------------------------------------------------------------
// PFTPhaseCorrection
//---------------------------------------------------------------------------

PFTPhaseCorrection::PFTPhaseCorrection(const int minBin, const int maxBin)
    : fMinIdx(static_cast<unsigned int>(minBin)), fMaxIdx(static_cast<unsigned int>(maxBin))
{
  // Init leaves the bin range alone, so the limits set in the initialiser list survive it.
  Init();
}

PFTPhaseCorrection::PFTPhaseCorrection(const PDoubleVector& reFT, const PDoubleVector& imFT, const int minBin,
                                       const int maxBin)
    : fReIn(reFT), fImIn(imFT)
{
  Init();
  const unsigned int n = static_cast<unsigned int>(fReIn.size());
  // -1 stands for an open limit. The lower limit is included and the upper one is not: for 100
  // points, -1 and -1 cover the indices 0 to 99.
  fMinIdx = (minBin == -1) ? 0u : static_cast<unsigned int>(minBin);
  if (maxBin == -1 || maxBin < 0 || static_cast<unsigned int>(maxBin) > n)
    fMaxIdx = n;
  else
    fMaxIdx = static_cast<unsigned int>(maxBin);
  // The phased arrays take the length of the real part, which is the length all later loops run
  // over.
  fRePh.assign(fReIn.size(), 0.0);
  fImPh.assign(fReIn.size(), 0.0);
}

void PFTPhaseCorrection::Init()
{
  fValid = true;
  fC0 = 0.0;
  fC1 = 0.0;
  fGamma = 1.0;
  fFcnMin = -1.0;
}

// Phased spectrum and derivative are recalculated together, because the penalty reads the one and
// the entropy the other.
void PFTPhaseCorrection::SetPh(const double c0, const double c1)
{
  fC0 = c0;
  fC1 = c1;
  CalcPhasedFT();
  CalcRealPhFTDerivative();
}

double PFTPhaseCorrection::GetPhaseCorrectionParam(unsigned int idx)
{
  if (idx == 0)
    return fC0;
  if (idx == 1)
    return fC1;
  std::cerr << ">> **ERROR** requested phase correction parameter with index=" << idx << " does not exist!"
            << std::endl;
  return 0.0;
}

// -1 is returned before any minimisation as well as after a failed one; only the failure prints a
// message.
double PFTPhaseCorrection::GetMinimum()
{
  if (!fValid) {
    std::cerr << ">> **ERROR** requested minimum is invalid!" << std::endl;
    return -1.0;
  }
  return fFcnMin;
}

// The spectrum multiplied by exp(i phi_i), phi_i = c0 + c1 i / N. An imaginary
// part shorter than the real one counts as 0 beyond its end.
void PFTPhaseCorrection::CalcPhasedFT() const
{
  // Const because Minuit calls the function object through a const interface. The results go into
  // members all the same, so one object must not be evaluated by two threads at once.
  const size_t n = fRePh.size();
  const double nd = static_cast<double>(fReIn.size());
  for (size_t i = 0; i < n; ++i) {
    const double re = (i < fReIn.size()) ? fReIn[i] : 0.0;
    const double im = (i < fImIn.size()) ? fImIn[i] : 0.0;
    // The linear term is relative to the array length. With N = 4, c0 = 0 and c1 = pi the phases
    // are 0, pi/4, pi/2 and 3 pi/4, so the full c1 is not reached within the array.
    const double ph = fC0 + fC1 * static_cast<double>(i) / nd;
    const double c = std::cos(ph);
    const double s = std::sin(ph);
    fRePh[i] = re * c - im * s;
    fImPh[i] = re * s + im * c;
  }
}

// First difference of the phased real part; both end elements are 1.0.
void PFTPhaseCorrection::CalcRealPhFTDerivative() const
{
  const size_t n = fRePh.size();
  if (fRePhDiff.size() != n)
    fRePhDiff.resize(n);
  if (n == 0)
    return;
  fRePhDiff[0] = 1.0;
  fRePhDiff[n - 1] = 1.0;
  // The condition is written as i + 1 < n because n - 1 would wrap for an unsigned zero. Phased
  // values 1, 4, 9, 16 give 1.0, 5, 7, 1.0.
  for (size_t i = 1; i + 1 < n; ++i)
    fRePhDiff[i] = fRePh[i + 1] - fRePh[i];
}

// Keeps the loops inside the array when the upper limit was set without knowing its length, as the
// first constructor does.
unsigned int PFTPhaseCorrection::RangeEnd(size_t n) const
{
  return (fMaxIdx > n) ? static_cast<unsigned int>(n) : fMaxIdx;
}

// Only negative points cost anything, which pushes the phase towards an upright spectrum. Values
// 2, -3, -1 with fGamma = 1 give 9 + 1 = 10.
double PFTPhaseCorrection::Penalty() const
{
  const unsigned int end = RangeEnd(fRePh.size());
  double sum = 0.0;
  for (unsigned int i = fMinIdx; i < end; ++i) {
    if (fRePh[i] < 0.0)
      sum += fRePh[i] * fRePh[i];
  }
  return fGamma * sum;
}

// Shannon entropy of the absolute differences, normalised to a sum of 1. It is low when a few
// steps carry all the change: a single non-zero difference gives 0, two equal ones give ln 2,
// about 0.693.
double PFTPhaseCorrection::Entropy() const
{
  const unsigned int end = RangeEnd(fRePhDiff.size());
  double norm = 0.0;
  for (unsigned int i = fMinIdx; i < end; ++i)
    norm += std::fabs(fRePhDiff[i]);
  // Covers a flat spectrum and an empty range, where the division by norm would fail.
  if (norm == 0.0)
    return 0.0;
  double entropy = 0.0;
  for (unsigned int i = fMinIdx; i < end; ++i) {
    const double a = std::fabs(fRePhDiff[i]);
    // Tiny terms are skipped because the logarithm of 0 is infinite and 0 times infinity would
    // turn the sum into NaN.
    if (a > 1.0e-15) {
      const double p = a / norm;
      entropy -= p * std::log(p);
    }
  }
  return entropy;
}

// The function Minuit minimises. Each call overwrites fC0 and fC1 with the trial values, and
// missing parameters count as 0.
double PFTPhaseCorrection::operator()(const std::vector<double>& par) const
{
  fC0 = par.size() > 0 ? par[0] : 0.0;
  fC1 = par.size() > 1 ? par[1] : 0.0;
  CalcPhasedFT();
  CalcRealPhFTDerivative();
  return Entropy() + Penalty();
}

// The search starts from the current fC0 and fC1, so calling SetPh beforehand chooses the starting
// point.
void PFTPhaseCorrection::Minimize()
{
  mn2::MnUserParameters params;
  params.Add("c0", fC0, 2.0);
  params.Add("c1", fC1, 2.0);

  mn2::MnMinimize minimize(*this, params, 1);
  // The 0 leaves the limit on function calls to Minuit, and 0.1 is the tolerance.
  mn2::FunctionMinimum min = minimize(0, 0.1);

  if (!min.IsValid()) {
    fFcnMin = -1.0;
    fValid = false;
    std::cout << std::endl
              << ">> **WARNING** minimize failed to find a minimum for the real FT phase correction ..." << std::endl;
    return;
  }

  // The members hold the last trial point, which need not be the minimum, so the fitted values are
  // written back.
  fC0 = min.UserState().Value("c0");
  fC1 = min.UserState().Value("c1");
  fFcnMin = min.Fval();
}

//---------------------------------------------------------------------------
// PFourier
//---------------------------------------------------------------------------

PFourier::PFourier(rootio::TH1F* data, int unitTag, double startTime, double endTime, bool dcCorrected,
                   unsigned int zeroPaddingPower)
    : fTimeHisto(data), fValid(true), fUnitTag(unitTag), fBinWidth(0.0), fTimeStart(startTime), fTimeEnd(endTime),
      fSubtractMean(dcCorrected), fPaddingPower(zeroPaddingPower), fFreqResolution(0.0), fNoOfDataPoints(0),
      fNoOfFFTPoints(0), fFFTPlan(nullptr), fFFTIn(nullptr), fFFTOut(nullptr)
{
  // Every early return in this constructor leaves fValid false, which turns Transform and the
  // spectrum getters into no-ops. The FFTW pointers are null until allocated, so the destructor
  // can run at any stage.
  if (fTimeHisto == nullptr) {
    std::cerr << std::endl << "**ERROR** PFourier::PFourier: no valid data" << std::endl << std::endl;
    fValid = false;
    return;
  }

  // The width of the first bin stands for all bins, so the histogram must have equal bins.
  fBinWidth = fTimeHisto->GetXaxis()->GetBinWidth(1);
  // The negated comparison also catches NaN, which would pass a test for width <= 0.
  if (!(fBinWidth > 0.0) || !std::isfinite(fBinWidth)) {
    std::cerr << std::endl
              << "**ERROR** PFourier::PFourier: bin width " << fBinWidth
              << " of the time histogram is not a positive number" << std::endl;
    fValid = false;
    return;
  }

  // An end time of 0 means up to the data's end, here the centre of the last bin but one.
  if (fTimeEnd == 0.0)
    fTimeEnd = fTimeHisto->GetXaxis()->GetBinCenter(fTimeHisto->GetNbinsX() - 1);

  if (fTimeStart > fTimeEnd) {
    const double keep = fTimeStart;
    fTimeStart = fTimeEnd;
    fTimeEnd = keep;
  }

  // Number of data points, refused when it does not fit the transform length.
  const double points = (fTimeEnd - fTimeStart) / fBinWidth;
  // Tested before the conversion, since casting an infinite, NaN or too large double to unsigned
  // is undefined.
  if (!std::isfinite(points) || points >= static_cast<double>(std::numeric_limits<unsigned int>::max())) {
    std::cerr << std::endl
              << "**ERROR** PFourier::PFourier: time window " << fTimeStart << " .. " << fTimeEnd
              << " us holds too many data points" << std::endl;
    fValid = false;
    return;
  }
  // The fraction is cut off: a window of 10.5 bin widths gives 10 points.
  fNoOfDataPoints = static_cast<unsigned int>(points);

  if (fPaddingPower == 0) {
    fNoOfFFTPoints = fNoOfDataPoints;
  } else {
    if (fPaddingPower > kMaxPaddingPower) {
      std::cerr << std::endl
                << "**ERROR** PFourier::PFourier: zero-padding power " << fPaddingPower << " is above "
                << kMaxPaddingPower << ", sorry ..." << std::endl;
      fValid = false;
      return;
    }
    fNoOfFFTPoints = static_cast<unsigned int>(TransformLength(fNoOfDataPoints, fPaddingPower));
  }

  // Neighbouring points lie 1 / (n * bin width) apart: 1000 points of 0.001 us give 1 MHz, and
  // padding to 2000 points halves that. The field units divide by the muon's gyromagnetic ratio,
  // and the angular unit multiplies by 2 pi.
  const double n = static_cast<double>(fNoOfFFTPoints);
  switch (fUnitTag) {
  case FOURIER_UNIT_GAUSS:
    fFreqResolution = 1.0 / (n * fBinWidth) / GAMMA_BAR_MUON;
    break;
  case FOURIER_UNIT_TESLA:
    fFreqResolution = 1.0 / (n * fBinWidth) * 1.0e-4 / GAMMA_BAR_MUON;
    break;
  case FOURIER_UNIT_FREQ:
    fFreqResolution = 1.0 / (n * fBinWidth);
    break;
  case FOURIER_UNIT_CYCLES:
    fFreqResolution = 2.0 * kPi / (n * fBinWidth);
    break;
  default:
    fValid = false;
    return;
  }

  // With no points the division above gave infinity, so the resolution is set back to 0. FFTW also
  // has no transform of length 0.
  if (fNoOfFFTPoints == 0) {
    fFreqResolution = 0.0;
    std::cerr << std::endl
              << "**ERROR** PFourier::PFourier: no data points in the time window " << fTimeStart << " .. " << fTimeEnd
              << " us" << std::endl;
    fValid = false;
    return;
  }

  fFFTIn = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * fNoOfFFTPoints));
  fFFTOut = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * fNoOfFFTPoints));
  if (fFFTIn == nullptr || fFFTOut == nullptr) {
    fValid = false;
    return;
  }
  // The plan is bound to these two buffers, so they have to stay in place for every later
  // execution. FFTW_ESTIMATE chooses a plan without trial runs.
  fFFTPlan = fftw_plan_dft_1d(static_cast<int>(fNoOfFFTPoints), fFFTIn, fFFTOut, FFTW_FORWARD, FFTW_ESTIMATE);
  if (fFFTPlan == nullptr) {
    fValid = false;
    return;
  }
  // Defined output before the first Transform.
  for (unsigned int i = 0; i < fNoOfFFTPoints; ++i) {
    fFFTOut[i][0] = 0.0;
    fFFTOut[i][1] = 0.0;
  }
}

// The power gives a minimum length, not a factor: 1000 points with power 12 become 4096, while
// power 8 means only 256 and leaves 1000. Working in double lets a caller test lengths that would
// overflow an integer. A power above the limit gives 0.
double PFourier::TransformLength(double noOfDataPoints, unsigned int paddingPower)
{
  if (paddingPower > kMaxPaddingPower)
    return 0.0;
  const double n = std::floor(noOfDataPoints);
  if (paddingPower == 0)
    return n;
  const double m = std::ldexp(1.0, static_cast<int>(paddingPower));
  return m > n ? m : n;
}

// The plan refers to the buffers and is therefore destroyed before they are freed.
PFourier::~PFourier()
{
  if (fFFTPlan)
    fftw_destroy_plan(fFFTPlan);
  if (fFFTIn)
    fftw_free(fFFTIn);
  if (fFFTOut)
    fftw_free(fFFTOut);
}

double PFourier::GetMaxFreq()
{
  const unsigned int n = fNoOfFFTPoints;
  // An odd length is rounded up before halving, so 7 and 8 points both give 4 steps of the
  // resolution. MakeSpectrum rounds its bin count the same way.
  return fFreqResolution * static_cast<double>((n + (n % 2)) / 2);
}

// Finds the first bin whose centre is not before t. The last bin is not looked at, and -1 means
// that no bin qualified.
int PFourier::FirstBinFrom(double t) const
{
  const int nbins = fTimeHisto->GetNbinsX();
  for (int b = 1; b < nbins; ++b) {
    if (fTimeHisto->GetXaxis()->GetBinCenter(b) >= t)
      return b;
  }
  return -1;
}

void PFourier::PrepareFFTwInputData(unsigned int apodizationTag)
{
  const int t0bin = FirstBinFrom(0.0);
  // The start time is turned into whole bins and added to the bin of time zero: with zero in bin
  // 11, a start of 0.5 and a width of 0.1, the data begin at bin 16.
  long start = static_cast<long>(t0bin) + static_cast<long>(fTimeStart / fBinWidth);
  if (start < 0)
    start = 0;

  double mean = 0.0;
  // The mean is taken over the data window only, not over the padding. The data then scatter
  // around 0 and join the zeros behind them without a step: 4, 6, 8 become -2, 0, 2.
  if (fSubtractMean && fNoOfDataPoints > 0) {
    for (unsigned int i = 0; i < fNoOfDataPoints; ++i)
      mean += fTimeHisto->GetBinContent(static_cast<int>(start + i));
    mean /= static_cast<double>(fNoOfDataPoints);
  }

  for (unsigned int i = 0; i < fNoOfDataPoints; ++i) {
    fFFTIn[i][0] = fTimeHisto->GetBinContent(static_cast<int>(start + i)) - mean;
    fFFTIn[i][1] = 0.0;
  }
  for (unsigned int i = fNoOfDataPoints; i < fNoOfFFTPoints; ++i) {
    fFFTIn[i][0] = 0.0;
    fFFTIn[i][1] = 0.0;
  }

  // The window comes after the mean is removed; otherwise it would shape the constant offset as
  // well and leave it in the spectrum.
  ApodizeData(static_cast<int>(apodizationTag));
}

void PFourier::ApodizeData(int apodizationTag)
{
  const double* c = nullptr;
  static const double kZero[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
  switch (apodizationTag) {
  case FOURIER_APOD_NONE:
    return;
  case FOURIER_APOD_WEAK:
    c = kApodWeak;
    break;
  case FOURIER_APOD_MEDIUM:
    c = kApodMedium;
    break;
  case FOURIER_APOD_STRONG:
    c = kApodStrong;
    break;
  default:
    std::cerr << std::endl
              << ">> **ERROR** User Apodization tag " << apodizationTag << " unknown, sorry ..." << std::endl;
    // An unknown tag does not stop the transform: the zero polynomial sets all data to 0, and so
    // the spectrum too.
    c = kZero;
    break;
  }

  // The window spans the data points, not the padded length, so it has fallen to its end height
  // where the padding begins.
  const double n = static_cast<double>(fNoOfDataPoints);
  for (unsigned int i = 0; i < fNoOfDataPoints; ++i) {
    const double q = static_cast<double>(i) / n;
    const double q2 = q * q;
    // Nested evaluation in powers of q squared. Halfway through, at q = 0.5, the weak window gives
    // about 0.714. The imaginary input is 0 and needs no scaling.
    const double w = c[0] + q2 * (c[1] + q2 * (c[2] + q2 * (c[3] + q2 * c[4])));
    fFFTIn[i][0] *= w;
  }
}

// The input is filled anew on each call, so the transform can be repeated with another window
// without the earlier one remaining in the data.
void PFourier::Transform(unsigned int apodizationTag)
{
  if (!fValid)
    return;

  PrepareFFTwInputData(apodizationTag);
  fftw_execute(fFFTPlan);

  // Reference time: the centre of the first transformed bin, so that the
  // phase refers to time zero.
  const int t0bin = FirstBinFrom(0.0);
  // Must stay the same formula as in PrepareFFTwInputData, or the phase would refer to a bin other
  // than the first one transformed.
  long start = static_cast<long>(t0bin) + static_cast<long>(fTimeStart / fBinWidth);
  if (start < 0)
    start = 0;
  double t = 0.0;
  // If the start lies outside the bins, t stays 0 and the rotation below changes nothing.
  if (start >= 1 && start < fTimeHisto->GetNbinsX())
    t = fTimeHisto->GetXaxis()->GetBinCenter(static_cast<int>(start));

  const double n = static_cast<double>(fNoOfFFTPoints);
  for (unsigned int k = 0; k < fNoOfFFTPoints; ++k) {
    // FFTW counts time from the first input point. Multiplying by exp(-i ph), with ph = 2 pi f t
    // and f = k / (n * bin width), moves the origin to time zero. For ph = pi/2 the value (1, 0)
    // becomes (0, -1).
    const double ph = 2.0 * kPi * static_cast<double>(k) * t / (n * fBinWidth);
    const double c = std::cos(ph);
    const double s = std::sin(ph);
    const double re = fFFTOut[k][0];
    const double im = fFFTOut[k][1];
    fFFTOut[k][0] = re * c + im * s;
    fFFTOut[k][1] = im * c - re * s;
  }
}

// Builds a new histogram from the current output, which is all zeros before the first Transform.
// The object keeps no pointer to it, so disposing of it is up to the caller.
rootio::TH1F* PFourier::MakeSpectrum(int kind, double scale)
{
  if (!fValid)
    return nullptr;

  static const char* const kSuffix[4] = {"_Fourier_Re", "_Fourier_Im", "_Fourier_Pwr", "_Fourier_Phase"};
  static const char* const kWhat[4] = {"real", "imaginary", "power", "phase"};

  // The input is real, so the second half of the output mirrors the first and is left out.
  const unsigned int noOfBins = (fNoOfFFTPoints + (fNoOfFFTPoints % 2)) / 2;
  // Shifting the edges by half a step puts the bin centres on the frequencies: resolution 0.5 and
  // 4 bins give an axis from -0.25 to 1.75 with centres 0, 0.5, 1 and 1.5.
  const double lo = -fFreqResolution / 2.0;
  const double up = fFreqResolution * static_cast<double>(noOfBins - 1) + fFreqResolution / 2.0;

  rootio::TH1F* histo = nullptr;
  try {
    histo = new rootio::TH1F(Cut255(fTimeHisto->GetName() + kSuffix[kind]), "", static_cast<int>(noOfBins), lo, up);
    // Set apart: the constructor would split the title at ';' into axis titles.
    histo->SetTitle(Cut255(fTimeHisto->GetTitle() + kSuffix[kind]));
  } catch (const std::bad_alloc&) {
    histo = nullptr;
  }
  if (histo == nullptr) {
    std::cerr << std::endl
              << "**SEVERE ERROR** couldn't allocate memory for the " << kWhat[kind]
              << " part of the Fourier transform." << std::endl;
    // Marks the whole object invalid, so later calls for the other parts return nullptr too.
    fValid = false;
    return nullptr;
  }

  for (unsigned int k = 0; k < noOfBins; ++k) {
    const double re = fFFTOut[k][0];
    const double im = fFFTOut[k][1];
    double v = 0.0;
    switch (kind) {
    case 0:
      v = re;
      break;
    case 1:
      v = im;
      break;
    case 2:
      // The value is the magnitude, not its square.
      v = std::sqrt(re * re + im * im);
      break;
    default:
      v = PhaseOf(re, im);
      break;
    }
    // Histogram bins count from 1 because bin 0 is the underflow bin. The scale applies to every
    // kind, the phase included.
    histo->SetBinContent(static_cast<int>(k) + 1, scale * v);
    histo->SetBinError(static_cast<int>(k) + 1, 0.0);
  }
  return histo;
}

rootio::TH1F* PFourier::GetRealFourier(const double scale)
{
  return MakeSpectrum(0, scale);
}

rootio::TH1F* PFourier::GetImaginaryFourier(const double scale)
{
  return MakeSpectrum(1, scale);
}

rootio::TH1F* PFourier::GetPowerFourier(const double scale)
{
  return MakeSpectrum(2, scale);
}

rootio::TH1F* PFourier::GetPhaseFourier(const double scale)
{
  return MakeSpectrum(3, scale);
}

// Fits the two phase parameters on the chosen range, then applies them to the whole spectrum. Once
// both inputs are given, phase has two elements, but they hold the fitted values only if a minimum
// was found.
rootio::TH1F* PFourier::GetPhaseOptRealFourier(const rootio::TH1F* re, const rootio::TH1F* im, PDoubleVector& phase,
                                               const double scale, const double min, const double max)
{
  if (re == nullptr || im == nullptr)
    return nullptr;

  phase.resize(2);

  const int n = re->GetNbinsX();
  const double w = re->GetXaxis()->GetBinWidth(1);

  int minBin = 1;
  // -1.0 leaves a limit open. FindBin gives 0 below the axis and n + 1 above it, and both fall
  // back to the end of the axis with a warning.
  if (min != -1.0) {
    minBin = re->GetXaxis()->FindBin(min);
    if (minBin == 0 || minBin > n) {
      std::cerr << "**WARNING** minimum frequency/field out of range. Will adopted it." << std::endl;
      minBin = 1;
    }
  }
  int maxBin = n;
  if (max != -1.0) {
    maxBin = re->GetXaxis()->FindBin(max);
    if (maxBin == 0 || maxBin > n) {
      std::cerr << "**WARNING** maximum frequency/field out of range. Will adopted it." << std::endl;
      maxBin = n;
    }
  }

  // A range of fewer than two points has no phase to find.
  if (maxBin <= minBin) {
    std::cerr << std::endl
              << "**ERROR** phase correction range (bins " << minBin << " .. " << maxBin
              << ") holds fewer than two points." << std::endl;
    return nullptr;
  }

  PDoubleVector reVec, imVec;
  reVec.reserve(static_cast<size_t>(maxBin - minBin + 1));
  imVec.reserve(static_cast<size_t>(maxBin - minBin + 1));
  for (int b = minBin; b <= maxBin; ++b) {
    reVec.push_back(re->GetBinContent(b));
    imVec.push_back(im->GetBinContent(b));
  }

  // The vectors were already cut to the range, so the correction uses all of them. Its index 0 is
  // bin minBin.
  PFTPhaseCorrection phCorr(reVec, imVec, -1, -1);
  phCorr.Minimize();
  if (!phCorr.IsValid()) {
    std::cerr << std::endl << "**ERROR** could not find a valid phase correction minimum." << std::endl;
    return nullptr;
  }
  const double c0 = phCorr.GetPhaseCorrectionParam(0);
  const double c1 = phCorr.GetPhaseCorrectionParam(1);
  phase[0] = c0;
  phase[1] = c1;

  rootio::TH1F* histo = nullptr;
  try {
    // The new axis puts the first bin centre at 0, as MakeSpectrum does, instead of copying the
    // axis of the input.
    histo = new rootio::TH1F(Cut255(re->GetName() + "_Fourier_PhOptRe"), "", n, -w / 2.0,
                             w * static_cast<double>(n - 1) + w / 2.0);
    histo->SetTitle(Cut255(re->GetTitle() + "_Fourier_PhOptRe"));
  } catch (const std::bad_alloc&) {
    histo = nullptr;
  }
  if (histo == nullptr) {
    std::cerr << std::endl
              << "**SEVERE ERROR** couldn't allocate memory for the real part of the Fourier transform." << std::endl;
    return nullptr;
  }

  // The phase the minimiser optimised, phi = c0 + c1 (b - f) / (l - f + 1),
  // continued over the whole axis.
  const double divisor = static_cast<double>(maxBin - minBin + 1);
  for (int b = 1; b <= n; ++b) {
    const double ph = c0 + c1 * static_cast<double>(b - minBin) / divisor;
    const double r = re->GetBinContent(b);
    const double i = im->GetBinContent(b);
    histo->SetBinContent(b, scale * (r * std::cos(ph) - i * std::sin(ph)));
    histo->SetBinError(b, 0.0);
  }
  return histo;
}

// PFourier: the discrete Fourier spectrum of one time histogram (FFTW3,
// complex forward transform) over a field or frequency axis, with zero
// padding, mean subtraction, apodization and the phase referred to time
// zero. PFTPhaseCorrection: the phase c0 + c1 i/N that makes the real part
// of a spectrum a clean absorption line (entropy of its first difference
// plus a penalty on negative values), minimised with MnMinimize.
#ifndef PFOURIER_H
#define PFOURIER_H

#include <string>
#include <vector>

#include "Minuit2/FCNBase.h"
#include "PXeloTypes.h"
#include "rootio/TH1.h"

// FFTW's plan, kept opaque so that the header needs no FFTW include.
struct fftw_plan_s;

class PFTPhaseCorrection : public mn2::FCNBase
{
public:
  PFTPhaseCorrection(const int minBin = -1, const int maxBin = -1);
  PFTPhaseCorrection(const PDoubleVector& reFT, const PDoubleVector& imFT, const int minBin = -1,
                     const int maxBin = -1);
  ~PFTPhaseCorrection() override = default;

  double operator()(const std::vector<double>& par) const override;
  double Up() const override { return 1.0; }

  virtual bool IsValid() { return fValid; }
  virtual void Minimize();

  virtual void SetGamma(const double gamma) { fGamma = gamma; }
  virtual void SetPh(const double c0, const double c1);

  virtual double GetGamma() { return fGamma; }
  virtual double GetPhaseCorrectionParam(unsigned int idx);
  virtual double GetMinimum();

  // The phased spectrum of the current (or last evaluated) c0, c1.
  const PDoubleVector& GetPhasedReal() const { return fRePh; }
  const PDoubleVector& GetPhasedImag() const { return fImPh; }

private:
  virtual void Init();
  virtual void CalcPhasedFT() const;
  virtual void CalcRealPhFTDerivative() const;
  virtual double Penalty() const;
  virtual double Entropy() const;

  // [fMinIdx, fMaxIdx) limited to the points that exist.
  unsigned int RangeEnd(size_t n) const;

  bool fValid;

  PDoubleVector fReIn;
  PDoubleVector fImIn;
  mutable PDoubleVector fRePh;
  mutable PDoubleVector fImPh;
  mutable PDoubleVector fRePhDiff;

  unsigned int fMinIdx;
  unsigned int fMaxIdx;

  mutable double fC0;
  mutable double fC1;
  double fGamma;
  double fFcnMin;
};

class PFourier
{
public:
  PFourier(rootio::TH1F* data, int unitTag, double startTime = 0.0, double endTime = 0.0, bool dcCorrected = false,
           unsigned int zeroPaddingPower = 0);
  virtual ~PFourier();

  PFourier(const PFourier&) = delete;
  PFourier& operator=(const PFourier&) = delete;

  virtual void Transform(unsigned int apodizationTag);

  virtual std::string GetDataTitle() { return fTimeHisto ? fTimeHisto->GetTitle() : std::string(); }
  virtual int GetUnitTag() { return fUnitTag; }
  virtual double GetResolution() { return fFreqResolution; }
  virtual double GetMaxFreq();
  virtual rootio::TH1F* GetRealFourier(const double scale = 1.0);
  virtual rootio::TH1F* GetImaginaryFourier(const double scale = 1.0);
  virtual rootio::TH1F* GetPowerFourier(const double scale = 1.0);
  virtual rootio::TH1F* GetPhaseFourier(const double scale = 1.0);

  virtual bool IsValid() { return fValid; }

  // The phase-optimised real spectrum over the whole axis from a real and an
  // imaginary spectrum, the phase taken on [min, max] (-1: the axis end).
  // phase receives c0 and c1. The caller owns the result; null on failure.
  static rootio::TH1F* GetPhaseOptRealFourier(const rootio::TH1F* re, const rootio::TH1F* im, PDoubleVector& phase,
                                              const double scale = 1.0, const double min = -1.0,
                                              const double max = -1.0);

  // Read access for callers and tests.
  double GetTimeStart() const { return fTimeStart; }
  double GetTimeEnd() const { return fTimeEnd; }
  unsigned int GetNoOfDataPoints() const { return fNoOfDataPoints; }
  unsigned int GetNoOfFFTPoints() const { return fNoOfFFTPoints; }

  // Largest zero-padding power that is attempted (2^24 points).
  static constexpr unsigned int kMaxPaddingPower = 24;

  // What a transform needs, for the estimate before it is made: its length
  // for a window of noOfDataPoints points at the zero-padding power (as the
  // constructor makes it; 0 above kMaxPaddingPower), the bytes of the
  // buffers of an engine of that length while it lives, and those of one
  // spectrum taken from it (contents and errors).
  static double TransformLength(double noOfDataPoints, unsigned int paddingPower);
  static double EngineBytes(double transformLength) { return 2.0 * 16.0 * transformLength; }
  static double SpectrumBytes(double transformLength) { return 2.0 * 8.0 * (transformLength / 2.0 + 3.0); }

protected:
  virtual void PrepareFFTwInputData(unsigned int apodizationTag);
  virtual void ApodizeData(int apodizationTag);

private:
  // Spectrum histogram of kind 0 real, 1 imaginary, 2 power, 3 phase.
  rootio::TH1F* MakeSpectrum(int kind, double scale);
  // First bin 1, 2, ... (below the number of bins) centred at or after t; -1 if none.
  int FirstBinFrom(double t) const;

  rootio::TH1F* fTimeHisto;

  bool fValid;
  int fUnitTag;

  double fBinWidth;
  double fTimeStart;
  double fTimeEnd;
  bool fSubtractMean;
  unsigned int fPaddingPower;

  double fFreqResolution;

  unsigned int fNoOfDataPoints;
  unsigned int fNoOfFFTPoints;

  fftw_plan_s* fFFTPlan;
  double (*fFFTIn)[2];
  double (*fFFTOut)[2];
};

#endif

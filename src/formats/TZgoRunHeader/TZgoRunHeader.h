// Run header and run statistics of the older ROOT data files of the
// low-energy facility. Every value is held as a number and as a numbered
// text line; the object is streamed member-wise (TZgoRunHeader class version
// 5 on TZgoStats class version 2) into the file's folder "RunInfo".
#ifndef TZGO_RUN_HEADER_H
#define TZGO_RUN_HEADER_H

#include <cstdint>
#include <string>

#include "rootio/TGenericObject.h"
#include "rootio/TObject.h"

constexpr int NHIST = 32;

// Run statistics: sums of the scalers and detectors.
class TZgoStats : public rootio::TUserObject
{
  ROOTIO_CLASSDEF(TZgoStats)
public:
  static constexpr int kClassVersion = 2;

  TZgoStats();
  ~TZgoStats() override = default;

  bool IsFolder() const override { return true; }
  // Its members, by name, for the member-wise writer.
  bool FillRecord(rootio::TGenericObject& record) const override;

  virtual void SetIpSum(double value);
  virtual void SetScalerClockSum(double value);
  virtual void SetTdcClockSum(double value);
  virtual void SetNevents(double value);
  virtual void SetTdSum(double value);
  virtual void SetTdCleanSum(double value);
  virtual void SetTdGoodSum(double value);
  // Copies as many sums as there are positron detectors (at most NHIST).
  virtual void SetPosSum(const double* value);
  virtual void SetNPosDetectors(int value) { fNPosDetectors = value; }

  virtual double GetIpSum() const { return fIpSum; }
  virtual double GetScalerClockSum() const { return fScalerClockSum; }
  virtual double GetTdcClockSum() const { return fTdcClockSum; }
  virtual double GetNevents() const { return fNevents; }
  virtual double GetTdSum() const { return fTdSum; }
  virtual double GetTdCleanSum() const { return fTdCleanSum; }
  virtual double GetTdGoodSum() const { return fTdGoodSum; }
  virtual const double* GetPosSum() const { return fPosSum; }
  virtual int GetNPosDetectors() const { return fNPosDetectors; }

  rootio::TObjString GetIpSumString() const { return fIpSumString; }

  // The numbered lines 20 to 27.
  const rootio::TObjString& GetScalerClockSumString() const { return fScalerClockSumString; }
  const rootio::TObjString& GetTdcClockSumString() const { return fTdcClockSumString; }
  const rootio::TObjString& GetNeventsString() const { return fNeventsString; }
  const rootio::TObjString& GetTdSumString() const { return fTdSumString; }
  const rootio::TObjString& GetTdCleanSumString() const { return fTdCleanSumString; }
  const rootio::TObjString& GetTdGoodSumString() const { return fTdGoodSumString; }
  const rootio::TObjString& GetPosSumString() const { return fPosSumString; }

protected:
  friend class TZgoRunHeaderIO;

  rootio::TObjString fIpSumString;
  double fIpSum;
  rootio::TObjString fScalerClockSumString;
  double fScalerClockSum;
  rootio::TObjString fTdcClockSumString;
  double fTdcClockSum;
  rootio::TObjString fNeventsString;
  double fNevents;
  rootio::TObjString fTdSumString;
  double fTdSum;
  rootio::TObjString fTdCleanSumString;
  double fTdCleanSum;
  rootio::TObjString fTdGoodSumString;
  double fTdGoodSum;
  rootio::TObjString fPosSumString;
  double fPosSum[NHIST];
  int fNPosDetectors;
};

class TZgoRunHeader : public TZgoStats
{
  ROOTIO_CLASSDEF(TZgoRunHeader)
public:
  static constexpr int kClassVersion = 5;

  TZgoRunHeader();
  ~TZgoRunHeader() override = default;

  bool IsFolder() const override { return true; }
  // Its members, by name, with the statistics as a nested base record.
  bool FillRecord(rootio::TGenericObject& record) const override;

  virtual void SetRunTitle(const char* title);
  virtual void SetZgoSetup(const char* setup);
  virtual void SetRunNumber(uint32_t runNo);
  virtual void SetStartTimeString(const char* start);
  virtual void SetStopTimeString(const char* stop);
  virtual void SetOffsetPPCHistograms(uint32_t offset);
  virtual void SetStartTime(uint32_t start) { fStartTime = start; }
  virtual void SetStopTime(uint32_t stop) { fStopTime = stop; }
  virtual void SetModeratorHV(float modHV, float error);
  virtual void SetSampleHV(float value, float error);
  virtual void SetImpEnergy(float value);
  virtual void SetSampleTemperature(float value, float error);
  virtual void SetSampleBField(float value, float error);
  virtual void SetTimeResolution(float value);
  virtual void SetNChannels(int value);
  // Also sets the number of positron detectors of the statistics.
  virtual void SetNHist(int value);
  virtual void SetCuts(const char* cuts);
  virtual void SetModerator(const char* moderator);
  // Copies as many time zeros as there are histograms (at most NHIST), so
  // SetNHist comes first.
  virtual void SetTimeZero(const double* value);

  virtual uint32_t GetRunNumber() const { return fRunNumber; }
  virtual uint32_t GetOffsetPPCHistograms() const { return fOffsetPPCHistograms; }
  virtual uint32_t GetStartTime() const { return fStartTime; }
  virtual uint32_t GetStopTime() const { return fStopTime; }
  virtual int GetNChannels() const { return fNChannels; }
  virtual int GetNHist() const { return fNHist; }
  virtual float GetModeratorHV() const { return fModeratorHV; }
  virtual float GetSampleHV() const { return fSampleHV; }
  virtual float GetModeratorHVError() const { return fModeratorHVError; }
  virtual float GetSampleHVError() const { return fSampleHVError; }
  virtual float GetImpEnergy() const { return fImpEnergy; }
  virtual float GetSampleTemperature() const { return fSampleTemperature; }
  virtual float GetSampleBField() const { return fSampleBField; }
  virtual float GetSampleTemperatureError() const { return fSampleTemperatureError; }
  virtual float GetSampleBFieldError() const { return fSampleBFieldError; }
  virtual float GetTimeResolution() const { return fTimeResolution; }
  virtual const double* GetTimeZero() const { return fTimeZero; }
  virtual void DumpHeader() const;
  // Without a canvas layer this prints the lines the pave would show.
  virtual void DrawHeader() const;

  // The text after the label's ": " of the lines 00, 01, 03, 04, 14, 15.
  rootio::TObjString GetRunTitle() const;
  rootio::TObjString GetZgoSetup() const;
  rootio::TObjString GetStartTimeString() const;
  rootio::TObjString GetStopTimeString() const;
  rootio::TObjString GetCuts() const;
  rootio::TObjString GetModerator() const;

  // The whole numbered line, label included (00 to 16).
  std::string GetLine(int number) const;

protected:
  friend class TZgoRunHeaderIO;

  rootio::TObjString fRunTitle;
  rootio::TObjString fZgoSetup;
  rootio::TObjString fStartTimeString;
  rootio::TObjString fStopTimeString;
  uint32_t fOffsetPPCHistograms;
  rootio::TObjString fOffsetPPCHistogramsString;
  uint32_t fRunNumber;
  rootio::TObjString fRunNumberString;
  uint32_t fStartTime;
  uint32_t fStopTime;
  float fModeratorHV;
  float fModeratorHVError;
  rootio::TObjString fModeratorHVString;
  float fSampleHV;
  float fSampleHVError;
  rootio::TObjString fSampleHVString;
  float fImpEnergy;
  rootio::TObjString fImpEnergyString;
  float fSampleTemperature;
  float fSampleTemperatureError;
  rootio::TObjString fSampleTemperatureString;
  float fSampleBField;
  float fSampleBFieldError;
  rootio::TObjString fSampleBFieldString;
  float fTimeResolution;
  rootio::TObjString fTimeResolutionString;
  int fNChannels;
  rootio::TObjString fNChannelsString;
  int fNHist;
  rootio::TObjString fNHistString;
  rootio::TObjString fCuts;
  rootio::TObjString fModerator;
  double fTimeZero[NHIST];
  rootio::TObjString fTimeZeroString;
};

#endif

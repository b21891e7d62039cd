// Numbered lines, dump and drawing text of the ZGO run header and statistics.
#include "TZgoRunHeader.h"

#include <algorithm>
#include <cstdio>

#include "PHeaderCanvas.h"
#include "StrUtil.h"

namespace
{

// printf into a string of any length, with a point in any locale
using strutil::FormatC;

// A real appended the way ROOT's string class appends it: 17 significant
// digits, %g style.
std::string Real17(double value)
{
  // Seventeen significant digits are enough to read the same double back from the text. The price
  // is that 0.1 is written as 0.10000000000000001.
  return FormatC("%.17g", value);
}

// A null text yields the label alone, so the setters built on this function accept null pointers.
std::string Text(const char* label, const char* text)
{
  return std::string(label) + (text ? text : "");
}

// The line without its label: everything after the first ':' and the one
// character following it.
rootio::TObjString StripLabel(const rootio::TObjString& line)
{
  const std::string& s = line.GetString();
  // Taking the first colon keeps those in the value: "03 Run Start Time: 12:30:00" gives
  // "12:30:00". This relies on labels that hold one colon, followed by one space.
  const size_t pos = s.find(':');
  // Guards substr, which throws when its start lies beyond the end. "00 Title: " has its colon at
  // 8 and a size of 10, so substr(10) is valid and gives an empty text; a line that ends in the
  // colon is caught here instead.
  if (pos == std::string::npos || pos + 2 > s.size())
    return rootio::TObjString();
  return rootio::TObjString(s.substr(pos + 2));
}

// Bounds a count from above, so loops over the fixed arrays stay inside them. Negative counts,
// such as the initial fNHist of -1, pass through and make those loops run zero times.
int ClampCount(int n)
{
  return std::min(n, NHIST);
}

// A sum and its line "<label><value>".
void SetSum(double& sum, rootio::TObjString& line, const char* label, double value)
{
  sum = value;
  line.SetString(label + Real17(value));
}

// A measured value, its error and the line "<label>value(error)".
void SetMeasured(float& v, float& e, rootio::TObjString& line, const char* label, float value, float error)
{
  v = value;
  e = error;
  // The members keep the unrounded floats while the text has two decimals: 15 and 0.05 give "
  // 15.00( 0.05)". Wider numbers lengthen the line rather than being cut.
  line.SetString(label + FormatC("%8.2f(%5.2f)", value, error));
}

// The first count entries of value (none for a null pointer, at most NHIST)
// and the line listing them after label.
void SetPerDetector(double* out, rootio::TObjString& line, const char* label, const double* value, int count)
{
  std::string text = label;
  // A null pointer or a count of zero or less leaves the array untouched but still resets the line
  // to the bare label.
  const int n = value ? ClampCount(count) : 0;
  for (int i = 0; i < n; ++i) {
    // Entries from n upward keep what they held before.
    out[i] = value[i];
    text += Real17(value[i]) + "   ";
  }
  line.SetString(text);
}

} // namespace

// ---------------------------------------------------------------------------
// TZgoStats

TZgoStats::TZgoStats()
    : fIpSum(1.0), fScalerClockSum(1.0), fTdcClockSum(1.0), fNevents(1.0), fTdSum(1.0), fTdCleanSum(1.0),
      fTdGoodSum(1.0), fNPosDetectors(0)
{
  // No line text is built here: the sums start at 1 and the detector entries at -1 as numbers
  // alone. A line gets its text when its setter runs or a record is read in.
  std::fill(fPosSum, fPosSum + NHIST, -1.0);
}

// Uses the scaler clock sum held at this moment and is not rerun when that changes, so
// SetScalerClockSum has to come first. Before that call the initial 1.0 is the divisor.
void TZgoStats::SetIpSum(double value)
{
  fIpSum = value;
  std::string line = "20 Sum Ip             : " + Real17(value) + " ";
  // The second number is the sum divided by the clock sum, times 0.1: 5000 with a clock sum of
  // 1000 appends "0.5 /mAs". A clock sum of zero or less drops the term and avoids the division.
  if (fScalerClockSum > 0.0)
    line += Real17(value / fScalerClockSum * 0.1) + " /mAs";
  fIpSumString.SetString(line);
}

void TZgoStats::SetScalerClockSum(double value)
{
  SetSum(fScalerClockSum, fScalerClockSumString, "21 Sum Clock (Scaler)  : ", value);
}

void TZgoStats::SetTdcClockSum(double value)
{
  SetSum(fTdcClockSum, fTdcClockSumString, "22 Sum Clock (TDC)     : ", value);
}

void TZgoStats::SetNevents(double value)
{
  SetSum(fNevents, fNeventsString, "23 Sum Slow Muon Events: ", value);
}

void TZgoStats::SetTdSum(double value)
{
  SetSum(fTdSum, fTdSumString, "24 Sum TD              : ", value);
}

void TZgoStats::SetTdCleanSum(double value)
{
  SetSum(fTdCleanSum, fTdCleanSumString, "25 Sum TD_Clean        : ", value);
}

void TZgoStats::SetTdGoodSum(double value)
{
  SetSum(fTdGoodSum, fTdGoodSumString, "26 Sum TD_Good         : ", value);
}

void TZgoStats::SetPosSum(const double* value)
{
  // The count starts at 0, so nothing is copied until SetNPosDetectors or the header's SetNHist
  // has set one.
  SetPerDetector(fPosSum, fPosSumString, "27 Sum Positrons       : ", value, fNPosDetectors);
}

// ---------------------------------------------------------------------------
// TZgoRunHeader

TZgoRunHeader::TZgoRunHeader()
    : fOffsetPPCHistograms(20), fRunNumber(0), fStartTime(0), fStopTime(0), fModeratorHV(-999.0f),
      fModeratorHVError(-999.0f), fSampleHV(-999.0f), fSampleHVError(-999.0f), fImpEnergy(-999.0f),
      fSampleTemperature(-999.0f), fSampleTemperatureError(-999.0f), fSampleBField(-999.0f),
      fSampleBFieldError(-999.0f), fTimeResolution(-999.0f), fNChannels(-1), fNHist(-1)
{
  // The -999 and -1 values stand for quantities not yet set. The offset starts at 20 instead, but
  // its text line is not built until SetOffsetPPCHistograms runs.
  std::fill(fTimeZero, fTimeZero + NHIST, -1.0);
}

void TZgoRunHeader::SetRunTitle(const char* title)
{
  fRunTitle.SetString(Text("00 Title: ", title));
}

void TZgoRunHeader::SetZgoSetup(const char* setup)
{
  fZgoSetup.SetString(Text("01 Setup: ", setup));
}

void TZgoRunHeader::SetRunNumber(uint32_t runNo)
{
  fRunNumber = runNo;
  // The number is unpadded here, while DumpHeader pads it to four digits: run 42 reads "42" in
  // this line and "0042" in the dump.
  fRunNumberString.SetString(FormatC("02 Run Number: %u", runNo));
}

// Sets the text alone. The numeric fStartTime has its own setter, and neither updates the other;
// the stop time works the same way.
void TZgoRunHeader::SetStartTimeString(const char* start)
{
  fStartTimeString.SetString(Text("03 Run Start Time: ", start));
}

void TZgoRunHeader::SetStopTimeString(const char* stop)
{
  fStopTimeString.SetString(Text("04 Run Stop Time: ", stop));
}

void TZgoRunHeader::SetOffsetPPCHistograms(uint32_t offset)
{
  fOffsetPPCHistograms = offset;
  fOffsetPPCHistogramsString.SetString(FormatC("13 Offset PPC Histograms: %6u", offset));
}

void TZgoRunHeader::SetModeratorHV(float modHV, float error)
{
  SetMeasured(fModeratorHV, fModeratorHVError, fModeratorHVString, "05 Moderator HV: ", modHV, error);
}

void TZgoRunHeader::SetSampleHV(float value, float error)
{
  SetMeasured(fSampleHV, fSampleHVError, fSampleHVString, "06 Sample HV: ", value, error);
}

void TZgoRunHeader::SetImpEnergy(float value)
{
  fImpEnergy = value;
  fImpEnergyString.SetString(FormatC("07 Impl. Energy: %8.2f", value));
}

void TZgoRunHeader::SetSampleTemperature(float value, float error)
{
  SetMeasured(fSampleTemperature, fSampleTemperatureError, fSampleTemperatureString, "08 Sample T: ", value, error);
}

void TZgoRunHeader::SetSampleBField(float value, float error)
{
  SetMeasured(fSampleBField, fSampleBFieldError, fSampleBFieldString, "09 Sample B: ", value, error);
}

void TZgoRunHeader::SetTimeResolution(float value)
{
  fTimeResolution = value;
  fTimeResolutionString.SetString(FormatC("10 Time Res.: %10.7f", value));
}

void TZgoRunHeader::SetNChannels(int value)
{
  fNChannels = value;
  fNChannelsString.SetString(FormatC("11 N Channels: %8d", value));
}

void TZgoRunHeader::SetNHist(int value)
{
  fNHist = value;
  fNHistString.SetString(FormatC("12 N Histograms: %6d", value));
  // Keeps the base class count, which SetPosSum uses, equal to the histogram count. A different
  // detector count has to be set after this call or it is overwritten. The value is stored
  // unclamped, so code that walks GetTimeZero by GetNHist must itself stop at NHIST.
  SetNPosDetectors(value);
}

void TZgoRunHeader::SetCuts(const char* cuts)
{
  fCuts.SetString(Text("14 Cuts: ", cuts));
}

void TZgoRunHeader::SetModerator(const char* moderator)
{
  fModerator.SetString(Text("15 Moderator: ", moderator));
}

void TZgoRunHeader::SetTimeZero(const double* value)
{
  // With fNHist at 40, the first 32 values are copied and listed.
  SetPerDetector(fTimeZero, fTimeZeroString, "16 t0: ", value, fNHist);
}

rootio::TObjString TZgoRunHeader::GetRunTitle() const
{
  // The title has no member besides its numbered line, so it is cut back out of that line. The
  // five getters below work the same way.
  return StripLabel(fRunTitle);
}
rootio::TObjString TZgoRunHeader::GetZgoSetup() const
{
  return StripLabel(fZgoSetup);
}
rootio::TObjString TZgoRunHeader::GetStartTimeString() const
{
  return StripLabel(fStartTimeString);
}
rootio::TObjString TZgoRunHeader::GetStopTimeString() const
{
  return StripLabel(fStopTimeString);
}
rootio::TObjString TZgoRunHeader::GetCuts() const
{
  return StripLabel(fCuts);
}
rootio::TObjString TZgoRunHeader::GetModerator() const
{
  return StripLabel(fModerator);
}

std::string TZgoRunHeader::GetLine(int number) const
{
  switch (number) {
  case 0:
    return fRunTitle.GetString();
  case 1:
    return fZgoSetup.GetString();
  case 2:
    return fRunNumberString.GetString();
  case 3:
    return fStartTimeString.GetString();
  case 4:
    return fStopTimeString.GetString();
  case 5:
    return fModeratorHVString.GetString();
  case 6:
    return fSampleHVString.GetString();
  case 7:
    return fImpEnergyString.GetString();
  case 8:
    return fSampleTemperatureString.GetString();
  case 9:
    return fSampleBFieldString.GetString();
  case 10:
    return fTimeResolutionString.GetString();
  case 11:
    return fNChannelsString.GetString();
  case 12:
    return fNHistString.GetString();
  case 13:
    return fOffsetPPCHistogramsString.GetString();
  case 14:
    return fCuts.GetString();
  case 15:
    return fModerator.GetString();
  case 16:
    return fTimeZeroString.GetString();
  case 20:
    return fIpSumString.GetString();
  case 21:
    return fScalerClockSumString.GetString();
  case 22:
    return fTdcClockSumString.GetString();
  case 23:
    return fNeventsString.GetString();
  case 24:
    return fTdSumString.GetString();
  case 25:
    return fTdCleanSumString.GetString();
  case 26:
    return fTdGoodSumString.GetString();
  case 27:
    return fPosSumString.GetString();
  default:
    return std::string();
  }
}

void TZgoRunHeader::DumpHeader() const
{
  // The getter returns a temporary that lives until the end of the full expression, so the c_str()
  // pointer is valid during the printf call but must not be kept for later.
  std::printf("Title:         %s\n", GetRunTitle().GetString().c_str());
  std::printf("Setup:         %s\n", GetZgoSetup().GetString().c_str());
  std::printf("Run Number:    %04u\n", GetRunNumber());
  std::printf("Start Time:    %s\n", GetStartTimeString().GetString().c_str());
  std::printf("Stop Time:     %s\n", GetStopTimeString().GetString().c_str());
  // Reals go through FormatC because plain printf follows the program's locale and could print a
  // decimal comma. fputs then writes the finished text without reading it as a format.
  std::fputs(FormatC("Moderator HV: %10.2f kV\n", fModeratorHV).c_str(), stdout);
  std::fputs(FormatC("Sample HV:    %10.2f kV\n", fSampleHV).c_str(), stdout);
  std::fputs(FormatC("Impl. Energy: %10.2f keV\n", fImpEnergy).c_str(), stdout);
  std::fputs(FormatC("Sample T:     %10.2f K\n", fSampleTemperature).c_str(), stdout);
  std::fputs(FormatC("Sample B:     %10.2f G\n", fSampleBField).c_str(), stdout);
  std::fputs(FormatC("Time Res.:    %10.7f ns\n", fTimeResolution).c_str(), stdout);
  std::printf("N Channels:   %10d\n", fNChannels);
  std::printf("N Histograms: %10d\n", fNHist);
  std::printf("Offset PPC Histograms: %10u\n", fOffsetPPCHistograms);
  std::printf("Cuts:         %s\n", GetCuts().GetString().c_str());
  std::printf("Moderator:    %s\n", GetModerator().GetString().c_str());
  std::printf("t0: ");
  // With fNHist still at -1, nothing follows the "t0: " label.
  for (int i = 0; i < ClampCount(fNHist); ++i)
    std::fputs(FormatC(" %7.2f ", fTimeZero[i]).c_str(), stdout);
  std::printf("\n");
  std::fflush(stdout);
}

void TZgoRunHeader::DrawHeader() const
{
  // Collected into one string because it becomes a single entry of c.lines.
  std::string t0 = "t0: ";
  for (int i = 0; i < ClampCount(fNHist); ++i)
    t0 += FormatC(" %7.2f ", fTimeZero[i]);
  drawseam::HeaderCanvas c = drawseam::RunHeaderCanvas("ZGO RunHeader");
  // Numbers are formatted afresh from the members, not taken from the numbered lines, so they show
  // even where a line was not built. The measurement errors are left out, as in DumpHeader.
  c.lines = {
      "Title: " + GetRunTitle().GetString(),
      "Setup: " + GetZgoSetup().GetString(),
      "Run Start: " + GetStartTimeString().GetString(),
      "Run Stop: " + GetStopTimeString().GetString(),
      FormatC("Run Number:   %10u", fRunNumber),
      FormatC("Moderator HV: %10.2f kV", fModeratorHV),
      FormatC("Sample HV:    %10.2f kV", fSampleHV),
      FormatC("Impl. Energy: %10.2f keV", fImpEnergy),
      FormatC("Sample T:     %10.2f K", fSampleTemperature),
      FormatC("Sample B:     %10.2f G", fSampleBField),
      FormatC("Time Res.:    %10.7f ns", fTimeResolution),
      FormatC("N Channels:   %10d", fNChannels),
      FormatC("N Histograms: %10d", fNHist),
      FormatC("Offset PPC Histograms: %10u", fOffsetPPCHistograms),
      "Cuts: " + GetCuts().GetString(),
      "Moderator: " + GetModerator().GetString(),
      t0,
  };
  // Text already buffered on stdout goes out before the canvas code runs.
  std::fflush(stdout);
  drawseam::DrawHeaderCanvas(c);
}

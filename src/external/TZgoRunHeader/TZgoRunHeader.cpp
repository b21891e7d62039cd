// Numbered lines, dump and drawing text of the ZGO run header and statistics.
#include "TZgoRunHeader.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "PHeaderCanvas.h"

namespace
{

// printf into a string of any length.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Runs vsnprintf twice: the first pass, with a null buffer of size 0, only returns the length
// needed, and the second writes into a string of that size. No fixed buffer can cut the text
// short.
std::string Format(const char* fmt, ...)
{
  va_list args;
  va_start(args, fmt);
  // The measuring pass uses up the copy, since a va_list can't be read again after vsnprintf has
  // walked it. args stays fresh for the writing pass, and each of the two needs its own va_end.
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out;
  // A negative n is a formatting error and 0 is an empty result; both return an empty string.
  if (n > 0) {
    // vsnprintf also writes a terminating null, so the buffer is one longer than the text and the
    // second resize cuts that byte off again.
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(static_cast<size_t>(n));
  }
  va_end(args);
  return out;
}

// A real appended the way ROOT's string class appends it: 17 significant
// digits, %g style.
std::string Real17(double value)
{
  // 17 digits are enough for a double to read back unchanged, at the price of texts such as
  // 0.10000000000000001 for 0.1.
  return Format("%.17g", value);
}

// A null text leaves the bare label, which StripLabel later turns into an empty string.
std::string Text(const char* label, const char* text)
{
  return std::string(label) + (text ? text : "");
}

// The line without its label: everything after the first ':' and the one
// character following it.
rootio::TObjString StripLabel(const rootio::TObjString& line)
{
  const std::string& s = line.GetString();
  // The first ':' belongs to the label, so colons inside the text survive. In "00 Title: abc" it
  // is at 8, and the text starts at 10.
  const size_t pos = s.find(':');
  // A line never set has no ':' and gives an empty string. The size check keeps substr from
  // throwing when nothing follows the colon.
  if (pos == std::string::npos || pos + 2 > s.size())
    return rootio::TObjString();
  return rootio::TObjString(s.substr(pos + 2));
}

// Caps only the upper end, to the size of the NHIST arrays. A negative count, such as the initial
// -1 of fNHist, passes through and makes the loops run zero times.
int ClampCount(int n)
{
  return std::min(n, NHIST);
}

} // namespace

// ---------------------------------------------------------------------------
// TZgoStats

TZgoStats::TZgoStats()
    : fIpSum(1.0), fScalerClockSum(1.0), fTdcClockSum(1.0), fNevents(1.0), fTdSum(1.0), fTdCleanSum(1.0),
      fTdGoodSum(1.0), fNPosDetectors(0)
{
  std::fill(fPosSum, fPosSum + NHIST, -1.0);
}

void TZgoStats::SetIpSum(double value)
{
  fIpSum = value;
  std::string line = "20 Sum Ip             : " + Real17(value) + " ";
  // Without a positive clock sum the ratio is left out, which also avoids a division by zero; the
  // line then ends after the sum and a blank.
  if (fScalerClockSum > 0.0)
    line += Real17(value / fScalerClockSum * 0.1) + " /mAs";
  fIpSumString.SetString(line);
}

void TZgoStats::SetScalerClockSum(double value)
{
  fScalerClockSum = value;
  fScalerClockSumString.SetString("21 Sum Clock (Scaler)  : " + Real17(value));
}

void TZgoStats::SetTdcClockSum(double value)
{
  fTdcClockSum = value;
  fTdcClockSumString.SetString("22 Sum Clock (TDC)     : " + Real17(value));
}

void TZgoStats::SetNevents(double value)
{
  fNevents = value;
  fNeventsString.SetString("23 Sum Slow Muon Events: " + Real17(value));
}

void TZgoStats::SetTdSum(double value)
{
  fTdSum = value;
  fTdSumString.SetString("24 Sum TD              : " + Real17(value));
}

void TZgoStats::SetTdCleanSum(double value)
{
  fTdCleanSum = value;
  fTdCleanSumString.SetString("25 Sum TD_Clean        : " + Real17(value));
}

void TZgoStats::SetTdGoodSum(double value)
{
  fTdGoodSum = value;
  fTdGoodSumString.SetString("26 Sum TD_Good         : " + Real17(value));
}

// The caller's array must hold at least as many values as fNPosDetectors, capped at NHIST. That
// count starts at 0, so it has to be set before this call. A null pointer reduces the line to its
// label but leaves the stored sums as they were.
void TZgoStats::SetPosSum(const double* value)
{
  std::string line = "27 Sum Positrons       : ";
  const int n = value ? ClampCount(fNPosDetectors) : 0;
  for (int i = 0; i < n; ++i) {
    fPosSum[i] = value[i];
    line += Real17(value[i]) + "   ";
  }
  fPosSumString.SetString(line);
}

// ---------------------------------------------------------------------------
// TZgoRunHeader

TZgoRunHeader::TZgoRunHeader()
    : fOffsetPPCHistograms(20), fRunNumber(0), fStartTime(0), fStopTime(0), fModeratorHV(-999.0f),
      fModeratorHVError(-999.0f), fSampleHV(-999.0f), fSampleHVError(-999.0f), fImpEnergy(-999.0f),
      fSampleTemperature(-999.0f), fSampleTemperatureError(-999.0f), fSampleBField(-999.0f),
      fSampleBFieldError(-999.0f), fTimeResolution(-999.0f), fNChannels(-1), fNHist(-1)
{
  // The constructor sets only the numeric fields; a numbered line gets its text when its setter
  // runs.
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
  fRunNumberString.SetString(Format("02 Run Number: %u", runNo));
}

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
  fOffsetPPCHistogramsString.SetString(Format("13 Offset PPC Histograms: %6u", offset));
}

// The widths are minimums, so larger values lengthen the line instead of being cut. The line
// rounds to two decimals while the fields keep the full float: 12 and 0.5 end in "12.00( 0.50)".
void TZgoRunHeader::SetModeratorHV(float modHV, float error)
{
  fModeratorHV = modHV;
  fModeratorHVError = error;
  fModeratorHVString.SetString(Format("05 Moderator HV: %8.2f(%5.2f)", modHV, error));
}

void TZgoRunHeader::SetSampleHV(float value, float error)
{
  fSampleHV = value;
  fSampleHVError = error;
  fSampleHVString.SetString(Format("06 Sample HV: %8.2f(%5.2f)", value, error));
}

void TZgoRunHeader::SetImpEnergy(float value)
{
  fImpEnergy = value;
  fImpEnergyString.SetString(Format("07 Impl. Energy: %8.2f", value));
}

void TZgoRunHeader::SetSampleTemperature(float value, float error)
{
  fSampleTemperature = value;
  fSampleTemperatureError = error;
  fSampleTemperatureString.SetString(Format("08 Sample T: %8.2f(%5.2f)", value, error));
}

void TZgoRunHeader::SetSampleBField(float value, float error)
{
  fSampleBField = value;
  fSampleBFieldError = error;
  fSampleBFieldString.SetString(Format("09 Sample B: %8.2f(%5.2f)", value, error));
}

void TZgoRunHeader::SetTimeResolution(float value)
{
  fTimeResolution = value;
  fTimeResolutionString.SetString(Format("10 Time Res.: %10.7f", value));
}

void TZgoRunHeader::SetNChannels(int value)
{
  fNChannels = value;
  fNChannelsString.SetString(Format("11 N Channels: %8d", value));
}

// Has to run before SetTimeZero, which takes its number of values from fNHist. The count is stored
// uncapped, so code that indexes the arrays goes through ClampCount.
void TZgoRunHeader::SetNHist(int value)
{
  fNHist = value;
  fNHistString.SetString(Format("12 N Histograms: %6d", value));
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

// With fNHist at 2, the values 100 and 100.5 give "16 t0: 100   100.5   ", each followed by three
// blanks. Null, or a count not yet set, writes the label alone and keeps the old values.
void TZgoRunHeader::SetTimeZero(const double* value)
{
  std::string line = "16 t0: ";
  const int n = value ? ClampCount(fNHist) : 0;
  for (int i = 0; i < n; ++i) {
    fTimeZero[i] = value[i];
    line += Real17(value[i]) + "   ";
  }
  fTimeZeroString.SetString(line);
}

// The text is kept only inside its numbered line, so this getter and the similar ones below cut
// the label off at each call.
rootio::TObjString TZgoRunHeader::GetRunTitle() const
{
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

// The argument is the number printed at the start of the line, and the label is part of the
// result. Numbers without a line, such as 17 to 19, give an empty string, just as a line not yet
// set does.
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
  // From here on the lines are those written by the TZgoStats setters.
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

// Texts come from the stripped lines, numbers straight from the fields, so a quantity never set
// shows its initial value, for example -999.00. The errors are not printed.
void TZgoRunHeader::DumpHeader() const
{
  std::printf("Title:         %s\n", GetRunTitle().GetString().c_str());
  std::printf("Setup:         %s\n", GetZgoSetup().GetString().c_str());
  std::printf("Run Number:    %04u\n", GetRunNumber());
  std::printf("Start Time:    %s\n", GetStartTimeString().GetString().c_str());
  std::printf("Stop Time:     %s\n", GetStopTimeString().GetString().c_str());
  std::printf("Moderator HV: %10.2f kV\n", fModeratorHV);
  std::printf("Sample HV:    %10.2f kV\n", fSampleHV);
  std::printf("Impl. Energy: %10.2f keV\n", fImpEnergy);
  std::printf("Sample T:     %10.2f K\n", fSampleTemperature);
  std::printf("Sample B:     %10.2f G\n", fSampleBField);
  std::printf("Time Res.:    %10.7f ns\n", fTimeResolution);
  std::printf("N Channels:   %10d\n", fNChannels);
  std::printf("N Histograms: %10d\n", fNHist);
  std::printf("Offset PPC Histograms: %10u\n", fOffsetPPCHistograms);
  std::printf("Cuts:         %s\n", GetCuts().GetString().c_str());
  std::printf("Moderator:    %s\n", GetModerator().GetString().c_str());
  std::printf("t0: ");
  // fNHist may exceed NHIST, and the cap keeps the loop inside fTimeZero. The count printed above
  // can therefore be larger than the number of values here.
  for (int i = 0; i < ClampCount(fNHist); ++i)
    std::printf(" %7.2f ", fTimeZero[i]);
  std::printf("\n");
  std::fflush(stdout);
}

// Builds the same content as DumpHeader as a list of lines, again from stripped texts and raw
// fields, and hands it to the canvas code.
void TZgoRunHeader::DrawHeader() const
{
  std::string t0 = "t0: ";
  for (int i = 0; i < ClampCount(fNHist); ++i)
    t0 += Format(" %7.2f ", fTimeZero[i]);
  drawseam::HeaderCanvas c = drawseam::RunHeaderCanvas("ZGO RunHeader");
  // The assignment replaces whatever lines the canvas already had, and the order here is the order
  // of the list.
  c.lines = {
      "Title: " + GetRunTitle().GetString(),
      "Setup: " + GetZgoSetup().GetString(),
      "Run Start: " + GetStartTimeString().GetString(),
      "Run Stop: " + GetStopTimeString().GetString(),
      Format("Run Number:   %10u", fRunNumber),
      Format("Moderator HV: %10.2f kV", fModeratorHV),
      Format("Sample HV:    %10.2f kV", fSampleHV),
      Format("Impl. Energy: %10.2f keV", fImpEnergy),
      Format("Sample T:     %10.2f K", fSampleTemperature),
      Format("Sample B:     %10.2f G", fSampleBField),
      Format("Time Res.:    %10.7f ns", fTimeResolution),
      Format("N Channels:   %10d", fNChannels),
      Format("N Histograms: %10d", fNHist),
      Format("Offset PPC Histograms: %10u", fOffsetPPCHistograms),
      "Cuts: " + GetCuts().GetString(),
      "Moderator: " + GetModerator().GetString(),
      t0,
  };
  // Pushes out buffered console output before the drawing starts.
  std::fflush(stdout);
  drawseam::DrawHeaderCanvas(c);
}

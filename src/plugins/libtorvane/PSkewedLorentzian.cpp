/*
 * Averages a muon precession cosine over a Lorentzian field distribution that has separate
 * half-widths below and above its peak. The startup handler turns XML events into a number of
 * fields and a range; the constructor copies both, replaces unusable values and keeps them fixed
 * from then on. Each evaluation then builds its sampling fields from the parameters and these two
 * settings, and returns the weighted cosine sum divided by the sum of weights.
 */
#include "PSkewedLorentzian.h"

#include <cmath>
#include <cstring>
#include <iostream>

#include "PUserFcnRegistry.h"

XELO_REGISTER_USER_FCN(PSkewedLorentzian)

namespace
{
constexpr double kGammaMu = 0.08516154557746944; // rad/(us G)
constexpr double kDegToRad = 0.017453292519943295;
} // namespace

// ---------------------------------------------------------------------------
// PStartupHandler_SV

PStartupHandler_SV::PStartupHandler_SV() : PPluginStartupHandler("PStartupHandler_SV")
{
  FindStartupFile("spinValve_startup.xml", HomeFile(".xelofit/external/spinValve_startup.xml"),
                  ">> PStartupHandler_SV(): **WARNING** Couldn't find spinValve_startup.xml in the current directory, "
                  "will try default one.",
                  EFileTest::kReadable);
}

void PStartupHandler_SV::OnStartDocument()
{
  fKey = eEmpty;
}

void PStartupHandler_SV::OnStartElement(const char* name, const xml::AttributeList&)
{
  if (!std::strcmp(name, "number_of_fields"))
    fKey = eNoOfFields;
  else if (!std::strcmp(name, "range"))
    fKey = eRange;
}

void PStartupHandler_SV::OnEndElement(const char*)
{
  // Clearing the key here makes OnCharacters ignore the text between elements, such as
  // indentation.
  fKey = eEmpty;
}

void PStartupHandler_SV::OnCharacters(const char* text)
{
  switch (fKey) {
  case eNoOfFields: {
    int n = 0;
    // Text that does not convert leaves the member as it was, initially 0, which the constructor
    // then replaces by its default.
    if (ToInt(text, "number_of_fields", n))
      fNoOfFields = static_cast<unsigned int>(n);
    break;
  }
  case eRange:
    ToDouble(text, "range", fRange);
    break;
  default:
    break;
  }
}

// ---------------------------------------------------------------------------
// PSkewedLorentzian

PSkewedLorentzian::PSkewedLorentzian()
{
  PStartupHandler_SV handler;
  if (ReadStartupFile(handler) != 0) {
    std::cout << std::endl
              << ">> PSkewedLorentzian::PSkewedLorentzian: **WARNING** Reading/parsing spinValve_startup.xml ("
              << handler.GetStartupFilePath() << ") failed." << std::endl;
    fValid = false;
  }
  // Copied even after a failed read: values still at 0 become 101 fields and a range of 10 below,
  // while fValid keeps the failure.
  fNoOfFields = handler.GetNoOfFields();
  fRange = handler.GetRange();

  const char* head = ">> PSkewedLorentzian::PSkewedLorentzian **WARNING**";
  if (fNoOfFields == 0) {
    std::cout << std::endl
              << head << std::endl
              << ">>   Found number of field value == 0. Doesn't make sense, will set it to 101." << std::endl;
    fNoOfFields = 101;
  } else if (fNoOfFields > kMaxNoOfFields) {
    std::cout << std::endl
              << head << std::endl
              << ">>   Found number of field value == " << fNoOfFields << ". Too many, will set it to "
              << kMaxNoOfFields << "." << std::endl;
    fNoOfFields = kMaxNoOfFields;
  } else if (fNoOfFields > 1000) {
    std::cout << std::endl
              << head << std::endl
              << ">>   Found number of field value == " << fNoOfFields << "." << std::endl
              << ">>   This is a very large number! Are you sure?" << std::endl;
  }
  // The range counts half-widths on either side of the peak; at 10 the outermost weight of an odd
  // grid is 1/(1+100), about 0.01.
  if (fRange < 1.0) {
    std::cout << std::endl
              << head << std::endl
              << ">>   Found range value < 1.0 (" << fRange << "). Doesn't make sense, will set it to 10.0."
              << std::endl;
    fRange = 10.0;
  }
}

// The sampling fields are generated in order and summed at once (no list is kept).
double PSkewedLorentzian::operator()(double t, const std::vector<double>& param) const
{
  if (!PluginParamsUsable("PSkewedLorentzian", param, 4, fWarned))
    return 0.0;
  if (t < 0.0)
    return 1.0;
  const double b0 = param[0], beta = param[1], delta = param[2];
  // a half-width of 0 on one side: the specified 0 for Delta = 1, the same
  // for Delta = -1
  if (std::fabs(delta - 1.0) < 1.0e-4 || std::fabs(delta + 1.0) < 1.0e-4)
    return 0.0;
  const double phase = param[3] * kDegToRad;
  const double wLow = beta * (1.0 - delta), wHigh = beta * (1.0 + delta);
  // no width at all: the distribution is the peak field alone
  if (wLow == 0.0 || wHigh == 0.0)
    return std::cos(phase + b0 * kGammaMu * t);

  const double cL = fRange * wLow, cU = fRange * wHigh;
  double sumW = 0.0, sumWS = 0.0;
  const auto add = [&](double b) {
    // Distance from the peak in half-widths of its own side. With b0 = 100, beta = 10 and delta =
    // 0.5 the widths are 5 and 15, so 95 and 115 both get weight 0.5.
    const double x = (b - b0) / (b < b0 ? wLow : wHigh);
    const double w = 1.0 / (1.0 + x * x);
    sumW += w;
    sumWS += w * std::cos(phase + b * kGammaMu * t);
  };
  const unsigned int n = fNoOfFields / 2;
  if (fNoOfFields % 2 == 1) {
    // For 5 fields n is 2, giving offsets of cL and cL/2 below the peak. For a single field n is
    // 0, so neither loop divides by it and only the peak counts.
    for (unsigned int k = n; k >= 1; --k) {
      const double b = b0 - k * cL / n;
      if (b > 0.0)
        add(b);
    }
    add(b0);
    for (unsigned int i = 1; i <= n; ++i)
      add(b0 + i * cU / n);
  } else {
    // An even count has no sample on the peak: 4 fields give half = 2.5 and offsets of 0.2 and 0.6
    // times cL or cU.
    const double half = n + 0.5;
    for (unsigned int k = n; k-- > 0;) {
      const double b = b0 - (k + 0.5) * cL / half;
      if (b > 0.0)
        add(b);
    }
    for (unsigned int i = 0; i < n; ++i)
      add(b0 + (i + 0.5) * cU / half);
  }
  // Dividing by the summed weights keeps the value at t = 0 equal to cos(phase), even when fields
  // at or below zero were left out.
  return sumW > 0.0 ? sumWS / sumW : 0.0;
}

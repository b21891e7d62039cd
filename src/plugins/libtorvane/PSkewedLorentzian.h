// libtorvane: the muon polarisation of a Lorentzian field distribution
// whose half-width differs below and above its peak, sampled at a fixed
// number of fields read from "spinValve_startup.xml".
#ifndef PSKEWED_LORENTZIAN_H
#define PSKEWED_LORENTZIAN_H

#include <vector>

#include "PPluginSupport.h"
#include "PUserFcnBase.h"

// Reads "number_of_fields" and "range".
class PStartupHandler_SV : public PPluginStartupHandler
{
public:
  PStartupHandler_SV();

  void OnStartDocument() override;
  void OnEndDocument() override {}
  void OnStartElement(const char* name, const xml::AttributeList& attributes) override;
  void OnEndElement(const char* name) override;
  void OnCharacters(const char* text) override;

  virtual unsigned int GetNoOfFields() const { return fNoOfFields; }
  virtual double GetRange() const { return fRange; }

private:
  enum EKeyWords { eEmpty, eComment, eNoOfFields, eRange };
  EKeyWords fKey = eEmpty;
  unsigned int fNoOfFields = 0;
  double fRange = 0.0;
};

// Parameters: peak field B0 (G), half-width beta (G), skewness Delta (the
// half-width is beta(1-Delta) below the peak and beta(1+Delta) above it),
// phase (degrees).
class PSkewedLorentzian : public PUserFcnBase
{
public:
  PSkewedLorentzian();

  double operator()(double t, const std::vector<double>& param) const override;
  virtual bool IsValid() const { return fValid; }

  unsigned int GetNoOfFields() const { return fNoOfFields; }
  double GetRange() const { return fRange; }

  // Most sampling fields used; a larger number from the startup file is cut to it.
  static constexpr unsigned int kMaxNoOfFields = 100000;

private:
  bool fValid = true;
  unsigned int fNoOfFields = 0;
  double fRange = 0.0;
  PWarnOnce fWarned;

  static constexpr double fDegToRad = 0.0174532925199432955;
  static constexpr double fTwoPi = 6.28318530717958623;
};

#endif

// libgarnet: Gaussian Kubo-Toyabe relaxation in zero or longitudinal field
// whose width is itself Gaussian-broadened.
#ifndef PGBGLF_H
#define PGBGLF_H

#include <vector>

#include "PPluginSupport.h"
#include "PUserFcnBase.h"

// Parameters: longitudinal field B (G), width Delta0 (1/us), broadening
// ratio Rb (the broadening width is Rb * Delta0).
class PGbGLF : public PUserFcnBase
{
public:
  double operator()(double t, const std::vector<double>& param) const override;

private:
  // The integrand of the longitudinal-field term at tau.
  double pz_GbG_2(double tau, double d, double g, double omega) const;

  PWarnOnce fWarned;
};

#endif

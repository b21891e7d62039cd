// Formulas of the built-in theory functions and the tables of the
// longitudinal-field and dynamic Kubo-Toyabe functions.
//
// Each formula takes its parameter values in the order of the theory table
// and the shifted time t' (microseconds); rates are in 1/us, frequencies in
// MHz, phases in degrees. PTheory resolves parameter indices and the time
// shift and calls these.
#ifndef PTHEORY_FUNCTIONS_H
#define PTHEORY_FUNCTIONS_H

#include <cstddef>
#include <vector>

namespace theoryfcn
{

constexpr double kTwoPi = 6.283185307179586;
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kC = 0.333333333333333; // "one third" as the functions use it
constexpr double kSixth = 0.166666666666667;

double SimpleExp(const double* v, double t);
double GeneralExp(const double* v, double t);
double SimpleGauss(const double* v, double t);
double StaticGaussKT(const double* v, double t);
double StaticLorentzKT(const double* v, double t);
double CombiLGKT(const double* v, double t);
double StrKT(const double* v, double t);
double SpinGlass(const double* v, double t);
double RandomAnisotropicHyperfine(const double* v, double t);
double Abragam(const double* v, double t);
double TFCos(const double* v, double t);
double InternalField(const double* v, double t);
double InternalFieldGK(const double* v, double t);
double InternalFieldLL(const double* v, double t);
double Bessel(const double* v, double t);
double InternalBessel(const double* v, double t);
double SkewedGauss(const double* v, double t);
double StaticNKZF(const double* v, double t);
double StaticNKTF(const double* v, double t);
double DynamicNKZF(const double* v, double t);
double DynamicNKTF(const double* v, double t);
double MuMinusExpTF(const double* v, double t);
// v[0] is the time shift, v[1..n-1] the coefficients; the unshifted time t.
double Polynom(const double* v, std::size_t n, double t);

// Block forms: out[i] = F(v, t[i]) for i < n. The hot functions have loops
// of their own; the others evaluate point by point.
using PScalarFcn = double (*)(const double* v, double t);
using PBlockFcn = void (*)(const double* v, const double* t, unsigned int n, double* out);
template <PScalarFcn F> void BlockOf(const double* v, const double* t, unsigned int n, double* out)
{
  for (unsigned int i = 0; i < n; ++i)
    out[i] = F(v, t[i]);
}
void SimpleExpBlock(const double* v, const double* t, unsigned int n, double* out);
void SimpleGaussBlock(const double* v, const double* t, unsigned int n, double* out);
void StaticGaussKTBlock(const double* v, const double* t, unsigned int n, double* out);
void StaticLorentzKTBlock(const double* v, const double* t, unsigned int n, double* out);
void CombiLGKTBlock(const double* v, const double* t, unsigned int n, double* out);
void TFCosBlock(const double* v, const double* t, unsigned int n, double* out);
void InternalFieldBlock(const double* v, const double* t, unsigned int n, double* out);
void MuMinusExpTFBlock(const double* v, const double* t, unsigned int n, double* out);

// Solves the strong-collision equation G = g + Gamma (g conv G) with the
// trapezoid rule on the grid of g (step h, gh = Gamma h). Large grids use a
// fast online convolution; the Direct form always sums point by point.
void SolveStrongCollision(const std::vector<double>& g, double gh, std::vector<double>& G);
void SolveStrongCollisionDirect(const std::vector<double>& g, double gh, std::vector<double>& G);

// The four longitudinal-field and dynamic Kubo-Toyabe functions.
enum class EKTKind { kStaticGauss, kStaticLorentz, kDynamicGauss, kDynamicLorentz };

// The tables of one theory node for the functions statGssKTLF, statExpKTLF,
// dynGssKTLF and dynExpKTLF. Update is the one step that writes: it
// rebuilds a table only when a parameter value differs (exactly) from the
// one it was built for. Value only reads, so any number of threads may
// evaluate once Update has run for the parameter values; a Value call for
// values the tables do not serve builds a table of its own (correct, slow).
class PKuboToyabeLF
{
public:
  // v: frequency, damping (and hopping rate for the dynamic kinds).
  void Update(EKTKind kind, const double* v);
  bool Serves(EKTKind kind, const double* v) const;
  double Value(EKTKind kind, const double* v, double t) const;
  // Value of every t[i] into out[i], the parameters looked at once.
  void ValueBlock(EKTKind kind, const double* v, const double* t, unsigned int n, double* out) const;

  // Update and Value in one step.
  double StaticGaussKTLF(const double* v, double t) { return UpdateAndValue(EKTKind::kStaticGauss, v, t); }
  double StaticLorentzKTLF(const double* v, double t) { return UpdateAndValue(EKTKind::kStaticLorentz, v, t); }
  double DynamicGaussKTLF(const double* v, double t) { return UpdateAndValue(EKTKind::kDynamicGauss, v, t); }
  double DynamicLorentzKTLF(const double* v, double t) { return UpdateAndValue(EKTKind::kDynamicLorentz, v, t); }

  // v: frequency, damping.
  void CalculateGaussLFIntegral(const double* v);
  void CalculateLorentzLFIntegral(const double* v);
  double GetLFIntegralValue(double t) const;
  // v: frequency, damping, hopping rate; tag 0 Gaussian, 1 Lorentzian.
  void CalculateDynKTLF(const double* v, int tag);
  double GetDynKTLFValue(double t) const;

  // Number of points of the dynamic table for these parameters.
  static unsigned DynKTLFPoints(const double* v, int tag);

  double GetSamplingTime() const { return fSamplingTime; }
  const std::vector<double>& GetLFIntegral() const { return fLFIntegral; }
  double GetDynLFdt() const { return fDynLFdt; }
  const std::vector<double>& GetDynLFFuncValue() const { return fDynLFFuncValue; }
  // How often each table was built (for tests and benchmarks).
  unsigned GetLFIntegralBuilds() const { return fLFIntegralBuilds; }
  unsigned GetDynLFBuilds() const { return fDynLFBuilds; }

private:
  double UpdateAndValue(EKTKind kind, const double* v, double t)
  {
    Update(kind, v);
    return Value(kind, v, t);
  }
  // The table parameters of v for kind (absolute values where the function
  // takes them), and false when the value needs no table.
  static bool TableParams(EKTKind kind, const double* v, double p[3]);
  double TableValue(EKTKind kind, const double* p, double t) const;
  double StaticGaussLFValue(double nu, double sigma, double t) const;
  double StaticLorentzLFValue(double nu, double a, double t) const;

  double fPrevParam[3] = {0, 0, 0};
  double fSamplingTime = 0.001;
  std::vector<double> fLFIntegral;
  double fDynLFdt = 0.0;
  std::vector<double> fDynLFFuncValue;
  unsigned fLFIntegralBuilds = 0;
  unsigned fDynLFBuilds = 0;
};

} // namespace theoryfcn

#endif

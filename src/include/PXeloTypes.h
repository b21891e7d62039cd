// Shared list types, constants and value records of the core library.
#ifndef PXELO_TYPES_H
#define PXELO_TYPES_H

#include <string>
#include <utility>
#include <vector>

using PIntVector = std::vector<int>;
using PUIntVector = std::vector<unsigned int>;
using PDoubleVector = std::vector<double>;
using PStringVector = std::vector<std::string>;
using PIntPair = std::pair<int, int>;
using PIntPairVector = std::vector<PIntPair>;
using PDoublePair = std::pair<double, double>;
using PDoublePairVector = std::vector<PDoublePair>;

constexpr double PXELO_UNDEFINED = -9.9e99;   // undefined real
constexpr int PXELO_UNDEFINED_INT = -1;       // undefined integer / index
constexpr double PXELO_RRF_FREQ_UNDEF = 1.0e10; // unset RRF frequency
constexpr int PXELO_FUNC_OFFSET = 20000;      // "funN" stored as 20000 + N
constexpr int PXELO_MAP_OFFSET = 10000;       // "mapN" read as 10000 + N
constexpr double GAMMA_BAR_MUON = 0.01355388094; // MHz per gauss
constexpr double PXELO_TWO_PI = 6.283185307179586;
constexpr double PXELO_STAT_UNSET = -1.0;     // unset statistic minimum

// Fit and plot types.
constexpr int PXELO_FITTYPE_SINGLE_HISTO = 0;
constexpr int PXELO_FITTYPE_SINGLE_HISTO_RRF = 1;
constexpr int PXELO_FITTYPE_ASYM = 2;
constexpr int PXELO_FITTYPE_ASYM_RRF = 3;
constexpr int PXELO_FITTYPE_MU_MINUS = 4;
constexpr int PXELO_FITTYPE_BNMR = 5;
constexpr int PXELO_FITTYPE_NON_MUSR = 8;

// Values of one run that FUNCTIONS expressions may use: field ("B", gauss),
// energy ("EN", keV; undefined when the run has none) and temperatures
// ("T0", "T1", ...).
struct PMetaData {
  double fField = PXELO_UNDEFINED;
  double fEnergy = PXELO_UNDEFINED;
  PDoubleVector fTemp;
};

#endif

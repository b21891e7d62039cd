// SAVE: the per-run statistics written back, the SECTOR statistics and the
// report files "MINUIT2.OUTPUT" and "MINUIT2.root".
#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <iostream>

#include "PFitter.h"
#include "PFitterFcn.h"
#include "PRunListCollection.h"
#include "PYflHandler.h"
#include "rootio/TFile.h"
#include "rootio/TH1.h"

namespace
{

const std::string kStars(73, '*');
const std::string kDashes(73, '-');

std::string SqlDateTime()
{
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof(buf), "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// Left-aligned general number of the given width and precision.
void Num(std::ostream& out, double v, int width, int prec = 6)
{
  out << std::left << std::setw(width) << std::setprecision(prec) << v;
}

void Text(std::ostream& out, const char* s, int width)
{
  out << std::left << std::setw(width) << s;
}

// value/ndf, or a note when there are no degrees of freedom.
void Ratio(std::ostream& out, double v, unsigned int ndf)
{
  if (ndf == 0)
    out << "undefined (NDF = 0)";
  else
    out << v / ndf;
}

} // namespace

void PFitter::PrepareSector(PDoubleVector& param, PDoubleVector& error)
{
  long freeParams = 0;
  for (double e : error) {
    if (e != 0.0)
      ++freeParams;
  }
  const unsigned int noOfRuns = fYflHandler->GetNoOfRuns();
  for (auto& sector : fSectorList) {
    fRunList->SetFitRange(PDoublePairVector{{sector.GetTimeRangeFirst(0), sector.GetSectorTime()}});
    sector.SetChisq((*fFcn)(param));
    sector.SetNDF(Ndf(static_cast<long>(fRunList->GetTotalNoOfBinsFitted()), freeParams));
    double expected = 0.0;
    PDoubleVector expectedPerRun;
    fFcn->CalcExpectedChiSquare(param, expected, expectedPerRun);
    sector.SetExpectedChisq(expected);
    for (unsigned int j = 0; j < noOfRuns; ++j) {
      const double v =
          fUseChisq ? fRunList->GetSingleRunChisq(param, j) : fRunList->GetSingleRunMaximumLikelihood(param, j);
      sector.SetChisq(v, j);
      if (j < expectedPerRun.size())
        sector.SetExpectedChisq(expectedPerRun[j], j);
    }
    const unsigned int n = expected != 0.0 ? static_cast<unsigned int>(expectedPerRun.size()) : noOfRuns;
    for (unsigned int k = 0; k < n; ++k) {
      const unsigned int d = RunNdf(k);
      if (d != 0)
        sector.SetNDF(d, k);
    }
  }
}

bool PFitter::ExecuteSector(std::ostream& fout)
{
  const char* stat = fUseChisq ? "chisq" : "maxLH";
  fout << "\n" << kStars << "\n SECTOR RESULTS\n" << kStars << "\n";
  for (size_t s = 0; s < fSectorList.size(); ++s) {
    const PSectorChisq& sec = fSectorList[s];
    const unsigned int ndf = sec.GetNDF();
    fout << " Sector " << s + 1 << ": FitRange: " << sec.GetTimeRangeFirst(0) << ", " << sec.GetSectorTime() << "\n";
    fout << " " << stat << " = " << sec.GetChisq() << ", NDF = " << ndf << ", " << stat << "/NDF = ";
    Ratio(fout, sec.GetChisq(), ndf);
    fout << "\n";
    if (sec.GetExpectedChisq() > 0.0) {
      fout << " expected " << stat << " = " << sec.GetExpectedChisq() << ", NDF = " << ndf << ", expected " << stat
           << "/NDF = ";
      Ratio(fout, sec.GetExpectedChisq(), ndf);
      fout << "\n";
    }
    for (unsigned int r = 0; r < sec.GetNoRuns(); ++r) {
      const unsigned int n = sec.GetNDF(r);
      fout << " run block " << r + 1 << " (NDF/red." << stat;
      if (sec.GetExpectedChisq() > 0.0)
        fout << "/red." << stat << "_e";
      fout << ") = (" << n << "/";
      Ratio(fout, sec.GetChisq(r), n);
      if (sec.GetExpectedChisq() > 0.0) {
        fout << "/";
        Ratio(fout, sec.GetExpectedChisq(r), n);
      }
      fout << ")\n";
    }
    fout << "++++\n";
  }
  return true;
}

bool PFitter::ExecuteSave(bool firstSave)
{
  if (!fMinimum) {
    std::cout << "\n>> PFitter::ExecuteSave(): nothing to be saved ...";
    return false;
  }
  const mn2::MnUserParameterState& state = fMinimum->UserState();
  if (!state.IsValid()) {
    std::cerr << "\n>> PFitter::ExecuteSave: **WARNING** Minuit2 User Parameter State is not valid, i.e. nothing to "
                 "be saved\n";
    return false;
  }

  fParamList = *fYflHandler->GetYflParamList();
  PDoubleVector param;
  for (const auto& p : fParamList)
    param.push_back(p.fValue);

  double expected = 0.0;
  PDoubleVector expectedPerRun;
  fFcn->CalcExpectedChiSquare(param, expected, expectedPerRun);
  const unsigned int noOfRuns = fYflHandler->GetNoOfRuns();
  PDoubleVector minPerRun;
  for (unsigned int j = 0; j < noOfRuns; ++j)
    minPerRun.push_back(fUseChisq ? fRunList->GetSingleRunChisq(param, j)
                                  : fRunList->GetSingleRunMaximumLikelihood(param, j));

  PYflStatisticStructure* statistic = fYflHandler->GetYflStatistic();
  if (expected != 0.0) {
    PUIntVector ndfPerRun;
    for (unsigned int k = 0; k < expectedPerRun.size(); ++k)
      ndfPerRun.push_back(RunNdf(k));
    statistic->fMinPerHisto = minPerRun;
    statistic->fMinExpected = expected;
    statistic->fMinExpectedPerHisto = expectedPerRun;
    statistic->fNdfPerHisto = ndfPerRun;
  } else if (noOfRuns > 1) {
    PUIntVector ndfPerRun;
    for (unsigned int k = 0; k < noOfRuns; ++k)
      ndfPerRun.push_back(RunNdf(k));
    statistic->fMinPerHisto = minPerRun;
    statistic->fNdfPerHisto = ndfPerRun;
  }

  if (fSectorRequested) {
    PDoubleVector error;
    for (const auto& p : fParamList)
      error.push_back(p.fStep);
    PrepareSector(param, error);
  }

  std::cout << ">> PFitter::ExecuteSave(): will write minuit2 output file ..." << std::endl;
  std::ofstream fout("MINUIT2.OUTPUT", firstSave ? std::ios::out | std::ios::trunc : std::ios::out | std::ios::app);
  if (!fout.is_open()) {
    std::cerr << "\n**ERROR** PFitter::ExecuteSave() couldn't open MINUIT2.OUTPUT file\n";
    return false;
  }
  const std::string dateTime = SqlDateTime();
  const std::string& fileName = fYflHandler->GetFileName();

  fout << "\n" << kStars << "\n";
  fout << " xelofit MINUIT2 output file from " << fileName << " - " << dateTime << "\n";
  fout << kStars << "\n\n";
  fout << " elapsed times:\n";
  for (const auto& t : fTimingList)
    fout << "   " << t << "\n";
  fTimingList.clear();
  fout << "\n" << kStars << "\n\n";
  fout << " Fval() = " << state.Fval() << ", Edm() = " << state.Edm() << ", NFcn() = " << state.NFcn() << "\n";
  fout << "\n" << kStars << "\n\n";

  fParamList = *fYflHandler->GetYflParamList();
  size_t L = 10;
  for (const auto& p : fParamList) {
    if (p.fName.size() > L)
      L = p.fName.size() + 1;
  }
  fout << " PARAMETERS\n" << kDashes << "\n";
  fout << std::string(25, ' ') << std::string(L - 3, ' ') << "Parabolic           Minos\n";
  fout << " No   Name" << std::string(L - 3, ' ') << "Value      Error      Negative    Positive    Limits\n";
  for (size_t i = 0; i < fParamList.size(); ++i) {
    const PYflParamStructure& p = fParamList[i];
    fout << std::right << std::setw(3) << i + 1 << "   " << p.fName << std::string(L - p.fName.size() + 1, ' ');
    Num(fout, p.fValue, 10);
    fout << " ";
    if (p.fStep == 0.0 || i >= fUserParams.NParameters()) {
      Text(fout, "---", 10);
    } else {
      Num(fout, fUserParams.Error(static_cast<unsigned int>(i)), 10);
      fout << " ";
    }
    if (p.fPosErrorPresent) {
      Num(fout, p.fStep, 12);
      Num(fout, p.fPosError, 11);
      fout << " ";
    } else {
      Text(fout, "---", 12);
      Text(fout, "---", 12);
    }
    if (p.fNoOfParams >= 6) {
      if (p.fLowerBoundaryPresent)
        Num(fout, p.fLowerBoundary, 7);
      else
        Text(fout, "---", 7);
      if (p.fUpperBoundaryPresent)
        Num(fout, p.fUpperBoundary, 7);
      else
        Text(fout, "---", 7);
    } else {
      Text(fout, "---", 7);
      Text(fout, "---", 7);
    }
    fout << "\n";
  }
  fout << std::right << std::setprecision(6);

  fout << "\n" << kStars << "\n COVARIANCE MATRIX\n" << kDashes << "\n";
  const mn2::MnUserCovariance& cov = state.Covariance();
  const unsigned int n = cov.Nrow();
  if (state.HasCovariance()) {
    fout << "from " << n << " free parameters\n";
    for (unsigned int r = 0; r < n; ++r) {
      for (unsigned int c = 0; c < r; ++c) {
        const double v = cov.Data()[r * (r + 1) / 2 + c];
        if (v > 0.0) {
          fout << " ";
          Num(fout, v, 13);
        } else {
          Num(fout, v, 14);
        }
      }
      fout << "\n";
    }
  } else {
    fout << " no covariance matrix available\n";
  }

  fout << "\n" << kStars << "\n CORRELATION COEFFICIENTS\n" << kDashes << "\n";
  if (!state.HasGlobalCC() || !state.HasCovariance()) {
    fout << " no correlation coefficients available\n";
  } else {
    std::vector<unsigned int> corrList;
    for (unsigned int i = 0; i < fParamList.size() && i < fUserParams.NParameters(); ++i) {
      if (fParamList[i].fStep != 0.0 && fYflHandler->ParameterInUse(i) > 0 && !fUserParams.Parameter(i).IsFixed())
        corrList.push_back(i);
    }
    fout << " No   Global       ";
    for (unsigned int i : corrList) {
      fout << std::left << std::setw(9) << i + 1;
    }
    fout << "\n";
    if (corrList.size() != n) {
      std::cerr << "\n**SEVERE ERROR** in PFitter::ExecuteSave(): minuit2 and xelofit book keeping to not "
                   "correspond! Unable to write correlation matrix.\n";
    } else {
      rootio::TH2D hcorr("hcorr", "Minuit2 Output Correlation Matrix for " + fileName + " - " + dateTime,
                         static_cast<int>(n), 0.0, static_cast<double>(n), static_cast<int>(n), 0.0,
                         static_cast<double>(n));
      const std::vector<double>& gcc = state.GlobalCC().GlobalCC();
      for (unsigned int i = 0; i < n; ++i) {
        fout << " " << std::left << std::setw(5) << corrList[i] + 1;
        Num(fout, i < gcc.size() ? gcc[i] : 0.0, 12);
        for (unsigned int j = 0; j < n; ++j) {
          if (i == j) {
            fout << std::left << std::setw(9) << " 1.0 ";
            hcorr.Fill(i, i, 1.0);
            continue;
          }
          const double ei = fUserParams.Error(corrList[i]);
          const double ej = fUserParams.Error(corrList[j]);
          double c = 0.0;
          if (ei == 0.0 || ej == 0.0) {
            std::cerr << "\n**SEVERE ERROR** in PFitter::ExecuteSave(): parameter no "
                      << (ei == 0.0 ? corrList[i] : corrList[j]) + 1
                      << " has an error == 0. Cannot correctly handle the correlation matrix.\n";
          } else {
            c = cov(std::max(i, j), std::min(i, j)) / (ei * ej);
          }
          hcorr.Fill(i, j, c);
          const int prec = c < 0.01 ? 2 : 4;
          if (c > 0.0) {
            fout << " ";
            Num(fout, c, 7, prec);
          } else {
            Num(fout, c, 8, prec);
          }
          fout << " ";
        }
        fout << "\n";
      }
      fout << std::right << std::setprecision(6);
      // The canvas "ccorr" cannot be stored; the histogram it draws is
      // written under both keys.
      rootio::TFile root;
      if (root.Create("MINUIT2.root", "", 101).ok()) {
        if (!root.WriteObject(hcorr, "ccorr").ok() || !root.WriteObject(hcorr, "hcorr").ok() || !root.Close().ok())
          std::cerr << "\n**ERROR** PFitter::ExecuteSave() couldn't write MINUIT2.root\n";
      } else {
        std::cerr << "\n**ERROR** PFitter::ExecuteSave() couldn't create MINUIT2.root\n";
      }
    }
  }

  fout << "\n" << kStars << "\n chisq/maxLH RESULT \n" << kStars << "\n";
  const PYflGlobalBlock* global = fYflHandler->GetYflGlobal();
  double start = global->GetFitRange(0), end = global->GetFitRange(1);
  if (start == PXELO_UNDEFINED && noOfRuns > 0) {
    start = (*fYflHandler->GetYflRunList())[0].GetFitRange(0);
    end = (*fYflHandler->GetYflRunList())[0].GetFitRange(1);
  }
  fout << " Time Range: " << start << ", " << end << "\n";
  fout << std::fixed;
  const double min = statistic->fMin;
  const unsigned int ndf = statistic->fNdf;
  const char* stat = fUseChisq ? "chisq" : "maxLH";
  fout << " " << stat << "   = " << std::setprecision(4) << min << ", NDF = " << ndf << ", " << stat
       << "/NDF   = " << std::setprecision(6);
  Ratio(fout, min, ndf);
  fout << "\n";
  if (statistic->fMinExpected > 0.0) {
    fout << " " << stat << "_e = " << std::setprecision(4) << statistic->fMinExpected << ", NDF = " << ndf << ", "
         << stat << "_e/NDF = " << std::setprecision(6);
    Ratio(fout, statistic->fMinExpected, ndf);
    fout << "\n";
  }
  if (fSectorRequested)
    ExecuteSector(fout);
  fout << "\n" << kStars << "\n DONE \n" << kStars << "\n\n";
  fout.close();
  return !fout.fail();
}

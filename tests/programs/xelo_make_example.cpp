// Writes a synthetic transverse-field run and its fit description: nHisto
// positron histograms around the ring (phases 360/nHisto apart) of
//   N_i(t) = B_i + N0_i exp(-t/tau) (1 + A exp(-(sigma t)^2/2) cos(2 pi f t + phi_i))
// with Poisson noise from a fixed seed, so the same arguments always give
// the same files.
//
// usage: xelo_make_example <out-dir> <run-name> [--format kxn-bin|kxn-rqv|root-npp|xelo-root] [--histos n]
//                          [--bins n] [--seed s] [--commands text] [--asymmetry] [--maxlh] [--fixbkg]
//                          [--freq MHz] [--rrf MHz packing] [--sigma 1/us] [--temp K] [--mumin | --bnmr]
//                          [--t0 bin] [--prompt counts] [--runs n]
// --t0: the time-zero bin (default 250); --prompt: a prompt peak of that
// height at t0 (a Gaussian of 0.8 bins), drawn apart from the other counts
// so that every other bin keeps its value.
// --runs n: a global fit of n runs, one data file each (<run-name>_1 ..
// <run-name>_n, seeds seed, seed + 1, ...; N0 and phases differ a little
// from run to run): shared asymmetry, rate and frequency, per histogram its
// own N0, background and phase. Single-histogram TF runs only.
// The fit description always matches what the data file stores: a KXN-BIN
// file holds at most 65536 bins in all, and its writer packs larger
// histograms (bins, t0, good bins and bin width); the fit description then
// takes the stored values.
// --asymmetry: the pairs of histograms i and i + nHisto/2 fitted as
// forward and backward, with one alpha and a phase per pair.
// --rrf: the asymmetry fitted in the rotating frame (fit type 3, RRF phase
// 0, N0 equal in all histograms): the fit's frequency is then freq - rrf.
// --mumin: negative muons (fit type 4), one run per histogram of
//   N_i(t) = B_i + N0_i exp(-t/tau_mu) (1 + A exp(-lambda t) cos(2 pi f t + phi_i))
// with tau_mu = 2.03 us and lambda = sigma; --bnmr: beta-NMR helicities
// (fit type 5), one run per four histograms (forward and backward of the
// positive, then of the negative helicity) of
//   f = B + N(t) (1 + x), b = B + alpha N(t) (1 - x), x = +-P(t)/2,
//   P(t) = A exp(-(sigma t)^2/2) cos(2 pi f t + phi), alpha = 1.07.
// Both also write <run-name>.counts, the counts as text for an independent
// fit: a line "res_ns t0 bins histos", then one line per bin.
// The formats ascii, db and dat write x/y data instead (fit type 8):
//   y = 2.0 exp(-0.01 x) for x = 10, 20, ..., 400, errors 0.02 with
// Gaussian noise of that size.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../kxn/KxnFixtures.h"
#include "PXeloVersion.h"
#include "TXeloRunHeader.h"
#include "TZgoRunHeader.h"
#include "TZgoRunHeaderIO.h"
#include "XeLO_td_KXN_bin.h"
#include "rootio/TFile.h"
#include "rootio/TFolder.h"
#include "rootio/TH1.h"

namespace
{

constexpr double kTau = 2.1969811;
constexpr double kPi = 3.14159265358979323846;

struct Spec {
  std::string dir, name, format = "kxn-bin", commands = "MIGRAD\nHESSE\nMINOS\nSAVE\n";
  int histos = 4, bins = 12000;
  unsigned int seed = 4711;
  bool asymmetry = false, maxlh = false, fixBkg = false;
  double resNs = 0.78125;                             // bin width
  int t0 = 250;                                       // time-zero bin
  double asym = 0.22, sigma = 0.35, freqMHz = 1.3555; // 100 G
  double rrfMHz = 0.0;
  int rrfPacking = 0;
  double tempK = 10.0;     // sample temperature in the run header
  double prompt = 0.0;     // height of the prompt peak at t0
  std::string kind = "tf"; // "tf", "mumin", "bnmr"
  int runs = 1;            // data files of a global fit (--runs)
  int run = 0;             // the run being written, from 0
};

// What a data file stores: the bin width, t0, the good bins and the number
// of bins per histogram (a KXN-BIN writer may pack them).
struct Stored {
  double resNs;
  int t0, firstGood, lastGood, bins;
};

Stored AsWritten(const Spec& s)
{
  return {s.resNs, s.t0, s.t0 + 5, s.bins - 1, s.bins};
}

// The data file of run k (from 0).
std::string RunName(const Spec& s, int k)
{
  return s.runs == 1 ? s.name : s.name + "_" + std::to_string(k + 1);
}

constexpr double kTauMu = 2.03;     // negative muons
constexpr double kAlphaBnmr = 1.07; // backward over forward counts

bool IsXY(const Spec& s)
{
  return s.format == "ascii" || s.format == "db" || s.format == "dat";
}

// x/y data: x, y, error of y.
struct XYPoint {
  double x, y, e;
};

std::vector<XYPoint> XYData(const Spec& s)
{
  std::mt19937 gen(s.seed);
  std::normal_distribution<double> noise(0.0, 0.02);
  std::vector<XYPoint> p;
  for (int i = 1; i <= 40; ++i) {
    const double x = 10.0 * i;
    p.push_back({x, 2.0 * std::exp(-0.01 * x) + noise(gen), 0.02});
  }
  return p;
}

bool WriteXY(const Spec& s, const std::string& path)
{
  std::ofstream out(path);
  const auto pts = XYData(s);
  char buf[160];
  if (s.format == "ascii") {
    out << "# synthetic relaxation-rate scan\nHEADER\ntitle: synthetic x/y data\nx-axis-title: B (G)\n"
           "y-axis-title: rate (1/us)\nDATA\n";
    for (const auto& q : pts) {
      std::snprintf(buf, sizeof(buf), "%.6g, %.9g, %.6g\n", q.x, q.y, q.e);
      out << buf;
    }
  } else if (s.format == "db") {
    out << "TITLE\nsynthetic x/y data\nAbstract\n  made by xelo_make_example\nLABELS\nB (G)\nrate (1/us)\n"
           "Data B rate\n";
    int run = 0;
    for (const auto& q : pts) {
      ++run;
      std::snprintf(buf, sizeof(buf), "%.6g, 0.1, 0.1, %.9g, %.6g, %.6g, point %d\n", q.x, q.y, q.e, q.e, run);
      out << buf;
    }
  } else {
    out << "# synthetic x/y data\nB\tBErr\trate\trateErr\n";
    for (const auto& q : pts) {
      std::snprintf(buf, sizeof(buf), "%.6g\t0.1\t%.9g\t%.6g\n", q.x, q.y, q.e);
      out << buf;
    }
  }
  return static_cast<bool>(out);
}

std::string YflXY(const Spec& s)
{
  const std::string upper = s.format == "ascii" ? "ASCII" : s.format == "db" ? "DB" : "DAT";
  std::ostringstream y;
  y << "Synthetic x/y data in " << upper << "\n";
  y << "FITPARAMETER\n";
  y << "        1 Ampl        1.8       0.01      none\n";
  y << "        2 Rate        0.012     0.001     none\n";
  y << "\nTHEORY\nasymmetry  1\nsimplExpo  2          (rate)\n";
  y << "\nGLOBAL\nfittype         8\n";
  y << "\nRUN " << s.name << " VUQ KXN " << upper << "   (name beamline institute data-file-format)\n";
  y << "xy-data         " << (s.format == "ascii" ? "1 2" : "B rate") << "\n";
  y << "fit             0 500\npacking         1\n";
  y << "\nCOMMANDS\n" << s.commands;
  y << "\nPLOT 8\nruns     1\nrange    0 500\n";
  y << "\nSTATISTIC --- 2026-12-21 10:00:00\n*** FIT DID NOT CONVERGE ***\n";
  return y.str();
}

// RQV file (T4 kind, 0.78125 ns) built byte by byte: one histogram tag
// per histogram, its counts behind its tag record.
bool WriteRqv(const Spec& s, const std::vector<std::vector<int>>& histos, const std::string& path)
{
  kxnfix::Rqv r(kxnfix::kT4);
  r.settings.I32(36, 800);
  for (int h = 0; h < s.histos; ++h)
    r.selection += (h > 0 ? " " : "") + std::to_string(h);
  for (int h = 0; h < s.histos; ++h)
    r.Histo(h, "det" + std::to_string(h + 1), 0, s.bins - 1, s.t0, s.t0 + 5, s.bins - 1);
  kxnfix::Bytes b = r.Build();
  size_t at = 512 + static_cast<size_t>(kxnfix::kT4.settingsSize + kxnfix::kT4.statisticSize);
  for (int t = 0; t < kxnfix::kT4.tags; ++t) {
    at += 60;
    if (t < s.histos) {
      for (int ch = 0; ch < s.bins; ++ch)
        b.I32(at + 4 * static_cast<size_t>(ch), histos[static_cast<size_t>(t)][static_cast<size_t>(ch)]);
      at += 4 * static_cast<size_t>(s.bins);
    }
  }
  kxnfix::WriteFile(path, b);
  return std::filesystem::file_size(path) == b.d.size();
}

double Counts(const Spec& s, int h, int bin, double& n0, double& bkg, double& phase)
{
  if (s.kind == "mumin") {
    n0 = 900.0 + 60.0 * h;
    bkg = 4.0 + 0.5 * h;
    phase = 10.0 + 360.0 * h / s.histos;
    const double t = (bin - s.t0) * s.resNs / 1000.0;
    if (t < 0.0)
      return bkg;
    return bkg +
           n0 * std::exp(-t / kTauMu) *
               (1.0 + s.asym * std::exp(-s.sigma * t) * std::cos(2.0 * kPi * s.freqMHz * t + phase * kPi / 180.0));
  }
  if (s.kind == "bnmr") {
    n0 = 900.0;
    bkg = 4.0;
    phase = 10.0;
    const double t = (bin - s.t0) * s.resNs / 1000.0;
    if (t < 0.0)
      return bkg;
    const double P =
        s.asym * std::exp(-0.5 * s.sigma * s.sigma * t * t) * std::cos(2.0 * kPi * s.freqMHz * t + phase * kPi / 180.0);
    const double x = (h % 4 < 2 ? 0.5 : -0.5) * P;
    const double N = n0 * std::exp(-t / kTau);
    return h % 2 == 0 ? bkg + N * (1.0 + x) : bkg + kAlphaBnmr * N * (1.0 - x);
  }
  // counts per bin at t = 0; equal in the rotating frame, whose raw
  // asymmetry (before alpha) is rotated
  n0 = 900.0 + (s.rrfPacking > 0 ? 0.0 : 60.0 * h) + 7.0 * (s.run % 11);
  bkg = 4.0 + 0.5 * h; // counts per bin
  phase = 10.0 + 360.0 * h / s.histos + 3.0 * (s.run % 13);
  const double t = (bin - s.t0) * s.resNs / 1000.0;
  if (t < 0.0)
    return bkg;
  const double a =
      s.asym * std::exp(-0.5 * s.sigma * s.sigma * t * t) * std::cos(2.0 * kPi * s.freqMHz * t + phase * kPi / 180.0);
  return bkg + n0 * std::exp(-t / kTau) * (1.0 + a);
}

std::vector<std::vector<int>> Histos(const Spec& s)
{
  std::mt19937 gen(s.seed + static_cast<unsigned int>(s.run));
  std::vector<std::vector<int>> histos;
  for (int h = 0; h < s.histos; ++h) {
    std::vector<int> v(static_cast<size_t>(s.bins));
    for (int b = 0; b < s.bins; ++b) {
      double n0, bkg, phase;
      std::poisson_distribution<int> p(Counts(s, h, b, n0, bkg, phase));
      v[static_cast<size_t>(b)] = p(gen);
    }
    if (s.prompt > 0.0) {
      std::mt19937 promptGen(s.seed + 7919u * static_cast<unsigned int>(h + 1));
      for (int b = std::max(0, s.t0 - 4); b <= std::min(s.bins - 1, s.t0 + 4); ++b) {
        const double z = (b - s.t0) / 0.8;
        std::poisson_distribution<int> p(s.prompt * std::exp(-0.5 * z * z));
        v[static_cast<size_t>(b)] += p(promptGen);
      }
    }
    histos.push_back(v);
  }
  return histos;
}

// The older ROOT layout (ROOT-NPP): run header in RunInfo, histograms
// hDecayNN (histogram NN + 1) in histos/DecayAnaModule.
bool WriteRoot(const Spec& s, const std::string& path)
{
  const auto histos = Histos(s);
  rootio::TFolder runInfo("RunInfo", "run info");
  TZgoRunHeader hdr;
  hdr.SetRunTitle("synthetic TF run 100 G");
  hdr.SetZgoSetup("example");
  hdr.SetRunNumber(2026);
  hdr.SetStartTime(1797847200);
  hdr.SetStopTime(1797850800);
  hdr.SetSampleTemperature(static_cast<float>(s.tempK), 0.1f);
  hdr.SetSampleBField(100.0f, 0.5f);
  hdr.SetImpEnergy(20.0f);
  hdr.SetModeratorHV(15.0f, 0.01f);
  hdr.SetTimeResolution(static_cast<float>(s.resNs));
  hdr.SetNHist(s.histos);
  double t0[32];
  for (int i = 0; i < 32; ++i)
    t0[i] = s.t0;
  hdr.SetTimeZero(t0);
  runInfo.AddFolder("Header", "")->Add(TZgoRunHeaderIO::ToRecord(hdr));
  rootio::TFolder folder("histos", "histograms");
  rootio::TFolder* decay = folder.AddFolder("DecayAnaModule", "");
  for (int h = 0; h < s.histos; ++h) {
    char name[32];
    std::snprintf(name, sizeof(name), "hDecay%02d", h);
    auto histo = std::make_unique<rootio::TH1F>(name, name, s.bins, 0.0, static_cast<double>(s.bins));
    for (int b = 0; b < s.bins; ++b)
      histo->SetBinContent(b + 1, histos[static_cast<size_t>(h)][static_cast<size_t>(b)]);
    decay->Add(std::move(histo));
  }
  rootio::TFile f;
  bool ok = f.Create(path).ok();
  if (ok) {
    f.AddStreamerInfo(TZgoRunHeaderIO::StatsStreamerInfo());
    f.AddStreamerInfo(TZgoRunHeaderIO::HeaderStreamerInfo());
    ok = f.WriteObject(runInfo).ok() && f.WriteObject(folder).ok();
    ok = f.Close().ok() && ok;
  }
  if (!ok)
    std::cerr << "xelo_make_example: couldn't write " << path << "\n";
  return ok;
}

// The XeloRoot layout: the typed run header in RunHeader, histograms
// hDecayNNN (histogram NNN) in histos/DecayAnaModule.
bool WriteXeloRoot(const Spec& s, const std::string& path)
{
  const auto histos = Histos(s);
  TXeloRunHeader hdr(true);
  hdr.Set("RunInfo/Version", "xelo_make_example 1");
  hdr.Set("RunInfo/Generic Validator URL", "http://example.org/generic.xsd");
  hdr.Set("RunInfo/Specific Validator URL", "http://example.org/specific.xsd");
  hdr.Set("RunInfo/Generator", "xelo_make_example");
  hdr.Set("RunInfo/File Name", s.name + ".root");
  hdr.Set("RunInfo/Run Title", "synthetic TF run 100 G");
  hdr.Set("RunInfo/Run Number", 2026);
  hdr.Set("RunInfo/Run Start Time", "2026-12-21 10:00:00");
  hdr.Set("RunInfo/Run Stop Time", "2026-12-21 11:00:00");
  hdr.Set("RunInfo/Laboratory", "KXN");
  hdr.Set("RunInfo/Instrument", "VUQ");
  hdr.Set("RunInfo/Muon Beam Momentum", TXeloRunPhysicalQuantity("Muon Beam Momentum", 28.0, "MeV/c"));
  hdr.Set("RunInfo/Muon Species", "positive muons");
  hdr.Set("RunInfo/Muon Source", "target E");
  hdr.Set("RunInfo/Muon Spin Angle", TXeloRunPhysicalQuantity("Muon Spin Angle", 90.0, "degree"));
  hdr.Set("RunInfo/Setup", "example");
  hdr.Set("RunInfo/Comment", "synthetic");
  hdr.Set("RunInfo/Sample Name", "Ag foil");
  hdr.Set("RunInfo/Sample Temperature", TXeloRunPhysicalQuantity("Sample Temperature", s.tempK, s.tempK, 0.1, "K"));
  hdr.Set("RunInfo/Sample Magnetic Field", TXeloRunPhysicalQuantity("Sample Magnetic Field", 100.0, "G"));
  hdr.Set("RunInfo/No of Histos", s.histos);
  hdr.Set("RunInfo/Time Resolution", TXeloRunPhysicalQuantity("Time Resolution", s.resNs, "ns"));
  hdr.Set("RunInfo/RedGreen Offsets", TIntVector(std::vector<int>{0}));
  for (int h = 1; h <= s.histos; ++h) {
    char det[64];
    std::snprintf(det, sizeof(det), "DetectorInfo/Detector%03d/", h);
    hdr.Set(std::string(det) + "Time Zero Bin", static_cast<double>(s.t0));
    hdr.Set(std::string(det) + "First Good Bin", s.t0 + 5);
    hdr.Set(std::string(det) + "Last Good Bin", s.bins - 1);
  }
  rootio::TFolder runHeader("RunHeader", "XeloRoot run header");
  if (!hdr.FillFolder(&runHeader))
    return false;
  rootio::TFolder folder("histos", "histograms");
  rootio::TFolder* decay = folder.AddFolder("DecayAnaModule", "");
  for (int h = 0; h < s.histos; ++h) {
    char name[32];
    std::snprintf(name, sizeof(name), "hDecay%03d", h + 1);
    auto histo = std::make_unique<rootio::TH1F>(name, name, s.bins, 0.0, static_cast<double>(s.bins));
    for (int b = 0; b < s.bins; ++b)
      histo->SetBinContent(b + 1, histos[static_cast<size_t>(h)][static_cast<size_t>(b)]);
    decay->Add(std::move(histo));
  }
  rootio::TFile f;
  bool ok = f.Create(path).ok();
  if (ok) {
    ok = f.WriteObject(runHeader).ok() && f.WriteObject(folder).ok();
    ok = f.Close().ok() && ok;
  }
  if (!ok)
    std::cerr << "xelo_make_example: couldn't write " << path << "\n";
  return ok;
}

bool WriteKxn(const Spec& s, const std::string& path, Stored& stored)
{
  XeLO_td_KXN_bin kxn;
  const auto histos = Histos(s);
  std::vector<std::string> names;
  for (int h = 0; h < s.histos; ++h)
    names.push_back("det" + std::to_string(h + 1));
  kxn.put_runNumber_int(2026);
  kxn.put_sample("Ag foil");
  char temp[32];
  std::snprintf(temp, sizeof(temp), "%.1fK", s.tempK);
  kxn.put_temp(temp);
  kxn.put_field("100G");
  kxn.put_orient("TF");
  kxn.put_setup("example");
  kxn.put_comment("synthetic TF run 100 G");
  kxn.put_timeStart_vector({"21-DEC-26", "10:00:00"});
  kxn.put_timeStop_vector({"21-DEC-26", "11:00:00"});
  kxn.put_binWidth_ns(s.resNs);
  if (s.format == "kxn-rqv") {
    stored = AsWritten(s);
    return WriteRqv(s, histos, path);
  }
  // t0 and the first good bin first: the writer packs them with the
  // histograms; the last good bin can only be set afterwards, packed alike
  for (int h = 0; h < s.histos; ++h) {
    kxn.put_t0_int(h, s.t0);
    kxn.put_firstGood_int(h, s.t0 + 5);
  }
  if (kxn.put_histo_array_int(histos) != 0) {
    std::cerr << "xelo_make_example: " << kxn.WriteStatus() << "\n";
    return false;
  }
  const int packed = std::max(1, static_cast<int>(std::lround(kxn.get_binWidth_ns() / s.resNs)));
  for (int h = 0; h < s.histos; ++h)
    kxn.put_lastGood_int(h, (s.bins - 1) / packed);
  kxn.put_histoNames_vector(names);
  stored = {kxn.get_binWidth_ns(), kxn.get_t0_int(0), kxn.get_firstGood_int(0), kxn.get_lastGood_int(0),
            kxn.get_histoLength_bin()};
  const int rc = kxn.writebin(path.c_str());
  if (rc != 0) {
    std::cerr << "xelo_make_example: " << kxn.WriteStatus() << "\n";
    return false;
  }
  return true;
}

// The counts as text for an independent fit.
bool WriteCounts(const Spec& s, const std::string& path)
{
  const auto histos = Histos(s);
  std::ofstream out(path);
  out << s.resNs << " " << s.t0 << " " << s.bins << " " << s.histos << "\n";
  for (int b = 0; b < s.bins; ++b) {
    for (int h = 0; h < s.histos; ++h)
      out << (h ? " " : "") << histos[static_cast<size_t>(h)][static_cast<size_t>(b)];
    out << "\n";
  }
  out.close();
  return static_cast<bool>(out);
}

// Bins of the generator in one stored bin.
int PackedBy(const Spec& s, const Stored& st)
{
  return std::max(1, static_cast<int>(std::lround(st.resNs / s.resNs)));
}

// Fit range end: 10 stored bins before the last good one.
double FitEnd(const Stored& st)
{
  return (st.lastGood + 1 - st.t0 - 10) * st.resNs / 1000.0;
}

// Negative muons and beta-NMR helicities.
std::string YflOtherKinds(const Spec& s, const Stored& st)
{
  std::ostringstream y;
  const int e = PackedBy(s, st);
  const int h = s.histos;
  const bool mu = s.kind == "mumin";
  y << "Synthetic " << (mu ? "negative-muon" : "beta-NMR") << " run, " << h << " histograms of " << s.bins
    << " bins\nFITPARAMETER\n";
  int no = 1;
  auto par = [&](const std::string& name, double value, double step) {
    char buf[160];
    std::snprintf(buf, sizeof(buf), "%9d %-11s %-9g %-9g none\n", no++, name.c_str(), value, step);
    y << buf;
  };
  if (mu) {
    par("Tau", 2.0, 0.01);
    par("Asym", 0.2, 0.01);
    par("Lambda", 0.3, 0.01);
    par("Freq", 1.35, 0.001);
    for (int i = 0; i < h; ++i) {
      double n0, bkg, phase;
      Counts(s, i, 0, n0, bkg, phase);
      par("N0_" + std::to_string(i + 1), std::round(e * n0 * 0.95), 1.0);
      par("Bkg_" + std::to_string(i + 1), std::round(e * bkg), 0.1);
      par("Ph_" + std::to_string(i + 1), phase + 5.0, 1.0);
    }
    y << "\nTHEORY\nmuMinusExpTF map1 1 2 3 map2 4\n+\nconst map3\n";
  } else {
    // no alpha parameter: the helicity difference hardly depends on it,
    // the run model estimates it from the counts
    par("Asym", 0.2, 0.01);
    par("Sigma", 0.3, 0.01);
    par("Freq", 1.35, 0.001);
    par("Phase", 15.0, 1.0);
    y << "\nTHEORY\nasymmetry 1\nsimpleGss 2\nTFieldCos 4 3\n";
  }
  y << "\nGLOBAL\nfittype         " << (mu ? 4 : 5) << "\n";
  y << "fit             0.01  " << FitEnd(st) << "\npacking         1\n";
  const std::string upper = s.format == "root-npp" ? "ROOT-NPP" : s.format == "xelo-root" ? "XELO-ROOT" : "KXN-BIN";
  const int runs = mu ? h : h / 4;
  for (int i = 0; i < runs; ++i) {
    y << "\nRUN " << s.name << " VUQ KXN " << upper << "\n";
    if (mu) {
      y << "map             " << 5 + 3 * i << " " << 7 + 3 * i << " " << 6 + 3 * i << " 0 0 0 0 0 0 0\n";
      y << "forward         " << i + 1 << "\nt0              " << st.t0 << ".0\n";
      y << "data            " << st.firstGood << " " << st.lastGood << "\n";
    } else {
      y << "forward         " << 4 * i + 1 << " " << 4 * i + 3 << "\nbackward        " << 4 * i + 2 << " " << 4 * i + 4
        << "\nbackground      " << 20 / e << " " << 200 / e << "  " << 20 / e << " " << 200 / e << "\nt0              ";
      for (int k = 0; k < 4; ++k)
        y << st.t0 << ".0 ";
      y << "\ndata            " << st.firstGood << " " << st.lastGood << " " << st.firstGood << " " << st.lastGood
        << "\n";
    }
  }
  y << "\nCOMMANDS\n" << s.commands;
  y << "\nPLOT " << (mu ? 4 : 5) << "\nruns     1\nrange    0 9.0\n";
  y << "\nSTATISTIC --- 2026-12-21 10:00:00\n*** FIT DID NOT CONVERGE ***\n";
  return y.str();
}

std::string Yfl(const Spec& s, const Stored& st)
{
  if (s.kind != "tf")
    return YflOtherKinds(s, st);
  std::ostringstream y;
  const int h = s.histos;
  y << "Synthetic TF run, 100 G, " << h << " histograms of " << s.bins << " bins\n";
  y << "###############################################################\n";
  y << "FITPARAMETER\n";
  y << "#      No Name        Value     Step      Pos_Error  Boundaries\n";
  int no = 1;
  auto par = [&](const std::string& name, double value, double step) {
    char buf[160];
    std::snprintf(buf, sizeof(buf), "%9d %-11s %-9g %-9g none\n", no++, name.c_str(), value, step);
    y << buf;
  };
  const double res = s.resNs; // N0 and background per ns: the same when packed
  if (!s.asymmetry) {
    par("Asym", 0.2, 0.01);
    par("Sigma", 0.3, 0.01);
    par("Freq", 1.35, 0.001);
    Spec r = s;
    for (r.run = 0; r.run < s.runs; ++r.run) {
      for (int i = 0; i < h; ++i) {
        double n0, bkg, phase;
        Counts(r, i, 0, n0, bkg, phase);
        const std::string k = std::to_string(r.run * h + i + 1);
        par("N0_" + k, std::round(n0 / res * 0.95), 1.0);
        par("Bkg_" + k, s.fixBkg ? bkg / res : std::round(bkg / res), s.fixBkg ? 0.0 : 0.1);
        par("Ph_" + k, phase + 5.0, 1.0);
      }
    }
  } else {
    par("Alpha", 1.0, 0.01);
    par("Asym", 0.2, 0.01);
    par("Sigma", 0.3, 0.01);
    par("Freq", s.rrfPacking > 0 ? s.freqMHz - s.rrfMHz - 0.005 : 1.35, 0.001);
    for (int i = 0; i < h / 2; ++i) {
      double n0, bkg, phase;
      Counts(s, i, 0, n0, bkg, phase);
      par(h == 2 ? "Phase" : "Phase_" + std::to_string(i + 1), phase + 5.0, 1.0);
    }
  }
  y << "\n###############################################################\n";
  y << "THEORY\n";
  if (!s.asymmetry)
    y << "asymmetry  1\nsimpleGss  2          (rate)\nTFieldCos  map1 3     (phase frequency)\n";
  else
    y << "asymmetry  2\nsimpleGss  3          (rate)\nTFieldCos  map1 4     (phase frequency)\n";
  y << "\n###############################################################\n";
  const bool rrf = s.asymmetry && s.rrfPacking > 0;
  y << "GLOBAL\nfittype         " << (rrf ? 3 : s.asymmetry ? 2 : 0) << "\n";
  if (rrf)
    y << "rrf_freq        " << s.rrfMHz << " MHz\nrrf_packing     " << s.rrfPacking << "\nrrf_phase       0\n";
  y << "fit             0.01  " << FitEnd(st) << "\n";
  if (!rrf)
    y << "packing         1\n";
  const std::string upper = s.format == "kxn-rqv"     ? "KXN-RQV"
                            : s.format == "root-npp"  ? "ROOT-NPP"
                            : s.format == "xelo-root" ? "XELO-ROOT"
                                                      : "KXN-BIN";
  const int blocks = s.asymmetry ? h / 2 : h; // per data file
  const int e = PackedBy(s, st);
  for (int b = 0; b < s.runs * blocks; ++b) {
    const int i = b % blocks;
    y << "\n###############################################################\n";
    y << "RUN " << RunName(s, b / blocks) << " VUQ KXN " << upper << "   (name beamline institute data-file-format)\n";
    if (!s.asymmetry) {
      y << "norm            " << 4 + 3 * b << "\n";
      y << "backgr.fit      " << 5 + 3 * b << "\n";
      y << "map             " << 6 + 3 * b << " 0 0 0 0 0 0 0 0 0\n";
      y << "forward         " << i + 1 << "\n";
      y << "t0              " << st.t0 << ".0\n";
    } else {
      y << "alpha           1\n";
      y << "map             " << 5 + i << " 0 0 0 0 0 0 0 0 0\n";
      y << "forward         " << i + 1 << "\nbackward        " << i + 1 + h / 2 << "\n";
      y << "background      " << 20 / e << " " << 200 / e << "  " << 20 / e << " " << 200 / e << "\n";
      y << "t0              " << st.t0 << ".0 " << st.t0 << ".0\n";
    }
    y << "data            " << st.firstGood << " " << st.lastGood
      << (s.asymmetry ? " " + std::to_string(st.firstGood) + " " + std::to_string(st.lastGood) : "") << "\n";
  }
  y << "\n###############################################################\n";
  y << "COMMANDS\n";
  if (s.maxlh)
    y << "MAX_LIKELIHOOD\n";
  y << s.commands;
  y << "\n###############################################################\n";
  y << "PLOT " << (rrf ? 3 : s.asymmetry ? 2 : 0) << "   (single histo plot)\nruns     1\nrange    0 9.0\n";
  // the viewer shows the sub-ns bins packed (the rotating frame packs already)
  if (!rrf)
    y << "view_packing " << std::max(1, st.bins / 640) << "\n";
  y << "\n###############################################################\n";
  y << "STATISTIC --- 2026-12-21 10:00:00\n*** FIT DID NOT CONVERGE ***\n";
  return y.str();
}

} // namespace

static void Usage(std::ostream& out)
{
  out << "usage: xelo_make_example <out-dir> <run-name> [--format kxn-bin|kxn-rqv|root-npp|xelo-root] "
         "[--histos n] [--bins n] "
         "[--seed s] [--commands text] [--asymmetry] [--maxlh] [--fixbkg] [--freq MHz] [--rrf MHz packing]\n"
         "       [--sigma 1/us] [--temp K] [--t0 bin] [--prompt counts] [--runs n]\n"
         "       formats ascii, db, dat: x/y data\n"
         "       xelo_make_example --help | --version\n";
}

int main(int argc, char* argv[])
{
  // the folder and the run name are never options
  for (int i = 1; i < argc && i < 3; ++i) {
    switch (PXeloOptionKind(argv[i])) {
    case PXeloOption::kHelp:
      Usage(std::cout);
      return 0;
    case PXeloOption::kVersion:
      std::cout << PXeloVersionString("xelo_make_example") << "\n";
      return 0;
    case PXeloOption::kUnknown:
      std::cerr << PXeloUnknownOption("xelo_make_example", argv[i]) << "\n";
      Usage(std::cerr);
      return 2;
    case PXeloOption::kNone:
      break;
    }
  }
  if (argc < 3) {
    Usage(std::cerr);
    return 2;
  }
  Spec s;
  s.dir = argv[1];
  s.name = argv[2];
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--format" && hasValue)
      s.format = argv[++i];
    else if (a == "--histos" && hasValue)
      s.histos = std::atoi(argv[++i]);
    else if (a == "--bins" && hasValue)
      s.bins = std::atoi(argv[++i]);
    else if (a == "--seed" && hasValue)
      s.seed = static_cast<unsigned int>(std::atoi(argv[++i]));
    else if (a == "--commands" && hasValue)
      s.commands = argv[++i];
    else if (a == "--asymmetry")
      s.asymmetry = true;
    else if (a == "--maxlh")
      s.maxlh = true;
    else if (a == "--fixbkg")
      s.fixBkg = true;
    else if (a == "--mumin")
      s.kind = "mumin";
    else if (a == "--bnmr")
      s.kind = "bnmr";
    else if (a == "--freq" && hasValue)
      s.freqMHz = std::atof(argv[++i]);
    else if (a == "--sigma" && hasValue)
      s.sigma = std::atof(argv[++i]);
    else if (a == "--temp" && hasValue)
      s.tempK = std::atof(argv[++i]);
    else if (a == "--runs" && hasValue)
      s.runs = std::atoi(argv[++i]);
    else if (a == "--t0" && hasValue)
      s.t0 = std::atoi(argv[++i]);
    else if (a == "--prompt" && hasValue)
      s.prompt = std::atof(argv[++i]);
    else if (a == "--rrf" && i + 2 < argc) {
      s.rrfMHz = std::atof(argv[++i]);
      s.rrfPacking = std::atoi(argv[++i]);
    } else {
      std::cerr << "xelo_make_example: unknown argument '" << a << "'\n";
      return 2;
    }
  }
  if (s.format == "kxn-rqv" && s.histos > kxnfix::kT4.tags) {
    std::cerr << "xelo_make_example: at most 16 histograms in an RQV file\n";
    return 2;
  }
  if (s.kind == "bnmr" && s.histos % 4 != 0) {
    std::cerr << "xelo_make_example: beta-NMR runs take four histograms each\n";
    return 2;
  }
  if (s.histos < 1 || s.histos > 32 || s.bins < 1000 || s.bins > 65536 || (s.asymmetry && s.histos % 2 != 0)) {
    std::cerr << "xelo_make_example: 1..32 histograms (an even number for asymmetry) of 1000..65536 bins\n";
    return 2;
  }
  if (s.runs < 1 || s.runs > 256 || (s.runs > 1 && (s.kind != "tf" || s.asymmetry || IsXY(s)))) {
    std::cerr << "xelo_make_example: --runs 1..256, for single-histogram TF runs\n";
    return 2;
  }
  if (s.t0 < 1 || s.t0 >= s.bins / 2 || !(s.prompt >= 0.0)) {
    std::cerr << "xelo_make_example: t0 in 1 .. bins/2, a prompt peak of no negative height\n";
    return 2;
  }
  std::filesystem::create_directories(s.dir);
  if (IsXY(s)) {
    if (!WriteXY(s, s.dir + "/" + s.name + (s.format == "db" ? ".db" : ".dat")))
      return 1;
    std::ofstream(s.dir + "/" + s.name + ".yfl") << YflXY(s);
    std::cout << s.dir + "/" + s.name + ".yfl\n";
    return 0;
  }
  Stored stored = AsWritten(s);
  for (int k = 0; k < s.runs; ++k) {
    Spec r = s;
    r.run = k;
    r.name = RunName(s, k);
    const std::string base = s.dir + "/" + r.name;
    if (s.format == "root-npp") {
      if (!WriteRoot(r, base + ".root"))
        return 1;
    } else if (s.format == "xelo-root") {
      if (!WriteXeloRoot(r, base + ".root"))
        return 1;
    } else if (!WriteKxn(r, base + (s.format == "kxn-rqv" ? ".rqv" : ".bin"), stored)) {
      return 1;
    }
  }
  if (s.kind != "tf" && !WriteCounts(s, s.dir + "/" + s.name + ".counts"))
    return 1;
  std::ofstream(s.dir + "/" + s.name + ".yfl") << Yfl(s, stored);
  std::cout << s.dir + "/" + s.name + ".yfl\n";
  return 0;
}

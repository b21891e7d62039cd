// Writes a synthetic run of one user-function plug-in and its fit
// description: the implantation profiles and the startup file the function
// needs, x/y data (ASCII) of Ampl * f(x) with Gaussian noise from a fixed
// seed, computed by the plug-in itself through the user-function interface,
// the fit description with its THEORY "userFcn" line (start values off the
// truth), and "<name>.truth" with the true value of every fitted parameter.
// The depth profile's layer boundary stays fixed: the stopped fractions are
// steps in the boundary depths (one per profile bin), which a gradient
// minimiser cannot follow.
//
// usage: plugin_make_run <out-dir> skewed|gbglf|photomeissner|nonlocal|magprox|depthprofile [--seed s]
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "PUserFcnBase.h"
#include "PUserFcnRegistry.h"
#include "PluginFixtures.h"

using namespace plugfix;

namespace
{

// One fit parameter. The data are computed from truth, while start goes into the fit description.
// Where step is 0 the fit cannot move the value, so every fixed entry below has start equal to
// truth; otherwise the fit would be held at a wrong value.
struct Par {
  std::string name;
  double truth, start, step; // step 0: fixed
};

struct Run {
  std::string name;
  // When set, it is the 1-based number of the parameter that "map1" on the userFcn line stands for
  // in this run.
  int map = 0; // parameter number of map1, 0: none
};

// Setup() fills this by position from a braced list, so the order of the members here must match
// every list there.
struct Spec {
  std::string lib, cls;
  std::vector<Par> params;
  // The numbers count from 1 into params; their order is the order in which the plug-in receives
  // its values.
  std::string line; // parameter words of the userFcn line (parameter numbers, "map1")
  // When true, params[0] has to be the amplitude, because both the "asymmetry 1" line and main()
  // take it from there.
  bool amplitude;   // "asymmetry 1" in front of the user function
  std::vector<Run> runs;
  double x0, x1, dx; // abscissa grid
  double sigma;      // noise of y
};

// Both ends are included: 1000, 20000, 1000 gives 20 values. The step must be positive, or the
// loop does not advance towards stop.
std::vector<int> Energies(int start, int stop, int step)
{
  std::vector<int> e;
  for (int v = start; v <= stop; v += step)
    e.push_back(v);
  return e;
}

// Writes the startup file and the profiles; returns the spec.
bool Setup(const std::string& fn, Spec& s)
{
  // Same grid as Energies(1000, 20000, 1000) below, so each energy listed in a startup file has a
  // profile on disk. Change the two together: the profile reader rejects a list that names a
  // missing file.
  const std::string all = EnergyVect(1000, 20000, 1000);
  if (fn == "skewed") {
    WriteText("spinValve_startup.xml",
              "<spin_valve>\n  <number_of_fields>201</number_of_fields>\n  <range>10</range>\n</spin_valve>\n");
    s = {"libtorvane",
         "PSkewedLorentzian",
         {{"Ampl", 0.2, 0.18, 0.01},
          {"B0", 100.0, 99.6, 0.1},
          {"beta", 5.0, 4.5, 0.1},
          {"Delta", 0.3, 0.2, 0.02},
          {"phase", 10.0, 12.0, 1.0}},
         "2 3 4 5",
         true,
         {{"skewed", 0}},
         0.02,
         8.0,
         0.02,
         0.004};
  } else if (fn == "gbglf") {
    s = {"libgarnet",
         "PGbGLF",
         {{"Ampl", 0.25, 0.23, 0.01}, {"B", 0.0, 0.0, 0.0}, {"Delta0", 0.5, 0.45, 0.01}, {"Rb", 0.3, 0.2, 0.02}},
         "2 3 4",
         true,
         {{"gbglf", 0}},
         0.025,
         10.0,
         0.025,
         0.003};
  } else if (fn == "photomeissner") {
    // One profile is enough here, since E is fixed at 5000. The profile, the energy element and
    // the parameter have to agree.
    WriteProfiles("profiles", "Syn_E", {5000});
    WriteText("photoMeissner_startup.xml",
              TrimSpXml("photo_meissner", "", "./profiles", "Syn_E", "    <energy>5000</energy>\n"));
    s = {"libmorrow",
         "PPhotoMeissner",
         {{"Ampl", 0.2, 0.19, 0.01},
          {"E", 5000.0, 5000.0, 0.0},
          {"d0", 3.0, 3.0, 0.0},
          {"B0", 100.0, 99.5, 0.1},
          {"lambda1", 80.0, 70.0, 2.0},
          {"lambda2", 60.0, 60.0, 0.0},
          {"ell", 15.0, 15.0, 0.0},
          {"phase", 10.0, 12.0, 1.0}},
         "2 3 4 5 6 7 8",
         true,
         {{"pm", 0}},
         0.02,
         8.0,
         0.02,
         0.003};
  } else if (fn == "nonlocal") {
    WriteProfiles("profiles", "Syn_E", Energies(1000, 20000, 1000));
    WriteText("nonlocal_startup.xml",
              TrimSpXml("nonlocal", "  <fourier_points>65536</fourier_points>\n", "./profiles", "Syn_E", all));
    // Two runs share all parameters but the energy. "map1" becomes parameter 2 (5000) in the first
    // run and 3 (15000) in the second, so the plug-in gets nine values in either case.
    s = {"libvellum",
         "PNL_PippardFitter",
         {{"Ampl", 0.2, 0.19, 0.01},
          {"E_5keV", 5000.0, 5000.0, 0.0},
          {"E_15keV", 15000.0, 15000.0, 0.0},
          {"t", 0.3, 0.3, 0.0},
          {"d", 200.0, 200.0, 0.0},
          {"l", 500.0, 500.0, 0.0},
          {"xi0", 100.0, 100.0, 0.0},
          {"lambdaL", 40.0, 45.0, 1.0},
          {"B0", 100.0, 99.6, 0.1},
          {"phase", 10.0, 12.0, 1.0},
          {"dead", 2.0, 2.0, 0.0}},
         "map1 4 5 6 7 8 9 10 11",
         true,
         {{"nl5keV", 2}, {"nl15keV", 3}},
         0.02,
         8.0,
         0.02,
         0.003};
  } else if (fn == "magprox") {
    WriteProfiles("profiles", "Syn_E", {5000});
    WriteText("mag_proximity_startup.xml",
              TrimSpXml("mag_proximity", "", "./profiles", "Syn_E", "    <energy>5000</energy>\n"));
    s = {"libferrit",
         "PMagProximityFitter",
         {{"Ampl", 0.2, 0.19, 0.01},
          {"E", 5000.0, 5000.0, 0.0},
          {"z0", 0.0, 0.0, 0.0},
          {"z1", 30.0, 30.0, 0.0},
          {"B1", 100.0, 99.8, 0.2},
          {"B2", 60.0, 58.0, 1.0},
          {"xi", 8.0, 7.5, 0.3},
          {"phase", 10.0, 12.0, 1.0}},
         "2 3 4 5 6 7 8",
         true,
         {{"mp", 0}},
         0.04,
         6.0,
         0.04,
         0.01};
  } else if (fn == "depthprofile") {
    WriteProfiles("profiles", "Syn_E", Energies(1000, 20000, 1000), 1.0); // 0.1 nm bins
    WriteText("depth_profile_startup.xml", TrimSpXml("depth_profile", "", "./profiles", "Syn_E", all));
    // No amplitude line here, so the userFcn numbers begin at 1 and v0 is handed to the plug-in
    // itself.
    s = {"libstrata",
         "PDepthProfile",
         {{"v0", 0.2, 0.25, 0.01}, {"v1", 1.0, 0.9, 0.01}, {"z1", 40.0, 40.0, 0.0}},
         "1 2 3",
         false,
         {{"dp", 0}},
         1.0,
         20.0,
         1.0,
         0.005};
  } else {
    return false;
  }
  return true;
}

// The values of the line's parameters for one run.
std::vector<double> LineValues(const Spec& s, const Run& run)
{
  std::vector<double> v;
  std::istringstream words(s.line);
  for (std::string w; words >> w;) {
    // Parameter numbers start at 1, hence the index no - 1 below. A line with "map1" needs a run
    // whose map is at least 1; with 0 the index would wrap round to a huge value.
    const int no = w == "map1" ? run.map : std::stoi(w);
    v.push_back(s.params[static_cast<std::size_t>(no - 1)].truth);
  }
  return v;
}

// Builds the whole fit description in memory from the same Spec that produces the data, so that
// parameter numbers, run names and ranges cannot drift apart.
std::string Yfl(const Spec& s, const std::string& title)
{
  std::ostringstream y;
  char buf[160];
  y << title << "\n###############################################################\nFITPARAMETER\n";
  y << "#      No Name        Value     Step      Pos_Error  Boundaries\n";
  for (std::size_t i = 0; i < s.params.size(); ++i) {
    // The printed number i + 1 is the one that the THEORY line, the map lines and the truth file
    // refer to.
    std::snprintf(buf, sizeof(buf), "%9zu %-11s %-9g %-9g none\n", i + 1, s.params[i].name.c_str(), s.params[i].start,
                  s.params[i].step);
    y << buf;
  }
  y << "\n###############################################################\nTHEORY\n";
  if (s.amplitude)
    y << "asymmetry      1\n";
  y << "userFcn  " << s.lib << " " << s.cls << " " << s.line << "\n";
  y << "\n###############################################################\nGLOBAL\nfittype         8\n";
  for (const Run& r : s.runs) {
    y << "\n###############################################################\n";
    y << "RUN " << r.name << " VUQ KXN ASCII   (name beamline institute data-file-format)\n";
    y << "xy-data         1 2\n";
    if (r.map > 0)
      y << "map             " << r.map << "\n";
    // Half a step is added on both sides so that rounding cannot drop the first or last point: a
    // grid of 1 to 20 with step 1 gives the range 0.5 to 20.5.
    y << "fit             " << s.x0 - 0.5 * s.dx << " " << s.x1 + 0.5 * s.dx << "\npacking         1\n";
  }
  y << "\n###############################################################\nCOMMANDS\nMIGRAD\nHESSE\nSAVE\n";
  y << "\n###############################################################\nPLOT 8\nruns     ";
  for (std::size_t i = 0; i < s.runs.size(); ++i)
    y << i + 1 << " ";
  y << "\nrange    " << s.x0 << " " << s.x1 << "\n";
  y << "\n###############################################################\n";
  y << "STATISTIC --- 2026-12-21 10:00:00\n*** FIT DID NOT CONVERGE ***\n";
  return y.str();
}

} // namespace

int main(int argc, char* argv[])
{
  if (argc < 3) {
    std::cerr << "usage: plugin_make_run <out-dir> skewed|gbglf|photomeissner|nonlocal|magprox|depthprofile "
                 "[--seed s]\n";
    return 2;
  }
  const std::string dir = argv[1], fn = argv[2];
  unsigned int seed = 2718;
  // The bound i + 1 < argc guarantees a value after "--seed"; a trailing "--seed" without one
  // leaves the default. If it is repeated, the last one counts.
  for (int i = 3; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--seed")
      seed = static_cast<unsigned int>(std::stoul(argv[++i]));

  fs::create_directories(dir);
  // Everything after this uses relative names, including the "./profiles" path inside the startup
  // files, so the change of directory must come before Setup() and before any plug-in object is
  // made.
  if (chdir(dir.c_str()) != 0) {
    std::cerr << "plugin_make_run: cannot enter " << dir << "\n";
    return 1;
  }
  Spec s;
  if (!Setup(fn, s)) {
    std::cerr << "plugin_make_run: unknown function '" << fn << "'\n";
    return 2;
  }

  std::string why;
  if (PUserFcnRegistry::LoadLibrary(s.lib, &why) != 0) {
    std::cerr << "plugin_make_run: cannot load " << s.lib << ": " << why << "\n";
    return 1;
  }
  // One generator serves all runs in turn, so the noise of the second run depends on how many
  // points the first one drew. Changing a grid or the run order changes the later data even with
  // the same seed.
  std::mt19937 gen(seed);
  std::normal_distribution<double> noise(0.0, s.sigma);
  std::vector<std::unique_ptr<PUserFcnBase>> fcns; // one per run, as the theory makes them
  for (const Run& r : s.runs) {
    fcns.emplace_back(PUserFcnRegistry::New(s.cls));
    PUserFcnBase* f = fcns.back().get();
    if (!f) {
      std::cerr << "plugin_make_run: class " << s.cls << " not registered\n";
      return 1;
    }
    // The global part has to be set and found valid before the function is evaluated. All runs
    // pass the same gGlobalUserFcn and index 0.
    if (f->NeedGlobalPart()) {
      f->SetGlobalPart(gGlobalUserFcn, 0);
      if (!f->GlobalPartIsValid()) {
        std::cerr << "plugin_make_run: no valid global part\n";
        return 1;
      }
    }
    const std::vector<double> v = LineValues(s, r);
    // The plug-in returns f(x) without the amplitude when the theory has its own asymmetry line,
    // so the factor is applied here; otherwise it is 1.
    const double ampl = s.amplitude ? s.params[0].truth : 1.0;
    std::ofstream out(r.name + ".dat");
    out << "# synthetic run of " << s.cls << "\nHEADER\ntitle: " << r.name << "\nx-axis-title: x\ny-axis-title: y\n"
        << "DATA\n";
    char buf[160];
    // Adding 0.5 rounds to the nearest count, since truncating a quotient such as 398.9999 would
    // lose the end point. For 0.02 to 8 in steps of 0.02 this gives 399 + 1 = 400 points.
    const int n = static_cast<int>((s.x1 - s.x0) / s.dx + 0.5) + 1;
    for (int i = 0; i < n; ++i) {
      // Computed from the index rather than summed up, so rounding errors do not build up along
      // the grid.
      const double x = s.x0 + i * s.dx;
      std::snprintf(buf, sizeof(buf), "%.10g, %.10g, %g\n", x, ampl * (*f)(x, v) + noise(gen), s.sigma);
      out << buf;
    }
    if (!out) {
      std::cerr << "plugin_make_run: cannot write " << r.name << ".dat\n";
      return 1;
    }
  }

  std::ofstream(fn + ".yfl") << Yfl(s, "Synthetic " + s.cls + " run(s)");
  std::ofstream truth(fn + ".truth");
  // Fixed parameters are left out but the numbering keeps its gaps: gbglf writes numbers 1, 3 and
  // 4.
  for (std::size_t i = 0; i < s.params.size(); ++i)
    if (s.params[i].step != 0.0)
      truth << i + 1 << " " << s.params[i].name << " " << s.params[i].truth << "\n";
  // The path is printed with the directory as given on the command line, so a relative one is
  // meant from the caller's directory, not from the one entered above.
  std::cout << dir << "/" << fn << ".yfl\n";
  return truth ? 0 : 1;
}

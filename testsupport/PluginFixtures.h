// Fixtures of the plug-in tests and of the run generator: synthetic
// implantation profiles (".rge" files as an implantation simulation writes
// them), startup files naming them, and a working directory of one's own
// (the plug-ins look for their startup files in "./").
#ifndef PLUGIN_FIXTURES_H
#define PLUGIN_FIXTURES_H

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace plugfix
{

namespace fs = std::filesystem;

// Writes a profile: depths in Angstrom, counts; a header as the simulation
// writes it (lines that do not begin with a digit).
inline bool WriteRge(const std::string& path, const std::vector<double>& depthA, const std::vector<double>& counts,
                     bool header = true, bool finalNewline = true)
{
  std::ofstream out(path);
  if (header)
    out << " synthetic implantation profile\n Energy Sigma ...\n\n   DEPTH   PARTICLES\n";
  char buf[96];
  for (std::size_t i = 0; i < depthA.size(); ++i) {
    std::snprintf(buf, sizeof(buf), "%.10g  %.10g", depthA[i], counts[i]);
    out << buf;
    if (i + 1 < depthA.size() || finalNewline)
      out << "\n";
  }
  return static_cast<bool>(out);
}

// A smooth profile for energy E (eV): counts ~ z^2 exp(-z/w), w = 2 + 1.5 E/keV nm,
// on bins of stepA Angstrom up to 15 w.
struct Profile {
  std::vector<double> depthA, counts;
};
inline Profile SyntheticProfile(double energyEV, double stepA = 10.0)
{
  Profile p;
  const double w = 2.0 + 1.5 * energyEV / 1000.0; // nm
  const int n = static_cast<int>(std::ceil(15.0 * w * 10.0 / stepA));
  for (int i = 1; i <= n; ++i) {
    const double zA = i * stepA;
    const double z = zA / 10.0;
    p.depthA.push_back(zA);
    p.counts.push_back(std::round(1.0e5 * z * z * std::exp(-z / w) / (w * w)));
  }
  return p;
}

// One profile file per energy in dir, named prefix + E + ".rge".
inline void WriteProfiles(const std::string& dir, const std::string& prefix, const std::vector<int>& energies,
                          double stepA = 10.0)
{
  fs::create_directories(dir);
  for (int e : energies) {
    const Profile p = SyntheticProfile(e, stepA);
    WriteRge(dir + "/" + prefix + std::to_string(e) + ".rge", p.depthA, p.counts);
  }
}

// A startup file: root element, extra elements, and a "trim_sp" section.
inline std::string TrimSpXml(const std::string& root, const std::string& extra, const std::string& dataPath,
                             const std::string& prefix, const std::string& energies)
{
  std::ostringstream x;
  x << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" << root << ">\n" << extra;
  x << "  <trim_sp>\n    <data_path>" << dataPath << "</data_path>\n    <rge_fln_pre>" << prefix << "</rge_fln_pre>\n"
    << energies << "  </trim_sp>\n</" << root << ">\n";
  return x.str();
}

inline std::string EnergyVect(int start, int stop, int step)
{
  return "    <energy_vect start=\"" + std::to_string(start) + "\" stop=\"" + std::to_string(stop) + "\" step=\"" +
         std::to_string(step) + "\"/>\n";
}

inline void WriteText(const std::string& path, const std::string& text)
{
  std::ofstream(path) << text;
}

// A fresh directory that is the working directory and HOME while the object lives.
class ScopedWorkDir
{
public:
  explicit ScopedWorkDir(const std::string& dir) : fDir(dir), fOld(fs::current_path().string())
  {
    const char* home = std::getenv("HOME");
    fHadHome = home != nullptr;
    if (fHadHome)
      fOldHome = home;
    fs::remove_all(fDir);
    fs::create_directories(fDir);
    fs::current_path(fDir);
    setenv("HOME", fDir.c_str(), 1);
  }
  ~ScopedWorkDir()
  {
    fs::current_path(fOld);
    if (fHadHome)
      setenv("HOME", fOldHome.c_str(), 1);
    else
      unsetenv("HOME");
  }
  ScopedWorkDir(const ScopedWorkDir&) = delete;
  ScopedWorkDir& operator=(const ScopedWorkDir&) = delete;
  const std::string& Path() const { return fDir; }

private:
  std::string fDir, fOld, fOldHome;
  bool fHadHome = false;
};

} // namespace plugfix

#endif

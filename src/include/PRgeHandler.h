// Muon implantation profiles (libquarry): the "trim_sp" section of a
// plug-in's startup file names the profile files, one ".rge" file per
// implantation energy; each profile is normalised to unit area and answers
// the stopping density n(z) at a depth. Energies in eV, depths in nm (the
// files give Angstrom).
#ifndef PRGE_HANDLER_H
#define PRGE_HANDLER_H

#include <iostream>
#include <string>
#include <vector>

#include "PXeloTypes.h"
#include "XmlSax.h"

// One implantation profile.
struct PRgeData {
  double energy = 0.0;     // eV
  PDoubleVector depth;     // nm, increasing, in file order
  PDoubleVector amplitude; // muons stopped in the bin that ends at the depth of the same index
  PDoubleVector nn;        // amplitude / area, so that the integral of n(z) dz is 1
  double noOfParticles = 0.0;
};

using PRgeDataList = std::vector<PRgeData>;

// SAX handler of the "trim_sp" section.
class PXmlRgeHandler : public xml::ReportingSaxHandler
{
public:
  PXmlRgeHandler() : xml::ReportingSaxHandler("PXmlRgeHandler", std::cerr) {}

  void OnStartDocument() override;
  void OnEndDocument() override;
  void OnStartElement(const char* name, const xml::AttributeList& attributes) override;
  void OnEndElement(const char* name) override;
  void OnCharacters(const char* text) override;

  virtual bool IsValid() const { return fIsValid; }
  virtual std::string GetTrimSpDataPath() const { return fTrimSpDataPath; }
  virtual std::string GetTrimSpFlnPre() const { return fTrimSpFlnPre; }
  virtual PIntVector GetTrimSpDataVectorList() const { return fTrimSpDataEnergyList; }

  // Largest number of energies one section may list.
  static constexpr long long kMaxEnergies = 100000;

private:
  enum EKeyWords { eEmpty, eDataPath, eFlnPre, eEnergy };

  void Fail(const std::string& text); // marks the handler invalid and reports through OnError
  void HandleEnergyVect(const xml::AttributeList& attributes);

  EKeyWords fKey = eEmpty;
  bool isTrimSp = false;
  bool fIsValid = true;
  std::string fTrimSpDataPath;
  std::string fTrimSpFlnPre;
  PIntVector fTrimSpDataEnergyList;
};

// All profiles of one startup file, loaded in the constructor and read-only
// afterwards. Users check IsValid() after construction.
class PRgeHandler
{
public:
  explicit PRgeHandler(const std::string& fileName = "");
  virtual ~PRgeHandler() = default;

  virtual bool IsValid() const { return fValid; }
  virtual unsigned int GetNoOfRgeDataSets() const { return static_cast<unsigned int>(fData.size()); }
  virtual PRgeDataList GetRgeData() const { return fData; }
  // Last depth of a profile (nm); -1 when there is no such profile.
  virtual double GetZmax(const double energy) const;
  virtual double GetZmax(const int index) const;
  // Normalised stopping density at depth z (nm); 0 outside the profile.
  virtual double Get_n(const double energy, const double z) const;
  virtual double Get_n(const int index, const double z) const;
  // The first profile whose energy lies less than 900 eV from energy; -1 when none.
  virtual int GetEnergyIndex(const double energy) const;
  // Get_n(index, z) at z = 0, 1, 2, ... nm up to the first depth beyond the
  // profile (empty for no profile): the sums over depth in 1 nm steps.
  PDoubleVector GetDensitiesPerNm(const int index) const;

  // The file of one energy: path, "/" unless the path ends with it, prefix, energy, ".rge".
  static std::string RgeFileName(const std::string& path, const std::string& prefix, int energy);

  // Deepest depth a profile may reach (nm, 100 um): the per-nm tables of
  // the plug-ins hold one value per nm of it.
  static constexpr double kMaxDepth = 1.0e5;

private:
  bool ReadRgeFile(const std::string& fileName, PRgeData& data);
  bool Normalise(const std::string& fileName, PRgeData& data);

  bool fValid = false;
  PRgeDataList fData;
};

#endif

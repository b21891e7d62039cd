// The marker styles, marker sizes and colours of vesk_plot, read from
// "vesk_startup.xml" (working directory first, then
// "$HOME/.xelofit/vesk"); only the marker and color elements are read, and
// the file is never created. Entries that do not convert are reported on
// standard error and dropped. Colours are kept as colour indices of the
// canvas layer.
#ifndef PVESKSTARTUPHANDLER_H
#define PVESKSTARTUPHANDLER_H

#include "XmlSax.h"

#include <string>
#include <vector>

using PIntVector = std::vector<int>;
using PDoubleVector = std::vector<double>;

class PVeskStartupHandler : public xml::SaxHandler
{
public:
  enum EKeyWords { eEmpty, eMarker, eColor };

  // Looks for the file; reads nothing yet.
  PVeskStartupHandler();

  void OnStartDocument() override;
  void OnEndDocument() override;
  void OnStartElement(const char* name, const xml::AttributeList& attributes) override;
  void OnEndElement(const char* name) override;
  void OnCharacters(const char* text) override;
  void OnWarning(const char* text) override;
  void OnError(const char* text) override;
  void OnFatalError(const char* text) override;

  bool StartupFileFound() const { return fStartupFileFound; }
  const std::string& GetStartupFilePath() const { return fStartupFilePath; }
  // Fills every list that is still empty with the built-in defaults.
  void CheckLists();
  PIntVector GetMarkerStyleList() const { return fMarkerStyleList; }
  PDoubleVector GetMarkerSizeList() const { return fMarkerSizeList; }
  PIntVector GetColorList() const { return fColorList; }

private:
  static bool StartupFileExists(const std::string& fileName);

  EKeyWords fKey = eEmpty;
  bool fStartupFileFound = false;
  std::string fStartupFilePath;
  PIntVector fMarkerStyleList;
  PDoubleVector fMarkerSizeList;
  PIntVector fColorList;
};

#endif

// The startup file "xelofit_startup.xml": finds it (or writes a default one)
// and, as the handler of a SAX parse, collects the data search paths, the
// Fourier defaults and the marker and colour lists.
//
//   PStartupHandler startup;
//   if (startup.StartupFileFound()) {
//     xml::SaxParser parser;
//     parser.ConnectToHandler(&startup);
//     if (parseXmlFile(&parser, startup.GetStartupFilePath()) != 0)
//       ... warn and go on without the settings ...
//   }
#ifndef PSTARTUP_HANDLER_H
#define PSTARTUP_HANDLER_H

#include <string>

#include "PXeloTypes.h"
#include "XmlSax.h"

// Reads the whole file into memory and parses it; 1 when the file cannot be
// opened or read, otherwise the parser's result (0 on success).
int parseXmlFile(xml::SaxParser* parser, const std::string& path);

class PStartupHandler : public xml::ReportingSaxHandler
{
public:
  enum EKeyWords {
    eEmpty,
    eComment,
    eDataPath,
    eOptions,
    eFourierSettings,
    eUnits,
    eFourierPower,
    eApodization,
    ePlot,
    ePhase,
    ePhaseIncrement,
    eRootSettings,
    eMarkerList,
    eMarker,
    eColorList,
    eColor
  };

  // Locates the startup file; writes a default one when there is none.
  // Never fails: without a file StartupFileFound() is false.
  PStartupHandler();
  ~PStartupHandler() override;

  void OnStartDocument() override;
  void OnEndDocument() override;
  void OnStartElement(const char* name, const xml::AttributeList& attributes) override;
  void OnEndElement(const char* name) override;
  void OnCharacters(const char* text) override;
  void OnComment(const char* text) override;
  void OnCdataBlock(const char* text, int len) override;

  virtual bool StartupFileFound() const { return fStartupFileFound; }
  virtual std::string GetStartupFilePath() const { return fStartupFilePath; }
  // Fills empty lists with the built-in defaults.
  virtual void CheckLists();
  virtual PYflFourierStructure GetFourierDefaults() const { return fFourierDefaults; }
  virtual PStringVector GetDataPathList() const { return fDataPathList; }
  virtual PIntVector GetMarkerList() const { return fMarkerList; }
  virtual PIntVector GetColorList() const { return fColorList; }

private:
  bool StartupFileExists(const std::string& path) const;
  bool WriteDefaultStartupFile();

  EKeyWords fKey = eEmpty;
  bool fStartupFileFound = false;
  std::string fStartupFilePath;
  PYflFourierStructure fFourierDefaults;
  PStringVector fDataPathList;
  PIntVector fMarkerList;
  PIntVector fColorList;
};

#endif

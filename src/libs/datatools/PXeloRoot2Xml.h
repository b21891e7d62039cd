// xeloRootValidation: the folder tree of a XeloRoot file as XML
// ("__XeloRootXmlDump.xml" in the working directory), validated against an
// XML Schema, and the number of decay histograms checked against the run
// header.
#ifndef PXELOROOT2XML_H
#define PXELOROOT2XML_H

#include <string>
#include <vector>

#include <libxml/tree.h>

namespace rootio
{
class TObject;
class TFolder;
class TObjArray;
} // namespace rootio

// Exit statuses of xeloRootValidation besides -1 (usage, no dump, no
// document): bits that may be combined.
constexpr int kValidationOk = 0;
constexpr int kValidationSchemaFailed = 1;  // the dump does not validate
constexpr int kValidationCountMismatch = 2; // decay histograms disagree with the header

class PXeloRoot2Xml
{
public:
  // Makes the whole dump; IsValid() tells whether it was written.
  PXeloRoot2Xml(const std::string& fileName, bool quiet, bool keep);
  // Removes the dump file it wrote, unless keep.
  virtual ~PXeloRoot2Xml();
  PXeloRoot2Xml(const PXeloRoot2Xml&) = delete;
  PXeloRoot2Xml& operator=(const PXeloRoot2Xml&) = delete;

  virtual bool IsValid() const { return fValid; }
  virtual std::string GetXmlDumpFileName() const { return fXmlDumpFileName; }
  virtual unsigned int GetNoOfDecayHistos() const { return fNoOfDecayHistos; }
  virtual unsigned int GetNoOfExpectedHistos() const { return fNoOfHistos * fNoOfRedGreenOffsets; }
  virtual unsigned int GetNoOfHistos() const { return fNoOfHistos; }
  virtual unsigned int GetNoOfRedGreenOffsets() const { return fNoOfRedGreenOffsets; }
  virtual unsigned int GetNoOfDetectors() const { return fNoOfDetectors; }

  // Moves the slow-control module's lines behind the decay module's.
  virtual void SortHistoFolders();
  virtual void DumpFolder(rootio::TFolder* folder, int indent);
  virtual void DumpObjArray(rootio::TObjArray* array, int indent);
  virtual void DumpEntry(rootio::TObject* obj, int indent);
  virtual void CheckClass(rootio::TObject* obj, const std::string& className, int indent);
  // Element content (the entry's type name) and element name (its label)
  // of a run-header line "NNN - label: value -@code".
  virtual void GetType(const std::string& entry, std::string& type) const;
  virtual void GetLabel(const std::string& entry, std::string& label) const;

  // The dump, one element per line.
  const std::vector<std::string>& GetXmlLines() const { return fXmlLines; }

private:
  std::vector<std::string> fXmlLines;
  bool fQuiet;
  bool fKeep;
  bool fValid = false;
  std::string fFileName;
  std::string fXmlDumpFileName{"__XeloRootXmlDump.xml"};
  int fFolderKind = 0; // 1 "DecayAnaModule", 2 "SCAnaModule", 0 other
  unsigned int fNoOfDecayHistos = 0;
  unsigned int fNoOfHistos = 0;
  unsigned int fNoOfRedGreenOffsets = 0;
  unsigned int fNoOfDetectors = 0;
};

// Validates doc against the schema file without any network access: 1
// valid, 0 not valid; -1 schema not readable, -2 no parser context, -3
// schema not valid, -4 no validation context.
int is_valid(xmlDocPtr doc, const char* schemaFile);

void ovik_syntax();

// The whole program.
int xeloRootValidation_main(int argc, const char* const argv[]);

#endif

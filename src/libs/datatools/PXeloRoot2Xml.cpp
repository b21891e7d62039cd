/*
 * Walks the folders of a ROOT file and turns them into XML lines, writes these to a dump file,
 * checks that file against a schema and compares histogram counts with the run header.
 * xeloRootValidation_main builds a PXeloRoot2Xml, whose constructor does the entire walk:
 * CheckClass picks the handler by class name, and DumpFolder calls it again for nested objects.
 * The same walk appends to fXmlLines and fills the counters, so the counts mean something only
 * once the constructor has succeeded. The dump file must outlive its parsing, so the object has to
 * stay alive until the document is read.
 */
#include "PXeloRoot2Xml.h"

#include <cstdio>
#include <iostream>
#include <memory>

#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlschemas.h>

#include "PDataToolsVersion.h"
#include "PFileUtil.h"
#include "StrUtil.h"
#include "rootio/TCollection.h"
#include "rootio/TFile.h"
#include "rootio/TFolder.h"

namespace
{

// Text content with the characters XML reserves escaped.
std::string XmlEscape(const std::string& text)
{
  // Works character by character, so an '&' it has just written is not escaped again: "a<b&c"
  // gives "a&lt;b&amp;c". Quotes stay as they are, which suits element content but not attribute
  // values.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    default:
      out += c;
    }
  }
  return out;
}

// "<name>content</name>" with the content escaped.
std::string Element(const std::string& name, const std::string& content)
{
  // Only the content is escaped; the name goes in as it is, so the caller has to supply one that
  // XML accepts.
  return "<" + name + ">" + XmlEscape(content) + "</" + name + ">";
}

// Value of a header line: the text after its last ':' up to its last '-'.
std::string LineValue(const std::string& text)
{
  // Without a ':' rfind gives npos, and npos + 1 wraps to 0, so the whole text is taken. Cutting
  // at the last '-' keeps a minus sign: "x: -5 -@1" gives " -5 ", blanks included.
  std::string value = text.substr(text.rfind(':') + 1);
  const size_t dash = value.rfind('-');
  if (dash != std::string::npos)
    value.erase(dash);
  return value;
}

void SchemaError(const std::string& message)
{
  std::cerr << "\n" << message << "\n\n";
}

} // namespace

// Each early return leaves fValid false, so IsValid() reports the failure and the destructor
// touches no file.
PXeloRoot2Xml::PXeloRoot2Xml(const std::string& fileName, bool quiet, bool keep)
    : fQuiet(quiet), fKeep(keep), fFileName(fileName)
{
  rootio::TFile file;
  if (!file.Open(fFileName).ok()) {
    std::cerr << "\n**ERROR** couldn't open file " << fFileName << "\n";
    return;
  }

  fXmlLines.push_back("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  fXmlLines.push_back("<XeloRoot xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                      "xsi:noNamespaceSchemaLocation=\"file:XeloRoot.xsd\">");

  for (const rootio::TKey& key : file.GetListOfKeys()) {
    if (!fQuiet)
      std::cout << "\nname: " << key.GetName() << ", class name: " << key.GetClassName();
    if (key.GetClassName() != "TFolder")
      continue;
    std::unique_ptr<rootio::TFolder> folder;
    // A ROOT file can hold several cycles under one name; "name;cycle" asks for the one this key
    // stands for.
    const rootio::Status st = file.GetObject(key.GetName() + ";" + std::to_string(key.GetCycle()), folder);
    // One unreadable folder gives up the whole dump: nothing is written, although fXmlLines
    // already holds the part before it.
    if (!st.ok()) {
      std::cerr << "\n**ERROR** couldn't read folder " << key.GetName() << " of " << fFileName << ": " << st.message()
                << "\n";
      return;
    }
    // Indent 2 places the folder one level below the XeloRoot root element.
    CheckClass(folder.get(), "TFolder", 2);
  }
  if (!fQuiet)
    std::cout << "\n" << std::flush;
  (void)file.Close(); // a file opened for reading only releases it

  fXmlLines.push_back("</XeloRoot>");
  // Has to run before the lines are joined, since the file is written from fXmlLines in their
  // final order.
  SortHistoFolders();

  std::string content;
  for (const std::string& line : fXmlLines)
    content += line + "\n";
  std::string error;
  // a fixed name in the working directory: a pipe, a link another user
  // planted there or an input under that name is refused
  if (!pxelo::WriteFileAtomic(fXmlDumpFileName, content, &error)) {
    std::cerr << "\n**ERROR** couldn't write the XML dump " << fXmlDumpFileName << ": " << error << "\n";
    return;
  }
  fValid = true; // only once the dump is complete on disk
}

PXeloRoot2Xml::~PXeloRoot2Xml()
{
  // If the write failed, a file of that name is not this object's work and has to stay.
  if (fValid && !fKeep)
    std::remove(("./" + fXmlDumpFileName).c_str());
}

void PXeloRoot2Xml::SortHistoFolders()
{
  size_t a = 0;
  size_t b = 0;
  for (size_t i = 0; i < fXmlLines.size(); ++i) {
    // Text content cannot match these tags, as its '<' has been escaped.
    if (fXmlLines[i].find("<SCAnaModule>") != std::string::npos)
      a = i;
    if (fXmlLines[i].find("</SCAnaModule>") != std::string::npos)
      b = i + 1;
  }
  if (a == 0 || b == 0 || b <= a)
    return;
  // Works on a copy, so fXmlLines keeps its order if no closing decay tag turns up.
  std::vector<std::string> lines = fXmlLines;
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(a), lines.begin() + static_cast<std::ptrdiff_t>(b));
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("</DecayAnaModule>") != std::string::npos) {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i + 1),
                   fXmlLines.begin() + static_cast<std::ptrdiff_t>(a),
                   fXmlLines.begin() + static_cast<std::ptrdiff_t>(b));
      fXmlLines = std::move(lines);
      return;
    }
  }
}

// className decides the static_cast, so it must be the real class of obj; a wrong name would make
// the cast undefined behaviour.
void PXeloRoot2Xml::CheckClass(rootio::TObject* obj, const std::string& className, int indent)
{
  const std::string pad(static_cast<size_t>(indent), ' ');
  if (className == "TFolder") {
    const std::string name = obj->GetName();
    // Set before descending, because the entries below take their element names, and the decay
    // count, from it.
    fFolderKind = (name == "DecayAnaModule") ? 1 : (name == "SCAnaModule") ? 2 : 0;
    fXmlLines.push_back(pad + "<" + name + ">");
    DumpFolder(static_cast<rootio::TFolder*>(obj), indent + 2);
    fXmlLines.push_back(pad + "</" + name + ">");
  } else if (className == "TObjArray") {
    // No tags are added here, since DumpObjArray writes the array's own.
    DumpObjArray(static_cast<rootio::TObjArray*>(obj), indent + 2);
  } else {
    const char* element = (fFolderKind == 1)   ? "DecayHistoEntry"
                          : (fFolderKind == 2) ? "SlowControlHistoEntry"
                                               : "Entry";
    fXmlLines.push_back(pad + "<" + element + ">");
    DumpEntry(obj, indent + 2);
    fXmlLines.push_back(pad + "</" + element + ">");
  }
}

void PXeloRoot2Xml::DumpFolder(rootio::TFolder* folder, int indent)
{
  const rootio::TCollection* list = folder->GetListOfFolders();
  // The folder still shows up as an empty element, because CheckClass writes its tags around this
  // call.
  if (list == nullptr)
    return;
  for (const auto& obj : *list) {
    if (!obj)
      continue;
    if (!fQuiet)
      std::cout << "\n"
                << std::string(static_cast<size_t>(indent), ' ') << "name: " << obj->GetName()
                << ", class name: " << obj->ClassName();
    CheckClass(obj.get(), obj->ClassName(), indent);
  }
}

void PXeloRoot2Xml::DumpObjArray(rootio::TObjArray* array, int indent)
{
  const std::string pad(static_cast<size_t>(indent), ' ');
  const std::string name = array->GetName();
  // Detector003 and the like are all "Detector" elements
  std::string element = name;
  // Only digits, or nothing, may follow the eight letters: "Detector012" becomes "Detector", while
  // "DetectorInfo" keeps its name because of the 'I' at position 8.
  if (strutil::BeginsWith(name, "Detector") && name.find_first_not_of("0123456789", 8) == std::string::npos)
    element = "Detector";

  const size_t entries = array->GetEntries();
  if (!fQuiet)
    std::cout << "\n" << pad << name << " (# " << entries << ")";
  // Kept for the final check, which compares it with the number of decay histograms.
  if (name == "DetectorInfo")
    fNoOfDetectors = static_cast<unsigned int>(entries);

  fXmlLines.push_back(pad + "<" + element + ">");
  // Runs over the slots rather than the entry count, as a slot may be empty.
  for (size_t j = 0; j < array->GetSize(); ++j) {
    rootio::TObject* obj = array->At(j);
    if (obj == nullptr)
      continue;
    if (auto* sub = dynamic_cast<rootio::TObjArray*>(obj)) {
      DumpObjArray(sub, indent + 2);
      continue;
    }
    const auto* str = dynamic_cast<const rootio::TObjString*>(obj);
    std::string text = str ? str->GetString() : obj->GetName();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
      text.pop_back();
    std::string type;
    std::string label;
    // The XML records the structure of the header, not its values: "001 - Run Title: abc -@0"
    // becomes <Run_Title>TString</Run_Title>.
    GetType(text, type);
    GetLabel(text, label);
    if (!fQuiet)
      std::cout << "\n" << pad << j << ": " << text;
    // The lower bound of 0 matters for the cast: -3 would otherwise turn into a huge unsigned
    // count.
    if (text.find("- No of Histos: ") != std::string::npos)
      fNoOfHistos = static_cast<unsigned int>(std::max(strutil::Atoi(LineValue(text)), 0));
    // Counts the offsets without using their values: "0;3200" gives 2, and with 8 histos the
    // header then expects 8 * 2 = 16 decay histograms. If either line is absent its factor stays
    // 0, and so does the product.
    if (text.find("- RedGreen Offsets: ") != std::string::npos)
      fNoOfRedGreenOffsets = static_cast<unsigned int>(strutil::Tokenize(LineValue(text), ";").size());
    fXmlLines.push_back(pad + "  " + Element(label, type));
  }
  fXmlLines.push_back(pad + "</" + element + ">");
}

void PXeloRoot2Xml::DumpEntry(rootio::TObject* obj, int indent)
{
  const std::string pad(static_cast<size_t>(indent), ' ');
  const char* nameElement = "Name";
  const char* typeElement = "Type";
  if (fFolderKind == 1) {
    nameElement = "HistoName";
    typeElement = "HistoType";
    // Counts each object that reaches this point under the decay module, whatever its class;
    // folders and arrays are handled elsewhere and do not count.
    ++fNoOfDecayHistos;
  } else if (fFolderKind == 2) {
    nameElement = "SlowControlName";
    typeElement = "SlowControlType";
  }
  fXmlLines.push_back(pad + Element(nameElement, obj->GetName()));
  fXmlLines.push_back(pad + Element(typeElement, obj->ClassName()));
}

void PXeloRoot2Xml::GetType(const std::string& entry, std::string& type) const
{
  // The position in this table is the type code, so "-@3" means TXeloRunPhysicalQuantity. Entries
  // must not be reordered, and the loop bound must match the table's length.
  static const char* const kTypes[] = {"TString",       "Int_t",      "Double_t",     "TXeloRunPhysicalQuantity",
                                       "TStringVector", "TIntVector", "TDoubleVector"};
  // The lowest code found anywhere in the text wins; a text without a marker counts as TString.
  for (int code = 0; code < 7; ++code) {
    if (entry.find("-@" + std::to_string(code)) != std::string::npos) {
      type = kTypes[code];
      return;
    }
  }
  type = "TString";
}

void PXeloRoot2Xml::GetLabel(const std::string& entry, std::string& label) const
{
  label = "no_idea";
  const size_t a = entry.find('-');
  const size_t b = entry.find(':');
  const size_t at = entry.find('@');
  // b < a + 2 keeps the length b - a - 2 from wrapping below zero, and at < 1 protects the access
  // to entry[at - 1]. A line that fails any test keeps the label "no_idea".
  if (a == std::string::npos || b == std::string::npos || b < a + 2 || at == std::string::npos || at < 1 ||
      entry[at - 1] != '-')
    return;
  // Skips the dash and the blank after it. In "005 - Temp (K): 10 -@3" the dash is at 4 and the
  // colon at 14, so 8 characters from 6 are taken, and the loop turns them into "Temp__K_", since
  // element names allow neither blanks nor brackets.
  label = entry.substr(a + 2, b - a - 2);
  for (char& c : label) {
    if (c == ' ' || c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}')
      c = '_';
  }
}

int is_valid(xmlDocPtr doc, const char* schemaFile)
{
  // no file of the schema (includes, imports) is ever fetched from the network
  xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);

  // what is made on the way, freed in reverse order however far it got
  struct Parts {
    xmlDocPtr schemaDoc = nullptr;
    xmlSchemaParserCtxtPtr parserCtxt = nullptr;
    xmlSchemaPtr schema = nullptr;
    xmlSchemaValidCtxtPtr validCtxt = nullptr;
    ~Parts()
    {
      if (validCtxt != nullptr)
        xmlSchemaFreeValidCtxt(validCtxt);
      if (schema != nullptr)
        xmlSchemaFree(schema);
      if (parserCtxt != nullptr)
        xmlSchemaFreeParserCtxt(parserCtxt);
      if (schemaDoc != nullptr)
        xmlFreeDoc(schemaDoc);
    }
  } parts;

  parts.schemaDoc = xmlReadFile(schemaFile, nullptr, XML_PARSE_NONET);
  if (parts.schemaDoc == nullptr) {
    SchemaError(std::string("**ERROR** the schema (") + schemaFile + ") cannot be loaded or is not well-formed");
    return -1;
  }
  // The document stays owned by parts and is freed last, after the objects built from it. The doc
  // argument is never freed here; it remains the caller's.
  parts.parserCtxt = xmlSchemaNewDocParserCtxt(parts.schemaDoc);
  if (parts.parserCtxt == nullptr) {
    SchemaError("**ERROR** unable to create a parser context for the schema.");
    return -2;
  }
  parts.schema = xmlSchemaParse(parts.parserCtxt);
  if (parts.schema == nullptr) {
    SchemaError("**ERROR** the schema itself is not valid.");
    return -3;
  }
  parts.validCtxt = xmlSchemaNewValidCtxt(parts.schema);
  if (parts.validCtxt == nullptr) {
    SchemaError("**ERROR** unable to create a validation context for the schema.");
    return -4;
  }
  // libxml2 returns a positive code for an invalid document and -1 for an internal error; both end
  // up as 0 here.
  return (xmlSchemaValidateDoc(parts.validCtxt, doc) == 0) ? 1 : 0;
}

void ovik_syntax()
{
  std::cout << "\nusage: xeloRootValidation <xeloRootFile> <xeloRootSchema> [--quiet] [--keep] | --help | --version"
            << "\n   --quiet: do not dump the XeloRoot file info while validating"
            << "\n   --keep: do NOT delete the intermediate XML-file"
            << "\n   --help: shows this help"
            << "\n   --version: shows the current version"
            << "\n\n"
            << std::flush;
}

int xeloRootValidation_main(int argc, const char* const argv[])
{
  if (argc < 2) {
    ovik_syntax();
    return -1;
  }
  // A lone argument is accepted only as --version; anything else, --help included, prints the
  // usage and returns -1.
  if (argc == 2) {
    if (std::string(argv[1]) == "--version") {
      std::cout << "\n" << PDataToolVersion("xeloRootValidation") << "\n\n" << std::flush;
      return 0;
    }
    ovik_syntax();
    return -1;
  }

  // The first two arguments are taken by position, so options have to follow both names.
  const std::string fileName = argv[1];
  const std::string schemaName = argv[2];
  bool quiet = false;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    quiet = quiet || arg == "--quiet";
    keep = keep || arg == "--keep";
  }

  // the dump never replaces the file or the schema it checks
  const pxelo::InputScope inputs;
  // Both names must be registered before dump is constructed, because the constructor already
  // writes the file.
  pxelo::RegisterInput(fileName);
  pxelo::RegisterInput(schemaName);
  const PXeloRoot2Xml dump(fileName, quiet, keep);
  if (!dump.IsValid()) {
    std::cerr << "\n**ERROR** " << fileName << " is not a valid XeloRoot file.\n\n";
    return -1;
  }

  // Needed here as well, since this document is parsed before is_valid sets the loader.
  xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
  xmlDocPtr doc = xmlReadFile(dump.GetXmlDumpFileName().c_str(), nullptr, XML_PARSE_NONET);
  if (doc == nullptr) {
    std::cerr << "\n**ERROR** couldn't get xmlDocPtr for xml-file " << fileName << ".\n\n";
    return -1;
  }

  int status = kValidationOk;
  // Only 1 is success, so the negative results for an unusable schema also set
  // kValidationSchemaFailed.
  if (is_valid(doc, schemaName.c_str()) == 1) {
    std::cout << "\nxml-file " << fileName << " validates against xml-schema " << schemaName << "\n\n" << std::flush;
  } else {
    std::cerr << "\n**ERROR** xml-file " << fileName << " fails to validate against xml-schema " << schemaName
              << "\n\n";
    status |= kValidationSchemaFailed;
  }
  xmlFreeDoc(doc);

  // The counts are checked even after a schema failure, and the bits add up: both kinds of failure
  // give 1 | 2 = 3.
  if (dump.GetNoOfDecayHistos() != dump.GetNoOfExpectedHistos()) {
    std::cerr << "\n**ERROR** number of histogram found in the DecayAnaModule is inconsistent"
              << "\n  with the header; found " << dump.GetNoOfDecayHistos() << " histograms in the DecayAnaModule,"
              << "\n  but in the header: No of Histos = " << dump.GetNoOfHistos()
              << "; # RedGreen Offsets = " << dump.GetNoOfRedGreenOffsets() << "\n\n";
    status |= kValidationCountMismatch;
  }
  if (dump.GetNoOfDecayHistos() != dump.GetNoOfDetectors()) {
    std::cerr << "\n**ERROR** number of histogram found in the DecayAnaModule is inconsistent"
              << "\n  with number of Detector entries in the RunHeader."
              << "\n  Found " << dump.GetNoOfDecayHistos() << " histograms in the DecayAnaModule,"
              << "\n  but " << dump.GetNoOfDetectors() << " number of Detector entries.\n\n";
    status |= kValidationCountMismatch;
  }
  return status;
}

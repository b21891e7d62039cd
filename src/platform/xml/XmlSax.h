// A small SAX parser over libxml2: one handler interface with the ten
// callbacks, parsing of a memory buffer or of a file.
#ifndef XELO_XML_SAX_H
#define XELO_XML_SAX_H

#include <cstddef>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace xml
{

// One attribute of a start tag: name and value, in the order of the tag.
using Attribute = std::pair<std::string, std::string>;
using AttributeList = std::vector<Attribute>;

// Receives the events of one parse. Every callback does nothing by default.
// Text between two markup events is delivered in one OnCharacters call (the
// chunks libxml2 hands out are joined).
class SaxHandler
{
public:
  virtual ~SaxHandler() = default;
  virtual void OnStartDocument() {}
  virtual void OnEndDocument() {}
  virtual void OnStartElement(const char* name, const AttributeList& attributes)
  {
    (void)name;
    (void)attributes;
  }
  virtual void OnEndElement(const char* name) { (void)name; }
  virtual void OnCharacters(const char* text) { (void)text; }
  virtual void OnComment(const char* text) { (void)text; }
  virtual void OnWarning(const char* text) { (void)text; }
  virtual void OnError(const char* text) { (void)text; }
  virtual void OnFatalError(const char* text) { (void)text; }
  virtual void OnCdataBlock(const char* text, int len)
  {
    (void)text;
    (void)len;
  }
};

// A handler that reports the parser's warnings and errors on a stream, as
// "\n<name> **WARNING** <text>" (and "**ERROR**", "**FATAL ERROR**").
class ReportingSaxHandler : public SaxHandler
{
public:
  ReportingSaxHandler(std::string name, std::ostream& out) : fReporterName(std::move(name)), fOut(&out) {}

  void OnWarning(const char* text) override { Report("WARNING", text); }
  void OnError(const char* text) override { Report("ERROR", text); }
  void OnFatalError(const char* text) override { Report("FATAL ERROR", text); }

private:
  void Report(const char* kind, const char* text) const;

  std::string fReporterName;
  std::ostream* fOut;
};

// Parses XML text and calls the connected handler. The parser loads no
// external entities or DTDs and never goes to the network.
class SaxParser
{
public:
  SaxParser() = default;
  SaxParser(const SaxParser&) = delete;
  SaxParser& operator=(const SaxParser&) = delete;

  // The handler is not owned; it must outlive the parses.
  void ConnectToHandler(SaxHandler* handler) { fHandler = handler; }
  SaxHandler* GetHandler() const { return fHandler; }

  // 0 on success; otherwise the libxml2 error number of the first error, or
  // -1 when no handler is connected or the buffer is too large.
  int ParseBuffer(const char* buffer, std::size_t size);
  // As ParseBuffer; 1 when the file cannot be opened or read.
  int ParseFile(const std::string& path);

private:
  SaxHandler* fHandler = nullptr;
};

} // namespace xml

#endif

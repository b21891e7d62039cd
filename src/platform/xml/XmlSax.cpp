/*
 * Feeds a complete in-memory document to libxml2's push parser and turns its C callbacks into
 * SaxHandler calls. ParseBuffer registers the callbacks with a ParseState as user data, and they
 * reach the handler through Guarded, which holds back C++ exceptions. libxml2 may deliver one run
 * of text in several pieces, so OnCharacters collects them and FlushText hands them over whole
 * before the next element, comment, CDATA, error or document end. ParseFile loads a file and takes
 * the same path.
 */
#include "XmlSax.h"

#include <climits>
#include <fstream>
#include <iterator>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

namespace xml
{

// fOut must point to a stream before this is called; a null text prints as empty.
void ReportingSaxHandler::Report(const char* kind, const char* text) const
{
  *fOut << std::endl << fReporterName << " **" << kind << "** " << (text ? text : "") << std::endl;
}
namespace
{

// State of one parse, handed to libxml2 as its user data.
struct ParseState {
  // Borrowed from the SaxParser for the length of one parse.
  SaxHandler* handler = nullptr;
  xmlParserCtxtPtr ctxt = nullptr;
  std::string text; // pending character data
  // Once set, no further handler call is made and ParseBuffer returns nonzero.
  bool failedInHandler = false;
};

ParseState* State(void* ctx)
{
  return static_cast<ParseState*>(ctx);
}
const char* Str(const xmlChar* s)
{
  return s ? reinterpret_cast<const char*>(s) : "";
}

// A handler that throws stops the parse; nothing passes through the C code.
template <class F> void Guarded(ParseState* st, F&& f)
{
  // libxml2 may still deliver events after a stop; they are dropped here.
  if (st->failedInHandler)
    return;
  try {
    f();
  } catch (...) {
    // Set before the stop, so callbacks made during it are already shut out. The exception itself
    // is discarded.
    st->failedInHandler = true;
    if (st->ctxt)
      xmlStopParser(st->ctxt);
  }
}

void FlushText(ParseState* st)
{
  if (st->text.empty())
    return;
  std::string text;
  // Emptying the pending text before the call means it cannot be delivered twice.
  text.swap(st->text);
  Guarded(st, [&] { st->handler->OnCharacters(text.c_str()); });
}

void OnStartDocument(void* ctx)
{
  ParseState* st = State(ctx);
  Guarded(st, [&] { st->handler->OnStartDocument(); });
}

void OnEndDocument(void* ctx)
{
  ParseState* st = State(ctx);
  FlushText(st);
  Guarded(st, [&] { st->handler->OnEndDocument(); });
}

std::string QName(const xmlChar* prefix, const xmlChar* localname)
{
  std::string name;
  // Prefix "a" and local name "b" give "a:b"; a null prefix gives just "b".
  if (prefix) {
    name = Str(prefix);
    name += ':';
  }
  name += Str(localname);
  return name;
}

// Namespace declarations are handed over as ordinary attributes, in front of
// the others, as a plain SAX parser sees them.
void OnStartElementNs(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar*, int nbNamespaces,
                      const xmlChar** namespaces, int nbAttributes, int, const xmlChar** attributes)
{
  ParseState* st = State(ctx);
  FlushText(st);
  // The list is built inside the guard because its allocations can throw too.
  Guarded(st, [&] {
    AttributeList list;
    for (int i = 0; i < nbNamespaces; ++i) {
      // The array holds prefix and URI pairs; a null prefix marks the default namespace, passed on
      // as "xmlns".
      const xmlChar* nsPrefix = namespaces[2 * i];
      std::string name = nsPrefix ? std::string("xmlns:") + Str(nsPrefix) : std::string("xmlns");
      list.emplace_back(name, Str(namespaces[2 * i + 1]));
    }
    for (int i = 0; i < nbAttributes; ++i) {
      const xmlChar** a = attributes + 5 * i; // localname, prefix, URI, value, end
      // The value is not null-terminated, so its length comes from the end pointer.
      list.emplace_back(QName(a[1], a[0]),
                        std::string(reinterpret_cast<const char*>(a[3]), static_cast<std::size_t>(a[4] - a[3])));
    }
    st->handler->OnStartElement(QName(prefix, localname).c_str(), list);
  });
}

void OnEndElementNs(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar*)
{
  ParseState* st = State(ctx);
  FlushText(st);
  Guarded(st, [&] { st->handler->OnEndElement(QName(prefix, localname).c_str()); });
}

void OnCharacters(void* ctx, const xmlChar* ch, int len)
{
  ParseState* st = State(ctx);
  // Nothing is sent yet; the guard covers a failed allocation.
  Guarded(st, [&] { st->text.append(reinterpret_cast<const char*>(ch), static_cast<std::size_t>(len)); });
}

void OnComment(void* ctx, const xmlChar* value)
{
  ParseState* st = State(ctx);
  FlushText(st);
  Guarded(st, [&] { st->handler->OnComment(Str(value)); });
}

void OnCdataBlock(void* ctx, const xmlChar* value, int len)
{
  ParseState* st = State(ctx);
  // Keeps document order: "a<![CDATA[b]]>c" arrives as characters "a", CDATA "b", characters "c".
  FlushText(st);
  Guarded(st, [&] { st->handler->OnCdataBlock(Str(value), len); });
}

void OnStructuredError(void* ctx, xmlErrorPtr err)
{
  ParseState* st = State(ctx);
  if (!st || !err)
    return;
  // Text read before the error reaches the handler first.
  FlushText(st);
  std::string msg = err->message ? err->message : "unknown XML error";
  // libxml2 ends its messages with a newline.
  while (!msg.empty() && (msg.back() == '\n' || msg.back() == '\r'))
    msg.pop_back();
  if (err->line > 0)
    msg = "line " + std::to_string(err->line) + ": " + msg;
  Guarded(st, [&] {
    switch (err->level) {
    case XML_ERR_WARNING:
      st->handler->OnWarning(msg.c_str());
      break;
    case XML_ERR_ERROR:
      st->handler->OnError(msg.c_str());
      break;
    default:
      st->handler->OnFatalError(msg.c_str());
      break;
    }
  });
}

} // namespace

int SaxParser::ParseBuffer(const char* buffer, std::size_t size)
{
  // xmlParseChunk takes an int length, hence the limit. A null buffer is accepted with size 0 and
  // parsed as an empty document.
  if (!fHandler || size > static_cast<std::size_t>(INT_MAX) || (!buffer && size > 0))
    return -1;

  xmlSAXHandler sax{};
  // Without this mark libxml2 ignores the namespace-aware element callbacks and serror.
  sax.initialized = XML_SAX2_MAGIC;
  sax.startDocument = OnStartDocument;
  sax.endDocument = OnEndDocument;
  sax.startElementNs = OnStartElementNs;
  sax.endElementNs = OnEndElementNs;
  sax.characters = OnCharacters;
  // Whitespace that libxml2 deems ignorable is kept as ordinary text.
  sax.ignorableWhitespace = OnCharacters;
  sax.comment = OnComment;
  sax.cdataBlock = OnCdataBlock;
  sax.serror = OnStructuredError;

  ParseState st;
  st.handler = fHandler;
  // Created without initial data, so no parsing starts before st.ctxt is set.
  xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(&sax, &st, nullptr, 0, nullptr);
  if (!ctxt)
    return -1;
  st.ctxt = ctxt;
  xmlCtxtUseOptions(ctxt, XML_PARSE_NONET);
  // The final 1 marks the last chunk, so libxml2 finishes the document in this call.
  xmlParseChunk(ctxt, buffer ? buffer : "", static_cast<int>(size), 1);

  int result = 0;
  // A handler failure can leave errNo at 0, which is then reported as -1. Warnings on a
  // well-formed document still return 0.
  if (!ctxt->wellFormed || st.failedInHandler)
    result = ctxt->errNo != 0 ? ctxt->errNo : -1;
  st.ctxt = nullptr;
  xmlFreeParserCtxt(ctxt);
  return result;
}

int SaxParser::ParseFile(const std::string& path)
{
  // Binary mode leaves the bytes unchanged, so libxml2 sees the file's own encoding and line ends.
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return 1;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad())
    return 1;
  return ParseBuffer(data.data(), data.size());
}

} // namespace xml

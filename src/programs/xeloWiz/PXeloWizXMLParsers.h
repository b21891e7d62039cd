// The readers of the wizard's three kinds of definition file: the defaults
// ("xeloWiz.xml"), the theory templates and function definitions
// ("xelofit_funcs.xml") and the instruments of one institute
// ("instrument_def_<key>.xml"). Each reads its file in its constructor,
// puts what it finds into the store and reports problems to a message
// sink; a malformed file (or one that cannot be opened) makes it invalid,
// what was complete before the fault stays in the store.
#ifndef XELOWIZ_PXELOWIZXMLPARSERS_H
#define XELOWIZ_PXELOWIZXMLPARSERS_H

#include <QHash>
#include <QString>
#include <QXmlStreamAttributes>
#include <QXmlStreamReader>

#include <functional>
#include <memory>

#include "PAdmin.h"
#include "PMessageSink.h"

namespace xelowiz
{

// The skeleton of the three readers: the pull loop over the file, its error
// (with line and column) to the sink, and the element names dispatched to
// the handlers a reader registers. An element with a text handler selects
// it at its start tag (the start tags of other elements leave the
// selection), every end tag clears it; the text between a start tag and
// the next tag goes to the selected handler in one piece. Comments,
// processing instructions and document type declarations are skipped.
class PXeloWizXmlReader
{
public:
  virtual ~PXeloWizXmlReader() = default;
  PXeloWizXmlReader(const PXeloWizXmlReader&) = delete;
  PXeloWizXmlReader& operator=(const PXeloWizXmlReader&) = delete;
  virtual bool isValid() const { return fValid; }

protected:
  using TextHandler = std::function<void(const QString& text)>;
  using StartHandler = std::function<void(const QXmlStreamAttributes& attributes)>;
  using EndHandler = std::function<void()>;

  PXeloWizXmlReader(PAdmin* admin, PMessageSink& sink) : fAdmin(admin), fSink(sink) {}

  // The text of the element name; an empty handler drops it.
  void onText(const QString& name, TextHandler handler) { fTexts.insert(name, std::move(handler)); }
  void onStart(const QString& name, StartHandler handler) { fStarts.insert(name, std::move(handler)); }
  void onEnd(const QString& name, EndHandler handler) { fEnds.insert(name, std::move(handler)); }
  void onEndDocument(EndHandler handler) { fEndDocument = std::move(handler); }
  // Reads the file through the handlers; a file that cannot be opened
  // reads as an empty (malformed) document. Sets isValid().
  void read(const QString& fileName);

  PAdmin* fAdmin;
  PMessageSink& fSink;

private:
  bool parse(QIODevice* device);

  QXmlStreamReader fXml;
  bool fValid = false;
  QHash<QString, TextHandler> fTexts;
  QHash<QString, StartHandler> fStarts;
  QHash<QString, EndHandler> fEnds;
  EndHandler fEndDocument;
  TextHandler fText; // the selected one
};

class PXeloWizDefaultXMLParser : public PXeloWizXmlReader
{
public:
  PXeloWizDefaultXMLParser(const QString& fileName, PAdmin* admin, PMessageSink& sink);

private:
  PXeloWizDefault fDefault;
};

class PFuncXMLParser : public PXeloWizXmlReader
{
public:
  PFuncXMLParser(const QString& fileName, PAdmin* admin, PMessageSink& sink);

private:
  void theoMap(const QXmlStreamAttributes& attributes);
  void templateParam(const QXmlStreamAttributes& attributes);

  PTheoTemplate fTheoTemplate;
  PXelofitFunc fFunc;
  PFuncParam fFuncParam;
};

class PInstrumentDefXMLParser : public PXeloWizXmlReader
{
public:
  PInstrumentDefXMLParser(const QString& fileName, PAdmin* admin, PMessageSink& sink);

private:
  void instrument(const QXmlStreamAttributes& attributes);
  void setup(const QXmlStreamAttributes& attributes);
  void addSetup(void (PInstrument::*add)(const PSetup&));
  void detector(const QXmlStreamAttributes& attributes, bool asymmetry);
  void noOfDetectors(const QString& text);
  void bkgRange(const QString& text);

  QString fInstituteName;
  std::unique_ptr<PInstrument> fInstrument;
  std::unique_ptr<PSetup> fSetup;
};

} // namespace xelowiz

#endif

// The readers of the wizard's three kinds of definition file: the defaults
// ("xeloWiz.xml"), the theory templates and function definitions
// ("xelofit_funcs.xml") and the instruments of one institute
// ("instrument_def_<key>.xml"). Each reads its file in its constructor,
// puts what it finds into the store and reports problems to a message
// sink; a malformed file (or one that cannot be opened) makes it invalid,
// what was complete before the fault stays in the store.
#ifndef XELOWIZ_PXELOWIZXMLPARSERS_H
#define XELOWIZ_PXELOWIZXMLPARSERS_H

#include <QString>
#include <QXmlStreamAttributes>
#include <QXmlStreamReader>

#include <memory>

class QIODevice;

#include "PAdmin.h"
#include "PMessageSink.h"

namespace xelowiz
{

class PXeloWizDefaultXMLParser
{
public:
  PXeloWizDefaultXMLParser(const QString& fileName, PAdmin* admin, PMessageSink& sink);
  virtual ~PXeloWizDefaultXMLParser() = default;
  virtual bool isValid() const { return fValid; }

  // The handlers of the event loop.
  bool startDocument() { return true; }
  bool startElement(QStringView name, const QXmlStreamAttributes& attributes);
  bool characters(const QString& text);
  bool endElement(QStringView name);
  bool endDocument();

private:
  enum class Key { none, institute, instrument, fitType };

  bool parse(QIODevice* device);

  QXmlStreamReader fXml;
  bool fValid = false;
  Key fKey = Key::none;
  PAdmin* fAdmin;
  PMessageSink& fSink;
  PXeloWizDefault fDefault;
};

class PFuncXMLParser
{
public:
  PFuncXMLParser(const QString& fileName, PAdmin* admin, PMessageSink& sink);
  virtual ~PFuncXMLParser() = default;
  virtual bool isValid() const { return fValid; }

  bool startDocument() { return true; }
  bool startElement(QStringView name, const QXmlStreamAttributes& attributes);
  bool characters(const QString& text);
  bool endElement(QStringView name);
  bool endDocument() { return true; }

private:
  enum class Key { none, preDefName, theory, theoFun, name, abbrv, noOfParam, parName, parValue, parIsMap };

  bool parse(QIODevice* device);

  void theoMap(const QXmlStreamAttributes& attributes);
  void templateParam(const QXmlStreamAttributes& attributes);

  QXmlStreamReader fXml;
  bool fValid = false;
  Key fKey = Key::none;
  PAdmin* fAdmin;
  PMessageSink& fSink;
  PTheoTemplate fTheoTemplate;
  PXelofitFunc fFunc;
  PFuncParam fFuncParam;
};

class PInstrumentDefXMLParser
{
public:
  PInstrumentDefXMLParser(const QString& fileName, PAdmin* admin, PMessageSink& sink);
  virtual ~PInstrumentDefXMLParser() = default;
  virtual bool isValid() const { return fValid; }

  bool startDocument() { return true; }
  bool startElement(QStringView name, const QXmlStreamAttributes& attributes);
  bool characters(const QString& text);
  bool endElement(QStringView name);
  bool endDocument();

private:
  enum class Key {
    none,
    institute,
    instrument,
    runNameTemplate,
    beamline,
    dataFileFormat,
    tf,
    zf,
    lf,
    noOfDetectors,
    fgbOffset,
    lgb,
    bkgRange
  };

  bool parse(QIODevice* device);

  void detector(const QXmlStreamAttributes& attributes, bool asymmetry);

  QXmlStreamReader fXml;
  bool fValid = false;
  Key fKey = Key::none;
  PAdmin* fAdmin;
  PMessageSink& fSink;
  QString fInstituteName;
  std::unique_ptr<PInstrument> fInstrument;
  std::unique_ptr<PSetup> fSetup;
};

} // namespace xelowiz

#endif

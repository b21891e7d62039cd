#include "PXeloWizXMLParsers.h"

#include <QBuffer>
#include <QFile>

namespace xelowiz
{

namespace
{

// The pull loop shared by the three readers: start tags, text and end tags
// go to the handlers; text counts only between a start tag and the next
// tag (the text of one element arrives as one piece, also when the reader
// delivers it in several). Comments, processing instructions and document
// type declarations are skipped.
template <class H> bool RunEventLoop(QXmlStreamReader& xml, QIODevice* device, H& handler, PMessageSink& sink)
{
  xml.setDevice(device);
  bool expectText = false;
  QString text;
  auto flush = [&]() {
    if (!text.isEmpty())
      handler.characters(text);
    text.clear();
  };
  while (!xml.atEnd()) {
    switch (xml.readNext()) {
    case QXmlStreamReader::StartDocument:
      handler.startDocument();
      break;
    case QXmlStreamReader::StartElement:
      flush();
      handler.startElement(xml.name(), xml.attributes());
      expectText = true;
      break;
    case QXmlStreamReader::Characters:
      if (expectText)
        text += xml.text();
      break;
    case QXmlStreamReader::EndElement:
      flush();
      handler.endElement(xml.name());
      expectText = false;
      break;
    case QXmlStreamReader::EndDocument:
      handler.endDocument();
      break;
    default:
      break;
    }
  }
  if (xml.hasError()) {
    sink.Message(BoxKind::Critical, "ERROR",
                 QString("%1 Line %2, column %3").arg(xml.errorString()).arg(xml.lineNumber()).arg(xml.columnNumber()));
    return false;
  }
  return true;
}

// A histogram list: numbers separated by single blanks. False when an item
// (also an empty one between two blanks) is no integer.
bool HistoList(const QString& text, QList<int>& list)
{
  list.clear();
  for (const QString& item : text.split(' ')) {
    bool ok = false;
    const int h = item.toInt(&ok);
    if (!ok)
      return false;
    list << h;
  }
  return true;
}

// Hands the opened file to parse; a file that cannot be opened reads as
// an empty (malformed) document.
template <class Parse> bool ReadFile(const QString& fileName, Parse parse)
{
  QFile file(fileName);
  if (file.open(QIODevice::ReadOnly | QIODevice::Text))
    return parse(&file);
  QBuffer nothing;
  nothing.open(QIODevice::ReadOnly);
  return parse(&nothing);
}

} // namespace

// --- xeloWiz.xml -----------------------------------------------------------

PXeloWizDefaultXMLParser::PXeloWizDefaultXMLParser(const QString& fileName, PAdmin* admin, PMessageSink& sink)
    : fAdmin(admin), fSink(sink)
{
  fValid = ReadFile(fileName, [this](QIODevice* device) { return parse(device); });
}

bool PXeloWizDefaultXMLParser::parse(QIODevice* device)
{
  return RunEventLoop(fXml, device, *this, fSink);
}

bool PXeloWizDefaultXMLParser::startElement(QStringView name, const QXmlStreamAttributes&)
{
  if (name == u"institute")
    fKey = Key::institute;
  else if (name == u"instrument")
    fKey = Key::instrument;
  else if (name == u"fit_type")
    fKey = Key::fitType;
  return true;
}

bool PXeloWizDefaultXMLParser::characters(const QString& text)
{
  if (text.isEmpty())
    return true;
  switch (fKey) {
  case Key::institute:
    fDefault.setInstitute(text);
    break;
  case Key::instrument:
    fDefault.setInstrument(text);
    break;
  case Key::fitType:
    fDefault.setFitType(text);
    break;
  case Key::none:
    break;
  }
  return true;
}

bool PXeloWizDefaultXMLParser::endElement(QStringView)
{
  fKey = Key::none;
  return true;
}

bool PXeloWizDefaultXMLParser::endDocument()
{
  fAdmin->fDefault = fDefault;
  return true;
}

// --- xelofit_funcs.xml -----------------------------------------------------

PFuncXMLParser::PFuncXMLParser(const QString& fileName, PAdmin* admin, PMessageSink& sink) : fAdmin(admin), fSink(sink)
{
  fValid = ReadFile(fileName, [this](QIODevice* device) { return parse(device); });
}

bool PFuncXMLParser::parse(QIODevice* device)
{
  return RunEventLoop(fXml, device, *this, fSink);
}

bool PFuncXMLParser::startElement(QStringView name, const QXmlStreamAttributes& attributes)
{
  if (name == u"theo_template")
    fTheoTemplate.init();
  else if (name == u"pre_def_name")
    fKey = Key::preDefName;
  else if (name == u"theory")
    fKey = Key::theory;
  else if (name == u"theo_fun")
    fKey = Key::theoFun;
  else if (name == u"theo_map")
    theoMap(attributes);
  else if (name == u"template_param")
    templateParam(attributes);
  else if (name == u"func")
    fFunc.initFunc();
  else if (name == u"name")
    fKey = Key::name;
  else if (name == u"abbrv")
    fKey = Key::abbrv;
  else if (name == u"no_of_parameters")
    fKey = Key::noOfParam;
  else if (name == u"parameter")
    fFuncParam = PFuncParam();
  else if (name == u"param_name")
    fKey = Key::parName;
  else if (name == u"param_value")
    fKey = Key::parValue;
  else if (name == u"param_is_map")
    fKey = Key::parIsMap;
  return true;
}

void PFuncXMLParser::theoMap(const QXmlStreamAttributes& attributes)
{
  if (attributes.size() != 2) {
    fSink.Message(
        BoxKind::Critical, "ERROR",
        QString("theo_map should have 2 attributes, called 'no', and 'name', found %1").arg(attributes.size()));
    return;
  }
  PParam map;
  bool ok = false;
  const QString no = attributes.value("no").toString();
  map.setNumber(no.toInt(&ok));
  if (!ok) {
    fSink.Message(BoxKind::Critical, "ERROR", QString("theo_map attribute 'no' is not a number (%1)").arg(no));
    return;
  }
  map.setName(attributes.value("name").toString());
  if (map.getName() != "UnDef" && map.getNumber() != -1)
    fTheoTemplate.appendMap(map);
  else
    fSink.Message(BoxKind::Critical, "ERROR", "found theo_map with missing attribute(s)");
}

void PFuncXMLParser::templateParam(const QXmlStreamAttributes& attributes)
{
  if (attributes.size() != 4 && attributes.size() != 6) {
    fSink.Message(BoxKind::Critical, "ERROR",
                  QString("template_param should have 4 or 6 attributes, called\n'no', 'name', 'value', 'step', "
                          "['boundLow', 'boundHigh'] found %1")
                      .arg(attributes.size()));
    return;
  }
  PParam param;
  bool ok = false;
  const QString no = attributes.value("no").toString();
  param.setNumber(no.toInt(&ok));
  if (!ok) {
    fSink.Message(BoxKind::Critical, "ERROR", QString("template_param attribute 'no' is not a number (%1)").arg(no));
    return;
  }
  param.setName(attributes.value("name").toString());
  const QString value = attributes.value("value").toString();
  param.setValue(value.toDouble(&ok));
  if (!ok) {
    fSink.Message(BoxKind::Critical, "ERROR",
                  QString("template_param attribute 'value' is not a number (%1)").arg(value));
    return;
  }
  const QString step = attributes.value("step").toString();
  param.setStep(step.toDouble(&ok));
  if (!ok) {
    fSink.Message(BoxKind::Critical, "ERROR",
                  QString("template_param attribute 'step' is not a number (%1)").arg(step));
    return;
  }
  const QString low = attributes.value("boundLow").toString();
  const QString high = attributes.value("boundHigh").toString();
  if (!low.isEmpty())
    param.setBoundLow(low);
  if (!high.isEmpty())
    param.setBoundHigh(high);
  fTheoTemplate.appendParam(param);
}

bool PFuncXMLParser::characters(const QString& text)
{
  if (text.isEmpty())
    return true;
  bool ok = false;
  switch (fKey) {
  case Key::preDefName:
    fTheoTemplate.setPreDefName(text);
    break;
  case Key::theory:
    fTheoTemplate.setTheory(text);
    break;
  case Key::theoFun:
    fTheoTemplate.appendFunc(text);
    break;
  case Key::name:
    fFunc.setName(text);
    break;
  case Key::abbrv:
    fFunc.setAbbrv(text);
    break;
  case Key::noOfParam: {
    const int n = text.toInt(&ok);
    if (ok)
      fFunc.setNoOfParam(n);
    break;
  }
  case Key::parName:
    fFuncParam.setName(text);
    break;
  case Key::parValue: {
    const double v = text.toDouble(&ok);
    if (ok)
      fFuncParam.setValue(v);
    break;
  }
  case Key::parIsMap:
    if (text == "y" || text == "yes" || text == "1")
      fFuncParam.setMap(true);
    break;
  case Key::none:
    break;
  }
  return true;
}

bool PFuncXMLParser::endElement(QStringView name)
{
  if (name == u"theo_template")
    fAdmin->fTheoTemplates.push_back(fTheoTemplate);
  else if (name == u"func")
    fAdmin->fXelofitFuncs.push_back(fFunc);
  else if (name == u"parameter")
    fFunc.addFuncParam(fFuncParam);
  fKey = Key::none;
  return true;
}

// --- instrument_def_<key>.xml ----------------------------------------------

PInstrumentDefXMLParser::PInstrumentDefXMLParser(const QString& fileName, PAdmin* admin, PMessageSink& sink)
    : fAdmin(admin), fSink(sink)
{
  fValid = ReadFile(fileName, [this](QIODevice* device) { return parse(device); });
}

bool PInstrumentDefXMLParser::parse(QIODevice* device)
{
  return RunEventLoop(fXml, device, *this, fSink);
}

bool PInstrumentDefXMLParser::startElement(QStringView name, const QXmlStreamAttributes& attributes)
{
  if (name == u"institute") {
    fKey = Key::institute;
  } else if (name == u"instrument") {
    fInstrument.reset();
    if (attributes.size() != 1) {
      fSink.Message(BoxKind::Critical, "ERROR",
                    QString("instrument should have 1 attribute, called 'name', found %1").arg(attributes.size()));
    } else if (fInstituteName.isEmpty()) {
      fSink.Message(BoxKind::Critical, "ERROR", "found instrument without institute set.");
    } else {
      fInstrument = std::make_unique<PInstrument>();
      fInstrument->setInstitute(fInstituteName);
      fInstrument->setName(attributes.value("name").toString());
    }
  } else if (name == u"run_name_template") {
    fKey = Key::runNameTemplate;
  } else if (name == u"beamline") {
    fKey = Key::beamline;
  } else if (name == u"data_file_format") {
    fKey = Key::dataFileFormat;
  } else if (name == u"zf" || name == u"tf" || name == u"lf") {
    fSetup = std::make_unique<PSetup>();
    fSetup->setName(attributes.size() == 1 ? attributes.value("name").toString() : QString("Default"));
    fKey = name == u"zf" ? Key::zf : name == u"tf" ? Key::tf : Key::lf;
  } else if (name == u"no_of_detectors") {
    fKey = Key::noOfDetectors;
  } else if (name == u"fgb_offset") {
    fKey = Key::fgbOffset;
  } else if (name == u"lgb") {
    fKey = Key::lgb;
  } else if (name == u"asym_bkg_range") {
    fKey = Key::bkgRange;
  } else if (name == u"logic_detector") {
    detector(attributes, false);
  } else if (name == u"logic_asym_detector") {
    detector(attributes, true);
  }
  return true;
}

void PInstrumentDefXMLParser::detector(const QXmlStreamAttributes& attributes, bool asymmetry)
{
  if (fSetup == nullptr)
    return;
  if (asymmetry ? attributes.size() != 5 : attributes.size() < 3)
    return;
  PDetector d;
  d.setName(attributes.value("name").toString());
  bool ok = false;
  d.setRelPhase(attributes.value("rel_phase").toString().toDouble(&ok));
  if (!ok)
    return;
  QList<int> list;
  if (!HistoList(attributes.value("forward").toString(), list))
    return;
  d.setForwards(list);
  if (!asymmetry) {
    fSetup->addDetector(d);
    return;
  }
  if (!HistoList(attributes.value("backward").toString(), list))
    return;
  d.setBackwards(list);
  d.setAlpha(attributes.value("alpha").toString().toDouble(&ok));
  if (!ok)
    return;
  fSetup->addAsymDetector(d);
}

bool PInstrumentDefXMLParser::characters(const QString& text)
{
  if (text.isEmpty())
    return true;
  bool ok = false;
  switch (fKey) {
  case Key::institute:
    fInstituteName = text;
    break;
  case Key::runNameTemplate:
    if (fInstrument != nullptr)
      fInstrument->setRunNameTemplate(text);
    break;
  case Key::beamline:
    if (fInstrument != nullptr)
      fInstrument->setBeamline(text);
    break;
  case Key::dataFileFormat:
    if (fInstrument != nullptr)
      fInstrument->setDataFileFormat(text);
    break;
  case Key::noOfDetectors: {
    if (fSetup == nullptr) {
      fSink.Message(BoxKind::Critical, "ERROR", "setup object not found.");
      break;
    }
    const int n = text.toInt(&ok);
    if (!ok)
      fSink.Message(BoxKind::Critical, "ERROR",
                    QString("Setup Error: No of Detectors = '%1', which is not an int.").arg(text));
    else
      fSetup->setNoOfDetectors(n);
    break;
  }
  case Key::fgbOffset: {
    const int n = text.toInt(&ok);
    if (fSetup != nullptr && ok)
      fSetup->setFgbOffset(n);
    break;
  }
  case Key::lgb: {
    const int n = text.toInt(&ok);
    if (fSetup != nullptr && ok)
      fSetup->setLgb(n);
    break;
  }
  case Key::bkgRange: {
    const QStringList items = text.split(' ', Qt::SkipEmptyParts);
    if (items.size() != 2) {
      fSink.Message(BoxKind::Critical, "ERROR", QString("Found wrong Asymmetry background range: '%1'").arg(text));
      break;
    }
    bool ok2 = false;
    const int start = items[0].toInt(&ok);
    const int end = items[1].toInt(&ok2);
    if (ok && ok2 && fSetup != nullptr)
      fSetup->setBkgRange(start, end);
    break;
  }
  case Key::none:
  case Key::instrument:
  case Key::tf:
  case Key::zf:
  case Key::lf:
    break;
  }
  return true;
}

bool PInstrumentDefXMLParser::endElement(QStringView name)
{
  if (name == u"instrument") {
    if (fInstrument != nullptr)
      fAdmin->addInstrument(fInstituteName, *fInstrument);
    fInstrument.reset();
  } else if (name == u"zf" || name == u"tf" || name == u"lf") {
    if (fSetup != nullptr && fInstrument != nullptr) {
      if (name == u"zf")
        fInstrument->addZFSetup(*fSetup);
      else if (name == u"tf")
        fInstrument->addTFSetup(*fSetup);
      else
        fInstrument->addLFSetup(*fSetup);
    }
    fSetup.reset();
  }
  fKey = Key::none;
  return true;
}

bool PInstrumentDefXMLParser::endDocument()
{
  if (fInstituteName.isEmpty())
    fSink.Message(BoxKind::Critical, "FATAL ERROR", "Didn't find any institute name in the instrument definitions.");
  return true;
}

} // namespace xelowiz

/*
 * Turns the three kinds of definition file into objects in the PAdmin store. Each reader registers
 * handlers by element name in its constructor and then calls read, which must come last because
 * the whole file is dispatched during that call. A start tag opens a fresh object or reads
 * attributes, the text handlers fill it, and the end tag passes the finished object on. Handlers
 * are keyed by name alone, without regard to nesting, so the members holding the current object
 * carry the context from one call to the next. Only faults in the XML itself make a reader
 * invalid; a bad value is reported or skipped and reading goes on.
 */
#include "PXeloWizXMLParsers.h"

#include <QBuffer>
#include <QFile>

#include <type_traits>

namespace xelowiz
{

namespace
{

// A histogram list: numbers separated by single blanks. False when an item
// (also an empty one between two blanks) is no integer.
bool HistoList(const QString& text, QList<int>& list)
{
  // Cleared here so that detector can use one list for forward and backward in turn. After a false
  // return it may hold the items before the bad one.
  list.clear();
  // split keeps empty parts, so "1 2 3" gives 1, 2, 3, while "1  2" with two blanks and an empty
  // text both fail on an empty item.
  for (const QString& item : text.split(' ')) {
    bool ok = false;
    const int h = item.toInt(&ok);
    if (!ok)
      return false;
    list << h;
  }
  return true;
}

// A text handler that hands its text to set as a number of type T (int or
// double); a text that is no such number is dropped.
template <class T, class Set> std::function<void(const QString&)> Number(Set set)
{
  // set is captured by value, as the handler outlives this call. T is named by the caller and Set
  // deduced, as in Number<int>(...). With int, "12" reaches set as 12, while "1.5" is dropped
  // without a message and the field keeps what it had.
  return [set](const QString& text) {
    bool ok = false;
    T value;
    if constexpr (std::is_same_v<T, int>)
      value = text.toInt(&ok);
    else
      value = text.toDouble(&ok);
    if (ok)
      set(value);
  };
}

} // namespace

// --- the skeleton ------------------------------------------------------------

void PXeloWizXmlReader::read(const QString& fileName)
{
  QFile file(fileName);
  if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    fValid = parse(&file);
    return;
  }
  // An empty device makes the XML reader fail with a premature end of document, so a missing file
  // takes the same way to the sink and to isValid() as a malformed one.
  QBuffer nothing;
  nothing.open(QIODevice::ReadOnly);
  fValid = parse(&nothing);
}

// Trace of <lgb>12</lgb>: the start tag selects the handler of lgb, the characters collect "12",
// and the end tag delivers it, runs an end handler if there is one and clears the selection.
// atEnd() turns true after the end of the document and also after an error, so the loop stops at
// the first fault.
bool PXeloWizXmlReader::parse(QIODevice* device)
{
  fXml.setDevice(device);
  // text counts only between a start tag and the next tag; the reader may
  // deliver it in several pieces
  bool expectText = false;
  QString text;
  // Clears the text even when no handler is selected; otherwise the blanks that indent a child
  // element would be put in front of the child's own text.
  auto flush = [&]() {
    if (!text.isEmpty() && fText)
      fText(text);
    text.clear();
  };
  while (!fXml.atEnd()) {
    switch (fXml.readNext()) {
    case QXmlStreamReader::StartElement: {
      // Must run before the selection changes: the text collected so far belongs to the element
      // before this tag.
      flush();
      const QString name = fXml.name().toString();
      const auto start = fStarts.constFind(name);
      if (start != fStarts.constEnd())
        (*start)(fXml.attributes());
      const auto selected = fTexts.constFind(name);
      // An entry with an empty handler counts as found and so replaces a selection left from an
      // outer element; that is how onText(name, nullptr) drops text.
      if (selected != fTexts.constEnd())
        fText = *selected;
      expectText = true;
      break;
    }
    // Comments arrive as other tokens and don't end the text, so 1<!-- x -->2 is delivered as
    // "12".
    case QXmlStreamReader::Characters:
      if (expectText)
        text += fXml.text();
      break;
    case QXmlStreamReader::EndElement: {
      // The text goes out before the end handler runs, so an object is complete when its end
      // handler stores it.
      flush();
      const auto end = fEnds.constFind(fXml.name().toString());
      if (end != fEnds.constEnd())
        (*end)();
      fText = nullptr;
      expectText = false;
      break;
    }
    // Reached only by a well-formed document; after an error the end handler of the document is
    // not called.
    case QXmlStreamReader::EndDocument:
      if (fEndDocument)
        fEndDocument();
      break;
    default:
      break;
    }
  }
  if (fXml.hasError()) {
    fSink.Message(
        BoxKind::Critical, "ERROR",
        QString("%1 Line %2, column %3").arg(fXml.errorString()).arg(fXml.lineNumber()).arg(fXml.columnNumber()));
    return false;
  }
  return true;
}

// --- xeloWiz.xml -------------------------------------------------------------

PXeloWizDefaultXMLParser::PXeloWizDefaultXMLParser(const QString& fileName, PAdmin* admin, PMessageSink& sink)
    : PXeloWizXmlReader(admin, sink)
{
  onText("institute", [this](const QString& text) { fDefault.setInstitute(text); });
  onText("instrument", [this](const QString& text) { fDefault.setInstrument(text); });
  onText("fit_type", [this](const QString& text) { fDefault.setFitType(text); });
  // The defaults are collected in the reader's own fDefault and reach the store in one step at the
  // end of the document, so a malformed file leaves the store's defaults as they were.
  onEndDocument([this]() { fAdmin->fDefault = fDefault; });
  read(fileName);
}

// --- xelofit_funcs.xml -------------------------------------------------------

PFuncXMLParser::PFuncXMLParser(const QString& fileName, PAdmin* admin, PMessageSink& sink)
    : PXeloWizXmlReader(admin, sink)
{
  // a theory template
  onStart("theo_template", [this](const QXmlStreamAttributes&) { fTheoTemplate.init(); });
  onText("pre_def_name", [this](const QString& text) { fTheoTemplate.setPreDefName(text); });
  onText("theory", [this](const QString& text) { fTheoTemplate.setTheory(text); });
  onText("theo_fun", [this](const QString& text) { fTheoTemplate.appendFunc(text); });
  onStart("theo_map", [this](const QXmlStreamAttributes& attributes) { theoMap(attributes); });
  onStart("template_param", [this](const QXmlStreamAttributes& attributes) { templateParam(attributes); });
  // push_back copies the template, so the one member can serve for the next theo_template. The
  // same holds for fFunc below.
  onEnd("theo_template", [this]() { fAdmin->fTheoTemplates.push_back(fTheoTemplate); });
  // a function and its parameters
  onStart("func", [this](const QXmlStreamAttributes&) { fFunc.initFunc(); });
  onText("name", [this](const QString& text) { fFunc.setName(text); });
  onText("abbrv", [this](const QString& text) { fFunc.setAbbrv(text); });
  onText("no_of_parameters", Number<int>([this](int n) { fFunc.setNoOfParam(n); }));
  // A new object for each parameter, so a value or map flag of the one before can't carry over
  // when an element is left out.
  onStart("parameter", [this](const QXmlStreamAttributes&) { fFuncParam = PFuncParam(); });
  onText("param_name", [this](const QString& text) { fFuncParam.setName(text); });
  onText("param_value", Number<double>([this](double v) { fFuncParam.setValue(v); }));
  // Only these three spellings set the flag; other text leaves the parameter as it was created.
  onText("param_is_map", [this](const QString& text) {
    if (text == "y" || text == "yes" || text == "1")
      fFuncParam.setMap(true);
  });
  onEnd("parameter", [this]() { fFunc.addFuncParam(fFuncParam); });
  onEnd("func", [this]() { fAdmin->fXelofitFuncs.push_back(fFunc); });
  read(fileName);
}

// The map is built in a local object and appended as the last step, so an early return drops this
// element alone and leaves the rest of the template intact.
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

// Four attributes mean a parameter without bounds, six one with both; five are refused. As in
// theoMap, param joins the template only after no, value and step have proved to be numbers.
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
  // attributes.value gives an empty text for a missing attribute, so with four attributes the
  // bounds keep what PParam starts with. Bounds are passed on as text and not tested for being
  // numbers.
  const QString low = attributes.value("boundLow").toString();
  const QString high = attributes.value("boundHigh").toString();
  if (!low.isEmpty())
    param.setBoundLow(low);
  if (!high.isEmpty())
    param.setBoundHigh(high);
  fTheoTemplate.appendParam(param);
}

// --- instrument_def_<key>.xml ------------------------------------------------

PInstrumentDefXMLParser::PInstrumentDefXMLParser(const QString& fileName, PAdmin* admin, PMessageSink& sink)
    : PXeloWizXmlReader(admin, sink)
{
  onText("institute", [this](const QString& text) { fInstituteName = text; });
  // an instrument
  onStart("instrument", [this](const QXmlStreamAttributes& attributes) { instrument(attributes); });
  // Makes a text handler out of a setter of PInstrument. The null test covers text outside an
  // instrument and inside one that instrument() refused.
  auto instrumentText = [this](void (PInstrument::*set)(const QString&)) {
    return [this, set](const QString& text) {
      if (fInstrument != nullptr)
        (fInstrument.get()->*set)(text);
    };
  };
  onText("run_name_template", instrumentText(&PInstrument::setRunNameTemplate));
  onText("beamline", instrumentText(&PInstrument::setBeamline));
  onText("data_file_format", instrumentText(&PInstrument::setDataFileFormat));
  // The instrument is stored only here, after its setups have been added to it. The reset keeps
  // later elements from changing an instrument that is already done.
  onEnd("instrument", [this]() {
    if (fInstrument != nullptr)
      fAdmin->addInstrument(fInstituteName, *fInstrument);
    fInstrument.reset();
  });
  // its setups (their text is dropped)
  const std::pair<const char*, void (PInstrument::*)(const PSetup&)> setups[] = {
      {"zf", &PInstrument::addZFSetup}, {"tf", &PInstrument::addTFSetup}, {"lf", &PInstrument::addLFSetup}};
  // The three kinds of setup are read alike and differ only in the method that adds them to the
  // instrument.
  for (const auto& [name, add] : setups) {
    onStart(name, [this](const QXmlStreamAttributes& attributes) { setup(attributes); });
    onText(name, nullptr);
    // add = add makes a plain copy, because C++17 does not let a lambda capture a structured
    // binding by its name alone.
    onEnd(name, [this, add = add]() { addSetup(add); });
  }
  onText("no_of_detectors", [this](const QString& text) { noOfDetectors(text); });
  // The counterpart of instrumentText for numbers: silent both when the text is no integer and
  // when no setup is open.
  auto setupNumber = [this](void (PSetup::*set)(int)) {
    return Number<int>([this, set](int n) {
      if (fSetup != nullptr)
        (fSetup.get()->*set)(n);
    });
  };
  onText("fgb_offset", setupNumber(&PSetup::setFgbOffset));
  onText("lgb", setupNumber(&PSetup::setLgb));
  onText("asym_bkg_range", [this](const QString& text) { bkgRange(text); });
  onStart("logic_detector", [this](const QXmlStreamAttributes& attributes) { detector(attributes, false); });
  onStart("logic_asym_detector", [this](const QXmlStreamAttributes& attributes) { detector(attributes, true); });
  onEndDocument([this]() {
    if (fInstituteName.isEmpty())
      fSink.Message(BoxKind::Critical, "FATAL ERROR", "Didn't find any institute name in the instrument definitions.");
  });
  read(fileName);
}

// The old instrument goes first, so after a refused tag fInstrument is null and the elements
// inside it find nothing to fill. The institute has to stand before its instruments in the file,
// as its name is copied into each one here.
void PInstrumentDefXMLParser::instrument(const QXmlStreamAttributes& attributes)
{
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
}

// Opened even when the instrument was refused; addSetup then discards it.
void PInstrumentDefXMLParser::setup(const QXmlStreamAttributes& attributes)
{
  fSetup = std::make_unique<PSetup>();
  fSetup->setName(attributes.size() == 1 ? attributes.value("name").toString() : QString("Default"));
}

void PInstrumentDefXMLParser::addSetup(void (PInstrument::*add)(const PSetup&))
{
  if (fSetup != nullptr && fInstrument != nullptr)
    (fInstrument.get()->*add)(*fSetup);
  fSetup.reset();
}

// Adds a detector only when every field could be read; otherwise it is dropped without a message.
// The asymmetry form needs exactly five attributes: name, rel_phase, forward, backward and alpha.
// The other form needs at least three and ignores further ones.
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

// Unlike the other setup numbers, a count outside a setup or one that is no integer is reported to
// the sink.
void PInstrumentDefXMLParser::noOfDetectors(const QString& text)
{
  if (fSetup == nullptr) {
    fSink.Message(BoxKind::Critical, "ERROR", "setup object not found.");
    return;
  }
  bool ok = false;
  const int n = text.toInt(&ok);
  if (!ok)
    fSink.Message(BoxKind::Critical, "ERROR",
                  QString("Setup Error: No of Detectors = '%1', which is not an int.").arg(text));
  else
    fSetup->setNoOfDetectors(n);
}

void PInstrumentDefXMLParser::bkgRange(const QString& text)
{
  // Extra blanks are allowed here, unlike in HistoList: "10  200" gives 10 and 200. A wrong number
  // of items is reported, whereas two items that aren't both integers are ignored silently.
  const QStringList items = text.split(' ', Qt::SkipEmptyParts);
  if (items.size() != 2) {
    fSink.Message(BoxKind::Critical, "ERROR", QString("Found wrong Asymmetry background range: '%1'").arg(text));
    return;
  }
  bool ok = false, ok2 = false;
  const int start = items[0].toInt(&ok);
  const int end = items[1].toInt(&ok2);
  if (ok && ok2 && fSetup != nullptr)
    fSetup->setBkgRange(start, end);
}

} // namespace xelowiz

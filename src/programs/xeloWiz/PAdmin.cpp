/*
 * Collects what the wizard knows at start: its defaults, the fit functions and the instruments of
 * each institute, all read from XML files. The constructor picks a place for each file, and load
 * copies the built-in file there if it is missing and then runs the parser, which receives this
 * object. The functions and the instrument files decide whether the object is valid, while missing
 * defaults only bring a warning. After that the getters search the lists in order and return the
 * first match.
 */
#include "PAdmin.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <iostream>

#include "PFileUtil.h"
#include "PXeloWizXMLParsers.h"

namespace xelowiz
{

namespace
{

const char* kBanner = "debug> +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-";

// Each number is followed by a semicolon, the last one too: 1, 2 gives "1;2;", and an empty list
// gives an empty text.
QString HistoList(const QList<int>& l)
{
  QString s;
  for (int h : l)
    s += QString::number(h) + ";";
  return s;
}

void DumpSetups(const std::vector<PSetup>& setups, const char* label, bool singleHisto)
{
  for (const PSetup& s : setups) {
    qInfo() << "debug> ----";
    qInfo() << label << s.getName();
    qInfo() << "debug>   No of Detectors: " << s.getNoOfDetectors();
    qInfo() << "debug>   fgb Offset: " << s.getFgbOffset();
    qInfo() << "debug>   lgb: " << s.getLgb();
    qInfo() << "debug>   asymmetry bkg range: " << s.getBkgStartBin() << " " << s.getBkgEndBin();
    qInfo() << "debug>   ----";
    // Single detectors are printed on request only, which dump makes for the TF setups; the
    // asymmetry detectors are printed for each setup.
    if (singleHisto)
      for (int l = 0; l < s.getNoOfLogicalDetectors(); ++l) {
        const PDetector* d = s.getDetector(l);
        qInfo() << "debug>   detector : " << d->getName() << ", " << d->getRelPhase() << "°, "
                << HistoList(d->getForwards());
      }
    for (int l = 0; l < s.getNoOfLogicalAsymDetectors(); ++l) {
      const PDetector* d = s.getAsymDetector(l);
      qInfo() << "debug>   detectorAsym : " << d->getName() << ", " << d->getRelPhase() << "°, "
              << HistoList(d->getForwards()) << "/" << HistoList(d->getBackwards()) << ", alpha=" << d->getAlpha();
    }
  }
}

} // namespace

// Each key becomes part of a file name, as in instrument_def_isis.xml, and the constructor loads
// the files in this order.
QStringList PAdmin::instituteKeys()
{
  return {"kxn", "triumf", "isis", "jparc"};
}

QString PAdmin::userFolder()
{
  const QString home = qEnvironmentVariable("HOME");
  if (home.isEmpty())
    return QString(); // no per-user folder without a home
  return home + "/.xelofit/xeloWiz";
}

PAdmin::PAdmin(const PAdminOptions& options)
    : fOptions(options), fSink(options.sink != nullptr ? *options.sink : DialogSink())
{
  const QString user = userFolder();
  // Without a home the built-in defaults are read where they are.
  auto location = [&](const QString& name, const QString& builtin) {
    // A file in the working directory wins. Otherwise the per-user path is returned even if
    // nothing is there yet, since load creates the file at that path. The built-in path is used
    // only without a home, where there is no folder to copy to.
    if (QFileInfo::exists("./" + name))
      return QString("./" + name);
    return user.isEmpty() ? builtin : user + "/" + name;
  };

  // A failure here leaves fValid alone: the wizard can go on without its defaults, but not without
  // the functions loaded next.
  if (loadXeloWizDefault(location("xeloWiz.xml", fOptions.builtinRoot + "/xeloWiz.xml")) != 0)
    fSink.Message(BoxKind::Warning, "WARNING", "Couldn't find xeloWiz.xml file.");

  if (loadXelofitFunc(location("xelofit_funcs.xml", fOptions.builtinRoot + "/func_defs/xelofit_funcs.xml")) != 0) {
    fValid = false;
    fSink.Message(BoxKind::Critical, "FATAL ERROR", "Couldn't find any xelofit function definitions.");
    return;
  }

  for (const QString& key : instituteKeys()) {
    const QString name = QString("instrument_def_%1.xml").arg(key);
    QString dir;
    if (QFileInfo::exists("./" + name))
      dir = "./";
    else
      dir = user.isEmpty() ? fOptions.builtinRoot + "/instrument_defs/" : user + "/";
    // The first file that fails ends the loading, so the institutes after it stay unread. A file
    // found nowhere is no failure, as load treats these files as optional.
    if (loadInstrumentDef(dir, name) != 0) {
      fValid = false;
      return;
    }
  }
}

int PAdmin::copyBuiltin(const QString& builtin, const QString& target)
{
  QFile in(builtin);
  bool ok = in.open(QIODevice::ReadOnly);
  if (ok) {
    const QByteArray content = in.readAll();
    // The folder is created first, since on a first start it does not exist yet. The atomic write
    // leaves no half-written file under the target name, which a later start would find and try to
    // parse.
    ok = QDir().mkpath(QFileInfo(target).path()) &&
         pxelo::WriteFileAtomic(QFile::encodeName(target).toStdString(), content.toStdString());
  }
  if (!ok) {
    fSink.Message(BoxKind::Critical, "ERROR", QString("Couldn't create '%1'. Please check.").arg(target));
    return 1;
  }
  std::cout << "**INFO** '" << target.toStdString() << "' did not exist, hence it is created." << std::endl;
  return 0;
}

// Handles all three kinds of file; read runs the parser that fits. On a first start fileName and
// target are the same per-user path: it is missing, the built-in file is copied there, and read
// finds the copy. An existing file is never overwritten. Returns 0 for success and 1 after a
// message.
int PAdmin::load(const QString& fileName, const QString& builtin, const QString& target, bool optional,
                 const std::function<bool()>& read, const QString& parseError)
{
  if (!QFileInfo::exists(fileName)) {
    if (QFileInfo::exists(builtin)) {
      if (copyBuiltin(builtin, target) != 0)
        return 1;
    } else if (optional) {
      return 0; // nothing known of it
    }
  }
  // A required file that exists nowhere also gets here, so it is the parser that reports the
  // failure.
  if (!read()) {
    fSink.Message(BoxKind::Critical, "ERROR", parseError);
    return 1;
  }
  return 0;
}

int PAdmin::loadXeloWizDefault(const QString& fileName)
{
  // The lambda runs inside load, after a possible copy, so the parser does not open the file
  // before it has been created.
  return load(
      fileName, fOptions.builtinRoot + "/xeloWiz.xml", userFolder() + "/xeloWiz.xml", false,
      [&]() { return PXeloWizDefaultXMLParser(fileName, this, fSink).isValid(); },
      QString("Error parsing %1 file.").arg(fileName));
}

int PAdmin::loadXelofitFunc(const QString& fileName)
{
  return load(
      fileName, fOptions.builtinRoot + "/func_defs/xelofit_funcs.xml", userFolder() + "/xelofit_funcs.xml", false,
      [&]() { return PFuncXMLParser(fileName, this, fSink).isValid(); },
      QString("Error parsing %1 xelofit func file.").arg(fileName));
}

int PAdmin::loadInstrumentDef(const QString& path, const QString& fileName)
{
  // path is joined as it is and has to end with a slash, as both folders the constructor passes
  // do.
  const QString full = path + fileName;
  return load(
      full, fOptions.builtinRoot + "/instrument_defs/" + fileName, userFolder() + "/" + fileName, true,
      [&]() { return PInstrumentDefXMLParser(full, this, fSink).isValid(); },
      QString("Error parsing %1 instrument def file.").arg(full));
}

QStringList PAdmin::getInstituteList() const
{
  QStringList l;
  for (const PInstitute& i : fInstitutes)
    l << i.getName();
  return l;
}

// An unknown institute gives an empty list. The name has to match exactly, including letter case.
QStringList PAdmin::getInstrumentList(const QString& institute) const
{
  QStringList l;
  for (const PInstitute& i : fInstitutes)
    if (i.getName() == institute) {
      for (const PInstrument& in : i.getInstruments())
        l << in.getName();
      break;
    }
  return l;
}

const PInstrument* PAdmin::getInstrument(const QString& institute, const QString& instrument) const
{
  // Here the letter case of the institute is ignored. The first institute that matches decides,
  // and nullptr is returned if there is none.
  for (const PInstitute& i : fInstitutes)
    if (i.getName().compare(institute, Qt::CaseInsensitive) == 0)
      return i.getInstrument(instrument);
  return nullptr;
}

PTheoTemplate PAdmin::getTheoTemplate(int idx) const
{
  // The negative test comes first, as -1 cast to size_t would be a huge number. An index out of
  // range gives a default template, so callers need no check of their own.
  if (idx < 0 || static_cast<size_t>(idx) >= fTheoTemplates.size())
    return PTheoTemplate();
  return fTheoTemplates[static_cast<size_t>(idx)];
}

PXelofitFunc PAdmin::getXelofitFunc(const QString& name) const
{
  // Either the full name or the abbreviation will do. An unknown name gives a default-constructed
  // function, not an error.
  for (const PXelofitFunc& f : fXelofitFuncs)
    if (f.getName() == name || f.getAbbrv() == name)
      return f;
  return PXelofitFunc();
}

// Adds to the institute of exactly this name, or creates it at the end of the list, so the order
// of loading is the order getInstituteList shows.
int PAdmin::addInstrument(const QString& institute, const PInstrument& instrument)
{
  for (PInstitute& i : fInstitutes)
    if (i.getName() == institute) {
      i.addInstrument(instrument);
      return 0;
    }
  PInstitute i;
  i.setName(institute);
  // Added before push_back, because the list stores a copy and a later change to i would not reach
  // it.
  i.addInstrument(instrument);
  fInstitutes.push_back(i);
  return 0;
}

// Level -1 prints nothing, 1 prints the functions, and any other level prints the institutes with
// their instruments and setups.
void PAdmin::dump(int level) const
{
  if (level == -1)
    return;
  if (level == 1) {
    qInfo() << kBanner;
    qInfo() << "debug> Available Xelofit Funcs of the Wizard";
    qInfo() << kBanner;
    for (size_t i = 0; i < fXelofitFuncs.size(); ++i) {
      const PXelofitFunc& f = fXelofitFuncs[i];
      qInfo() << "debug> " << i << ": " << f.getName() << " / " << f.getAbbrv();
      qInfo() << "deubg> " << i << ": no of Parameters: " << f.getNoOfParam();
      for (int j = 0; j < f.getNoOfFuncParams(); ++j)
        qInfo() << "debug> " << i << "/" << j << ": param name: " << f.getFuncParam(j).getName()
                << ", val: " << f.getFuncParam(j).getValue();
      qInfo() << "debug> ----";
    }
    qInfo() << kBanner;
    return;
  }
  for (const PInstitute& inst : fInstitutes) {
    qInfo() << kBanner;
    qInfo() << "debug> Institute: " << inst.getName();
    qInfo() << "debug> ----";
    for (const PInstrument& in : inst.getInstruments()) {
      qInfo() << "debug> ----";
      qInfo() << "debug> Instrument Name: " << in.getName();
      DumpSetups(in.getTFSetups(), "debug> TF setup, name: ", true);
      DumpSetups(in.getZFSetups(), "debug> ZF setup, name: ", false);
      DumpSetups(in.getLFSetups(), "debug> LF setup, name: ", false);
    }
    qInfo() << kBanner;
  }
}

} // namespace xelowiz

// The wizard's definitions store: the defaults of the first page, the
// theory templates, the theory-function definitions and the institutes with
// their instruments. It finds each definition file in the working
// directory, else in the per-user folder ~/.xelofit/xeloWiz, where a
// missing file is first copied from the program's built-in default. After
// construction it only answers lookups.
#ifndef XELOWIZ_PADMIN_H
#define XELOWIZ_PADMIN_H

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "PInstitute.h"
#include "PMessageSink.h"

namespace xelowiz
{

class PXeloWizDefault
{
public:
  QString getInstitute() const { return fInstitute; }
  void setInstitute(const QString& s) { fInstitute = s; }
  QString getInstrument() const { return fInstrument; }
  void setInstrument(const QString& s) { fInstrument = s; }
  QString getFitType() const { return fFitType; }
  void setFitType(const QString& s) { fFitType = s; }

private:
  QString fInstitute = "UnDef";
  QString fInstrument = "UnDef";
  QString fFitType = "UnDef";
};

struct PAdminOptions {
  // Folder of the built-in defaults ("xeloWiz.xml",
  // "func_defs/xelofit_funcs.xml", "instrument_defs/<file>"): the
  // program's resources unless a test names another.
  QString builtinRoot = ":";
  // Where messages go; null: message boxes.
  PMessageSink* sink = nullptr;
};

class PAdmin : public QObject
{
public:
  explicit PAdmin(const PAdminOptions& options = PAdminOptions());
  ~PAdmin() override = default;

  bool isValid() const { return fValid; }
  QString getDefaultInstitute() const { return fDefault.getInstitute(); }
  QString getDefaultInstrument() const { return fDefault.getInstrument(); }
  QString getDefaultFitType() const { return fDefault.getFitType(); }

  QStringList getInstituteList() const;
  // The instruments of the institute of exactly that name.
  QStringList getInstrumentList(const QString& institute) const;
  // The institute's name is compared without regard to case, the
  // instrument's exactly; null when either is unknown.
  const PInstrument* getInstrument(const QString& institute, const QString& instrument) const;

  std::vector<PTheoTemplate> getTheoTemplates() const { return fTheoTemplates; }
  PTheoTemplate getTheoTemplate(int idx) const;
  std::vector<PXelofitFunc> getXelofitFuncs() const { return fXelofitFuncs; }
  // By name or abbreviation; a definition with -1 parameters when unknown.
  PXelofitFunc getXelofitFunc(const QString& name) const;

  int addInstrument(const QString& institute, const PInstrument& instrument);

  int loadXeloWizDefault(const QString& fileName);
  int loadXelofitFunc(const QString& fileName);
  int loadInstrumentDef(const QString& path, const QString& fileName);

  // Diagnostic listing as information messages: -1 nothing, 1 the function
  // definitions, any other level the institutes.
  void dump(int level) const;

  // The institute keys of the instrument definition files, in load order.
  static QStringList instituteKeys();
  // HOME/.xelofit/xeloWiz
  static QString userFolder();

private:
  friend class PXeloWizDefaultXMLParser;
  friend class PFuncXMLParser;
  friend class PInstrumentDefXMLParser;

  // Copies the built-in default to target unless it is missing; 1 when the
  // copy failed (after the message), else 0.
  int copyBuiltin(const QString& builtin, const QString& target);
  // The steps of the three loaders: a missing file is copied from the
  // built-in default (an optional one without default is no file: 0),
  // then read; 0 success, 1 failure (after the message).
  int load(const QString& fileName, const QString& builtin, const QString& target, bool optional,
           const std::function<bool()>& read, const QString& parseError);

  PAdminOptions fOptions;
  PMessageSink& fSink;
  bool fValid = true;
  PXeloWizDefault fDefault;
  std::vector<PInstitute> fInstitutes;
  std::vector<PTheoTemplate> fTheoTemplates;
  std::vector<PXelofitFunc> fXelofitFuncs;
};

} // namespace xelowiz

#endif

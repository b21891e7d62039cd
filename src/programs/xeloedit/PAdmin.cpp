/*
 * Keeps the editor's preferences, the recent files and the table of theory functions. Field tables
 * tie each XML key to a member of the values, and the writer and the reader both run through them,
 * so the two sides agree on names. The admin object holds two sets of values: those of the running
 * session and those last known to be in the preferences file, which lets the recent files be
 * stored without saving other changes. A file that could not be read blocks this automatic storing
 * until a load or a save to that path succeeds.
 */
#include "PAdmin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <string>

#include "PDialogs.h"
#include "PFileUtil.h"
#include "PProcess.h"
#include "PTheory.h"

namespace
{

// Binds one XML element to one member through a pointer to member. The section must be one of
// kSections: the writer goes by that list and would leave out a field of any other section.
template <class T> struct Field {
  const char* section;
  const char* name;
  T PAdminValues::*member;
};

// Needs no section, since these fields all live in "yfl2data".
template <class T> struct BatchField {
  const char* name;
  T PYfl2DataParam::*member;
};

// A new text preference needs just its member and a line here; reading and writing pick it up from
// the table. The int and bool tables work the same way.
const Field<QString> kStringFields[] = {
    {"general", "exec_path", &PAdminValues::execPath},
    {"general", "default_open_path", &PAdminValues::defaultOpenPath},
    {"font_settings", "font_name", &PAdminValues::fontName},
};

const Field<int> kIntFields[] = {
    {"general", "timeout", &PAdminValues::timeout},
    {"font_settings", "font_size", &PAdminValues::fontSize},
};

const Field<bool> kBoolFields[] = {
    {"general", "keep_minuit2_output", &PAdminValues::keepMinuit2Output},
    {"general", "dump_ascii", &PAdminValues::dumpAscii},
    {"general", "dump_root", &PAdminValues::dumpRoot},
    {"general", "title_from_data_file", &PAdminValues::titleFromDataFile},
    {"general", "chisq_per_run_block", &PAdminValues::chisqPerRunBlock},
    {"general", "estimate_n0", &PAdminValues::estimateN0},
    {"general", "enable_xelot0", &PAdminValues::enableXeloT0},
    {"general", "dark_theme_icons_menu", &PAdminValues::darkThemeIconsMenu},
    {"general", "dark_theme_icons_toolbar", &PAdminValues::darkThemeIconsToolbar},
    {"xeloview", "fourier", &PAdminValues::xeloviewFourier},
    {"xeloview", "avg", &PAdminValues::xeloviewAvg},
    {"xeloview", "one_to_one", &PAdminValues::xeloviewOneToOne},
};

const BatchField<std::string> kBatchStringFields[] = {
    {"run_list", &PYfl2DataParam::runList},
    {"run_list_file_name", &PYfl2DataParam::runListFileName},
    {"yfl_file_extension", &PYfl2DataParam::yflFileExtension},
    {"param_list", &PYfl2DataParam::paramList},
    {"data_output_file_name", &PYfl2DataParam::dataOutputFileName},
};

const BatchField<int> kBatchIntFields[] = {
    {"template_run_number", &PYfl2DataParam::templateRunNumber},
};

const BatchField<bool> kBatchBoolFields[] = {
    {"write_data_header", &PYfl2DataParam::writeDataHeader},
    {"ignore_data_header_info", &PYfl2DataParam::ignoreDataHeaderInfo},
    {"keep_minuit2_output", &PYfl2DataParam::keepMinuit2Output},
    {"write_column_data", &PYfl2DataParam::writeColumnData},
    {"recreate_data_file", &PYfl2DataParam::recreateDataFile},
    {"chain_fit", &PYfl2DataParam::chainFit},
    {"open_files_after_fitting", &PYfl2DataParam::openFilesAfterFitting},
    {"title_from_data", &PYfl2DataParam::titleFromData},
    {"estimate_n0", &PYfl2DataParam::estimateN0},
    {"write_per_run_block_chisq", &PYfl2DataParam::writePerRunBlockChisq},
    {"create_yfl_file_only", &PYfl2DataParam::createYflFileOnly},
    {"fit_only", &PYfl2DataParam::fitOnly},
    {"global", &PYfl2DataParam::global},
    {"global_plus", &PYfl2DataParam::globalPlus},
};

// Serve both as element names in the file and as keys of the help URL map, so renaming one here
// loses the address stored under the old name.
const char* const kHelpKeys[] = {"main", "title",   "parameters", "theory", "functions",
                                 "run",  "fourier", "plot",       "xeloFT", "yfl2data"};

// Sets the order in which sections are written. The reader accepts them in whatever order they
// come.
const char* const kSections[] = {"general", "xeloview", "font_settings", "recent_files", "help_section", "yfl2data"};

// Menu texts and formulas of the theory functions, by THEORY keyword. The
// formula (rich text, t the time, shifted when the line has a time shift)
// is drawn as the function's picture, named after the keyword.
struct TheoryLabel {
  const char* name;
  const char* label;
  const char* formula;
};
// The names must match those of fgTheoDataBase including letter case. The order is free, because
// both lookups go by name.
const TheoryLabel kTheoryLabels[] = {
    {"const", "Constant", "<i>c</i>"},
    {"asymmetry", "Asymmetry", "<i>A</i>"},
    {"simplExpo", "Simple Exponential", "exp(&minus;<i>&lambda;t</i>)"},
    {"generExpo", "General Exponential", "exp(&minus;(<i>&lambda;t</i>)<sup><i>&beta;</i></sup>)"},
    {"simpleGss", "Simple Gaussian", "exp(&minus;&frac12;(<i>&sigma;t</i>)<sup>2</sup>)"},
    {"statGssKt", "Static Gauss Kubo-Toyabe",
     "&#8531; + &#8532;(1 &minus; <i>&sigma;</i><sup>2</sup><i>t</i><sup>2</sup>) "
     "exp(&minus;&frac12;<i>&sigma;</i><sup>2</sup><i>t</i><sup>2</sup>)"},
    {"statGssKTLF", "Static Gauss Kubo-Toyabe LF",
     "<i>G</i><sub>GKT</sub><sup>LF</sup>(<i>t</i>; <i>&nu;</i><sub>L</sub>, <i>&sigma;</i>)"},
    {"dynGssKTLF", "Dynamic Gauss Kubo-Toyabe LF",
     "<i>G</i><sub>GKT</sub><sup>LF</sup>(<i>t</i>; <i>&nu;</i><sub>L</sub>, <i>&sigma;</i>, "
     "<i>&nu;</i><sub>hop</sub>)"},
    {"statExpKT", "Static Lorentz Kubo-Toyabe", "&#8531; + &#8532;(1 &minus; <i>at</i>) exp(&minus;<i>at</i>)"},
    {"statExpKTLF", "Static Lorentz Kubo-Toyabe LF",
     "<i>G</i><sub>LKT</sub><sup>LF</sup>(<i>t</i>; <i>&nu;</i><sub>L</sub>, <i>a</i>)"},
    {"dynExpKTLF", "Dynamic Lorentz Kubo-Toyabe LF",
     "<i>G</i><sub>LKT</sub><sup>LF</sup>(<i>t</i>; <i>&nu;</i><sub>L</sub>, <i>a</i>, <i>&nu;</i><sub>hop</sub>)"},
    {"combiLGKT", "Combined Lorentz-Gauss Kubo-Toyabe",
     "&#8531; + &#8532;(1 &minus; <i>&lambda;t</i> &minus; <i>&sigma;</i><sup>2</sup><i>t</i><sup>2</sup>) "
     "exp(&minus;<i>&lambda;t</i> &minus; &frac12;<i>&sigma;</i><sup>2</sup><i>t</i><sup>2</sup>)"},
    {"strKT", "Stretched Kubo-Toyabe",
     "&#8531; + &#8532;(1 &minus; (<i>&lambda;t</i>)<sup><i>&beta;</i></sup>) "
     "exp(&minus;(<i>&lambda;t</i>)<sup><i>&beta;</i></sup>/<i>&beta;</i>)"},
    {"spinGlass", "Spin Glass",
     "&#8531; exp(&minus;&radic;<i>r</i>) + &#8532;(1 &minus; "
     "<i>q&lambda;</i><sup>2</sup><i>t</i><sup>2</sup>/<i>s</i>) "
     "exp(&minus;<i>s</i>)"},
    {"rdAnisoHf", "Random Anisotropic Hyperfine",
     "&#8537;(1 &minus; <i>&nu;t</i>/2)<i>e</i><sup>&minus;<i>&nu;t</i>/2</sup> + &#8531;(1 &minus; <i>&nu;t</i>/4)"
     "<i>e</i><sup>&minus;(<i>&nu;t</i> + 2.45<i>&lambda;t</i>)/4</sup>"},
    {"abragam", "Abragam",
     "exp(&minus;(<i>&sigma;</i>/<i>&gamma;</i>)<sup>2</sup>(<i>e</i><sup>&minus;<i>&gamma;t</i></sup> &minus; 1 + "
     "<i>&gamma;t</i>))"},
    {"TFieldCos", "TF Cosine", "cos(2&pi;<i>&nu;t</i> + <i>&phi;</i>)"},
    {"internFld", "Internal Field",
     "<i>&alpha;</i> cos(2&pi;<i>&nu;t</i> + <i>&phi;</i>) "
     "<i>e</i><sup>&minus;<i>&lambda;</i><sub>T</sub><i>t</i></sup>"
     " + (1 &minus; <i>&alpha;</i>) <i>e</i><sup>&minus;<i>&lambda;</i><sub>L</sub><i>t</i></sup>"},
    {"internFldGK", "Internal Field, Gaussian Broadened",
     "<i>&alpha;</i>[cos <i>&omega;t</i> &minus; (<i>&sigma;</i><sup>2</sup><i>t</i>/<i>&omega;</i>) sin "
     "<i>&omega;t</i>]"
     "<i>e</i><sup>&minus;<i>&sigma;</i><sup>2</sup><i>t</i><sup>2</sup>/2</sup> + (1 &minus; <i>&alpha;</i>)"
     "<i>e</i><sup>&minus;(<i>&lambda;t</i>)<sup><i>&beta;</i></sup></sup>"},
    {"internFldLL", "Internal Field, Lorentzian Broadened",
     "<i>&alpha;</i>[cos <i>&omega;t</i> &minus; (<i>a</i>/<i>&omega;</i>) sin <i>&omega;t</i>]<i>e</i><sup>&minus;"
     "<i>at</i></sup> + (1 &minus; "
     "<i>&alpha;</i>)<i>e</i><sup>&minus;(<i>&lambda;t</i>)<sup><i>&beta;</i></sup></sup>"},
    {"bessel", "Bessel", "<i>J</i><sub>0</sub>(2&pi;<i>&nu;t</i> + <i>&phi;</i>)"},
    {"internBsl", "Internal Bessel",
     "<i>&alpha; J</i><sub>0</sub>(2&pi;<i>&nu;t</i> + <i>&phi;</i>) <i>e</i><sup>&minus;<i>&lambda;</i><sub>T</sub>"
     "<i>t</i></sup> + (1 &minus; <i>&alpha;</i>) <i>e</i><sup>&minus;<i>&lambda;</i><sub>L</sub><i>t</i></sup>"},
    {"skewedGss", "Skewed Gaussian",
     "cos(<i>&omega;t</i> + <i>&phi;</i>)&Sigma;<sub>&plusmn;</sub><i>w</i><sub>&plusmn;</sub><i>e</i><sup>&minus;"
     "<i>&sigma;</i><sub>&plusmn;</sub><sup>2</sup><i>t</i><sup>2</sup>/2</sup> + sin(<i>&omega;t</i> + "
     "<i>&phi;</i>) <i>f</i>(<i>t</i>)"},
    {"staticNKZF", "Static Nakajima ZF",
     "&#8531; + &#8532;<i>u</i><sup>&minus;3/2</sup>(1 &minus; <i>&Delta;</i><sup>2</sup><i>t</i><sup>2</sup>/<i>u</i>)"
     "<i>e</i><sup>&minus;<i>&Delta;</i><sup>2</sup><i>t</i><sup>2</sup>/2<i>u</i></sup>, <i>u</i> = 1 + "
     "<i>R</i><sup>2</sup><i>&Delta;</i><sup>2</sup><i>t</i><sup>2</sup>"},
    {"staticNKTF", "Static Nakajima TF",
     "<i>u</i><sup>&minus;&frac12;</sup><i>e</i><sup>&minus;<i>&Delta;</i><sup>2</sup><i>t</i><sup>2</sup>/2<i>u</i>"
     "</sup> cos(<i>&omega;t</i> + <i>&phi;</i>), <i>u</i> = 1 + <i>R</i><sup>2</sup><i>&Delta;</i><sup>2</sup>"
     "<i>t</i><sup>2</sup>"},
    {"dynamicNKZF", "Dynamic Nakajima ZF",
     "<i>u</i><sup>&minus;&frac12;</sup><i>e</i><sup>&minus;2<i>&Delta;</i><sup>2</sup><i>&theta;</i>/<i>u</i></sup>, "
     "<i>u</i> = 1 + 4<i>R</i><sup>2</sup><i>&Delta;</i><sup>2</sup><i>&theta;</i>(<i>t</i>, <i>&nu;</i><sub>c</sub>)"},
    {"dynamicNKTF", "Dynamic Nakajima TF",
     "<i>u</i><sup>&minus;&frac12;</sup><i>e</i><sup>&minus;<i>&Delta;</i><sup>2</sup><i>&theta;</i>/<i>u</i></sup> "
     "cos(<i>&omega;t</i> + <i>&phi;</i>), <i>u</i> = 1 + 2<i>R</i><sup>2</sup><i>&Delta;</i><sup>2</sup>"
     "<i>&theta;</i>(<i>t</i>, <i>&nu;</i><sub>c</sub>)"},
    {"muMinusExpTF", "Negative Muon Exponential TF",
     "<i>N</i><sub>0</sub><i>e</i><sup>&minus;<i>t</i>/<i>&tau;</i></sup>[1 + <i>A e</i><sup>&minus;<i>&lambda;t</i>"
     "</sup> cos(2&pi;<i>&nu;t</i> + <i>&phi;</i>)]"},
    {"polynom", "Polynom",
     "&Sigma;<sub><i>k</i></sub> <i>p</i><sub><i>k</i></sub>(<i>t</i> &minus; "
     "<i>t</i><sub>s</sub>)<sup><i>k</i></sup>"},
    {"userFcn", "User Function",
     "<i>f</i>(<i>t</i>; <i>p</i><sub>1</sub>, &hellip;, <i>p</i><sub><i>n</i></sub>) of a "
     "plug-in"},
};

QString BoolText(bool on)
{
  return on ? "y" : "n";
}

// Accepts y, yes, true and 1, and their opposites, in either letter case. Other text returns false
// and leaves value as it was.
bool ParseBool(const QString& text, bool& value)
{
  const QString t = text.trimmed().toLower();
  if (t == "y" || t == "yes" || t == "true" || t == "1") {
    value = true;
    return true;
  }
  if (t == "n" || t == "no" || t == "false" || t == "0") {
    value = false;
    return true;
  }
  return false;
}

// Blanks around the number are allowed, but text that is not a whole decimal number, or that does
// not fit an int, returns false and leaves value unchanged.
bool ParseInt(const QString& text, int& value)
{
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  if (ok)
    value = v;
  return ok;
}

// Empty when HOME is unset or empty. The constructor then may end up with no preferences path at
// all, which the callers test for.
QString HomePrefPath()
{
  const QByteArray home = qgetenv("HOME");
  if (home.isEmpty())
    return {};
  return QString::fromLocal8Bit(home) + "/.xelofit/xeloedit/" + PAdmin::kPrefFileName;
}

// The preferences file at path (its folder is made) holds values; false
// and the reason on failure.
bool WritePrefsFile(const QString& path, const PAdminValues& values, QString& error)
{
  // The result is not looked at: if the folder cannot be made, the write below fails and supplies
  // the reason.
  QDir().mkpath(QFileInfo(path).absolutePath());
  std::string why;
  // encodeName turns the path into the platform's own file name encoding, which the byte string
  // interface needs for names beyond ASCII. error is touched only on failure.
  if (pxelo::WriteFileAtomic(QFile::encodeName(path).toStdString(), writePrefsXml(values).toStdString(), &why))
    return true;
  error = QString::fromStdString(why);
  return false;
}

} // namespace

// Builds one item for each entry of the fit program's function list, in the same order, so an
// index into this table is also an index into that list.
QVector<PTheoryItem> defaultTheoryTable()
{
  QVector<PTheoryItem> table;
  for (const PTheoDataBase& entry : fgTheoDataBase) {
    PTheoryItem item;
    item.name = entry.fName;
    item.comment = entry.fComment;
    item.params = static_cast<int>(entry.fNoOfParam);
    // The keyword serves as menu text when no label is found; such an item also keeps its picture
    // name unset.
    item.label = item.name;
    for (const TheoryLabel& l : kTheoryLabels) {
      if (item.name == l.name) {
        item.label = l.label;
        // theoryFormula compares against this same form, keyword plus ".png", so the two must
        // change together.
        item.pixmapName = item.name + ".png";
      }
    }
    table.push_back(item);
  }
  return table;
}

// Turns a picture name back into its formula: "const.png" gives the one for "const". A name that
// matches no label gives an empty string.
QString theoryFormula(const QString& pictureName)
{
  for (const TheoryLabel& l : kTheoryLabels)
    if (pictureName == QString(l.name) + ".png")
      return l.formula;
  return QString();
}

// Writes every section, even one without entries, and every known key, so the file shows all
// settings there are.
QByteArray writePrefsXml(const PAdminValues& v)
{
  QByteArray out;
  QXmlStreamWriter w(&out);
  w.setAutoFormatting(true);
  w.setAutoFormattingIndent(4);
  w.writeStartDocument();
  w.writeStartElement("xeloedit");
  w.writeComment(" Preferences of the editor xeloedit ");
  for (const char* section : kSections) {
    w.writeStartElement(section);
    // Each section scans the whole table and takes its own rows. qstrcmp compares the characters;
    // comparing the pointers would depend on where the literals are stored. In v.*f.member the dot
    // binds first, so the member pointer is taken from f and then applied to v.
    for (const auto& f : kStringFields)
      if (qstrcmp(f.section, section) == 0)
        w.writeTextElement(f.name, v.*f.member);
    for (const auto& f : kIntFields)
      if (qstrcmp(f.section, section) == 0)
        w.writeTextElement(f.name, QString::number(v.*f.member));
    for (const auto& f : kBoolFields)
      if (qstrcmp(f.section, section) == 0)
        w.writeTextElement(f.name, BoolText(v.*f.member));
    if (qstrcmp(section, "recent_files") == 0)
      for (const QString& path : v.recentFiles)
        w.writeTextElement("path_file_name", path);
    // A key without an address is written as an empty element, which the reader ignores.
    if (qstrcmp(section, "help_section") == 0)
      for (const char* key : kHelpKeys)
        w.writeTextElement(key, v.helpUrls.value(key));
    if (qstrcmp(section, "yfl2data") == 0) {
      for (const auto& f : kBatchStringFields)
        w.writeTextElement(f.name, QString::fromStdString(v.yfl2data.*f.member));
      for (const auto& f : kBatchIntFields)
        w.writeTextElement(f.name, QString::number(v.yfl2data.*f.member));
      for (const auto& f : kBatchBoolFields)
        w.writeTextElement(f.name, BoolText(v.yfl2data.*f.member));
    }
    w.writeEndElement();
  }
  w.writeEndElement();
  w.writeEndDocument();
  return out;
}

bool readPrefsXml(const QByteArray& xml, PAdminValues& values, QString& error)
{
  // Starts from the default values and is handed over only at the very end. A key missing from the
  // file therefore gets its default, and a failed read leaves the caller's values untouched.
  PAdminValues v;
  QXmlStreamReader r(xml);
  QString section;
  // The number of open elements: 1 inside the root, 2 inside a section, 3 at a value.
  int depth = 0;
  // Reports where the reader stands now. For a bad value this is behind its text, as the element
  // has already been consumed.
  auto fail = [&](const QString& what) {
    error = QString("%1 (line %2, column %3)").arg(what).arg(r.lineNumber()).arg(r.columnNumber());
    return false;
  };
  while (!r.atEnd()) {
    r.readNext();
    if (r.isEndElement()) {
      // Dropping to 1 means a section has closed. The end tags of values do not come through here,
      // since readElementText consumes them.
      if (--depth == 1)
        section.clear();
      continue;
    }
    if (!r.isStartElement())
      continue;
    ++depth;
    const QString name = r.name().toString();
    if (depth == 1) {
      // Checked at the root, so that some other XML document is refused instead of being read as a
      // file full of defaults.
      if (name != "xeloedit")
        return fail(QString("'%1' is not a xeloedit preferences file").arg(name));
      continue;
    }
    if (depth == 2) {
      section = name;
      continue;
    }
    if (depth > 3)
      return fail(QString("unexpected element '%1'").arg(name));
    // A value element: its text ends the element.
    const QString text = r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    // Makes up for the end tag that readElementText has taken. Without it the depth would grow
    // with each value, and the second value of a section would count as nested too deep.
    --depth;
    // An element inside a value raises an error here, even when the value's own name is unknown.
    // The message is made after the loop.
    if (r.hasError())
      break;
    bool known = false, ok = true;
    for (const auto& f : kStringFields)
      if (section == f.section && name == f.name) {
        // Trimmed, so blanks at either end of a text do not survive saving and loading.
        v.*f.member = text.trimmed();
        known = true;
      }
    for (const auto& f : kIntFields)
      if (section == f.section && name == f.name) {
        // A failed parse needs no undo, because v is thrown away when the function fails.
        ok = ParseInt(text, v.*f.member);
        known = true;
      }
    for (const auto& f : kBoolFields)
      if (section == f.section && name == f.name) {
        ok = ParseBool(text, v.*f.member);
        known = true;
      }
    if (section == "recent_files" && name == "path_file_name") {
      known = true;
      // Empty paths are passed over, and paths beyond the limit are dropped. Those kept are the
      // first in the file, which are the newest, as addRecentFile puts new ones in front.
      if (!text.trimmed().isEmpty() && v.recentFiles.size() < PAdmin::kMaxRecentFiles)
        v.recentFiles.push_back(text.trimmed());
    }
    if (section == "help_section") {
      for (const char* key : kHelpKeys)
        if (name == key) {
          known = true;
          // An empty element keeps the default address instead of wiping it.
          if (!text.trimmed().isEmpty())
            v.helpUrls[key] = text.trimmed();
        }
    }
    if (section == "yfl2data") {
      for (const auto& f : kBatchStringFields)
        if (name == f.name) {
          v.yfl2data.*f.member = text.trimmed().toStdString();
          known = true;
        }
      for (const auto& f : kBatchIntFields)
        if (name == f.name) {
          ok = ParseInt(text, v.yfl2data.*f.member);
          known = true;
        }
      for (const auto& f : kBatchBoolFields)
        if (name == f.name) {
          ok = ParseBool(text, v.yfl2data.*f.member);
          known = true;
        }
    }
    // One unreadable number or switch rejects the whole file, so no half-read set of preferences
    // comes into use.
    if (!ok)
      return fail(QString("bad value '%1' of '%2'").arg(text.trimmed(), name));
    (void)known; // elements of newer versions are skipped
  }
  // atEnd() is also true after a parser error, so leaving the loop does not yet mean that the
  // document was complete.
  if (r.hasError())
    return fail(r.errorString());
  if (depth != 0)
    return fail("unexpected end of the file");
  values = v;
  return true;
}

// A preferences file in the current folder wins over the one below HOME. A file that does not
// exist is no error and gives no message: the built-in values stay, and the path is kept as the
// target for saving.
PAdmin::PAdmin() : fTheory(defaultTheoryTable())
{
  const QString local = QDir::currentPath() + "/" + kPrefFileName;
  const QString home = HomePrefPath();
  if (QFileInfo::exists(local))
    fDefaultPrefPathName = local;
  else
    fDefaultPrefPathName = home;
  fPrefPathName = fDefaultPrefPathName;

  if (!fPrefPathName.isEmpty() && QFileInfo::exists(fPrefPathName)) {
    // A failed load leaves the path set above and the default values in place; it only fills
    // fLastError, which the message shows.
    if (loadPrefs(fPrefPathName) == 0) {
      // Keep the broken file as it is: nothing is written into it until it
      // has been read or saved once.
      fFileWritable = false;
      xelo::gui::Dialogs().Warning(nullptr, "WARNING",
                                   QString("Couldn't read the preferences file '%1':\n%2\nThe defaults are used.")
                                       .arg(fPrefPathName, fLastError));
    }
  }
}

PAdmin::~PAdmin() = default;

// An index outside the list gives an empty string, so callers may probe without asking for the
// size.
QString PAdmin::getRecentFile(int i) const
{
  if (i < 0 || i >= fValues.recentFiles.size())
    return {};
  return fValues.recentFiles[i];
}

void PAdmin::addRecentFile(const QString& file)
{
  // Kept as a full path: the next session may start elsewhere.
  const QString path = file.isEmpty() ? file : QFileInfo(file).absoluteFilePath();
  // Stops an empty name from entering the list, where it would be written out as an empty element.
  if (path.isEmpty())
    return;
  // Removing before prepending moves a known file to the front instead of listing it twice: with
  // A, B, C in the list, adding C gives C, A, B.
  fValues.recentFiles.removeAll(path);
  fValues.recentFiles.prepend(path);
  while (fValues.recentFiles.size() > kMaxRecentFiles)
    fValues.recentFiles.removeLast();
  // Stored at once, so the list does not depend on the preferences being saved later.
  saveRecentFiles();
}

// The pointer refers into the table held by this object and is valid only while that table lives
// unchanged.
const PTheoryItem* PAdmin::getTheoryItem(unsigned int i) const
{
  if (i >= static_cast<unsigned int>(fTheory.size()))
    return nullptr;
  return &fTheory[static_cast<int>(i)];
}

// Returns 1 on success and 0 on failure. A failure changes nothing but fLastError, so the session
// goes on with its former values and path.
int PAdmin::loadPrefs(const QString& path)
{
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
    fLastError = QString("cannot open '%1'").arg(path);
    return 0;
  }
  PAdminValues v;
  QString error;
  if (!readPrefsXml(file.readAll(), v, error)) {
    fLastError = error;
    return 0;
  }
  // Session and file values are equal right after a load; they drift apart as settings are changed
  // and not saved.
  fValues = v;
  fFileValues = v;
  fPrefPathName = path;
  // The file has now been read properly, so the recent files may be written into it again.
  fFileWritable = true;
  fLastError.clear();
  return 1;
}

// Writes the session's values to path and returns 1, or 0 with the reason in fLastError.
// fPrefPathName stays as it is, so saving elsewhere makes a copy and does not switch files.
int PAdmin::savePrefs(const QString& path)
{
  if (path.isEmpty()) {
    fLastError = "no file name";
    return 0;
  }
  if (!WritePrefsFile(path, fValues, fLastError))
    return 0;
  // Only a save to the current preferences file changes what is known to be in it. Full paths are
  // compared, so a relative and an absolute spelling of the same place match.
  if (QFileInfo(path).absoluteFilePath() == QFileInfo(fPrefPathName).absoluteFilePath()) {
    fFileValues = fValues;
    fFileWritable = true;
  }
  fLastError.clear();
  return 1;
}

void PAdmin::saveRecentFiles()
{
  // Without a path there is nowhere to write, and a file that could not be read must not be
  // replaced just because a document was opened.
  if (fPrefPathName.isEmpty() || !fFileWritable)
    return;
  // Takes the file's values and swaps in the recent files alone. If the file has timeout 30 and
  // the session 60, not yet saved, the file keeps 30 here; writing fValues would save the 60
  // unasked.
  PAdminValues v = fFileValues;
  v.recentFiles = fValues.recentFiles;
  // On failure fFileValues still describes the old file, and the reason stays in fLastError
  // without a message.
  if (WritePrefsFile(fPrefPathName, v, fLastError))
    fFileValues.recentFiles = v.recentFiles;
}

// The fallback is worked out at each call and not stored, so the preference itself stays empty
// when saved.
QString PAdmin::getExecPath() const
{
  if (!fValues.execPath.isEmpty())
    return fValues.execPath;
  return QString::fromStdString(pxelo::SuiteBinDir());
}

// Without a preference this follows the current folder at the time of the call, not the one at
// start-up.
QString PAdmin::getDefaultOpenPath() const
{
  if (!fValues.defaultOpenPath.isEmpty())
    return fValues.defaultOpenPath;
  return QDir::currentPath();
}

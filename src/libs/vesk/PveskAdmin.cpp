/*
 * Loads the user's settings from a startup XML file on construction and writes the list of recent
 * files back on destruction. The constructor takes the first candidate file that exists, or
 * creates a default one, and the stream parser passes the text of each known element to the
 * setters of PveskAdmin. Markers and colours outside their range are reported and dropped there,
 * and lookups answer an unknown index or name with a default. Saving edits the file line by line,
 * so the other settings in it are carried over.
 */
#include "PveskAdmin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <iostream>

#include "PFileUtil.h"
#include "PveskReporter.h"
#include "PveskText.h"

namespace
{
const char* kStartupName = "vesk_startup.xml";
const QString kProblems = QStringLiteral("\nProbably a few things will not work porperly.\nPlease fix this first.");

QString HomeStartupFile()
{
  // The result is empty when there is no settings folder, and callers must test for that before
  // using it as a path.
  const QString dir = vesk::VeskDir();
  return dir.isEmpty() ? QString() : dir + "/" + kStartupName;
}
} // namespace

PveskAdmin::PveskAdmin(PveskReporter* reporter) : fReporter(reporter)
{
  // The order is the priority: the working directory comes before the settings folder, and both
  // come before the folders named by the environment.
  QStringList candidates{QStringLiteral("./") + kStartupName, HomeStartupFile()};
  // an unset variable names no folder (never one at the file-system root)
  const QString xelofitPath = vesk::EnvValue("XELOFITPATH");
  candidates << (xelofitPath.isEmpty() ? QString() : xelofitPath + "/" + kStartupName);
  const QString rootSys = vesk::EnvValue("ROOTSYS");
  candidates << (rootSys.isEmpty() ? QString() : rootSys + "/bin/" + kStartupName);

  QString fln;
  for (const QString& c : candidates) {
    // Only existence counts here. A file that exists but cannot be parsed still ends the search,
    // and later candidates are not tried.
    if (!c.isEmpty() && QFile::exists(c)) {
      fln = c;
      break;
    }
  }
  if (fln.isEmpty()) {
    fln = HomeStartupFile();
    createVeskStartupFile();
  }
  // Creating the default can fail, so existence is tested again before parsing.
  if (!fln.isEmpty() && QFile::exists(fln)) {
    fFileName = fln;
    // The constructor of the parser does the whole parse and calls back into this object. Settings
    // read before an error in the XML are kept.
    PveskAdminXMLParser parser(fln, this);
    if (!parser.isValid())
      this->reporter().Report(PveskReporter::Kind::Critical, "**ERROR**",
                              "Error parsing vesk_startup.xml settings file." + kProblems);
  } else {
    this->reporter().Report(PveskReporter::Kind::Critical, "**ERROR**",
                            "Couldn't find the vesk_startup.xml settings file." + kProblems);
  }
}

PveskAdmin::~PveskAdmin()
{
  // Saving may report a problem, so a reporter passed to the constructor must outlive this object.
  saveRecentFiles();
}

PveskReporter& PveskAdmin::reporter() const
{
  return fReporter ? *fReporter : PveskDefaultReporter();
}

void PveskAdmin::addRecentFile(QString path)
{
  // A path that is already listed keeps its place.
  if (fRecentFile.contains(path))
    return;
  fRecentFile.prepend(path);
  // New paths go to the front, so a sixth entry pushes out the one at the end.
  while (fRecentFile.size() > 5)
    fRecentFile.removeLast();
}

QString PveskAdmin::getRecentFile(int idx) const
{
  return idx >= 0 && idx < fRecentFile.size() ? fRecentFile[idx] : QString();
}

void PveskAdmin::setMarker(int marker, double size)
{
  // A refused marker takes no index: from the styles 20, 60 and 22 only 20 and 22 are stored, as 0
  // and 1.
  if (marker < 1 || marker > 49) {
    reporter().Report(PveskReporter::Kind::Warning, "WARNING",
                      QString("Found Marker (%1) not in the expected range.\nWill ignore it.").arg(marker));
    return;
  }
  fMarker.append(PveskMarker(marker, size));
}

PveskMarker PveskAdmin::getMarker(int idx) const
{
  return idx >= 0 && idx < fMarker.size() ? fMarker[idx] : PveskMarker();
}

void PveskAdmin::setColor(int r, int g, int b, const QString& name)
{
  auto in = [](int c) { return c >= 0 && c <= 255; };
  if (!in(r) || !in(g) || !in(b)) {
    reporter().Report(
        PveskReporter::Kind::Warning, "WARNING",
        QString("Found Color (%1,%2,%3) not in the expected range.\nWill ignore it.").arg(r).arg(g).arg(b));
    return;
  }
  fColor.append(PveskColor(r, g, b, name));
}

void PveskAdmin::getColor(const QString& name, int& r, int& g, int& b) const
{
  // -1 in all three channels tells the caller that the name is unknown. If a name occurs twice,
  // the first entry wins.
  r = g = b = -1;
  for (const PveskColor& c : fColor) {
    if (c.getName() == name) {
      c.getRGB(r, g, b);
      return;
    }
  }
}

void PveskAdmin::getColor(int idx, int& r, int& g, int& b) const
{
  r = g = b = -1;
  if (idx >= 0 && idx < fColor.size())
    fColor[idx].getRGB(r, g, b);
}

void PveskAdmin::createVeskStartupFile()
{
  const QString dir = vesk::VeskDir();
  if (dir.isEmpty())
    return;
  // A failure to create the folder shows up later, when the file cannot be written.
  QDir().mkpath(dir);
  const QString target = dir + "/" + kStartupName;
  QFile tmpl(QStringLiteral(":/vesk_startup.xml.in"));
  if (!tmpl.exists()) {
    reporter().Report(PveskReporter::Kind::Critical, "ERROR",
                      "Neither couldn't find nor create vesk_startup.xml. Things are likely not to work.");
    return;
  }
  if (!tmpl.open(QIODevice::ReadOnly | QIODevice::Text)) {
    reporter().Report(PveskReporter::Kind::Critical, "ERROR",
                      "Couldn't open internal resource file vesk_startup.xml.in. Things are likely not to work.");
    return;
  }
  QString text;
  QTextStream in(&tmpl);
  while (!in.atEnd())
    text += in.readLine() + "\n";
  // the default where none is: never over a file made meanwhile
  std::string why;
  if (!pxelo::WriteFileAtomic(target.toStdString(), text.toStdString(), &why, pxelo::OutputMode::New()))
    std::cerr << "\n**WARNING** the default " << target.toStdString() << " is not written: " << why << std::endl;
}

void PveskAdmin::saveRecentFiles()
{
  // Only the local file or the one in the settings folder is updated. Settings loaded through
  // XELOFITPATH or ROOTSYS are not written back to those places.
  QString fln = QStringLiteral("./") + kStartupName;
  if (!QFile::exists(fln))
    fln = HomeStartupFile();
  if (fln.isEmpty() || !QFile::exists(fln)) {
    reporter().Report(PveskReporter::Kind::Warning, "WARNING",
                      "Failed to write vesk_startup.xml. Neither a local nor a global copy found.");
    return;
  }
  QFile file(fln);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    std::cerr << std::endl
              << ">> PveskAdmin::saveRecentFile: **ERROR** Cannot open " << fln.toStdString() << " for reading."
              << std::endl;
    return;
  }
  QStringList lines;
  QTextStream in(&file);
  in.setEncoding(QStringConverter::Utf8);
  while (!in.atEnd())
    lines << in.readLine();
  file.close();

  // Old entries are removed as whole lines, which relies on each path element having a line to
  // itself.
  lines.erase(
      std::remove_if(lines.begin(), lines.end(), [](const QString& l) { return l.contains("<path_file_name>"); }),
      lines.end());
  qsizetype anchor = -1;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (lines[i].contains("<recent_files>")) {
      anchor = i;
      break;
    }
  }
  // Without the opening tag there is no place for the entries, so the function returns before
  // writing and the file stays as it was.
  if (anchor < 0) {
    std::cerr << std::endl
              << ">> PveskAdmin::saveRecentFile: **ERROR** " << fln.toStdString() << " seems to be corrupt."
              << std::endl;
    return;
  }
  // The offset i keeps the order of the list: with the tag at index 10, the entries go to 11, 12
  // and so on. Escaping turns a&b into a&amp;b, while quotation marks are restored because XML
  // allows them in element text.
  for (qsizetype i = 0; i < fRecentFile.size(); ++i)
    lines.insert(anchor + 1 + i,
                 "    <path_file_name>" + fRecentFile[i].toHtmlEscaped().replace("&quot;", "\"") + "</path_file_name>");
  // a crash or a full disk must not lose the user's settings
  std::string error;
  if (!pxelo::WriteFileAtomic(fln.toStdString(), (lines.join("\n") + "\n").toStdString(), &error))
    std::cerr << std::endl
              << ">> PveskAdmin::saveRecentFile: **ERROR** couldn't write " << fln.toStdString() << ": " << error
              << std::endl;
}

PveskAdminXMLParser::PveskAdminXMLParser(const QString& fln, PveskAdmin* admin) : fAdmin(admin)
{
  QFile file(fln);
  if (file.open(QIODevice::ReadOnly | QIODevice::Text))
    fValid = parse(&file);
}

bool PveskAdminXMLParser::parse(QIODevice* device)
{
  fXml.setDevice(device);
  // Text counts only between a start tag and the next end tag, which leaves out the line breaks
  // and indentation between elements.
  bool expectText = false;
  while (!fXml.atEnd()) {
    fXml.readNext();
    if (fXml.isStartElement()) {
      startElement();
      expectText = true;
    } else if (fXml.isCharacters() && expectText) {
      // The result is not used, so a malformed marker or colour is dropped without making the file
      // invalid.
      characters();
    } else if (fXml.isEndElement()) {
      endElement();
      expectText = false;
    }
  }
  if (fXml.hasError()) {
    fAdmin->reporter().Report(
        PveskReporter::Kind::Critical, "**ERROR**",
        QString("%1 Line %2, column %3").arg(fXml.errorString()).arg(fXml.lineNumber()).arg(fXml.columnNumber()));
    return false;
  }
  return true;
}

bool PveskAdminXMLParser::startElement()
{
  // Other element names leave fKey alone. It is eEmpty after each end tag, so text directly inside
  // a container element is ignored.
  const auto name = fXml.name();
  if (name == QLatin1String("path_file_name"))
    fKey = eRecentFile;
  else if (name == QLatin1String("dark_theme"))
    fKey = eDarkTheme;
  else if (name == QLatin1String("marker"))
    fKey = eMarker;
  else if (name == QLatin1String("color"))
    fKey = eColor;
  return true;
}

bool PveskAdminXMLParser::endElement()
{
  fKey = eEmpty;
  return true;
}

bool PveskAdminXMLParser::characters()
{
  const QString text = fXml.text().toString();
  if (text.isEmpty() || fKey == eEmpty)
    return true;
  switch (fKey) {
  case eRecentFile:
    fAdmin->addRecentFile(QString::fromLatin1(text.trimmed().toLatin1()));
    break;
  case eDarkTheme:
    // The comparison is exact: Yes or a value with blanks around it turns the dark theme off.
    fAdmin->setDarkThemeFlag(text == "yes" || text == "1" || text == "true");
    break;
  case eMarker: {
    // The size is optional: "20,1.5" gives style 20 and size 1.5, and "20" alone gives size 1.0.
    const QStringList parts = text.split(',', Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.size() > 2)
      return false;
    int style = 0;
    double size = 1.0;
    if (!vesk::ToInt32(parts[0], style) || (parts.size() == 2 && !vesk::ToDouble(parts[1], size)))
      return false;
    fAdmin->setMarker(style, size);
    break;
  }
  case eColor: {
    // Three numbers and an optional name are accepted, as in "255,0,0,red". The name is kept as
    // written, including blanks, and getColor compares it exactly.
    const QStringList parts = text.split(',', Qt::SkipEmptyParts);
    if (parts.size() < 3 || parts.size() > 4)
      return false;
    int rgb[3];
    // One unreadable channel drops the whole colour before setColor is called; the range of 0 to
    // 255 is tested there.
    for (int i = 0; i < 3; ++i)
      if (!vesk::ToInt32(parts[i], rgb[i]))
        return false;
    fAdmin->setColor(rgb[0], rgb[1], rgb[2], parts.size() == 4 ? parts[3] : QString());
    break;
  }
  default:
    break;
  }
  return true;
}

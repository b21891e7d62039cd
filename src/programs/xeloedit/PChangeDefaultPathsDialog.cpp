/*
 * Lets the user edit the data search directories kept in an XML settings file. The first existing
 * candidate file is parsed, and the text of its data_path elements fills a list that the dialog
 * shows for adding and deleting. Saving reads the file again as plain lines and exchanges only the
 * data_path lines, so the other settings are carried over. The new text replaces the file
 * atomically, and accept() is called only after that has succeeded.
 */
#include "PChangeDefaultPathsDialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>

#include <string>

#include "PDialogs.h"
#include "PFileUtil.h"
#include "ui_PChangeDefaultPathsDialog.h"

using xelo::gui::Dialogs;

namespace
{
const char* const kStartupFile = "xelofit_startup.xml";

QString Env(const char* name)
{
  // qgetenv gives an empty array for an unset variable, so callers treat unset and empty alike.
  return QString::fromLocal8Bit(qgetenv(name));
}
} // namespace

QStringList startupFileCandidates()
{
  QStringList c;
  // The order is the search priority. This entry needs no environment variable, so the list is
  // never empty, which findStartupFile relies on when it calls back().
  c << QString("./") + kStartupFile;
  if (!Env("HOME").isEmpty())
    c << Env("HOME") + "/.xelofit/" + kStartupFile;
  if (!Env("XELOFITPATH").isEmpty())
    c << Env("XELOFITPATH") + "/" + kStartupFile;
  if (!Env("ROOTSYS").isEmpty())
    c << Env("ROOTSYS") + "/bin/" + kStartupFile;
  return c;
}

QString findStartupFile()
{
  const QStringList c = startupFileCandidates();
  for (const QString& path : c)
    if (QFileInfo::exists(path))
      return path;
  // With no file found, the candidate of lowest priority is returned, although it does not exist.
  return c.back();
}

PDefaultPaths::PDefaultPaths() : fPrefPathName(findStartupFile())
{
  // The parser does all its work in its constructor and hands paths to this object meanwhile, so
  // it is not needed after this block.
  PDefaultPathsXMLParser parser(fPrefPathName, this);
  if (!parser.isValid()) {
    fValid = false;
    Dialogs().Critical(nullptr, tr("ERROR"),
                       tr("Error parsing xelofit_startup.xml settings file.\nProbably a few things will not work "
                          "porperly.\nPlease fix this first."));
  }
}

PDefaultPathsXMLParser::PDefaultPathsXMLParser(const QString& fln, PDefaultPaths* defaultPaths)
    : fDefaultPaths(defaultPaths)
{
  QFile file(fln);
  if (file.open(QIODevice::ReadOnly | QIODevice::Text))
    fValid = parse(&file);
  else
    fValid = parse(nullptr);
}

bool PDefaultPathsXMLParser::parse(QIODevice* device)
{
  if (device)
    fXml.setDevice(device);
  else
    fXml.addData(QByteArray());
  // An error also makes atEnd() true, so malformed input ends the loop; hasError() afterwards
  // tells the two endings apart.
  while (!fXml.atEnd()) {
    switch (fXml.readNext()) {
    case QXmlStreamReader::StartDocument:
      startDocument();
      break;
    case QXmlStreamReader::StartElement:
      startElement();
      break;
    case QXmlStreamReader::EndElement:
      endElement();
      break;
    case QXmlStreamReader::Characters:
      characters();
      break;
    case QXmlStreamReader::EndDocument:
      endDocument();
      break;
    default:
      break;
    }
  }
  if (fXml.hasError()) {
    Dialogs().Critical(
        nullptr, QObject::tr("ERROR"),
        QString("%1 Line %2, column %3").arg(fXml.errorString()).arg(fXml.lineNumber()).arg(fXml.columnNumber()));
    return false;
  }
  return true;
}

bool PDefaultPathsXMLParser::startDocument()
{
  return true;
}

bool PDefaultPathsXMLParser::startElement()
{
  // Each start tag resets the collected state, so a path is taken only from a data_path element
  // that has no child elements.
  fKeyWord = fXml.name() == QLatin1String("data_path") ? eDataPath : eEmpty;
  fElementOpen = true;
  fText.clear();
  return true;
}

bool PDefaultPathsXMLParser::characters()
{
  // The text of one element may come in several pieces (around entities):
  // it is joined into one path.
  if (fElementOpen && fKeyWord == eDataPath)
    fText += fXml.text();
  return true;
}

bool PDefaultPathsXMLParser::endElement()
{
  // An empty element adds no path. Without a target object the document is still parsed, but its
  // paths are dropped.
  if (fKeyWord == eDataPath && !fText.isEmpty() && fDefaultPaths)
    fDefaultPaths->appendDefaultPath(fText);
  fText.clear();
  fKeyWord = eEmpty;
  // Closing the element keeps the line breaks and indents between elements out of the next path.
  fElementOpen = false;
  return true;
}

bool PDefaultPathsXMLParser::endDocument()
{
  return true;
}

QString rewriteDataPaths(const QStringList& lines, const QStringList& paths, bool* placed)
{
  QString list;
  // Escaping keeps the file well-formed when a directory name holds "&" or "<"; the parser turns
  // the entities back into characters.
  for (const QString& p : paths)
    list += "    <data_path>" + p.toHtmlEscaped() + "</data_path>\n";

  auto isDataPath = [](const QString& line) { return line.trimmed().startsWith("<data_path>"); };
  bool any = false;
  // This first pass decides where the list goes: in place of existing data_path lines, or before
  // the closing xelofit line when there are none.
  for (const QString& line : lines)
    any = any || isDataPath(line);

  bool done = false;
  QString out;
  for (const QString& line : lines) {
    if (any && isDataPath(line)) {
      // The whole list goes where the first data_path line stood, and later ones are dropped.
      // Lines A, old1, old2, B with the single path new become A, new, B; an empty list just
      // removes the old ones.
      if (!done)
        out += list;
      done = true;
      continue;
    }
    if (!any && line.trimmed().startsWith("</xelofit>")) {
      out += list;
      done = true;
    }
    out += line + "\n";
  }
  if (placed)
    *placed = done;
  return out;
}

PChangeDefaultPathsDialog::PChangeDefaultPathsDialog() : fDefaultPath(std::make_unique<PDefaultPaths>())
{
  // After a failed parse no widgets are made and no buttons are connected; fUi stays null.
  if (!fDefaultPath->isValid())
    return;
  fUi = std::make_unique<Ui_PChangeDefaultPathsDialog>();
  fUi->setupUi(this);
  setModal(true);
  for (const QString& path : *fDefaultPath->getDefaultPathList())
    fUi->fSearchPath_listWidget->addItem(path);
  connect(fUi->fDelete_pushButton, &QPushButton::clicked, this, &PChangeDefaultPathsDialog::deleteItem);
  connect(fUi->fAdd_pushButton, &QPushButton::clicked, this, &PChangeDefaultPathsDialog::addItem);
  // The button box starts the save, which calls accept() itself once the file is written.
  connect(fUi->buttonBox, &QDialogButtonBox::accepted, this, &PChangeDefaultPathsDialog::saveDefaultPathList);
}

PChangeDefaultPathsDialog::~PChangeDefaultPathsDialog() = default;

void PChangeDefaultPathsDialog::addItem()
{
  const QString dir = Dialogs().ExistingDirectory(this, tr("Data File Directory"), QDir::currentPath());
  if (dir.isEmpty())
    return;
  const int row = fUi->fSearchPath_listWidget->currentRow();
  // The new directory goes below the selected one, so with row 2 selected it becomes row 3; with
  // no selection it goes to the top.
  fUi->fSearchPath_listWidget->insertItem(row < 0 ? 0 : row + 1, dir);
}

void PChangeDefaultPathsDialog::deleteItem()
{
  const int row = fUi->fSearchPath_listWidget->currentRow();
  if (row < 0)
    return;
  // takeItem hands ownership of the item to the caller, so it has to be deleted here.
  delete fUi->fSearchPath_listWidget->takeItem(row);
}

void PChangeDefaultPathsDialog::saveDefaultPathList()
{
  const QString path = fDefaultPath->getPrefPathName();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    Dialogs().Critical(this, tr("ERROR"), tr("Cannot read '%1'. Won't do anything.").arg(path));
    return;
  }
  QString text = QString::fromUtf8(file.readAll());
  file.close();
  // rewriteDataPaths ends each line with a line break. Without this cut, split would give an empty
  // last line and the file would grow by one at each save.
  if (text.endsWith('\n'))
    text.chop(1);
  // Splitting an empty text would give one empty line instead of none.
  const QStringList lines = text.isEmpty() ? QStringList() : text.split('\n');

  QStringList paths;
  for (int i = 0; i < fUi->fSearchPath_listWidget->count(); ++i)
    paths << fUi->fSearchPath_listWidget->item(i)->text();

  bool placed = false;
  const QString out = rewriteDataPaths(lines, paths, &placed);
  // Having no place for the paths matters only when there are paths to store; with an empty list
  // nothing would be lost.
  if (!placed && !paths.isEmpty()) {
    Dialogs().Critical(this, tr("ERROR"),
                       tr("'%1' has neither data_path lines nor a closing </xelofit> line: the search paths have "
                          "no place in it. Nothing was written.")
                           .arg(path));
    return;
  }

  std::string error;
  // The file name is converted to the local file-name encoding, while the contents are written as
  // UTF-8, matching how they were read above.
  if (!pxelo::WriteFileAtomic(QFile::encodeName(path).toStdString(), out.toUtf8().toStdString(), &error)) {
    Dialogs().Critical(this, tr("ERROR"), tr("Cannot write to '%1'.").arg(path) + "\n" + QString::fromStdString(error));
    return;
  }
  accept();
}

/*
 * Lets the user pick the output folder and add the current theory to the per-user
 * xelofit_funcs.xml. The folder goes out through the caller's string pointer. Saving a template
 * runs in one pass: choose an entry or a new name, read the file, insert the block into the text
 * in memory, keep a first backup, then replace the file. A cancelled dialog, an unreadable file or
 * a refused insertion ends the pass before anything is written.
 */
#include "PConclusionPage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "PDialogs.h"
#include "PFileUtil.h"
#include "PTemplateSaver.h"

namespace xelowiz
{

PConclusionPage::PConclusionPage(PAdmin* admin, PYflData* data, QString* saveDirectory, QWidget* parent)
    : QWizardPage(parent), fSaveDirectory(saveDirectory), fAdmin(admin), fData(data)
{
  setTitle("<h2>Create</h2>");
  setSubTitle("Now we create the yfl-file.");
  fLabel = new QLabel("Current yfl-File Path:", this);
  fPath = new QLineEdit(QDir("./").absolutePath(), this);
  fPath->setObjectName("fPath_lineEdit");
  fPath->setReadOnly(true);
  fSaveAsYflFile = new QPushButton("Save As (yfl-file path)", this);
  fSaveAsYflFile->setObjectName("fSaveAsYflFile_pushButton");
  fSaveAsTemplate = new QPushButton("Save As (template)", this);
  fSaveAsTemplate->setObjectName("fSaveAsTemplate_pushButton");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(fLabel);
  layout->addWidget(fPath);
  layout->addWidget(fSaveAsYflFile);
  layout->addStretch(1);
  layout->addWidget(fSaveAsTemplate);
  connect(fSaveAsYflFile, &QPushButton::pressed, this, &PConclusionPage::saveAsYflFile);
  connect(fSaveAsTemplate, &QPushButton::pressed, this, &PConclusionPage::saveAsTemplate);
}

void PConclusionPage::error(const QString& text)
{
  xelo::gui::Dialogs().Critical(this, "ERROR", text);
}

void PConclusionPage::saveAsYflFile()
{
  const QString dir = xelo::gui::Dialogs().ExistingDirectory(this, tr("Save in Directory"), "./");
  // An empty result means the dialog was cancelled; the caller's string and the shown path then
  // both stay as they are.
  if (dir.isEmpty())
    return;
  *fSaveDirectory = dir;
  fPath->setText(dir);
}

void PConclusionPage::saveAsTemplate()
{
  QStringList items{"<new>"};
  for (const PTheoTemplate& t : fAdmin->getTheoTemplates())
    items << t.getPreDefName();
  bool ok = false;
  const QString choice = xelo::gui::Dialogs().Item(this, "Save As Template", "Template Name", items, 0, &ok);
  if (!ok)
    return;
  // A picked entry is written under its own name and replaces itself; "<new>" passes the typed
  // name through TemplateName and clears replace, so no entry is named for replacement.
  QString name = choice;
  QString replace = choice;
  if (choice == "<new>") {
    const QString typed = xelo::gui::Dialogs().Text(this, "New Template Name", "Enter Template Name", "", &ok);
    if (!ok)
      return;
    name = TemplateName(typed);
    replace.clear();
  }

  const QString folder = PAdmin::userFolder();
  // An empty folder must not be joined with the file name, as the result would point to the root
  // directory.
  const QString path = folder.isEmpty() ? QString() : folder + "/xelofit_funcs.xml";
  if (path.isEmpty() || !QFileInfo::exists(path)) {
    error("Couldn't find xelofit_funcs.xml");
    return;
  }
  QFile in(path);
  if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) {
    error("Couldn't open xelofit_funcs.xml for reading.");
    return;
  }
  const QByteArray original = in.readAll();
  QString content = QString::fromUtf8(original);
  in.close();

  QString message;
  if (!InsertTemplate(content, TemplateBlock(*fData, name), replace, message)) {
    error(message);
    return;
  }
  // the first version of the file stays as the backup: written only where
  // no file stands, under the output rule
  std::string why;
  // The backup takes the bytes as read, not the edited text. The result is not checked, so a later
  // save, which finds a backup standing, still goes on to the real write.
  pxelo::WriteFileAtomic(QFile::encodeName(path + ".backup").toStdString(), original.toStdString(), &why,
                         pxelo::OutputMode::New());
  if (!pxelo::WriteFileAtomic(QFile::encodeName(path).toStdString(), content.toUtf8().toStdString(), &why))
    error("Couldn't open xelofit_funcs.xml for writing.\n" + QString::fromStdString(why));
}

} // namespace xelowiz

/*
 * Collects the input for a yfl-file over a chain of wizard pages and writes the file once the
 * window is accepted. The pages and the window work on one shared PYflData, held by plain pointer,
 * so whoever creates the window must keep it and the PAdmin alive longer. When the finished signal
 * arrives, writeYflFile settles path and name, chooses the writer by fit type and keeps the
 * outcome in fWriteResult for the caller. Both writers end in write, which looks up instrument and
 * setup, builds the text and puts it on disk.
 */
#include "PXeloWiz.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QIcon>

#include "PConclusionPage.h"
#include "PDialogs.h"
#include "PFileUtil.h"
#include "PIntroPage.h"
#include "PParamPages.h"
#include "PTheoPage.h"
#include "PYflWriter.h"

namespace xelowiz
{

PXeloWiz::PXeloWiz(PAdmin* admin, PYflData* data, QWidget* parent)
    : QWizard(parent), fSaveDirectory("./"), fAdmin(admin), fData(data)
{
  // QWizard moves on to the next higher id unless a page overrides nextId(), so these numbers set
  // the default page order.
  setPage(0, new PIntroPage(fAdmin, fData));
  setPage(1, new PTheoPage(fAdmin, fData));
  setPage(2, new PMapPage(fData));
  setPage(3, new PFuncPage(fData));
  setPage(4, new PParamPage(fData));
  setPage(5, new PFitInfoPage(fData));
  // The page gets the address of fSaveDirectory, so a folder it stores there is the one
  // writeYflFile reads at the end.
  setPage(6, new PConclusionPage(fAdmin, fData, &fSaveDirectory));
  setStartId(0);
  setOption(QWizard::HaveHelpButton, true);
  setWindowTitle("yfl-file Wizard");
  const bool dark = QIcon::themeName().contains("dark", Qt::CaseInsensitive);
  setWindowIcon(QIcon(dark ? ":/icons/xeloWiz-22x22-dark.svg" : ":/icons/xeloWiz-22x22.svg"));
  setPixmap(QWizard::LogoPixmap,
            QIcon(dark ? ":/icons/xeloWiz-32x32-dark.svg" : ":/icons/xeloWiz-32x32.svg").pixmap(32, 32));
  // finished is emitted for Cancel as well as for Finish, hence the check of the result in the
  // slot. A signal drops the return value of its slot; fWriteResult keeps it.
  connect(this, &QWizard::finished, this, &PXeloWiz::writeYflFile);
  connect(this, &QWizard::helpRequested, this, &PXeloWiz::help);
}

// Adds no pages and leaves fAdmin and fData null; writeYflFile then stops with kNotAccepted and
// getRunName gives an empty string.
PXeloWiz::PXeloWiz(QWidget* parent) : QWizard(parent)
{
  connect(this, &QWizard::finished, this, &PXeloWiz::writeYflFile);
  connect(this, &QWizard::helpRequested, this, &PXeloWiz::help);
}

void PXeloWiz::help()
{
  xelo::gui::Dialogs().Information(this, "Help", "Eventually there will be a help here.");
}

QString PXeloWiz::getRunName(const PInstrument* instrument) const
{
  return instrument == nullptr || fData == nullptr ? QString() : RunName(*instrument, *fData);
}

int PXeloWiz::writeYflFile(int result)
{
  fWriteResult = kNotAccepted;
  if (result != 1 || fData == nullptr)
    return fWriteResult;
  fData->setYflFilePath(fSaveDirectory);
  const QString name = YflFileName(*fData);
  if (name.isEmpty()) {
    xelo::gui::Dialogs().Critical(this, "ERROR", "No run number given! Won't do anything.");
    return fWriteResult = kNoRunNumber;
  }
  // Stored before the write because write() builds its path from the data, as do the log and the
  // xelot0 call later. The name stays set when writing fails, so only kWritten tells that a new
  // file exists.
  fData->setYflFileName(name);
  if (fData->getFitType() == 1)
    return fWriteResult = writeYflFileSingleHisto();
  if (fData->getFitType() == 3)
    return fWriteResult = writeYflFileAsymmetry();
  xelo::gui::Dialogs().Critical(this, "ERROR",
                                QString("Fit type '%1' cannot be written by the wizard yet (only single histo and "
                                        "asymmetry).\nNo yfl-file has been generated.")
                                    .arg(fData->getFitTypeString()));
  return fWriteResult = kFitTypeNotWritten;
}

int PXeloWiz::writeYflFileSingleHisto()
{
  return write(false);
}

int PXeloWiz::writeYflFileAsymmetry()
{
  return write(true);
}

// Needs fAdmin and fData set, since both are used unchecked.
int PXeloWiz::write(bool asymmetry)
{
  // everything is looked up before the file is touched
  const PInstrument* instrument = fAdmin->getInstrument(fData->getInstitute(), fData->getInstrument());
  if (instrument == nullptr) {
    xelo::gui::Dialogs().Critical(
        this, "ERROR", QString("No setups found for %1: %2").arg(fData->getInstitute(), fData->getInstrument()));
    return kNoInstrument;
  }
  const PSetup* setup = FindSetup(*instrument, *fData);
  if (setup == nullptr) {
    xelo::gui::Dialogs().Critical(this, "ERROR",
                                  QString("No setups found for %1: %2: %3")
                                      .arg(fData->getInstitute(), fData->getInstrument(), fData->getSetup()));
    return kNoSetup;
  }
  const QString stamp = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss");
  const QString text = asymmetry ? AsymmetryText(*fData, *instrument, *setup, stamp)
                                 : SingleHistoText(*fData, *instrument, *setup, stamp);
  const QString path = fData->getYflFilePath() + "/" + fData->getYflFileName();
  // No is the default button, so a hasty Return keeps the old file.
  if (QFileInfo::exists(path) &&
      xelo::gui::Dialogs().Question(this, "WARNING", QString("The file '%1' exists already.\nReplace it?").arg(path),
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
    return kKeptExisting;
  std::string why;
  if (!pxelo::WriteFileAtomic(QFile::encodeName(path).toStdString(), text.toUtf8().toStdString(), &why)) {
    xelo::gui::Dialogs().Critical(this, "ERROR", "Cannot open file for writting.\n" + QString::fromStdString(why));
    return kCannotWrite;
  }
  return kWritten;
}

} // namespace xelowiz

/*
 * Collects the basic run data and moves it into the shared PYflData when the page is validated.
 * The setup and a typed t0 are exceptions: their dialogs store them at once, when the user picks a
 * type of measurement or a t0 source. The institute, instrument, fit type and measurement boxes
 * hold "UnDef" at index 0, so an index below 1 means that nothing usable is chosen. Fit type,
 * measurement and t0 source are stored as box indexes, which makes the order of those entries part
 * of the data's meaning.
 */
#include "PIntroPage.h"

#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QLineEdit>

#include <climits>

#include "PDialogs.h"
#include "PNumberFields.h"

namespace xelowiz
{

PIntroPage::PIntroPage(PAdmin* admin, PYflData* data, QWidget* parent) : QWizardPage(parent), fAdmin(admin), fData(data)
{
  setTitle("<h2>Introduction</h2>");
  setSubTitle("This wizard will help you to create your yfl-file.");

  fYflFileName = new QLineEdit(this);
  fYflFileName->setObjectName("fYflFileName_lineEdit");
  fYflFileName->setToolTip("enter yfl-file name or leave it empty.");
  fYflFileName->setWhatsThis("If empty the file name will be generate,\nbased on the run number, the fit type\nand "
                             "the type of measurement.");

  fYear = new QLineEdit(QString("%1").arg(QDate::currentDate().year()), this);
  fYear->setObjectName("fYear_lineEdit");
  xelo::gui::SetNumberField(fYear, xelo::gui::NumberKind::Whole, "Year");
  fYear->setToolTip("year when the run took place.");
  fYear->setWhatsThis(
      "The year is used to generate\nthe RUN header information where\nxelofit will look for the data.");

  fRunNumber = new QLineEdit(QString("%1").arg(fData->getRunNumber()), this);
  fRunNumber->setObjectName("fRunNumber_lineEdit");
  xelo::gui::SetNumberField(fRunNumber, xelo::gui::NumberKind::Whole, "Run Number");
  fRunNumber->setToolTip("enter the run number here.");
  // The asterisk makes the field mandatory: QWizard keeps Next disabled until the text differs
  // from the number shown at the start.
  registerField("runNumber*", fRunNumber);

  fInstitute = new QComboBox(this);
  fInstitute->setObjectName("fInstitute_comboBox");
  fInstitute->addItem("UnDef");
  fInstitute->addItems(fAdmin->getInstituteList());
  const int institute = fInstitute->findText(fAdmin->getDefaultInstitute(), Qt::MatchExactly | Qt::MatchCaseSensitive);
  // findText gives -1 for an unknown default; that and index 0 both end on "UnDef".
  fInstitute->setCurrentIndex(institute > 0 ? institute : 0);

  fInstrument = new QComboBox(this);
  fInstrument->setObjectName("fInstrument_comboBox");
  fInstrument->addItem("UnDef");
  fInstrument->addItems(fAdmin->getInstrumentList(fData->getInstitute()));
  const int instrument =
      fInstrument->findText(fAdmin->getDefaultInstrument(), Qt::MatchExactly | Qt::MatchCaseSensitive);
  fInstrument->setCurrentIndex(instrument > 0 ? instrument : 0);

  fFitType = new QComboBox(this);
  fFitType->setObjectName("fFitType_comboBox");
  fFitType->addItems(
      {"UnDef", "Single Histo", "Single Histo RRF", "Asymmetry", "Asymmetry RRF", "Mu Minus", "None xeLO"});
  fFitType->setCurrentIndex(fFitType->findText(fAdmin->getDefaultFitType(), Qt::MatchExactly | Qt::MatchCaseSensitive));

  fTypeOfMeasure = new QComboBox(this);
  fTypeOfMeasure->setObjectName("fTypeOfMeasure_comboBox");
  fTypeOfMeasure->addItems({"UnDef", "ZF", "TF", "LF"});
  // The stored type is the box index: 0 UnDef, 1 ZF, 2 TF, 3 LF. checkSetup relies on the same
  // order.
  fTypeOfMeasure->setCurrentIndex(fData->getTypeOfMeasure());

  fT0 = new QComboBox(this);
  fT0->setObjectName("fT0_comboBox");
  fT0->addItems({"from data file", "call xeloT0", "enter here"});
  fT0->setCurrentIndex(fData->getT0Tag());
  fT0->setWhatsThis("choose if you want the t0's from the data file,\ncall xeloT0 after the yfl-files is "
                    "generated,\nor enter the values within the wizard.");

  auto* layout = new QFormLayout(this);
  layout->addRow("Add yfl-file name:", fYflFileName);
  layout->addRow("Year:", fYear);
  layout->addRow("Run Number:", fRunNumber);
  layout->addRow("Institute:", fInstitute);
  layout->addRow("Instrument:", fInstrument);
  layout->addRow("Fit Type:", fFitType);
  layout->addRow("Type of Measurement:", fTypeOfMeasure);
  layout->addRow("T0's:", fT0);

  // The activated signal comes only from a user's choice, so the setCurrentIndex calls here and in
  // the handlers start no handler.
  connect(fInstitute, &QComboBox::activated, this, &PIntroPage::handleInstituteChanged);
  connect(fFitType, &QComboBox::activated, this, &PIntroPage::handleFitType);
  connect(fTypeOfMeasure, &QComboBox::activated, this, &PIntroPage::checkSetup);
  connect(fT0, &QComboBox::activated, this, &PIntroPage::handleT0);
}

void PIntroPage::handleInstituteChanged(int index)
{
  // The listed instruments belong to the previous institute and must go first. The choice falls
  // back to "UnDef", so validatePage refuses the page until an instrument is picked again.
  fInstrument->clear();
  fInstrument->addItem("UnDef");
  fInstrument->addItems(fAdmin->getInstrumentList(fInstitute->itemText(index)));
  fInstrument->setCurrentIndex(0);
}

void PIntroPage::handleFitType(int index)
{
  // Index 1 is "Single Histo" and 3 is "Asymmetry". Another pick, such as 5 for "Mu Minus", brings
  // the warning and is set back to 1.
  if (index == 1 || index == 3)
    return;
  xelo::gui::Dialogs().Warning(this, "WARNING", "Currently only fit type: single histo and asymmetry available.");
  fFitType->setCurrentIndex(1);
}

void PIntroPage::checkSetup(int type)
{
  const PInstrument* instrument = fAdmin->getInstrument(fInstitute->currentText(), fInstrument->currentText());
  // A shared empty list keeps setups pointing to something valid when the instrument is unknown or
  // the type is none of 1 to 3; both cases then end in the same error message.
  static const std::vector<PSetup> none;
  const std::vector<PSetup>* setups = &none;
  QString kind;
  if (instrument != nullptr) {
    if (type == 1) {
      setups = &instrument->getZFSetups();
      kind = "ZF";
    } else if (type == 2) {
      setups = &instrument->getTFSetups();
      kind = "TF";
    } else if (type == 3) {
      setups = &instrument->getLFSetups();
      kind = "LF";
    }
  }
  if (type == 3)
    xelo::gui::Dialogs().Information(this, "INFO", "Not yet implemented.");
  if (setups->empty()) {
    xelo::gui::Dialogs().Critical(this, "ERROR",
                                  QString("Didn't find any setup for:\nInstitute: %1\nInstrument: %2")
                                      .arg(fInstitute->currentText(), fInstrument->currentText()));
    return;
  }
  // A lone setup named "Default" is taken without asking; a lone setup of another name is still
  // offered in the dialog.
  if (setups->size() == 1 && setups->front().getName() == "Default") {
    fData->setSetup("Default");
    return;
  }
  QStringList names;
  for (const PSetup& s : *setups)
    names << s.getName();
  bool ok = false;
  const QString name = xelo::gui::Dialogs().Item(this, "Choose Setup:", kind, names, 0, &ok);
  if (ok)
    fData->setSetup(name);
}

void PIntroPage::handleT0(int index)
{
  // Only index 2, "enter here", asks for a number, from 0 up to the largest int; cancelling keeps
  // the earlier value in the data.
  if (index != 2)
    return;
  bool ok = false;
  const int t0 = xelo::gui::Dialogs().Integer(this, "Enter T0:", "T0:", 0, 0, INT_MAX, &ok);
  if (ok)
    fData->setT0(t0);
}

bool PIntroPage::validatePage()
{
  // a run number that is none would become run 0
  if (!xelo::gui::NumberFieldsOk(this, {fYear, fRunNumber}, false))
    return false;
  // From here on values are stored as they pass. A later refusal leaves the earlier ones in the
  // data, and the next attempt writes them again.
  fData->setYflFileName(fYflFileName->text());
  fData->setYear(fYear->text().trimmed());
  int run = 0;
  // NumberFieldsOk has already checked this text, so the result is not looked at.
  xelo::gui::IsWholeNumber(fRunNumber->text(), &run);
  fData->setRunNumber(run);
  if (fInstitute->currentIndex() < 1)
    return false;
  fData->setInstitute(fInstitute->currentText());
  if (fInstrument->currentIndex() < 1)
    return false;
  fData->setInstrument(fInstrument->currentText());
  // a box left without a current item (a default fit type the page does
  // not offer) is refused like "UnDef"
  if (fFitType->currentIndex() < 1)
    return false;
  fData->setFitType(fFitType->currentIndex());
  if (fTypeOfMeasure->currentIndex() < 1)
    return false;
  fData->setTypeOfMeasure(fTypeOfMeasure->currentIndex());
  fData->setT0Tag(fT0->currentIndex());
  return true;
}

} // namespace xelowiz

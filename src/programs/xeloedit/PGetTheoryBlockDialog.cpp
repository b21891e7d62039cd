/*
 * Offers the theory functions of PAdmin in a combo box, with a formula picture where an item names
 * one, and builds a THEORY block from those chosen. getTheoFuncString() uses the combo index as
 * the PAdmin item index. Without a PAdmin the constructor adds no functions to the list.
 */
#include "PGetTheoryBlockDialog.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QTextDocument>

#include <algorithm>

#include "PAdmin.h"
#include "PBlockText.h"
#include "ui_PGetTheoryBlockDialog.h"

namespace
{

// The picture of a theory function's formula, 250 x 20 like the list's
// icons: a resource of that name, or the formula drawn (shrunk to fit).
QPixmap FormulaPicture(const QString& name, const QFont& font)
{
  const QString resource = ":/latex_images/" + name;
  if (QFile::exists(resource))
    return QPixmap(resource);
  const QString formula = theoryFormula(name);
  // A null picture gives an empty icon, so the list entry still appears with its label.
  if (formula.isEmpty())
    return QPixmap();
  QTextDocument doc;
  // Without a margin, doc.size() is the size of the formula alone, on which the scale below
  // relies.
  doc.setDocumentMargin(0);
  doc.setDefaultFont(font);
  doc.setHtml("<span style=\"white-space: nowrap\">" + formula + "</span>");
  const QSize size(250, 20);
  QPixmap picture(size);
  picture.fill(Qt::transparent);
  const QSizeF text = doc.size();
  // The smallest factor wins, and 1.0 keeps small formulas from being enlarged. A formula 496 wide
  // and 16 high gets min(1, 248/496, 20/16) = 0.5.
  const double scale = std::min({1.0, (size.width() - 2) / text.width(), size.height() / text.height()});
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // Moved before scaling, so the offsets are in picture pixels: 1 on the left, and for a height of
  // 16 at scale 0.5, (20 - 8) / 2 = 6 from the top.
  p.translate(1, (size.height() - text.height() * scale) / 2);
  p.scale(scale, scale);
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette.setColor(QPalette::Text, Qt::black);
  doc.documentLayout()->draw(&p, context);
  return picture;
}

} // namespace

PGetTheoryBlockDialog::PGetTheoryBlockDialog(PAdmin* admin, const QString& helpUrl)
    : PDialogBase(helpUrl), fUi(std::make_unique<Ui_PGetTheoryBlockDialog>()), fAdmin(admin)
{
  fUi->setupUi(this);
  setModal(true);
  connectButtons(fUi->fHelp_pushButton, fUi->fOk_pushButton, fUi->fCancel_pushButton);
  connect(fUi->fPlus_pushButton, &QPushButton::clicked, this, &PGetTheoryBlockDialog::addPlus);
  connect(fUi->fMultiply_pushButton, &QPushButton::clicked, this, &PGetTheoryBlockDialog::addMultiply);
  fUi->fTheoryBlock_plainTextEdit->setPlainText(blocktext::SeparatorLine(53) + "\nTHEORY");

  const unsigned int n = fAdmin ? fAdmin->getTheoryItemCount() : 0;
  for (unsigned int i = 0; i < n; ++i) {
    const PTheoryItem* item = fAdmin->getTheoryItem(i);
    if (item == nullptr)
      continue;
    const int at = static_cast<int>(i);
    if (item->pixmapName.isEmpty())
      fUi->fTheoryFunction_comboBox->insertItem(at, item->label);
    else
      fUi->fTheoryFunction_comboBox->insertItem(
          at, QIcon(FormulaPicture(item->pixmapName, fUi->fTheoryFunction_comboBox->font())), item->label);
  }
}

PGetTheoryBlockDialog::~PGetTheoryBlockDialog() = default;

QString PGetTheoryBlockDialog::getTheoFuncString() const
{
  const int index = fUi->fTheoryFunction_comboBox->currentIndex();
  // Without a selection the index is -1, which the cast would turn into a huge item number;
  // TheoryLine gets null instead.
  const PTheoryItem* item = (fAdmin && index >= 0) ? fAdmin->getTheoryItem(static_cast<unsigned int>(index)) : nullptr;
  return blocktext::TheoryLine(item);
}

QString PGetTheoryBlockDialog::getTheoryBlock() const
{
  return fUi->fTheoryBlock_plainTextEdit->toPlainText();
}

void PGetTheoryBlockDialog::addPlus()
{
  // The plus sign goes on a line of its own after the function. addMultiply() appends just the
  // function, so factors of a product are consecutive lines.
  fUi->fTheoryBlock_plainTextEdit->appendPlainText(getTheoFuncString() + "\n+");
}

void PGetTheoryBlockDialog::addMultiply()
{
  fUi->fTheoryBlock_plainTextEdit->appendPlainText(getTheoFuncString());
}

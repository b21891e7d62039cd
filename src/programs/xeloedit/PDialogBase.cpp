/*
 * Gives the block dialogs their shared wiring for buttons, the Return key and numeric fields. A
 * derived constructor registers these after building its form. A click on OK then runs the virtual
 * accept(), which closes the dialog only when the fields registered for OK hold valid numbers.
 */
#include "PDialogBase.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "PDialogs.h"
#include "PHelp.h"

PDialogBase::PDialogBase(const QString& helpUrl) : QDialog(nullptr), fHelpUrl(helpUrl)
{
  setModal(true);
}

void PDialogBase::helpContent()
{
  showHelp(this, fHelpUrl);
}

void PDialogBase::connectButtons(QPushButton* help, QPushButton* ok, QPushButton* cancel)
{
  if (help)
    connect(help, &QPushButton::clicked, this, &PDialogBase::helpContent);
  // accept() is virtual, so the click reaches the most derived override although QDialog is named
  // here.
  if (ok)
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  if (cancel)
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void PDialogBase::setReturnAction(std::function<void()> action)
{
  fReturnAction = std::move(action);
  // The dialog filters its own events, so a Return passed up by a field arrives here before
  // QDialog can press its default button.
  installEventFilter(this);
}

bool PDialogBase::eventFilter(QObject* obj, QEvent* event)
{
  if (obj == this && fReturnAction && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return) {
    fReturnAction();
    return true;
  }
  return QDialog::eventFilter(obj, event);
}

void PDialogBase::showError(const QString& text)
{
  xelo::gui::Dialogs().Message(this, xelo::gui::BoxKind::Critical, tr("ERROR"), text, QMessageBox::Ok);
}

void PDialogBase::numberFields(xelo::gui::NumberKind kind, std::initializer_list<QLineEdit*> fields, bool checkedAtOk)
{
  for (QLineEdit* f : fields) {
    xelo::gui::SetNumberField(f, kind);
    // Fields not listed keep their number rule but do not hold up OK.
    if (checkedAtOk)
      fCheckedAtOk << f;
  }
}

bool PDialogBase::numbersOk(const QList<QLineEdit*>& fields)
{
  return xelo::gui::NumberFieldsOk(this, fields, true);
}

void PDialogBase::accept()
{
  if (numberFieldsOk())
    QDialog::accept();
}

void PDialogBase::setBlockFont(QWidget* field)
{
  QFont font("Courier", 10);
  font.setStyleHint(QFont::TypeWriter);
  field->setFont(font);
}

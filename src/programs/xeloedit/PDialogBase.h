// What the editor's block and option dialogs share: the help address with
// the Help button's slot, modality, the numeric fields (one rule, refused
// with the field's message), and (for the dialogs that collect entries) the
// Return key running the entry's Add instead of closing the dialog.
#ifndef PDIALOGBASE_H
#define PDIALOGBASE_H

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <initializer_list>

#include "PNumberFields.h"

class QLineEdit;
class QPushButton;

class PDialogBase : public QDialog
{
  Q_OBJECT

public:
  // Modal, without parent widget.
  explicit PDialogBase(const QString& helpUrl);

  // Return pressed in the dialog or passed up from one of its fields; the
  // keypad Enter key keeps its usual meaning.
  bool eventFilter(QObject* obj, QEvent* event) override;

public slots:
  // The help page in the browser, or a notice when no address is set.
  virtual void helpContent();
  // OK: refused with the field's message while a numeric field holds text
  // that is no number of its kind (an empty field is an entry not given).
  void accept() override;

protected:
  QString fHelpUrl;

  // Help runs helpContent, OK accepts, Cancel rejects (any may be null).
  void connectButtons(QPushButton* help, QPushButton* ok, QPushButton* cancel);
  // From now on Return runs action and is consumed.
  void setReturnAction(std::function<void()> action);
  // A critical box titled "ERROR" over the dialog.
  void showError(const QString& text);
  // The fixed-width font of the fields that collect block lines.
  static void setBlockFont(QWidget* field);
  // Numeric fields; checkedAtOk: what they hold goes into the dialog's
  // result at OK (else an Add takes them, see numbersOk).
  void numberFields(xelo::gui::NumberKind kind, std::initializer_list<QLineEdit*> fields, bool checkedAtOk = true);
  // The first of fields that holds text that is no number of its kind gets
  // its message and the focus; true when there is none.
  bool numbersOk(const QList<QLineEdit*>& fields);
  // numbersOk for the fields checked at OK.
  bool numberFieldsOk() { return numbersOk(fCheckedAtOk); }

private:
  std::function<void()> fReturnAction;
  QList<QLineEdit*> fCheckedAtOk;
};

#endif

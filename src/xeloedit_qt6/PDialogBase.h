// What the editor's block and option dialogs share: the help address with
// the Help button's slot, modality, and (for the dialogs that collect
// entries) the Return key running the entry's Add instead of closing the
// dialog.
#ifndef PDIALOGBASE_H
#define PDIALOGBASE_H

#include <QDialog>
#include <QString>

#include <functional>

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

private:
  std::function<void()> fReturnAction;
};

#endif

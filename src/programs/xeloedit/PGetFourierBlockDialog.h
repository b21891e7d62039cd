// The FOURIER block from combo boxes and fields. OK checks the phase entry
// once more, builds the block and accepts.
#ifndef PGETFOURIERBLOCKDIALOG_H
#define PGETFOURIERBLOCKDIALOG_H

#include <memory>

#include "PDialogBase.h"

class Ui_PGetFourierBlockDialog;

class PGetFourierBlockDialog : public PDialogBase
{
  Q_OBJECT

public:
  explicit PGetFourierBlockDialog(const QString& helpUrl);
  ~PGetFourierBlockDialog() override;

  // The block built on OK (empty before).
  QString getFourierBlock() const { return fFourierBlock; }

  bool eventFilter(QObject* obj, QEvent* event) override;

public slots:
  void accept() override;
  // True for an accepted phase entry; otherwise the field is emptied, the
  // error shown and the focus put back.
  bool checkPhaseParameter();
  void fillFourierBlock();

private:
  std::unique_ptr<Ui_PGetFourierBlockDialog> fUi;
  QString fFourierBlock;
};

#endif

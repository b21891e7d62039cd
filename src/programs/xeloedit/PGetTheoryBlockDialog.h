// The THEORY block: a theory function chosen from the settings' table is
// added as a line with numbered parameter placeholders, multiplied ("*")
// or followed by a "+" line (a new added term). The text field, which the
// user may edit, is the result.
#ifndef PGETTHEORYBLOCKDIALOG_H
#define PGETTHEORYBLOCKDIALOG_H

#include <memory>

#include "PDialogBase.h"

class PAdmin;
class Ui_PGetTheoryBlockDialog;

class PGetTheoryBlockDialog : public PDialogBase
{
  Q_OBJECT

public:
  // admin: the settings with the theory table (not owned; may be null).
  PGetTheoryBlockDialog(PAdmin* admin, const QString& helpUrl);
  ~PGetTheoryBlockDialog() override;

  // The THEORY line of the function chosen in the list ("????" for none).
  QString getTheoFuncString() const;
  // The whole text of the block field.
  QString getTheoryBlock() const;

public slots:
  void addPlus();
  void addMultiply();

private:
  std::unique_ptr<Ui_PGetTheoryBlockDialog> fUi;
  PAdmin* fAdmin;
};

#endif

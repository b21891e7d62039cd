// The editor's about box: version, build type, source branch and revision,
// and the ROOT-file library standing in for ROOT.
#ifndef PXELOEDITABOUT_H
#define PXELOEDITABOUT_H

#include <QDialog>

#include <memory>

class Ui_PXeloEditAbout;

class PXeloEditAbout : public QDialog
{
  Q_OBJECT

public:
  explicit PXeloEditAbout(QWidget* parent = nullptr);
  ~PXeloEditAbout() override;

private:
  std::unique_ptr<Ui_PXeloEditAbout> fUi;
};

#endif

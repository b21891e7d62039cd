/*
 * Fills the about box by taking each label's text from the form as a template whose place markers
 * arg() replaces, so setupUi has to run before the labels are read.
 */
#include "PXeloEditAbout.h"

#include "XeloBuildInfo.h"
#include "rootio/TFile.h"
#include "ui_PXeloEditAbout.h"

#ifndef XELOEDIT_BUILD_TYPE
#define XELOEDIT_BUILD_TYPE "unknown"
#endif

PXeloEditAbout::PXeloEditAbout(QWidget* parent) : QDialog(parent), fUi(std::make_unique<Ui_PXeloEditAbout>())
{
  fUi->setupUi(this);
  fUi->fXelofitVersion_label->setText(
      fUi->fXelofitVersion_label->text().arg(XELO_VERSION, QString(XELOEDIT_BUILD_TYPE)));
  fUi->fGitBranch_label->setText(fUi->fGitBranch_label->text().arg(XELO_GIT_BRANCH));
  fUi->fGitRev_label->setText(fUi->fGitRev_label->text().arg(QString("%1 (%2)").arg(XELO_GIT_HASH, XELO_BUILD_DATE)));
  fUi->fRootVersion_label->setText(
      fUi->fRootVersion_label->text().arg(QString("none; ROOT-file library %1").arg(rootio::RootioVersion())));
  setModal(true);
}

// Defaulted here, where the form class is complete, because unique_ptr needs that to delete it.
PXeloEditAbout::~PXeloEditAbout() = default;

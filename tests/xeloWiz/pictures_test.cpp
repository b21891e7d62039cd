// Every page of the wizard with a realistic example (a TF run on VUQ with
// the field given in Gauss through a function), written as PNG files into
// the build tree.
#include <QFileInfo>

#include "PTheoPage.h"
#include "WizardDriver.h"

using namespace wiztest;

namespace
{

class PicturesTest : public WizardTest
{
protected:
  void Picture(QWidget* w, const QString& name)
  {
    QTest::qWait(30);
    QDir().mkpath(PICTURE_DIR);
    const QString out = QString(PICTURE_DIR) + "/" + name;
    ASSERT_TRUE(w->grab().save(out)) << out.toStdString();
    EXPECT_GT(QFileInfo(out).size(), 5000);
  }
};

TEST_F(PicturesTest, EveryPage)
{
  Start();
  dialogs.texts.push_back("Default");
  Intro(2041, "TF", "Single Histo");
  Type(Find<QLineEdit>("fYflFileName_lineEdit"), "2041_Ag_100G.yfl");
  Picture(wiz.get(), "xeloWiz-0-intro.png");
  Next();
  Choose(Find<QComboBox>("fTheoSelect_comboBox"), "T: TF field in Gauss");
  Press("fAdd_pushButton");
  Picture(wiz.get(), "xeloWiz-1-theory.png");
  Next();
  ASSERT_EQ(wiz->currentId(), 3);
  Picture(wiz.get(), "xeloWiz-3-functions.png");
  Next();
  ASSERT_EQ(wiz->currentId(), 2);
  Picture(wiz.get(), "xeloWiz-2-maps.png");
  Next();
  ASSERT_EQ(wiz->currentId(), 4);
  Picture(wiz.get(), "xeloWiz-4-parameters.png");
  Press("fShowTheo_pushButton");
  auto* show = wiz->currentPage()->findChild<xelowiz::PShowTheo*>();
  ASSERT_NE(show, nullptr);
  show->resize(420, 360);
  Picture(show, "xeloWiz-used-theory.png");
  show->close();
  Next();
  ASSERT_EQ(wiz->currentId(), 5);
  Picture(wiz.get(), "xeloWiz-5-fit-info.png");
  Next();
  ASSERT_EQ(wiz->currentId(), 6);
  Picture(wiz.get(), "xeloWiz-6-conclusion.png");
}

} // namespace

// Each block and option dialog filled with a realistic example, written as
// a PNG into the build tree for a look by eye.
#include <QAbstractItemView>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QSet>

#include "BlockTestUtil.h"
#include "PAdmin.h"
#include "PGetFourierBlockDialog.h"
#include "PGetFunctionsBlockDialog.h"
#include "PGetParameterBlockDialog.h"
#include "PGetPlotBlockDialog.h"
#include "PGetTheoryBlockDialog.h"
#include "PGetTitleBlockDialog.h"
#include "PGetXeloFTOptionsDialog.h"
#include "PRunBlockDialogs.h"
#include "PYfl2DataDialog.h"

using namespace edtest;

namespace
{

// Fills the block and option dialogs with worked examples, checks that each pictured dialog has
// room for its layout, and leaves PNG files in PICTURE_DIR. A test builds a dialog, drives its
// widgets by object name through Choose, Fill, TypeInto and Click, then hands it to Save, which
// shows, checks and grabs it. The theory list test also examines the combo box icons pixel by
// pixel and grabs the open popup itself, since Save takes a QDialog. The assertions catch
// squeezed, blank or missing pictures; whether a dialog looks right is left to the eye.
class DialogPictureTest : public EditorTest
{
protected:
  // A failed ASSERT in here leaves Save but not the calling test, which carries on with its next
  // dialog. The dialog stays shown on return, and the theory list test relies on that when it
  // opens the popup.
  void Save(QDialog& d, const QString& name)
  {
    // The grab cannot be saved into a folder that does not exist, so the folder is made first;
    // mkpath also succeeds when it is already there.
    QDir().mkpath(PICTURE_DIR);
    d.show();
    // The layout has its final size once the window is exposed, so the size checks and the grab
    // have to wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // Nothing may be squeezed below the size its layout asks for.
    EXPECT_GE(d.width(), d.minimumSizeHint().width()) << S(name);
    EXPECT_GE(d.height(), d.minimumSizeHint().height()) << S(name);
    const QString out = QString(PICTURE_DIR) + "/xeloedit-" + name + ".png";
    ASSERT_TRUE(d.grab().save(out));
    // A floor on the file size in bytes, to catch a picture that was written but holds next to
    // nothing.
    EXPECT_GT(QFileInfo(out).size(), 2000);
    // Save does not clear the request list, so a box raised while an earlier dialog was filled
    // also fails the later calls in the same test.
    EXPECT_TRUE(dialogs.requests.empty()) << S(name); // the example raised no box
  }
};

// Every theory function of the list shows a picture of its formula, 250 x
// 20 and named as the table names it (every name was once empty, and no
// picture ever appeared); the open list is written for a look.
TEST_F(DialogPictureTest, TheTheoryListShowsEachFormula)
{
  PAdmin admin;
  PGetTheoryBlockDialog theory(&admin, "");
  auto* box = Find<QComboBox>(&theory, "fTheoryFunction_comboBox");
  // The loop below uses one index for both the combo box and the table of PAdmin, so the two must
  // have the same length.
  ASSERT_EQ(static_cast<unsigned>(box->count()), admin.getTheoryItemCount());
  // A new theory function changes this number and the count of distinct pictures after the loop.
  ASSERT_EQ(box->count(), 30);
  EXPECT_EQ(box->iconSize(), QSize(250, 20));
  QSet<QByteArray> pictures;
  for (int i = 0; i < box->count(); ++i) {
    const PTheoryItem* item = admin.getTheoryItem(static_cast<unsigned>(i));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->pixmapName, item->name + ".png");
    const QIcon icon = box->itemIcon(i);
    ASSERT_FALSE(icon.isNull()) << S(item->name);
    // QIcon scales a picture down but not up, so a source smaller than 250 x 20 comes back smaller
    // and fails the size check.
    const QImage image = icon.pixmap(QSize(250, 20)).toImage();
    EXPECT_EQ(image.size(), QSize(250, 20)) << S(item->name);
    // Counts the pixels that are more than half opaque. A fully transparent picture gives 0 of its
    // 5000 pixels, while even a short formula passes the limit of 5.
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        ink += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
    EXPECT_GT(ink, 5) << S(item->name); // a formula was drawn
    // This constructor copies the pixel data, which is needed because the image is gone at the end
    // of each pass while the set lives on.
    QByteArray bytes(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    pictures.insert(bytes);
  }
  // The set drops equal entries, so two functions sharing the same drawing would leave 29 here.
  EXPECT_EQ(pictures.size(), 30); // one picture per function

  Choose(&theory, "fTheoryFunction_comboBox", "Static Gauss Kubo-Toyabe");
  Save(theory, "theory-dialog-formula");
  box->showPopup();
  // The view sits in a popup window of its own, so view->window() is that popup and not the theory
  // dialog.
  QAbstractItemView* view = box->view();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
  // tall enough for every entry (a fixed height cut off the last ones)
  int rows = 0;
  // Rows are added up one by one rather than taken as a fixed height times the count, so entries
  // of different heights still fit.
  for (int i = 0; i < box->count(); ++i)
    rows += view->sizeHintForRow(i);
  QWidget* list = view->window();
  // Popup height less viewport height is what the frame takes, and the rows are added to that.
  // With a popup of 210, a viewport of 200 and rows totalling 660, the new height is 210 - 200 +
  // 660 = 670.
  list->resize(list->width(), list->height() - view->viewport()->height() + rows);
  // Runs the event loop for a moment so that the resize and the new layout of the list take effect
  // before the grab.
  QTest::qWait(50);
  ASSERT_TRUE(list->grab().save(QString(PICTURE_DIR) + "/xeloedit-theory-formula-list.png"));
  box->hidePopup();
}

// Goes through the block dialogs one after another. Where a dialog collects several entries, the
// last one is filled in but not added, so the picture shows the input fields in use as well as the
// entries added before.
TEST_F(DialogPictureTest, BlockDialogs)
{
  PGetTitleBlockDialog title("");
  TypeInto(&title, "fTitle_lineEdit", "YBa2Cu3O7-d film, TF 100 G, field cooled, T = 10 K");
  Save(title, "title-dialog");

  PGetParameterBlockDialog params("");
  // Columns are name, value, step, lower and upper limit, in the order in which the loop hands
  // them to the line edits. The word none stands for a missing limit, and asym and sigma show
  // limits that are set.
  const char* entries[][5] = {{"alpha", "1.0", "0.01", "none", "none"},  {"asym", "0.21", "0.01", "0", "0.33"},
                              {"sigma", "0.35", "0.02", "0", "none"},    {"phase", "12.5", "1", "none", "none"},
                              {"field", "100.2", "0.1", "none", "none"}, {"asym_bg", "0.02", "0.005", "none", "none"}};
  for (const auto& e : entries) {
    Fill(&params, {{{"fName_lineEdit", e[0]},
                    {"fValue_lineEdit", e[1]},
                    {"fStep_lineEdit", e[2]},
                    {"fLower_lineEdit", e[3]},
                    {"fUpper_lineEdit", e[4]}},
                   {},
                   {}});
    Click(&params, "fAdd_pushButton");
  }
  // The seventh parameter stays in the input fields: no click on the add button follows it.
  Fill(&params, {{{"fName_lineEdit", "rate_bg"}, {"fValue_lineEdit", "0.05"}, {"fStep_lineEdit", "0.01"}}, {}, {}});
  Save(params, "parameter-dialog");

  // Declared before the dialog that receives its address, so it is destroyed after it.
  PAdmin admin;
  PGetTheoryBlockDialog theory(&admin, "");
  for (const char* f : {"Asymmetry", "Simple Gaussian", "TF Cosine"}) {
    Choose(&theory, "fTheoryFunction_comboBox", f);
    Click(&theory, "fMultiply_pushButton");
  }
  // Chosen without a click on fMultiply_pushButton, unlike the three functions before it.
  Choose(&theory, "fTheoryFunction_comboBox", "Static Gauss Kubo-Toyabe");
  Save(theory, "theory-dialog");

  PGetFunctionsBlockDialog functions("");
  for (const char* f : {"fun1 = gamma_mu * par5", "fun2 = par2 * (1.0 - par7)"}) {
    TypeInto(&functions, "fFunctionInput_lineEdit", f);
    Click(&functions, "fAdd_pushButton");
  }
  TypeInto(&functions, "fFunctionInput_lineEdit", "fun3 = par3 * exp(-par8/par9)");
  Save(functions, "functions-dialog");

  PGetAsymmetryRunBlockDialog asym("");
  // The channels fit together: the background 20 to 110 ends before the t0 values 118 and 119, and
  // the data start after them at 125 and 126. Keep that order when changing numbers, since the
  // example has to stay plausible and raise no box.
  Fill(&asym, {{{"fRunFileName_lineEdit", "data/2023/deltat_tdc_gps_3141"},
                {"fBeamline_lineEdit", "piM3.2"},
                {"fForwardHistoNo_lineEdit", "1"},
                {"fBackwardHistoNo_lineEdit", "2"},
                {"fDataForwardStart_lineEdit", "125"},
                {"fDataForwardEnd_lineEdit", "9900"},
                {"fDataBackwardStart_lineEdit", "126"},
                {"fDataBackwardEnd_lineEdit", "9900"},
                {"fBackgroundForwardStart_lineEdit", "20"},
                {"fBackgroundForwardEnd_lineEdit", "110"},
                {"fBackgroundBackwardStart_lineEdit", "20"},
                {"fBackgroundBackwardEnd_lineEdit", "110"},
                {"fFitRangeStart_lineEdit", "0.05"},
                {"fFitRangeEnd_lineEdit", "9.5"},
                {"fPacking_lineEdit", "25"},
                {"fAlpha_lineEdit", "1"},
                {"fT0Forward_lineEdit", "118"},
                {"fT0Backward_lineEdit", "119"}},
               {{"fFileFormat_comboBox", "ROOT-NPP"}},
               {}});
  Save(asym, "asymmetry-run-dialog");

  PGetSingleHistoRunBlockDialog single("", true);
  // Here the background comes from fBackgroundFit_lineEdit with the value 7, so no background
  // range is filled in, unlike the asymmetry run above.
  Fill(&single, {{{"fRunFileName_lineEdit", "data/2023/run_001234"},
                  {"fBeamline_lineEdit", "m15"},
                  {"fForwardHistoNo_lineEdit", "3"},
                  {"fNorm_lineEdit", "6"},
                  {"fDataStart_lineEdit", "120"},
                  {"fDataEnd_lineEdit", "6000"},
                  {"fBackgroundFit_lineEdit", "7"},
                  {"fFitRangeStart_lineEdit", "0.05"},
                  {"fFitRangeEnd_lineEdit", "12"},
                  {"fPacking_lineEdit", "10"},
                  {"fT0_lineEdit", "110"}},
                 {{"fInstitute_comboBox", "TRIUMF"}, {"fFileFormat_comboBox", "MUD"}},
                 {}});
  Save(single, "single-histogram-run-dialog");

  PGetNonXeloRunBlockDialog xy("");
  Fill(&xy, {{{"fRunFileName_lineEdit", "data/sigma_vs_T.dat"},
              {"fBeamline_lineEdit", "lab"},
              {"fXData_lineEdit", "1"},
              {"fYData_lineEdit", "2"},
              {"fFitRangeStart_lineEdit", "2"},
              {"fFitRangeEnd_lineEdit", "90"}},
             {},
             {}});
  Save(xy, "nonxelo-run-dialog");

  PGetFourierBlockDialog fourier("");
  Fill(&fourier, {{{"fFourierPower_lineEdit", "12"},
                   {"fPhase_lineEdit", "par4"},
                   {"fPhaseCorrectionRangeLow_lineEdit", "0.5"},
                   {"fPhaseCorrectionRangeUp_lineEdit", "2.0"},
                   {"fRangeLow_lineEdit", "0"},
                   {"fRangeUp_lineEdit", "300"}},
                  {{"fApodization_comboBox", "Medium"}, {"fPlot_comboBox", "Real & Imag"}},
                  {}});
  Save(fourier, "fourier-dialog");

  PGetPlotBlockDialog plot("");
  Fill(&plot, {{{"fRunList_lineEdit", "1 2"}, {"fXRangeLow_lineEdit", "0"}, {"fXRangeUp_lineEdit", "8"}},
               {{"fType_comboBox", "Asymmetry"}},
               {}});
  Click(&plot, "fAdd_pushButton");
  // The second plot differs from the first by a y range as well, and it stays in the fields
  // without being added.
  Fill(&plot, {{{"fRunList_lineEdit", "3"},
                {"fXRangeLow_lineEdit", "0"},
                {"fXRangeUp_lineEdit", "4"},
                {"fYRangeLow_lineEdit", "-0.25"},
                {"fYRangeUp_lineEdit", "0.25"}},
               {{"fType_comboBox", "Single Histo"}},
               {}});
  Save(plot, "plot-dialog");
}

TEST_F(DialogPictureTest, OptionDialogs)
{
  // A flat argument list: two file paths, then each option followed by its values as separate
  // entries. Options take different numbers of values, such as two for -br and four for --histo,
  // and --t0 carries four values to match the four histograms.
  QList<QString> prev = {"/data/2023/tf/run_3141.yfl",
                         "/data/2023/tf/run_3142.yfl",
                         "-br",
                         "20",
                         "110",
                         "-fo",
                         "real+imag",
                         "-ap",
                         "medium",
                         "-fp",
                         "12",
                         "-u",
                         "Gauss",
                         "-fr",
                         "0",
                         "300",
                         "-tr",
                         "0.05",
                         "9.5",
                         "--histo",
                         "1",
                         "2",
                         "3",
                         "4",
                         "--t0",
                         "118",
                         "119",
                         "118",
                         "120",
                         "-pa",
                         "1",
                         "--title",
                         "YBCO film, TF 100 G"};
  PGetXeloFTOptionsDialog ft("/data/2023/tf/run_3141.yfl", prev, "");
  Save(ft, "xeloft-options-dialog");

  PYfl2DataParam record;
  // Mixes a range and a single run, so the picture shows both ways of writing the run list. The
  // record is handed over by address and has to outlive the dialog.
  record.runList = "3141-3150 3152";
  record.yflFileExtension = "_tf_h13";
  record.templateRunNumber = 3140;
  record.dataOutputFileName = "tf_scan_ybco.db";
  record.paramList = "1-8";
  record.recreateDataFile = true;
  PYfl2DataDialog batch(&record, "");
  Save(batch, "yfl2data-dialog");
}

} // namespace

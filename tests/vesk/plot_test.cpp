// The plot hand-off: data and key files, one message on the instance's
// queue, the plot program started with its instance, and quitting removes
// queue and files. The fixture removes the queues of its key files in
// teardown, also when a test fails.
#include <QFile>
#include <QProcess>

#include <sys/ipc.h>
#include <sys/msg.h>

#include "GuiTestUtil.h"

namespace
{
using namespace vesktest;

bool QueueExists(unsigned instance)
{
  int key = 0;
  QString error;
  if (!vesk::MakeQueueKey(QCoreApplication::applicationFilePath(), instance, key, error))
    return false;
  return ::msgget(key, 0600) >= 0;
}

TEST_F(GuiTest, APlotWritesBothFilesSendsOneMessageAndQuittingRemovesThem)
{
  Open({"a.db"});
  const std::string vdir = dir / ".xelofit/vesk";
  Cmd("plot");
  EXPECT_EQ(Boxes(), QStringList{"PLOT|No parameter list present."});
  EXPECT_TRUE(QDir(QString::fromStdString(vdir)).entryList({"_vesk_*"}).isEmpty());

  // instances 0 and 1 are taken by other plotters
  fs::create_directories(vdir);
  for (const char* taken : {"_vesk_ftok_0.dat", "_vesk_ftok_1.dat"})
    Spit(vdir + "/" + taken, "/some/vesk\n");
  Script(dir / "fake_plot.sh", "echo \"$@\" > " + (dir / "plot_args.txt") + "\nexec sleep 30");
  gui->setPlotProgram(QString::fromStdString(dir / "fake_plot.sh"));

  Cmd("select 0");
  Cmd("x dataT");
  Cmd("y Sigma");
  Cmd("plot");
  EXPECT_EQ(Boxes(), QStringList{});
  ASSERT_EQ(gui->veskInstance(), 2u);
  const QString data =
      vesk::DataFilePath(QString::fromStdString(vdir), gui->startSecs(), QCoreApplication::applicationPid());
  const std::string text = Slurp(data.toStdString());
  EXPECT_EQ(text.substr(0, text.find('\n')), "% path file name: " + data.toStdString());
  EXPECT_NE(text.find("%\n% ---------\n% collName = a.db\n% start ---\nxLabel: T (K), yLabel: #sigma (1/#mus)\n"
                      "2, 0.996, 0.015, 0.015\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("% end -----\n"), std::string::npos);
  const std::string key = Slurp(vdir + "/_vesk_ftok_2.dat");
  EXPECT_EQ(key.substr(0, key.find('\n')), QCoreApplication::applicationFilePath().toStdString());

  // exactly one message, naming the data file
  int qid = -1;
  QString error, path;
  ASSERT_TRUE(vesk::OpenQueue(QCoreApplication::applicationFilePath(), 2, qid, error)) << error.toStdString();
  EXPECT_EQ(vesk::ReceivePlotMessage(qid, path, error), 1);
  EXPECT_EQ(path, data);
  EXPECT_EQ(vesk::ReceivePlotMessage(qid, path, error), 0);

  // the plot program got its instance; a second plot starts no second one
  ASSERT_NE(gui->veskPlot(), nullptr);
  QProcess* first = gui->veskPlot();
  QTRY_VERIFY_WITH_TIMEOUT(fs::exists(dir / "plot_args.txt"), 5000);
  QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(Slurp(dir / "plot_args.txt")), QString("2\n"), 5000);
  Cmd("plot");
  EXPECT_EQ(gui->veskPlot(), first);
  EXPECT_EQ(vesk::ReceivePlotMessage(qid, path, error), 1);

  gui->aboutToQuit();
  EXPECT_FALSE(QueueExists(2));
  EXPECT_FALSE(QFile::exists(data));
  EXPECT_FALSE(fs::exists(vdir + "/_vesk_ftok_2.dat"));
  EXPECT_TRUE(fs::exists(vdir + "/_vesk_ftok_0.dat")); // other plotters' files stay
  EXPECT_TRUE(first->waitForFinished(5000));
}

TEST_F(GuiTest, APlotProgramThatCannotStartIsFatalButTheMessageWaits)
{
  Open({"a.db"});
  gui->setPlotProgram(QString::fromStdString(dir / "no_such_vesk_plot"));
  Cmd("select 0");
  Cmd("x dataT");
  Cmd("y Asym");
  Cmd("plot");
  const auto boxes = dialogs.Of(xelo::gui::PDialogRequest::Type::Message);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "FATAL ERROR");
  EXPECT_EQ(boxes[0].text.toStdString(), "Could not execute the output command: " + (dir / "no_such_vesk_plot"));
  EXPECT_EQ(boxes[0].buttons, QMessageBox::Close);
  EXPECT_EQ(gui->veskInstance(), 0u);
  EXPECT_TRUE(QueueExists(0));
  gui.reset(); // a window that goes without quitting leaves no queue either
  EXPECT_FALSE(QueueExists(0));
}

TEST_F(GuiTest, NoPlotWithoutHomeOrWithoutData)
{
  Open({"a.db"});
  Cmd("select 0");
  Cmd("x dataT");
  Cmd("plot"); // an x without y
  QStringList boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_EQ(boxes[0], "ERROR|No y-axis parameter for x-axis 'dataT', coll: 'a.db'");
  Cmd("y Sigma");
  {
    EnvVar home("HOME", nullptr);
    Cmd("plot");
  }
  boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes[0].startsWith("ERROR|Couldn't write necessary temporary file!")) << boxes[0].toStdString();
  EXPECT_EQ(gui->veskInstance(), static_cast<unsigned>(-1));
}

} // namespace

namespace
{
using namespace vesktest;

// The real plot program beside this one draws the handed-off plot.
TEST_F(GuiTest, TheRealPlotProgramDrawsTheHandedOffScan)
{
  ASSERT_FALSE(vesk::FindPlotProgram().isEmpty());
  QDir().mkpath(PICTURE_DIR);
  const QString picture = QString(PICTURE_DIR) + "/vesk_plot_sigma_vs_T.png";
  QFile::remove(picture);
  EnvVar pictureVar("VESK_PLOT_PICTURE", picture.toLocal8Bit().constData());
  Open({"a.db"});
  Cmd("select 0");
  Cmd("x dataT");
  Cmd("y Sigma");
  Cmd("plot");
  EXPECT_EQ(Boxes(), QStringList{});
  ASSERT_NE(gui->veskPlot(), nullptr);
  QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(picture).size() > 1000, 20000);
  const unsigned instance = gui->veskInstance();
  QProcess* plot = gui->veskPlot();
  gui->aboutToQuit();
  EXPECT_TRUE(plot->waitForFinished(10000));
  EXPECT_FALSE(QueueExists(instance));
}

} // namespace

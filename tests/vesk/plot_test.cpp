// The plot hand-off: data and key files, one message on the instance's
// queue, the plot program started with its instance, and quitting removes
// queue and files. The window the fixture drops in teardown takes its
// queue with it, also when a test fails.
#include <QFile>
#include <QImage>
#include <QProcess>

#include <sys/ipc.h>
#include <sys/msg.h>

#include "GuiTestUtil.h"

namespace
{
using namespace vesktest;

// The queue of an instance of the plotter with this HOME, -1 when none.
int QueueOf(const std::string& home, unsigned instance)
{
  const QString keyPath = vesk::KeyFilePath(QString::fromStdString(home + "/.xelofit/vesk"), instance);
  int key = 0, qid = -1;
  QString error;
  return vesk::MakeQueueKey(keyPath, instance, key, error) && vesk::OpenOwnQueue(key, qid, error) ? qid : -1;
}

bool QueueAlive(int qid)
{
  msqid_ds ds{};
  return qid >= 0 && ::msgctl(qid, IPC_STAT, &ds) == 0;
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
  const int qid = QueueOf(dir.Path(), 2);
  ASSERT_GE(qid, 0);
  QString error, path;
  EXPECT_EQ(vesk::ReceivePlotMessage(qid, path, error), 1);
  EXPECT_EQ(path, data);
  EXPECT_EQ(vesk::ReceivePlotMessage(qid, path, error), 0);

  // the plot program got its instance; a second plot starts no second one
  ASSERT_NE(gui->veskPlot(), nullptr);
  QProcess* first = gui->veskPlot();
  EXPECT_TRUE(QTest::qWaitFor([&] { return Slurp(dir / "plot_args.txt") == "2\n"; }, 5000))
      << Slurp(dir / "plot_args.txt");
  Cmd("plot");
  EXPECT_EQ(gui->veskPlot(), first);
  EXPECT_EQ(vesk::ReceivePlotMessage(qid, path, error), 1);

  gui->aboutToQuit();
  EXPECT_FALSE(QueueAlive(qid));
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
  const int qid = QueueOf(dir.Path(), 0);
  EXPECT_TRUE(QueueAlive(qid));
  gui.reset(); // a window that goes without quitting leaves no queue either
  EXPECT_FALSE(QueueAlive(qid));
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
  EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(picture).size() > 1000; }, 20000));
  const int qid = QueueOf(dir.Path(), gui->veskInstance());
  EXPECT_TRUE(QueueAlive(qid));
  QProcess* plot = gui->veskPlot();
  gui->aboutToQuit();
  EXPECT_TRUE(plot->waitForFinished(10000));
  EXPECT_FALSE(QueueAlive(qid));
}

// Two plotters of one program with different HOMEs plot at the same moment
// (both have sent before either plot program looks): each plot program draws
// its own plotter's scan, in its own window.
TEST_F(GuiTest, TwoPlottersWithOtherHomesDrawEachInItsOwnWindow)
{
  const QString program = vesk::FindPlotProgram();
  ASSERT_FALSE(program.isEmpty());
  Script(dir / "late_plot.sh", "sleep 1\nexec '" + program.toStdString() + "' \"$@\"");
  const QString late = QString::fromStdString(dir / "late_plot.sh");
  QDir().mkpath(PICTURE_DIR);
  const QString pictureA = QString(PICTURE_DIR) + "/vesk_plot_home_a.png";
  const QString pictureB = QString(PICTURE_DIR) + "/vesk_plot_home_b.png";
  QFile::remove(pictureA);
  QFile::remove(pictureB);
  auto plotOn = [](PveskGui* w, const QString& y) {
    for (const QString& cmd : {QString("select 0"), QString("x dataT"), "y " + y, QString("plot")}) {
      w->cmdLine()->setText(cmd);
      QTest::keyClick(w->cmdLine(), Qt::Key_Return);
    }
  };

  Open({"a.db"});
  gui->setPlotProgram(late);
  {
    EnvVar picture("VESK_PLOT_PICTURE", pictureA.toLocal8Bit().constData());
    plotOn(gui.get(), "Sigma");
  }
  const std::string homeB = dir / "home_b";
  fs::create_directories(homeB);
  std::unique_ptr<PveskGui> other;
  {
    EnvVar home("HOME", homeB.c_str());
    EnvVar picture("VESK_PLOT_PICTURE", pictureB.toLocal8Bit().constData());
    other = std::make_unique<PveskGui>(QStringList{"b.db"});
    other->setPlotProgram(late);
    plotOn(other.get(), "Asym");
  }
  EXPECT_EQ(Boxes(), QStringList{});
  ASSERT_NE(gui->veskPlot(), nullptr);
  ASSERT_NE(other->veskPlot(), nullptr);
  EXPECT_EQ(gui->veskInstance(), 0u); // the same number, each in its own HOME
  EXPECT_EQ(other->veskInstance(), 0u);
  EXPECT_NE(QueueOf(dir.Path(), 0), QueueOf(homeB, 0));

  QByteArray errA, errB;
  const bool drawn = QTest::qWaitFor(
      [&] {
        errA += gui->veskPlot()->readAllStandardError();
        errB += other->veskPlot()->readAllStandardError();
        return QFileInfo(pictureA).size() > 1000 && QFileInfo(pictureB).size() > 1000;
      },
      20000);
  EXPECT_TRUE(drawn) << errA.toStdString() << "\n---\n" << errB.toStdString();
  EXPECT_EQ(errA.count("debug> collection 0"), 1) << errA.toStdString();
  EXPECT_TRUE(errA.contains("debug> name    : a.db")) << errA.toStdString();
  EXPECT_TRUE(errA.contains("#sigma")) << errA.toStdString();
  EXPECT_EQ(errB.count("debug> collection 0"), 1) << errB.toStdString();
  EXPECT_TRUE(errB.contains("debug> name    : b.db")) << errB.toStdString();
  EXPECT_FALSE(errB.contains("#sigma")) << errB.toStdString();
  EXPECT_NE(QImage(pictureA), QImage(pictureB));

  QProcess* plotA = gui->veskPlot();
  QProcess* plotB = other->veskPlot();
  other->aboutToQuit();
  EXPECT_TRUE(plotB->waitForFinished(10000));
  gui->aboutToQuit();
  EXPECT_TRUE(plotA->waitForFinished(10000));
}

} // namespace

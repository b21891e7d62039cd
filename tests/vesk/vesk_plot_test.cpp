// The plot program: its startup lists, the graph styles, the canvas reading
// and exporting data files, and the hand-off from a plotter to a running
// vesk_plot across two processes.
#include "PCanvas.h"
#include "PCanvasStyle.h"
#include "PDialogs.h"
#include "PMenu.h"
#include "PUserFcnBase.h"
#include "PVeskCanvas.h"
#include "PVeskStartupHandler.h"
#include "PveskHandoff.h"
#include "XmlSax.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QMainWindow>
#include <QProcess>
#include <QSignalSpy>

#include <map>

#include <unistd.h>

#include "ForeignQueue.h"
#include "Locales.h"
#include "PlantedLink.h"
#include "TypedNumbers.h"
#include "VeskTestUtil.h"

namespace fs = std::filesystem;
using vesktest::Slurp;
using vesktest::Spit;
using vesktest::WorkDir;

namespace
{

struct Lists {
  PIntVector styles;
  PDoubleVector sizes;
  PIntVector colors;
  std::string err;
};

// Reads a startup file as vesk_plot does (in the working directory).
Lists ReadStartup(const std::string& xml)
{
  Spit("vesk_startup.xml", xml);
  Lists l;
  testing::internal::CaptureStderr();
  PVeskStartupHandler handler;
  EXPECT_TRUE(handler.StartupFileFound());
  xml::SaxParser parser;
  parser.ConnectToHandler(&handler);
  EXPECT_EQ(parseXmlFile(&parser, handler.GetStartupFilePath().c_str()), 0);
  l.err = testing::internal::GetCapturedStderr();
  l.styles = handler.GetMarkerStyleList();
  l.sizes = handler.GetMarkerSizeList();
  l.colors = handler.GetColorList();
  return l;
}

std::string Doc(const std::string& body)
{
  return "<?xml version=\"1.0\"?>\n<vesk>" + body + "</vesk>\n";
}

QString WriteData(const QString& path, const QList<vesk::PveskHandoffSet>& sets)
{
  QStringList warnings;
  QString error;
  const QString text = vesk::WriteDataText(path, QDateTime::currentDateTime(), sets, false, warnings, error);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  EXPECT_TRUE(vesk::WriteDataFile(path, text, error)) << error.toStdString();
  return text;
}

// A parameter against temperature: sigma of a superconductor below Tc, with
// asymmetric errors, and the muon fraction of a second scan.
QList<vesk::PveskHandoffSet> SigmaScan()
{
  vesk::PveskHandoffSet a{"2345_tf_histo", "T (K)", {}, {}};
  vesk::PveskHandoffY sigma{"#sigma (1/#mus)", {}, {}, {}};
  for (double t : {1.6, 2.5, 4.0, 6.0, 8.0, 10.0, 12.0, 14.0, 16.0, 18.0}) {
    a.x.push_back(t);
    const double s = t < 17.5 ? 1.2 * (1.0 - std::pow(t / 17.5, 2.0)) : 0.0;
    sigma.value.push_back(s + 0.08);
    sigma.posErr.push_back(0.02 + 0.01 * s);
    sigma.negErr.push_back(-(0.015 + 0.02 * s));
  }
  a.y.append(sigma);
  vesk::PveskHandoffSet b{"2400_tf_histo", "T (K)", {}, {}};
  vesk::PveskHandoffY s2{"#sigma (1/#mus)", {}, {}, {}};
  for (double t : {3.0, 7.0, 11.0, 15.0}) {
    b.x.push_back(t);
    s2.value.push_back(0.9 * (1.0 - std::pow(t / 16.0, 2.0)) + 0.08);
    s2.posErr.push_back(0.03);
    s2.negErr.push_back(-0.03);
  }
  b.y.append(s2);
  return {a, b};
}

// Ends a running plot program and releases a claim (its queue and key
// file) in teardown, also after a failed assertion.
class HandoffGuard
{
public:
  ~HandoffGuard()
  {
    if (fProcess.state() != QProcess::NotRunning) {
      fProcess.kill();
      fProcess.waitForFinished(5000);
    }
  }
  // Starts vesk_plot for instance offscreen, with HOME and working
  // directory home and its pictures written to picture.
  bool Start(const std::string& home, unsigned instance, const QString& picture)
  {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", QString::fromStdString(home));
    env.insert("VESK_PLOT_PICTURE", picture);
    fProcess.setProcessEnvironment(env);
    fProcess.setWorkingDirectory(QString::fromStdString(home));
    fProcess.start(VESK_PLOT_BIN, {QString::number(instance)});
    return fProcess.waitForStarted(30000);
  }
  vesk::PveskInstanceClaim fClaim;
  QProcess fProcess;
};

bool WaitFor(const std::function<bool()>& done, int ms)
{
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ::usleep(20000);
  }
  return true;
}

} // namespace

TEST(VeskPlotStartup, DefaultFileAndBrokenEntries)
{
  WorkDir w("startup");
  const Lists def = ReadStartup(Slurp(XELO_TEST_DATA_DIR "/vesk/vesk_startup.xml"));
  EXPECT_EQ(def.err, "");
  EXPECT_EQ(def.styles, (PIntVector{20, 21, 22, 23, 34, 47, 24, 25, 26, 27, 28, 29, 30, 2, 3, 5}));
  ASSERT_EQ(def.sizes.size(), 16u);
  EXPECT_DOUBLE_EQ(def.sizes[2], 1.5);
  ASSERT_EQ(def.colors.size(), 10u);
  EXPECT_EQ(def.colors[6], xcanvas::GetColor(153, 0, 255));
  EXPECT_EQ(def.colors[8], xcanvas::GetColor(51, 102, 51));

  struct Case {
    const char* what;
    std::string body;
    PIntVector styles; // before the defaults for empty lists
    PDoubleVector sizes;
    size_t colors;
    std::string warning;
  };
  const PIntVector dStyles{24, 25, 26, 27, 28, 29, 30, 20, 21, 22, 23, 2, 3, 5};
  const PDoubleVector dSizes{1.3, 1.3, 1.5, 1.5, 1.5, 1.5, 1.3, 1.3, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5};
  const std::vector<Case> cases = {
      {"markers only", "<marker>20,1.0</marker>", {20}, {1.0}, 10, ""},
      {"single number", "<marker>24</marker><color>1,2,3</color>", dStyles, dSizes, 1,
       "\nPVeskStartupHandler **WARNING** '24' is not a marker code, will ignore it\n"},
      {"size no number",
       "<marker>24,x</marker>",
       {24},
       dSizes,
       10,
       "\nPVeskStartupHandler **WARNING** marker size '24,x' is not a float, will ignore it\n"},
      {"style no number",
       "<marker>a,1.5</marker>",
       dStyles,
       {1.5},
       10,
       "\nPVeskStartupHandler **WARNING** marker style 'a,1.5' is not a number, will ignore it\n"},
      {"two colour parts", "<color>1,2</color>", dStyles, dSizes, 10,
       "\nPVeskStartupHandler **WARNING** '1,2' is not a rbg code, will ignore it\n"},
      {"signed green", "<color>255,-1,0</color>", dStyles, dSizes, 10,
       "\nPVeskStartupHandler **WARNING** g within the rgb code is not a number, will ignore it\n"},
      {"capital M", "<Marker>20,1.0</Marker>", dStyles, dSizes, 10, ""},
      {"style beyond 49 kept", "<marker>50,2</marker>", {50}, {2.0}, 10, ""},
  };
  for (const Case& c : cases) {
    const Lists l = ReadStartup(Doc(c.body));
    EXPECT_EQ(l.styles, c.styles) << c.what;
    EXPECT_EQ(l.sizes, c.sizes) << c.what;
    EXPECT_EQ(l.colors.size(), c.colors) << c.what;
    EXPECT_EQ(l.err, c.warning) << c.what;
  }

  // the working directory wins over the home folder; without both, nothing
  fs::create_directories(w / ".xelofit/vesk");
  Spit(w / ".xelofit/vesk/vesk_startup.xml", Doc(""));
  EXPECT_EQ(PVeskStartupHandler().GetStartupFilePath(), "./vesk_startup.xml");
  fs::remove(w / "vesk_startup.xml");
  EXPECT_EQ(PVeskStartupHandler().GetStartupFilePath(), w / ".xelofit/vesk/vesk_startup.xml");
  fs::remove(w / ".xelofit/vesk/vesk_startup.xml");
  EXPECT_FALSE(PVeskStartupHandler().StartupFileFound());
}

TEST(VeskPlotStyle, GraphNumberPicksStyleSizeAndColour)
{
  PVeskStartupHandler defaults;
  defaults.CheckLists();
  const PIntVector styles = defaults.GetMarkerStyleList(), colors = defaults.GetColorList();
  const PDoubleVector sizes = defaults.GetMarkerSizeList();
  int r = 0, g = 0, b = 0;
  PveskRandomColor(10 + 0 + 4, r, g, b);
  struct Case {
    int g, i, j, n;
    PIntVector styles;
    PDoubleVector sizes;
    PIntVector colors;
    int style;
    double size;
    int red, green, blue;
  };
  const std::vector<Case> cases = {
      {6, 6, 0, 3, styles, sizes, colors, 30, 1.3, 156, 0, 255}, // the seventh graph
      {0, 0, 0, 3, styles, sizes, colors, 24, 1.3, 0, 0, 0},
      {10, 10, 0, 5, styles, sizes, colors, 23, 1.5, r, g, b}, // the eleventh: a drawn colour
      {1, 0, 1, 2, {20, 21}, {1.5}, {}, 21, 1.0, -1, -1, -1},  // size list too short
      {0, 0, 0, 2, {}, {}, {}, 1, 1.0, -1, -1, -1},            // no lists at all
  };
  for (const Case& c : cases) {
    const PveskPlotGraph s = PveskGraphStyle(c.g, c.i, c.j, c.n, c.styles, c.sizes, c.colors);
    EXPECT_EQ(s.markerStyle, c.style) << c.g;
    EXPECT_DOUBLE_EQ(s.markerSize, c.size) << c.g;
    if (c.red >= 0) {
      EXPECT_EQ(s.red, c.red) << c.g;
      EXPECT_EQ(s.green, c.green) << c.g;
      EXPECT_EQ(s.blue, c.blue) << c.g;
    }
  }
  // drawn colours depend on the seed only, and differ between seeds
  int r2, g2, b2;
  PveskRandomColor(14, r2, g2, b2);
  EXPECT_EQ(std::tie(r, g, b), std::tie(r2, g2, b2));
  PveskRandomColor(15, r2, g2, b2);
  EXPECT_NE(std::tie(r, g, b), std::tie(r2, g2, b2));
  for (int v : {r, g, b})
    EXPECT_TRUE(v >= 0 && v < 255);

  // names: one y list keeps its title, several get -j
  QList<vesk::PDataCollection> data(2);
  data[0].xLabel = " T";
  data[0].yLabel = QStringList{" a", " b"};
  data[0].xValue = {1, 2};
  data[0].yValue = {{{1, 0.1, -0.1}, {2, 0.1, -0.2}}, {{3, 0, 0}, {4, 0, 0}}};
  data[1].yLabel = QStringList{" c"};
  data[1].xValue = {5};
  data[1].yValue = {{{6, 0, -0.5}}};
  const PveskPlotSpec spec = PveskPlotOf(data, styles, sizes, colors);
  ASSERT_EQ(spec.graphs.size(), 3);
  EXPECT_EQ(spec.graphs[0].name, " a-0");
  EXPECT_EQ(spec.graphs[1].name, " b-1");
  EXPECT_EQ(spec.graphs[2].name, " c");
  EXPECT_EQ(spec.graphs[2].markerStyle, 26);
  EXPECT_EQ(spec.graphs[2].yNegErr, std::vector<double>{0.5}); // the magnitude is drawn
  EXPECT_EQ(spec.xTitle, " T");
  EXPECT_EQ(spec.yTitle, " a");
}

TEST(VeskPlotCanvas, ReadsRedrawsKeepsDrawingOnErrorsAndExports)
{
  WorkDir w("canvas");
  PVeskStartupHandler defaults;
  defaults.CheckLists();
  {
    PVeskCanvas canvas("vesk", 10, 10, 600, 800, defaults.GetMarkerStyleList(), defaults.GetMarkerSizeList(),
                       defaults.GetColorList(), 3);
    EXPECT_TRUE(canvas.IsValid());
    const QString good = QString::fromStdString(w / "good.dat");
    WriteData(good, SigmaScan());
    EXPECT_EQ(canvas.ReadPlotData(good), 0);
    ASSERT_EQ(canvas.Drawn().graphs.size(), 2);
    EXPECT_EQ(canvas.Drawn().graphs[0].markerStyle, 24);
    EXPECT_EQ(canvas.Drawn().graphs[1].markerStyle, 25);
    double xmin, xmax, ymin, ymax;
    ASSERT_TRUE(canvas.Canvas()->GetPads()[0]->GetShownRange(xmin, xmax, ymin, ymax));
    EXPECT_EQ(xmin, 0.0); // x values all positive: the axis starts at 0
    EXPECT_GT(xmax, 18.0);
    EXPECT_LT(ymin, 0.08);
    EXPECT_GT(ymax, 1.3);

    // the window as the user sees it, menu bar included
    QDir().mkpath(PICTURE_DIR);
    EXPECT_TRUE(canvas.Canvas()->Window()->grab().save(PICTURE_DIR "/vesk_plot_window.png"));

    // a bad line keeps the drawing
    Spit(w / "bad.dat", "% collName = x\nxLabel: T, yLabel: a, yLabel: b\n1, 2, 3, 4, 5, 6\n");
    EXPECT_EQ(canvas.ReadPlotData(QString::fromStdString(w / "bad.dat")), -4);
    EXPECT_EQ(canvas.Drawn().graphs.size(), 2);
    EXPECT_EQ(canvas.ReadPlotData(QString::fromStdString(w / "missing.dat")), -1);
    EXPECT_EQ(canvas.ReadPlotData(good), 0);

    // export through the menu; cancelling writes nothing
    xelo::gui::PScriptedDialogs dialogs;
    xelo::gui::SetDialogs(&dialogs);
    dialogs.files.push_back({QString::fromStdString(w / "export.dat")});
    canvas.Menu()->Activate(P_MENU_ID_EXPORT);
    canvas.Menu()->Activate(P_MENU_ID_EXPORT); // cancelled
    canvas.Menu()->Activate(P_MENU_ID_ABOUT);
    emit canvas.Canvas()->processedEvent(xcanvas::kKeyPress, 'b', Qt::Key_B, nullptr);
    xelo::gui::SetDialogs(nullptr);
    ASSERT_EQ(dialogs.Of(xelo::gui::PDialogRequest::Type::SaveFileName).size(), 2u);
    EXPECT_EQ(dialogs.Of(xelo::gui::PDialogRequest::Type::SaveFileName)[0].text, ".");
    const auto about = dialogs.Of(xelo::gui::PDialogRequest::Type::Message);
    ASSERT_EQ(about.size(), 2u);
    EXPECT_EQ(about[0].title, "About vesk");
    const std::string exported = Slurp(w / "export.dat");
    EXPECT_EQ(exported.substr(0, exported.find('\n')),
              "%  T (K),  #sigma (1/#mus),  #sigma (1/#mus)ErrPos,  #sigma (1/#mus)ErrNeg,  T (K),  #sigma (1/#mus),  "
              "#sigma (1/#mus)ErrPos,  #sigma (1/#mus)ErrNeg");
    EXPECT_EQ(batchtest::Count(exported, "\n"), 11u); // header and the 10 runs of the longer scan

    // "q" ends the program
    QSignalSpy done(&canvas, &PVeskCanvas::Done);
    emit canvas.Canvas()->processedEvent(xcanvas::kKeyPress, 'x', Qt::Key_X, nullptr);
    emit canvas.Canvas()->processedEvent(xcanvas::kKeyPress, 'q', Qt::Key_Q, nullptr);
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(done[0][0].toInt(), 0);
    // so does closing the window, once
    QSignalSpy closed(&canvas, &PVeskCanvas::Done);
    QObject::connect(canvas.Canvas(), &xcanvas::PCanvas::closed, &canvas, &PVeskCanvas::LastCanvasClosed);
    canvas.Canvas()->Close();
    EXPECT_EQ(closed.count(), 1);
  }
}

// The plot program's files where another user planted a link in a shared
// folder (both ways round): the picture of each drawing and the data
// exported from the menu are never written through it, and say so.
TEST(VeskPlotCanvas, OwnFilesNeverFollowAPlantedLink)
{
  WorkDir w("planted");
  chmod(w.Path().c_str(), 0755);
  PVeskStartupHandler defaults;
  defaults.CheckLists();
  const QString good = QString::fromStdString(w / "good.dat");
  WriteData(good, SigmaScan());
  const struct {
    const char* name;
    std::function<void(PVeskCanvas&, const QString& file)> write;
  } rows[] = {
      {"picture.png",
       [&good](PVeskCanvas& canvas, const QString& file) {
         canvas.SetPicturePath(file);
         EXPECT_EQ(canvas.ReadPlotData(good), 0);
       }},
      {"export.dat",
       [&good](PVeskCanvas& canvas, const QString& file) {
         EXPECT_EQ(canvas.ReadPlotData(good), 0);
         xelo::gui::PScriptedDialogs dialogs;
         xelo::gui::SetDialogs(&dialogs);
         dialogs.files.push_back({file});
         canvas.Menu()->Activate(P_MENU_ID_EXPORT);
         xelo::gui::SetDialogs(nullptr);
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    for (const auto way : {planted::EWay::kRootSaves, planted::EWay::kUserSaves}) {
      SCOPED_TRACE(planted::WayName(way));
      planted::Site site;
      std::string why;
      if (!planted::MakeSite(w / "site", way, "the victim's own text\n", site, why))
        GTEST_SKIP() << why;
      ASSERT_TRUE(planted::Plant(site, row.name, why)) << why;
      std::string said;
      {
        std::unique_ptr<unprivileged::Scope> saver;
        if (way == planted::EWay::kUserSaves)
          saver = std::make_unique<unprivileged::Scope>();
        PVeskCanvas canvas("vesk", 10, 10, 600, 800, defaults.GetMarkerStyleList(), defaults.GetMarkerSizeList(),
                           defaults.GetColorList(), 3);
        said = batchtest::Capture([&] {
                 row.write(canvas, QString::fromStdString(site.Link(row.name)));
                 return 0;
               }).err;
      }
      EXPECT_TRUE(site.VictimKept()) << planted::Slurp(site.victim);
      EXPECT_TRUE(planted::LinkKept(site, row.name));
      EXPECT_NE(said.find("symbolic link"), std::string::npos) << said;
    }
  }
}

// In a comma-decimal locale the plot's axes are numbered with a point (the
// y axis once read "0,224") and its export is the same bytes as in the C
// locale.
TEST(VeskPlotCanvas, NumbersWithAPointInEveryLocale)
{
  WorkDir w("locale");
  PVeskStartupHandler defaults;
  defaults.CheckLists();
  const QString good = QString::fromStdString(w / "good.dat");
  WriteData(good, SigmaScan());
  std::map<std::string, std::string> exported;
  for (const char* name : typednumbers::kLocales) {
    SCOPED_TRACE(name);
    typednumbers::ScopedLocale locale(name);
    ASSERT_TRUE(locale.ok());
    PVeskCanvas canvas("vesk", 10, 10, 600, 800, defaults.GetMarkerStyleList(), defaults.GetMarkerSizeList(),
                       defaults.GetColorList(), 3);
    ASSERT_EQ(canvas.ReadPlotData(good), 0);
    const std::string svg = w / (std::string(name) + ".svg");
    std::string error;
    ASSERT_TRUE(canvas.Canvas()->SaveAs(svg, "svg", &error)) << error;
    size_t points = 0;
    for (const std::string& t : locales::SvgTexts(Slurp(svg))) {
      EXPECT_FALSE(locales::HasDecimalComma(t)) << t;
      points += t.find('.') != std::string::npos;
    }
    EXPECT_GT(points, 3u); // the y axis
    if (std::string(name) != "C") {
      QDir().mkpath(PICTURE_DIR);
      ASSERT_TRUE(canvas.Canvas()->SaveAs(PICTURE_DIR "/vesk_plot_de_DE.png", "png", &error)) << error;
    }
    xelo::gui::PScriptedDialogs dialogs;
    xelo::gui::SetDialogs(&dialogs);
    dialogs.files.push_back({QString::fromStdString(w / "export.dat")});
    canvas.Menu()->Activate(P_MENU_ID_EXPORT);
    xelo::gui::SetDialogs(nullptr);
    exported[name] = Slurp(w / "export.dat");
  }
  EXPECT_GT(exported["C"].size(), 200u);
  EXPECT_EQ(exported["C"], exported["de_DE.UTF-8"]);
}

TEST(VeskPlotProgram, ArgumentsGiveTheExitCodes)
{
  // the plotter finds the program beside its own executable (for the tests a
  // link to the real one)
  EXPECT_EQ(QFileInfo(vesk::FindPlotProgram()).canonicalFilePath(), QFileInfo(VESK_PLOT_BIN).canonicalFilePath());

  struct Case {
    QStringList args;
    int code;
  };
  // an option is never the instance number ("--help" served instance 0)
  const std::vector<Case> cases = {{{}, 255},       {{"1", "2"}, 255},  {{"256"}, 254}, {{"-1"}, 254},
                                   {{"--help"}, 0}, {{"--version"}, 0}, {{"-x"}, 255}};
  // without a display it says so and ends normally
  QProcess noDisplay;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* v : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
    env.remove(v);
  noDisplay.setProcessEnvironment(env);
  noDisplay.start(VESK_PLOT_BIN, {"3"});
  ASSERT_TRUE(noDisplay.waitForFinished(10000));
  EXPECT_EQ(noDisplay.exitCode(), 0);
  EXPECT_TRUE(noDisplay.readAllStandardError().contains("**SEVERE ERROR** Couldn't invoke all necessary objects"));
  for (const Case& c : cases) {
    QProcess p;
    p.start(VESK_PLOT_BIN, c.args);
    if (!p.waitForFinished(10000)) {
      p.kill();
      p.waitForFinished();
      ADD_FAILURE() << c.args.join(' ').toStdString() << ": still running";
      continue;
    }
    EXPECT_EQ(p.exitCode(), c.code) << c.args.join(' ').toStdString();
    const QByteArray out = p.readAllStandardOutput(), err = p.readAllStandardError();
    EXPECT_FALSE(err.contains("couldn't open")) << err.toStdString();
    if (c.args.size() == 1 && c.args[0].startsWith("--")) {
      EXPECT_TRUE(out.startsWith(c.args[0] == "--help" ? "\nusage: vesk_plot <instance> | --help | --version\n"
                                                       : "\nvesk_plot version: "))
          << out.toStdString();
    }
  }
  QProcess unknown;
  unknown.start(VESK_PLOT_BIN, {"-x"});
  ASSERT_TRUE(unknown.waitForFinished(10000));
  EXPECT_TRUE(unknown.readAllStandardError().contains("\n>> vesk_plot: **ERROR** unknown option '-x'.\n"));
  EXPECT_TRUE(unknown.readAllStandardOutput().contains("usage: vesk_plot"));
}

// A plotter (this test) writes the data and key files, claims its instance
// and sends one message per plot; vesk_plot reads each on its own tick,
// draws it and writes the picture.
TEST(VeskPlotProgram, HandOffAcrossTwoProcesses)
{
  WorkDir w("twoproc");
  QString dir, error;
  ASSERT_TRUE(vesk::HandoffDir(dir, error) && vesk::EnsureHandoffDir(dir, error));
  const QString exe = QString::fromStdString(w / "vesk");
  Spit(w / "vesk", "stand-in for the plotter's executable");
  HandoffGuard guard;
  // the plotter's settings file gives the styles
  Spit((dir + "/vesk_startup.xml").toStdString(), Slurp(XELO_TEST_DATA_DIR "/vesk/vesk_startup.xml"));
  // instances 0 and 1 belong to other plotters
  Spit(vesk::KeyFilePath(dir, 0).toStdString(), "/usr/bin/vesk\n");
  Spit(vesk::KeyFilePath(dir, 1).toStdString(), "/usr/bin/vesk\n");
  ASSERT_TRUE(guard.fClaim.Claim(dir, exe, error)) << error.toStdString();
  const unsigned instance = unsigned(guard.fClaim.Instance());
  EXPECT_EQ(instance, 2u);

  const QString first = vesk::DataFilePath(dir, 1700000000, ::getpid());
  const QString second = vesk::DataFilePath(dir, 1700000001, ::getpid());
  WriteData(first, {SigmaScan()[0]});
  WriteData(second, SigmaScan());
  // the message is sent before the program starts; the queue keeps it
  ASSERT_TRUE(vesk::SendPlotMessage(guard.fClaim.Queue(), first, error)) << error.toStdString();
  ASSERT_TRUE(vesk::SendPlotMessage(guard.fClaim.Queue(), second, error)) << error.toStdString();

  const QString picture = QStringLiteral(PICTURE_DIR "/vesk_plot_sigma_T.png");
  QDir().mkpath(PICTURE_DIR);
  QFile::remove(picture);
  ASSERT_TRUE(guard.Start(w.Path(), instance, picture));

  QByteArray err;
  const bool both = WaitFor(
      [&] {
        err += guard.fProcess.readAllStandardError();
        return err.count("debug> collection 0") == 2 && err.contains("debug> collection 1");
      },
      20000);
  ASSERT_TRUE(both) << err.toStdString();
  // the first file had one collection, the second two: read in order
  EXPECT_LT(err.indexOf("debug> collection 0"), err.indexOf("debug> collection 1"));
  EXPECT_TRUE(err.contains("debug> name    : 2400_tf_histo")) << err.toStdString();
  EXPECT_FALSE(err.contains("WARNING")) << err.toStdString();

  // the second drawing has the red squares of the second scan
  auto hasRed = [&] {
    const QImage im(picture);
    for (int y = 0; y < im.height(); y += 1)
      for (int x = 0; x < im.width(); x += 1) {
        const QColor c = im.pixelColor(x, y);
        if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
          return true;
      }
    return false;
  };
  ASSERT_TRUE(WaitFor(hasRed, 10000));
  const QImage image(picture);
  EXPECT_EQ(image.width(), 600);
  EXPECT_EQ(image.height(), 800);

  // the plotter quits: queue, data and key files go, other plotters' stay
  guard.fProcess.terminate();
  guard.fProcess.waitForFinished(5000);
  ASSERT_TRUE(guard.fClaim.Release(error)) << error.toStdString();
  EXPECT_FALSE(QFile::exists(vesk::KeyFilePath(dir, 2)));
  EXPECT_TRUE(QFile::exists(vesk::KeyFilePath(dir, 0)));
}

// A queue that user nobody made under the key of this plotter's instance is
// never read: vesk_plot refuses it on every tick, draws nothing, and the
// message stays where it is.
TEST(VeskPlotProgram, AQueueOfAnotherUserIsNotRead)
{
  WorkDir w("foreign");
  QString dir, error;
  ASSERT_TRUE(vesk::HandoffDir(dir, error) && vesk::EnsureHandoffDir(dir, error));
  // the key file names itself, so the key is the same whichever path it is
  // made from
  const QString keyPath = vesk::KeyFilePath(dir, 4);
  Spit(keyPath.toStdString(), keyPath.toStdString() + "\n");
  int key = 0;
  ASSERT_TRUE(vesk::MakeQueueKey(keyPath, 4, key, error)) << error.toStdString();
  const QString injected = QString::fromStdString(w / "injected.dat");
  vesk::PveskHandoffSet set{"INJECTED-BY-NOBODY", "x", {1.0, 2.0}, {}};
  set.y.append(vesk::PveskHandoffY{"y", {1.0, 2.0}, {0.1, 0.1}, {-0.1, -0.1}});
  WriteData(injected, {set});
  vesktest::ForeignQueue foreign(key, 0666, injected.toStdString());
  if (!foreign.skip.empty())
    GTEST_SKIP() << foreign.skip;
  ASSERT_TRUE(foreign.error.empty()) << foreign.error;

  const QString picture = QString::fromStdString(w / "injected.png");
  HandoffGuard guard;
  ASSERT_TRUE(guard.Start(w.Path(), 4, picture));
  QByteArray err;
  const bool refused = WaitFor(
      [&] {
        err += guard.fProcess.readAllStandardError();
        return err.count("**ERROR** couldn't get msqid.") >= 3;
      },
      10000);
  EXPECT_TRUE(refused) << err.toStdString();
  EXPECT_FALSE(err.contains("INJECTED-BY-NOBODY")) << err.toStdString();
  EXPECT_FALSE(err.contains("debug>")) << err.toStdString();
  EXPECT_FALSE(QFile::exists(picture));
  EXPECT_EQ(foreign.Waiting(), 1);
}

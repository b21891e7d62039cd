/*
 * Gives the canvas tests one offscreen application, scratch directories and checks of exported
 * files by outside readers. A check reads the file's bytes first, then branches on the requested
 * format: Qt, giflib and libxml2 run in process, while the pdf and eps branches look up
 * command-line tools on PATH and run them as children. An empty result means the file passed; a
 * caller has to look at the skipped flag before the message, since a missing tool also returns
 * text.
 */
#include "CanvasTestUtil.h"

#include <gif_lib.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <QImage>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "PProcess.h"
#include "rootio/TFile.h"

namespace canvastest
{

namespace fs = std::filesystem;

xcanvas::PApplication& App()
{
  static int argc = 1;
  static char name[] = "canvas_test";
  static char* argv[] = {name, nullptr};
  // Built once, on the first call, and never deleted, so it outlives every test. The platform
  // variable must be set before the constructor runs, because Qt picks its platform plugin while
  // the application object is created.
  static xcanvas::PApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new xcanvas::PApplication(argc, argv, true);
  }();
  return *app;
}

std::string TempDir(const std::string& name)
{
  // The process id keeps test programs running at the same time apart. A second call with the same
  // name in one process wipes what the first call's user wrote.
  const std::string d = testing::TempDir() + "xcanvas_" + std::to_string(::getpid()) + "_" + name;
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

namespace
{

std::string FindInPath(const std::string& name)
{
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty())
      continue;
    const fs::path p = fs::path(dir) / name;
    if (access(p.c_str(), X_OK) == 0)
      return p.string();
  }
  return std::string();
}

} // namespace

int RunTool(const std::vector<std::string>& args, std::string* output, const std::string& dir)
{
  // A missing tool returns here before output is touched, so the caller's string keeps its old
  // value. An empty args makes at() throw.
  if (FindInPath(args.at(0)).empty())
    return -1;
  std::string captured;
  pxelo::PProcessOptions opt;
  opt.workingDir = dir;
  opt.stderrToStdout = true;
  opt.captureStdout = &captured;
  opt.timeoutSeconds = 60.0;
  const pxelo::PProcessResult r = pxelo::RunProcess(args, opt);
  if (output != nullptr)
    *output = captured;
  // A timeout or a death by signal also gives -1, but by then output already holds what the child
  // printed.
  if (!r.started || r.timedOut || r.signal != 0)
    return -1;
  return r.exitCode;
}

bool HaveTool(const std::string& name)
{
  return !FindInPath(name).empty();
}

std::string PictureDir()
{
  const std::string d = std::string(XELO_PICTURE_DIR);
  fs::create_directories(d);
  return d;
}

std::string Slurp(const std::string& path)
{
  // A file that cannot be opened yields an empty string, which the reader check reports as missing
  // or too short.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

namespace
{

// True when the image holds something other than white.
bool HasInk(const QImage& image)
{
  // Samples every third pixel in both directions and takes a grey value below 200 as ink. Pure
  // blue has grey 39 and counts; pure yellow has 215 and does not.
  for (int y = 0; y < image.height(); y += 3)
    for (int x = 0; x < image.width(); x += 3)
      if (qGray(image.pixel(x, y)) < 200)
        return true;
  return false;
}

std::string Size(int w, int h)
{
  return std::to_string(w) + " x " + std::to_string(h);
}

} // namespace

std::string CheckWithIndependentReader(const std::string& path, const std::string& format, int w, int h, bool* skipped,
                                       const std::string& text)
{
  *skipped = false;
  const std::string bytes = Slurp(path);
  if (bytes.size() < 100)
    return "file missing or too short: " + path;
  const std::string dir = fs::path(path).parent_path().string();
  // Prefix for the tools' output beside the checked file: title.pdf gives check_title.pdf,
  // rendered to check_title.pdf.png.
  const std::string stem = (fs::path(dir) / ("check_" + fs::path(path).filename().string())).string();
  if (format == "png" || format == "jpg" || format == "xpm") {
    QImage image;
    if (!image.load(QString::fromStdString(path), format == "png" ? "PNG" : format == "jpg" ? "JPG" : "XPM"))
      return "QImage cannot read it";
    if (image.width() != w || image.height() != h)
      return "size " + Size(image.width(), image.height());
    return HasInk(image) ? "" : "blank picture";
  }
  if (format == "gif") {
    int err = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &err);
    if (gif == nullptr)
      return std::string("giflib: ") + GifErrorString(err);
    std::string why;
    // The reasons are collected in a string instead of returned at once, so that each path reaches
    // DGifCloseFile, which frees gif and the error code read from it.
    if (DGifSlurp(gif) != GIF_OK)
      why = std::string("giflib: ") + GifErrorString(gif->Error);
    else if (gif->SWidth != w || gif->SHeight != h)
      why = "size " + Size(gif->SWidth, gif->SHeight);
    else if (gif->ImageCount != 1)
      why = "images: " + std::to_string(gif->ImageCount);
    else {
      const SavedImage& img = gif->SavedImages[0];
      // Counts distinct palette indices, not colours; a picture using only one or two counts as
      // blank.
      const std::set<int> used(img.RasterBits, img.RasterBits + size_t(w) * size_t(h));
      if (used.size() < 3)
        why = "blank picture";
    }
    DGifCloseFile(gif, &err);
    return why;
  }
  if (format == "svg") {
    xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
    if (doc == nullptr)
      return "libxml2 cannot parse it";
    xmlNodePtr root = xmlDocGetRootElement(doc);
    std::string why;
    if (root == nullptr || std::string(reinterpret_cast<const char*>(root->name)) != "svg")
      why = "no svg root element";
    xmlFreeDoc(doc);
    // Searches the raw bytes, so text that is escaped or split between elements is not found.
    if (why.empty() && !text.empty() && bytes.find(text) == std::string::npos)
      why = "text '" + text + "' missing";
    return why;
  }
  if (format == "pdf") {
    if (!HaveTool("pdfinfo") || !HaveTool("pdftoppm")) {
      *skipped = true;
      return "poppler-utils not installed (scripts/install-deps.sh installs them)";
    }
    std::string out;
    if (RunTool({"pdfinfo", path}, &out) != 0)
      return "pdfinfo: " + out;
    // The newline after the 1 keeps a count such as 12 from matching.
    if (!std::regex_search(out, std::regex(R"(Pages:\s+1\n)")))
      return "pages: " + out;
    if (!std::regex_search(out, std::regex("Page size:\\s+" + std::to_string(w) + " x " + std::to_string(h) + " pts")))
      return "page size: " + out;
    // At 72 dpi one pixel is one point; -singlefile keeps a page number out of the output name.
    if (RunTool({"pdftoppm", "-png", "-r", "72", "-singlefile", path, stem}, &out) != 0)
      return "pdftoppm: " + out;
    QImage page(QString::fromStdString(stem + ".png"));
    if (page.isNull() || !HasInk(page))
      return "blank or unreadable page";
    if (!text.empty()) {
      if (RunTool({"pdftotext", path, stem + ".txt"}, &out) != 0)
        return "pdftotext: " + out;
      if (Slurp(stem + ".txt").find(text) == std::string::npos)
        return "text '" + text + "' missing: " + Slurp(stem + ".txt");
    }
    return "";
  }
  if (format == "eps") {
    if (bytes.rfind("%!PS-Adobe-3.0 EPSF-3.0", 0) != 0)
      return "no EPS header: " + bytes.substr(0, 40);
    if (!std::regex_search(bytes, std::regex("%%BoundingBox: 0 0 " + std::to_string(w) + " " + std::to_string(h))))
      return "bounding box: " + bytes.substr(0, 300);
    // Header and bounding box are checked before this, so a bad file fails even where ghostscript
    // is absent.
    if (!HaveTool("gs")) {
      *skipped = true;
      return "ghostscript not installed (scripts/install-deps.sh installs it)";
    }
    std::string out;
    // Without -dNOPAUSE and -dBATCH ghostscript would wait for input; -dEPSCrop sizes the page to
    // the bounding box, which makes the width below comparable.
    if (RunTool({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-sDEVICE=png16m", "-r72",
                 "-sOutputFile=" + stem + ".png", path},
                &out) != 0)
      return "ghostscript: " + out;
    QImage page(QString::fromStdString(stem + ".png"));
    if (page.isNull() || std::abs(page.width() - w) > 2 || !HasInk(page))
      return "blank or unreadable page";
    return "";
  }
  // Only asks that the file opens and holds a key; w, h and text play no part.
  if (format == "root") {
    rootio::TFile f;
    if (auto st = f.Open(path); !st)
      return "rootio: " + st.message();
    if (f.GetListOfKeys().empty())
      return "no keys";
    return "";
  }
  return "unknown format " + format;
}

bool JsrootSummary(const std::string& path, std::string& json, bool* skipped)
{
  *skipped = false;
  fs::path jsdir = fs::path(XELO_TEST_DATA_DIR) / ".." / "rootio" / "jsroot";
  if (const char* env = std::getenv("XELO_JSROOT_DIR"))
    jsdir = env;
  if (!HaveTool("node") || !fs::exists(jsdir / "node_modules" / "jsroot")) {
    *skipped = true;
    json = "node or jsroot not installed: run tests/rootio/install-jsroot.sh to enable this oracle";
    return false;
  }
  // Runs inside jsdir so that node finds summary.mjs and its modules there; a relative path would
  // be resolved against that directory too. On failure json holds the child's output, including
  // stderr.
  return RunTool({"node", "summary.mjs", path}, &json, jsdir.string()) == 0;
}

} // namespace canvastest

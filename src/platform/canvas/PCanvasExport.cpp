// Export of a canvas: raster images through QImage (png, jpg, xpm) and
// giflib (gif), vector files through QPdfWriter (pdf), QSvgGenerator (svg)
// and cairo's PostScript writer fed from the PDF by poppler (eps), and the
// drawn histograms and graphs through the ROOT-file library ("root").
// Every file is written through a temporary file renamed over the target.
// glib (poppler) before Qt: its headers use the word "signals"
#include <cairo-ps.h>
#include <cairo.h>
#include <gif_lib.h>
#include <poppler.h>

#include <QBuffer>
#include <QImage>
#include <QPageSize>
#include <QPdfWriter>
#include <QSvgGenerator>

#include <algorithm>
#include <iostream>
#include <set>

#include "PCanvasDetail.h"
#include "fileio/AtomicFile.h"
#include "rootio/TFile.h"

namespace xcanvas
{

namespace
{

QImage RenderImage(detail::PPlotWidget* plot, int w, int h, double scale)
{
  // The size is rounded to whole pixels and is at least 1 x 1, since an empty QImage can't be
  // painted on. A width of 801 at scale 0.5 gives 400.5, so 401 pixels.
  const int sw = std::max(1, int(std::lround(w * scale))), sh = std::max(1, int(std::lround(h * scale)));
  QImage image(sw, sh, QImage::Format_ARGB32);
  // QImage leaves its pixels uninitialised, so they need a value before painting.
  image.fill(Qt::white);
  QCPPainter painter(&image);
  painter.setMode(QCPPainter::pmNoCaching);
  // The factors come from the rounded size rather than from scale, so the plot fills the image to
  // its last pixel: 401 / 801 in the example above, not 0.5.
  painter.scale(double(sw) / w, double(sh) / h);
  // The plot is laid out at its logical size w x h; the painter's transform does the enlarging, so
  // text and lines grow with the picture.
  plot->toPainter(&painter, w, h);
  painter.end();
  return image;
}

// Paints the plot onto a vector device (PDF or SVG).
bool RenderVector(detail::PPlotWidget* plot, int w, int h, QPaintDevice& device)
{
  QCPPainter painter;
  if (!painter.begin(&device))
    return false;
  // setMode switches on one flag and leaves the others, so both modes hold after the two calls.
  painter.setMode(QCPPainter::pmVectorized);
  painter.setMode(QCPPainter::pmNoCaching);
  plot->toPainter(&painter, w, h);
  // Ending the painter completes the document on the device, so the callers can test their byte
  // array right after this returns.
  painter.end();
  return true;
}

// Serves "pdf" directly and "eps" as the input of PdfToEps.
bool RenderPdf(detail::PPlotWidget* plot, int w, int h, const std::string& title, QByteArray& out)
{
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter pdf(&buffer);
  // At 72 dots per inch one device unit is one point, so a canvas of 800 x 600 pixels fills a page
  // of 800 x 600 points without scaling.
  pdf.setResolution(72);
  pdf.setPageSize(QPageSize(QSizeF(w, h), QPageSize::Point));
  // The painter's origin lies inside the margins; with any margin the picture would be shifted and
  // cut off at the far edges.
  pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
  pdf.setCreator("xelo");
  pdf.setTitle(LatexToPlain(title));
  // The order matters: out is filled by RenderVector, so it can be tested only afterwards.
  return RenderVector(plot, w, h, pdf) && !out.isEmpty();
}

bool RenderSvg(detail::PPlotWidget* plot, int w, int h, const std::string& title, QByteArray& out)
{
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator svg;
  svg.setOutputDevice(&buffer);
  // Size and view box must be set before the painter begins on the generator. Being equal, they
  // make one SVG user unit one canvas pixel.
  svg.setSize(QSize(w, h));
  svg.setViewBox(QRect(0, 0, w, h));
  svg.setTitle(LatexToPlain(title));
  svg.setDescription("xelo canvas");
  return RenderVector(plot, w, h, svg) && !out.isEmpty();
}

// giflib's output callback: UserData is the string given to EGifOpen. giflib takes any return
// value other than len as a failed write.
int GifWrite(GifFileType* gif, const GifByteType* data, int len)
{
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), size_t(len));
  return len;
}

bool EncodeGif(const QImage& rgb, std::string& out, std::string& error)
{
  // A GIF pixel is an index into a colour table of at most 256 entries, so the image is reduced to
  // that form first.
  const QImage indexed =
      rgb.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither | Qt::AutoColor);
  const QVector<QRgb> table = indexed.colorTable();
  // Finds the smallest power of two that holds the table, because GifMakeMapObject accepts no
  // other count. 100 colours give 7 bits and 128 entries; the result stays within 1 to 8.
  int bits = 1;
  while ((1 << bits) < table.size() && bits < 8)
    ++bits;
  ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
  if (map == nullptr) {
    error = "couldn't make the GIF colour map";
    return false;
  }
  // Entries beyond the image's own table are filled with black; no pixel refers to them.
  for (int i = 0; i < (1 << bits); ++i) {
    const QRgb c = i < table.size() ? table[i] : qRgb(0, 0, 0);
    map->Colors[i].Red = GifByteType(qRed(c));
    map->Colors[i].Green = GifByteType(qGreen(c));
    map->Colors[i].Blue = GifByteType(qBlue(c));
  }
  int err = 0;
  GifFileType* gif = EGifOpen(&out, GifWrite, &err);
  if (gif == nullptr) {
    GifFreeMapObject(map);
    error = std::string("giflib: ") + GifErrorString(err);
    return false;
  }
  const int w = indexed.width(), h = indexed.height();
  // The screen descriptor carries the global colour map, and the null map of the image descriptor
  // means that one is used. giflib copies the map, so ours is still to be freed below.
  bool ok = EGifPutScreenDesc(gif, w, h, bits, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
  std::vector<GifPixelType> line(static_cast<size_t>(w));
  // Rows are fetched one by one because QImage pads each to a multiple of four bytes, and copied
  // because EGifPutLine wants a writable buffer.
  for (int y = 0; ok && y < h; ++y) {
    const uchar* row = indexed.constScanLine(y);
    std::copy(row, row + w, line.begin());
    ok = EGifPutLine(gif, line.data(), w) == GIF_OK;
  }
  // Must be read before EGifCloseFile, which frees gif.
  if (!ok)
    error = std::string("giflib: ") + GifErrorString(gif->Error);
  // Closing is needed after a failure too, to release gif. Its own error is reported only when
  // nothing failed earlier, so the first cause is kept.
  if (EGifCloseFile(gif, &err) != GIF_OK && ok) {
    ok = false;
    error = std::string("giflib: ") + GifErrorString(err);
  }
  GifFreeMapObject(map);
  return ok;
}

// cairo's counterpart of GifWrite: closure is the output string of PdfToEps.
cairo_status_t CairoWrite(void* closure, const unsigned char* data, unsigned int length)
{
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Encapsulated PostScript from the PDF of the canvas: poppler renders the
// page onto cairo's PostScript surface in EPS mode.
bool PdfToEps(const QByteArray& pdf, std::string& out, std::string& error)
{
  GBytes* bytes = g_bytes_new(pdf.constData(), size_t(pdf.size()));
  GError* gerr = nullptr;
  PopplerDocument* doc = poppler_document_new_from_bytes(bytes, nullptr, &gerr);
  if (doc == nullptr) {
    error = std::string("poppler: ") + (gerr ? gerr->message : "couldn't read the PDF");
    if (gerr)
      g_error_free(gerr);
    g_bytes_unref(bytes);
    return false;
  }
  PopplerPage* page = poppler_document_get_page(doc, 0);
  bool ok = page != nullptr;
  if (ok) {
    double w = 0.0, h = 0.0;
    poppler_page_get_size(page, &w, &h);
    cairo_surface_t* surface = cairo_ps_surface_create_for_stream(CairoWrite, &out, w, h);
    // cairo heeds this only if it is set before anything is drawn on the page.
    cairo_ps_surface_set_eps(surface, 1);
    cairo_t* cr = cairo_create(surface);
    poppler_page_render_for_printing(page, cr);
    cairo_show_page(cr);
    cairo_destroy(cr);
    // Finishing pushes the remaining output through CairoWrite, so the status is read after it,
    // and before the surface is destroyed.
    cairo_surface_finish(surface);
    const cairo_status_t st = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (st != CAIRO_STATUS_SUCCESS) {
      ok = false;
      error = std::string("cairo: ") + cairo_status_to_string(st);
    }
    g_object_unref(page);
  } else {
    error = "poppler: the PDF has no page";
  }
  g_object_unref(doc);
  g_bytes_unref(bytes);
  return ok && !out.empty();
}

// The histograms and graphs of one pad, below dir.
bool WritePad(rootio::TDirectory* dir, const PPad& pad, std::string& error)
{
  // A failed write doesn't stop the others; the result is then false and error names the last
  // object that failed.
  bool ok = true;
  auto write = [&](const rootio::TObject& obj) {
    if (!dir->WriteObject(obj, obj.GetName()).ok()) {
      ok = false;
      error = "couldn't write " + obj.GetName();
    }
  };
  auto writeGraph = [&](const rootio::TGraph& g) {
    if (dynamic_cast<const PGraphAsymmErrors*>(&g) != nullptr) {
      // no class for it in the ROOT-file library: the points without errors
      std::cerr << "\n>> PCanvas::SaveAs: **WARNING** the asymmetric errors of graph '" << g.GetName()
                << "' are not written.\n";
      // The copy is sliced to a plain TGraph, so the library meets a type it can store under the
      // same name.
      write(rootio::TGraph(g));
      return;
    }
    write(g);
  };
  // Frames are skipped as they only carry axes, and so are paves, legends, text and lines. A
  // multigraph is not stored as such: its graphs are written singly.
  for (const auto& p : pad.GetListOfPrimitives()) {
    if (p.kind == PPad::Kind::Histo && !p.frame)
      write(*p.histo);
    else if (p.kind == PPad::Kind::Graph)
      writeGraph(*p.graph);
    else if (p.kind == PPad::Kind::MultiGraph)
      for (const auto& m : p.multi->GetListOfGraphs())
        writeGraph(*m.graph);
  }
  return ok;
}

// Must name the same kinds that WritePad writes, or pads would lose their data or leave empty
// directories.
bool HasDrawnData(const PPad& pad)
{
  for (const auto& p : pad.GetListOfPrimitives())
    if ((p.kind == PPad::Kind::Histo && !p.frame) || p.kind == PPad::Kind::Graph || p.kind == PPad::Kind::MultiGraph)
      return true;
  return false;
}

// The canvas becomes a directory named after it; its pads with data become
// sub-directories (a TCanvas record would need ROOT's graphics classes).
bool WriteRoot(PCanvas& canvas, const std::string& path, const fileio::OutputMode& mode, std::string& error)
{
  // The order is open, write through the descriptor, close the ROOT file, commit. Every early
  // return skips Commit(), which is what puts the new file in place of the target.
  fileio::AtomicFile atomic;
  if (!atomic.Open(path, mode)) {
    error = atomic.Error();
    return false;
  }
  rootio::TFile file;
  // The ROOT file is named without its folder: "/tmp/out.root" gives "out.root", and a path
  // without a slash is taken whole.
  const size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (auto st = file.CreateOnDescriptor(atomic.Fd(), base, canvas.GetTitle(), 101); !st) {
    error = st.message();
    return false;
  }
  // This is the only top-level entry, which IsEarlierSave relies on to recognise the file. The
  // canvas's own pad goes straight into it, the other pads below.
  rootio::TDirectory* dir = file.mkdir(canvas.GetName(), canvas.GetTitle());
  bool ok = dir != nullptr && WritePad(dir, *canvas.Pad(), error);
  std::set<std::string> used;
  for (const auto& pad : canvas.GetPads()) {
    if (!ok || !HasDrawnData(*pad))
      continue;
    std::string name = pad->GetName();
    // Pads may share a name, directories here may not: three pads called "pad" become "pad",
    // "pad_1" and "pad_2".
    for (int i = 1; used.count(name) != 0; ++i)
      name = pad->GetName() + "_" + std::to_string(i);
    used.insert(name);
    rootio::TDirectory* sub = dir->mkdir(name, pad->GetTitle());
    ok = sub != nullptr && WritePad(sub, *pad, error);
  }
  // Closed even when a pad failed, and before Commit(), so that the file is complete when it
  // replaces the target.
  if (auto st = file.Close(); !st) {
    error = st.message();
    return false;
  }
  if (!ok)
    return false;
  if (!atomic.Commit()) {
    error = atomic.Error();
    return false;
  }
  return true;
}

} // namespace

QImage PCanvas::Render(double scale)
{
  // Marking everything modified makes Update() rebuild the pads, so changes to drawn objects show
  // without the caller asking.
  Modified();
  Update();
  return RenderImage(fPlot, fWw, fWh, scale <= 0.0 ? 1.0 : scale);
}

bool PCanvas::IsSupportedFormat(const std::string& format)
{
  // The match is exact and case-sensitive: "PNG" is refused.
  static const std::set<std::string> formats = {"png", "jpg", "jpeg", "xpm", "gif", "svg", "pdf", "eps", "root"};
  return formats.count(format) != 0;
}

bool PCanvas::IsEarlierSave(const std::string& format, const std::string& bytes) const
{
  // Content shorter than n bytes simply compares unequal, so empty or cut-off files are no match.
  const auto begins = [&](const char* magic, size_t n) { return bytes.compare(0, n, magic, n) == 0; };
  if (format == "png")
    return begins("\x89PNG\r\n\x1a\n", 8);
  if (format == "jpg" || format == "jpeg")
    return begins("\xff\xd8\xff", 3);
  if (format == "xpm")
    return begins("/* XPM */", 9);
  if (format == "gif")
    return begins("GIF87a", 6) || begins("GIF89a", 6);
  if (format == "pdf")
    return begins("%PDF-", 5);
  if (format == "eps")
    return begins("%!PS-Adobe-", 11);
  if (format == "svg") {
    // Accepts "<svg" after leading white space, or an XML declaration followed by "<svg" that
    // starts before byte 4096 of the file. When find() has no hit it returns npos, which is
    // larger, so the test fails.
    const size_t start = bytes.find_first_not_of(" \t\r\n");
    if (start == std::string::npos || bytes.compare(start, 5, "<?xml") != 0)
      return start != std::string::npos && bytes.compare(start, 4, "<svg") == 0;
    return bytes.find("<svg", start) < 4096;
  }
  if (format != "root" || !begins("root", 4))
    return false;
  rootio::TFile file;
  if (!file.OpenMemory(bytes.data(), bytes.size()))
    return false;
  const std::vector<rootio::TKey>& keys = file.GetListOfKeys();
  // The check for no keys is needed because all_of is true for an empty range. One key that is no
  // directory, or has another name, makes the answer false.
  return !keys.empty() && std::all_of(keys.begin(), keys.end(), [&](const rootio::TKey& k) {
    return k.IsDirectory() && k.GetName() == GetName();
  });
}

bool PCanvas::SaveAs(const std::string& path, const std::string& format, std::string* error, double scale,
                     const fileio::OutputMode& mode)
{
  std::string err;
  auto fail = [&](const std::string& why) {
    if (error != nullptr)
      *error = why;
    return false;
  };
  if (!IsSupportedFormat(format))
    return fail("unsupported graphics format '" + format + "'");
  Modified();
  Update();
  // Handled apart because WriteRoot manages its own output file and has no use for scale.
  if (format == "root") {
    if (!WriteRoot(*this, path, mode, err))
      return fail(err);
    return true;
  }
  if (scale <= 0.0)
    scale = 1.0;
  // The other formats are encoded completely in memory and written in one step at the end, so an
  // encoding error never touches path.
  std::string bytes;
  if (format == "png" || format == "jpg" || format == "jpeg" || format == "xpm") {
    const QImage image = RenderImage(fPlot, fWw, fWh, scale);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    const char* kind = format == "png" ? "PNG" : format == "xpm" ? "XPM" : "JPG";
    // -1 leaves the setting to Qt for the lossless formats; 92 is the JPEG quality on a scale of 0
    // to 100.
    if (!image.save(&buffer, kind, format == "png" || format == "xpm" ? -1 : 92))
      return fail(std::string("couldn't encode the image as ") + kind);
    bytes.assign(data.constData(), size_t(data.size()));
  } else if (format == "gif") {
    if (!EncodeGif(RenderImage(fPlot, fWw, fWh, scale), bytes, err))
      return fail(err);
  } else if (format == "svg") {
    QByteArray data;
    if (!RenderSvg(fPlot, fWw, fWh, fTitle, data))
      return fail("couldn't render the SVG");
    bytes.assign(data.constData(), size_t(data.size()));
  } else {
    // Both remaining formats start from the PDF; "eps" converts it further.
    QByteArray pdf;
    if (!RenderPdf(fPlot, fWw, fWh, fTitle, pdf))
      return fail("couldn't render the PDF");
    if (format == "pdf")
      bytes.assign(pdf.constData(), size_t(pdf.size()));
    else if (!PdfToEps(pdf, bytes, err))
      return fail(err);
  }
  if (!fileio::WriteFileAtomic(path, bytes, &err, mode))
    return fail(err);
  return true;
}

} // namespace xcanvas

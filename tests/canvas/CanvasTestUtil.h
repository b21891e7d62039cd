// Shared by the canvas tests: one application object on Qt's offscreen
// platform, a scratch directory and child processes for the independent
// file readers.
#ifndef CANVAS_TEST_UTIL_H
#define CANVAS_TEST_UTIL_H

#include <filesystem>
#include <string>
#include <vector>

#include "PApplication.h"

namespace canvastest
{

// The process-wide application (batch, offscreen).
xcanvas::PApplication& App();

// A fresh directory below the test temp directory.
std::string TempDir(const std::string& name);

// Runs a program found on PATH (argument vector, no shell); returns its exit
// status, -1 when it could not be started; output gets stdout and stderr.
int RunTool(const std::vector<std::string>& args, std::string* output = nullptr, const std::string& dir = "");
bool HaveTool(const std::string& name);

// Where the tests write the pictures a person looks at.
std::string PictureDir();

// Opens a file written in format (png, jpg, xpm, gif, svg, pdf, eps, root)
// with a reader that is not ours and checks that it holds a non-blank
// picture of w x h pixels (points for pdf and eps). Empty when it does,
// else what is wrong; *skipped is set when the reader is not installed.
// text, when not empty, must appear in the text of an svg or pdf.
std::string CheckWithIndependentReader(const std::string& path, const std::string& format, int w, int h, bool* skipped,
                                       const std::string& text = "");

// jsroot's summary of a ROOT file (tests/rootio/jsroot); false (and
// *skipped) when node or jsroot is not installed.
bool JsrootSummary(const std::string& path, std::string& json, bool* skipped);

std::string Slurp(const std::string& path);

} // namespace canvastest

#endif

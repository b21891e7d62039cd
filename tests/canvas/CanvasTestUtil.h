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

} // namespace canvastest

#endif

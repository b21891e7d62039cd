// The viewer program: reads the fit description and its data, builds one
// canvas per PLOT block and either runs the event loop or writes the
// requested exports and ends. main() only calls this.
#ifndef PXELOVIEWPROGRAM_H
#define PXELOVIEWPROGRAM_H

// Returns the program's exit status (see PXeloViewArgs.h).
int XeloViewMain(int argc, char** argv);

#endif

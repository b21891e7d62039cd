// The t0 setter xelot0 from its command line on, without a display: reads
// the fit description and its data, sets t0, addt0, data and background
// entries either from the prompt peaks or through one canvas after another
// (shown by a function the program hands in), and writes them back: the
// fit description with the new values, its ".ybak" copy with the text as
// it was. Leaving early writes nothing.
#ifndef PXELOT0RUN_H
#define PXELOT0RUN_H

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "PXeloT0Data.h"

class PYflHandler;
class PRunDataHandler;

// How a canvas ended: 'q' (go on), 'Q', a closed window or the timeout
// (quit, write nothing), or it could not be shown (an error).
enum class PXeloT0ItemResult { kNext, kQuit, kInvalid };

// Shows one canvas for the record; the canvas writes what the user marks
// into the handler through its setters.
using PXeloT0Item =
    std::function<PXeloT0ItemResult(PYflHandler& yfl, const PXeloT0Data& record, unsigned int itemIdx, int timeout)>;

// The interactive walk: the canvases of every RUN block in file order
// (see XeloT0Plan), one record refilled for each; stops at the first canvas
// that does not end with 'q' and returns how it ended.
PXeloT0ItemResult XeloT0Interactive(PYflHandler& yfl, PRunDataHandler& data, int timeout, const PXeloT0Item& item);

// Prompt-peak mode: every t0 (and addt0) entry of the single-histogram
// (0, 4) and asymmetry (2, 5) RUN blocks becomes the channel of the highest
// count of its histogram; with an offset, the first data channel of each
// detector becomes t0 + offset and the last the number of channels. A
// histogram the data file lacks (or without counts) is skipped with a
// warning on warn; its entries stay as they were. False, after a message
// on warn, when a first good bin t0 + offset lies outside its histogram
// (before bin 1, or not before the last bin): then nothing may be written.
bool XeloT0PromptPeak(PYflHandler& yfl, PRunDataHandler& data, bool offsetGiven, int offset, std::ostream& warn);

// Writes the ".ybak" copy with the current values and swaps it with the
// fit description (PYflBackupName, PYflSwapWithBackup); a copy that would be
// the fit description itself is refused before writing. 0, or the exit
// code of the failure (after a message).
int XeloT0WriteBack(PYflHandler& yfl);

// The program: returns its exit status (PXeloT0Args.h). makeItem is called
// once, when the interactive mode starts; it returns the function that
// shows a canvas, or an empty one (after a message) when no canvas can be
// shown.
int XeloT0Main(const std::vector<std::string>& args, const std::function<PXeloT0Item()>& makeItem);

#endif

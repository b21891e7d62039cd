// The text outputs of xeloFT: the ASCII dump of the spectra and the
// template fit description made from the command line.
#ifndef PXELOFT_OUTPUT_H
#define PXELOFT_OUTPUT_H

#include <string>
#include <vector>

#include "PXeloFTOptions.h"

class PFourier;

// Writes, for every data set, frequency, real, imaginary part and
// real^2 + imag^2 of the bins whose centre lies in [start, end] (-1: the
// axis end); the last two bins are never written. The engines must be
// transformed. False, with a message, when the file cannot be written.
bool xeloFT_dumpData(const std::string& fileName, std::vector<PFourier*>& fourier, double start, double end);

// The template text, and the writer of it into param.templateFileName
// (false, with a message, when the file cannot be written).
std::string xeloFT_yflTemplate(const xeloFT_startup_param& param);
bool xeloFT_dumpYflFile(const xeloFT_startup_param& param);

// The fit-description format name of a data-file format tag.
std::string xeloFT_yflFormatName(const std::string& formatTag);

#endif

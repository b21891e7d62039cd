// The environment of every program the editor starts: the editor's own,
// with the suite's lib folder in front of LD_LIBRARY_PATH (no empty
// elements). Nothing is assumed of ROOTSYS or the macOS loader variables.
#ifndef PCHILDPROCESS_H
#define PCHILDPROCESS_H

#include <QProcessEnvironment>

QProcessEnvironment childProcessEnvironment(const QProcessEnvironment& base = QProcessEnvironment::systemEnvironment());

#endif

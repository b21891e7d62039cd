// JSON text of an object, for the dump tool and for comparisons with other
// readers: histograms (axes, cells with under/overflow, sum of squared
// weights, statistics), graphs, strings, collections, folders and records
// of any class (members by name, bases merged in).
#ifndef ROOTIO_JSON_H
#define ROOTIO_JSON_H

#include "rootio/TObject.h"

#include <string>

namespace rootio
{

std::string ToJson(const TObject& obj);
// A JSON string literal (with quotes) of s.
std::string JsonString(const std::string& s);

} // namespace rootio

#endif

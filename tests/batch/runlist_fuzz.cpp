// Fuzz target: any bytes as a run list (PStringNumberList, as the batch
// tool and, skipping their keyword, the RUN and PLOT lines read it) and as
// yfl2data's run-list file (PYfl2Data::SetRunNumbers). Nothing may crash,
// and no list may grow beyond its stated bound.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "FuzzScratch.h"
#include "PStringNumberList.h"
#include "PYfl2Data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz::Quiet();
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (bool skipFirst : {false, true}) {
    PStringNumberList list(text);
    std::string error;
    list.Parse(error, skipFirst);
    if (list.GetList().size() > PStringNumberList::kMaxExpansion) {
      std::fprintf(stderr, "runlist_fuzz: %zu numbers\n", list.GetList().size());
      std::abort();
    }
  }

  const std::string path = fuzz::FreshInput("runs.txt", data, size) + "/runs.txt";
  PYfl2Data batch("_fuzz");
  const int rc = batch.SetRunNumbers(path);
  for (unsigned int run : batch.GetRunVector())
    if (run == 0) {
      std::fprintf(stderr, "runlist_fuzz: run 0 in the list (%d)\n", rc);
      std::abort();
    }
  while (batch.GetPresentRun() != 0)
    batch.NextRun();
  return 0;
}

// Header lines of any text: extraction and a second fill must neither crash
// nor read out of range.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "TXeloRunHeader.h"
#include "rootio/TCollection.h"
#include "rootio/TFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  rootio::TFolder folder("RunHeader", "");
  auto array = std::make_unique<rootio::TObjArray>();
  array->SetName("RunInfo");
  auto sub = std::make_unique<rootio::TObjArray>();
  sub->SetName("Sub");
  size_t start = 0;
  int n = 0;
  // The test is <= so that the text behind the last '\n', and an empty input, still give a line of
  // their own, if only an empty one. With "a\nb" start goes 0, 2, 4, and the loop ends because 4
  // is beyond the size 3.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    auto line = std::make_unique<rootio::TObjString>(text.substr(start, end - start));
    // Lines go in turn to the array and to its sub-array, so that both depths of the walk meet
    // arbitrary text.
    if (n++ % 2)
      sub->AddLast(std::move(line));
    else
      array->AddLast(std::move(line));
    start = end + 1;
  }
  array->AddLast(std::move(sub));
  folder.Add(std::move(array));

  TXeloRunHeader header(true);
  header.ExtractAll(&folder);
  rootio::TFolder out("RunHeader", "");
  header.FillFolder(&out);
  for (unsigned int i = 0; i < header.GetPathNameOrder().size(); ++i)
    (void)header.GetHeaderLine(i);
  return 0;
}

// A stand-in for the suite's programs: appends its working directory and
// its arguments, one per line, to the file that STUB_RECORD names.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
  const char* record = std::getenv("STUB_RECORD");
  if (record == nullptr)
    return 2;
  FILE* f = std::fopen(record, "a");
  if (f == nullptr)
    return 3;
  char cwd[4096];
  std::fprintf(f, "cwd=%s\n", getcwd(cwd, sizeof(cwd)) != nullptr ? cwd : "?");
  for (int i = 1; i < argc; ++i)
    std::fprintf(f, "arg=%s\n", argv[i]);
  std::fclose(f);
  return 0;
}

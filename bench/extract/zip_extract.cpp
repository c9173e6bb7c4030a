// qor_zip_extract ARCHIVE FOLDER: extracts with the installer's zip reader
// through the standard-library file access, then prints the process's peak
// resident memory in KiB on stdout.
#include <sys/resource.h>

#include <cstdio>
#include <exception>

#include "core/ZipReader.h"
#include "core/ZipStdFiles.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ARCHIVE FOLDER\n", argv[0]);
    return 2;
  }
  try {
    qor::zip::StdFileSource source(argv[1]);
    qor::zip::StdFolderSink sink(argv[2]);
    qor::zip::ExtractZipFile(source, sink, [](std::string_view raw) { return std::wstring(raw.begin(), raw.end()); },
                             {});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%ld\n", usage.ru_maxrss);
  return 0;
}

#pragma once

#include <string>
#include <vector>

namespace qor {

// What the installer's command line asks for. Switch names are matched
// without regard to case; the values after "=" are kept as given.
struct CommandLineOptions {
  bool silent = false;       // /S: no window, the outcome as the exit code
  std::wstring folder;       // /D=<folder>: empty for the default folder
  bool closeClient = false;  // /CLOSECLIENT: a running client is closed without asking
  bool run = false;          // /RUN: the client is started at the end
  std::wstring logFile;      // /LOG=<file>: a second copy of the install log's lines
  bool help = false;         // /?: the options in a message box
};

struct CommandLine {
  // What was recognised, also when error is set: /S among the arguments still
  // forbids the box that would show the error.
  CommandLineOptions options;
  // Why the arguments are refused; empty when they are not.
  std::wstring error;
};

// The arguments after the program's own name, as CommandLineToArgvW splits
// them. Refused: an unknown argument, a switch given twice, an empty value,
// a folder that is not a full path with a drive ("X:\…"), and any switch
// but /? without /S (the wizard takes its folder from the merchant).
CommandLine ParseCommandLine(const std::vector<std::wstring>& args);

// The text of the /? box.
extern const wchar_t kCommandLineUsage[];

}  // namespace qor

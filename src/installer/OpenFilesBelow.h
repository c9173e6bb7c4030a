#pragma once

#include <string>
#include <vector>

namespace qor::installer {

// A file that another program holds open, and the programs Windows names as
// its holders (the Restart Manager's list; empty where it cannot tell, as
// for a folder that is only some process's current directory).
struct OpenFile {
  std::wstring path;
  std::vector<std::wstring> holders;  // "ZoQorClient.exe (1234)"
};

// The files below folder that another program holds open, at most limit of
// them: a file is open elsewhere when opening it without sharing anything is
// refused. Read for a failure text only, after a rename below the folder was
// refused: it looks nothing up that the installation then uses.
std::vector<OpenFile> OpenFilesBelow(const std::wstring& folder, std::size_t limit = 3);

// The failure text's tail naming them: "；正在使用的文件：a（b.exe (12)）" or empty.
std::wstring OpenFilesText(const std::vector<OpenFile>& files);

}  // namespace qor::installer

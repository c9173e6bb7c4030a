#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "installer/win/FileSystem.h"
#include "installer/win/QorWindows.h"
#include "installer/win/UniqueAny.h"

namespace qor::test {

// The Windows path of a path of the Linux file system, as the prefix maps it
// (a path the build gives the tests, say).
std::wstring WindowsPathOf(const char* linuxPath);
// A folder of helper programs built beside the tests, as a Windows path.
std::wstring HelpersDir();
// Removes a folder and everything in it, quietly; what cannot go stays.
void RemoveTree(const std::wstring& path);
// A new empty folder under the prefix's temporary folder, removed by the destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::wstring& Path() const { return path_; }  // ends with "\"

 private:
  std::wstring path_;
};

// Starts a helper copied under another file name, in the given current
// folder or this process's; the process is terminated when the handle object
// goes away.
class ChildProcess {
 public:
  ChildProcess(const std::wstring& exePath, const std::wstring& args, const wchar_t* currentDir = nullptr);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  DWORD Id() const { return id_; }
  HANDLE Handle() const { return process_.get(); }
  bool Running() const;

 private:
  qor::win::unique_handle process_;
  DWORD id_ = 0;
};

// An address on the package server of the test run (tests/fixtures/package-server), e.g.
// PackageServerUrl(L"/len/3000"); throws when the server was not started.
std::wstring PackageServerUrl(const std::wstring& path);
// A body of the package server's pattern: byte i is 'a' + i % 26.
std::string PatternBytes(std::size_t size);

// The file's length as the wizard measures it: opened without sharing, so
// -1 while anyone else holds it (or when it is missing).
std::int64_t ExclusiveFileLength(const std::wstring& path);

// Copies the sleeper helper under the given file name into the folder and
// starts it; returns once the process list shows it.
std::unique_ptr<ChildProcess> StartSleeperAs(const TempDir& dir, const std::wstring& fileName);

// An address on a loopback port whose connections are refused.
std::wstring RefusedPackageServerUrl(const std::wstring& path);

// The whole file; throws when it cannot be opened.
std::string ReadFileBytes(const std::wstring& path);
using qor::win::DirectoryExists;
using qor::win::FileExists;
void WriteFileBytes(const std::wstring& path, const std::string& bytes);
// Everything below root by relative path: folders end in "\" with no
// content, files with their bytes. Empty when root is missing.
using Tree = std::map<std::wstring, std::string>;
Tree ReadTree(const std::wstring& root);
// Makes root (its parent must exist) and the tree below it, in the map's
// order, so that a folder comes before what it holds.
void WriteTree(const std::wstring& root, const Tree& tree);

// Creates the folder link as a junction to the folder target (full paths,
// no trailing "\"). False where the file system cannot; Wine 8 cannot.
bool MakeJunction(const std::wstring& link, const std::wstring& target);

// True under Wine, which keeps no security descriptors for files on file
// systems without extended attributes: it answers owner and DACL from the
// Unix owner and mode.
bool RunningUnderWine();

// Makes the SID (as text, "S-1-5-21-…" or "BA") the owner of the file or
// folder, by the restore privilege; false when the file system keeps no such
// owner (it does not read back).
bool GiveTo(const std::wstring& path, const wchar_t* sidText);

// What the build under test is. The installer we ship is 32-bit and runs under
// WOW64: Program Files (x86), the Wow6432Node view of the registry. The x86-64
// build of the same sources, tested where 32-bit programs cannot run, is a
// native process: Program Files and the native view.
inline constexpr bool kBuildIs64Bit = sizeof(void*) == 8;
// The default folder for programs as a process of this build sees it.
inline constexpr const wchar_t* kProgramFilesOfThisBuild =
    kBuildIs64Bit ? L"C:\\Program Files" : L"C:\\Program Files (x86)";
// The uninstall list that the installer of this build writes to, as a path of
// the 64-bit view.
inline constexpr const wchar_t* kUninstallListOfThisBuild =
    kBuildIs64Bit ? L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                  : L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

}  // namespace qor::test

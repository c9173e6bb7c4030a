#pragma once

#include <string>

#include "TestSupport.h"
#include "installer/win/UniqueAny.h"

namespace qor::rules {

// A scratch folder of one rule's own, removed with everything in it when the
// object goes away.
class Scene {
 public:
  // The full path of a name in the scratch folder.
  std::wstring Path(const wchar_t* relative) const { return dir_.Path() + relative; }
  // Creates a folder (its parent must exist); its full path.
  std::wstring MakeFolder(const wchar_t* relative) const;
  // Creates a file, held open for reading and writing with every sharing
  // mode until the handle goes.
  win::unique_hfile HoldFile(const wchar_t* relative) const;
  // A copy of the sleeper helper under that name.
  std::wstring CopySleeper(const wchar_t* relative) const;

 private:
  test::TempDir dir_;
};

// The sleeper helper running in a current folder of its own until the object
// goes away; the constructor returns once the process's start-up is over.
class RunningSleeper {
 public:
  RunningSleeper(const std::wstring& exePath, const std::wstring& currentDir);

 private:
  RunningSleeper(const std::wstring& exePath, const std::wstring& currentDir, const std::wstring& eventName);

  win::unique_handle started_;
  test::ChildProcess process_;
};

}  // namespace qor::rules

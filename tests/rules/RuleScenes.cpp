#include "RuleScenes.h"

#include <stdexcept>

namespace qor::rules {

namespace {

// A name for the event a sleeper sets once it runs, of this process alone.
std::wstring NewEventName() {
  static unsigned counter = 0;
  return L"QorRulesSleeperStarted-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
}

win::unique_handle NewEvent(const std::wstring& name) {
  win::unique_handle event(::CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
  if (!event) throw std::runtime_error("cannot create an event");
  return event;
}

}  // namespace

std::wstring Scene::MakeFolder(const wchar_t* relative) const {
  const std::wstring path = Path(relative);
  if (!::CreateDirectoryW(path.c_str(), nullptr)) throw std::runtime_error("cannot create a scratch folder");
  return path;
}

win::unique_hfile Scene::HoldFile(const wchar_t* relative) const {
  win::unique_hfile file(::CreateFileW(Path(relative).c_str(), GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) throw std::runtime_error("cannot create a scratch file");
  return file;
}

std::wstring Scene::CopySleeper(const wchar_t* relative) const {
  const std::wstring path = Path(relative);
  if (!::CopyFileW((test::HelpersDir() + L"qor_sleeper.exe").c_str(), path.c_str(), TRUE))
    throw std::runtime_error("cannot copy the sleeper helper");
  return path;
}

RunningSleeper::RunningSleeper(const std::wstring& exePath, const std::wstring& currentDir)
    : RunningSleeper(exePath, currentDir, NewEventName()) {}

RunningSleeper::RunningSleeper(const std::wstring& exePath, const std::wstring& currentDir,
                               const std::wstring& eventName)
    : started_(NewEvent(eventName)),
      process_(exePath, L"900 " + std::to_wstring(::GetCurrentProcessId()) + L" " + eventName, currentDir.c_str()) {
  // A bound for a start under a loaded machine, not a pause: the event ends
  // the wait as soon as the sleeper runs.
  if (::WaitForSingleObject(started_.get(), 60000) != WAIT_OBJECT_0)
    throw std::runtime_error("the sleeper did not start");
}

}  // namespace qor::rules

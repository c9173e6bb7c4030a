/*
 * Turns the installer's arguments into options and at most one refusal reason. ParseCommandLine
 * hands each argument to Apply. Apply upper-cases the argument, finds its entry in the switch
 * table and sets the member that entry points to. It also keeps a list of entries already seen, so
 * a repeat is refused. Only the first refusal is kept, but later arguments are still applied. The
 * folder and /S rules are checked only when every argument was accepted.
 */
#include "core/CommandLine.h"

namespace qor {

// Shown for /?; its last line states the same /S rule that ParseCommandLine enforces.
const wchar_t kCommandLineUsage[] =
    L"QorInt.exe [/S] [/D=<文件夹>] [/CLOSECLIENT] [/RUN] [/LOG=<文件>] [/?]\n"
    L"\n"
    L"/S\t无人值守安装：不显示任何窗口，以退出码报告结果\n"
    L"/D=<文件夹>\t安装到该文件夹下的 UxQor（完整路径，如 D:\\Apps）\n"
    L"/CLOSECLIENT\t不询问，关闭正在运行的客户端\n"
    L"/RUN\t安装完成后启动客户端\n"
    L"/LOG=<文件>\t安装日志同时写入该文件\n"
    L"/?\t显示本说明\n"
    L"\n"
    L"/D=、/CLOSECLIENT、/RUN、/LOG= 只能与 /S 一起使用。";

namespace {

// Only ASCII letters fold: a switch name is ASCII, and a folded non-ASCII
// character would make an unknown argument look like a known one.
std::wstring Upper(std::wstring_view text) {
  std::wstring upper(text);
  for (auto& c : upper) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return upper;
}

// Needs a letter, a colon and a backslash: "D:\Apps" passes, while "D:", "D:Apps" and
// "\\server\share" fail.
bool IsFullDrivePath(const std::wstring& path) {
  if (path.size() < 3) return false;
  const wchar_t drive = path[0];
  const bool letter = (drive >= L'A' && drive <= L'Z') || (drive >= L'a' && drive <= L'z');
  return letter && path[1] == L':' && path[2] == L'\\';
}

// A flag, or a switch whose value follows "=".
struct Switch {
  const wchar_t* name;  // upper case, with its "=" when it takes a value
  bool CommandLineOptions::*flag;
  std::wstring CommandLineOptions::*value;
};

constexpr Switch kSwitches[] = {
    {L"/S", &CommandLineOptions::silent, nullptr},
    {L"/D=", nullptr, &CommandLineOptions::folder},
    {L"/CLOSECLIENT", &CommandLineOptions::closeClient, nullptr},
    {L"/RUN", &CommandLineOptions::run, nullptr},
    {L"/LOG=", nullptr, &CommandLineOptions::logFile},
    {L"/?", &CommandLineOptions::help, nullptr},
};

// Applies one argument; the reason when it is refused, else empty.
std::wstring Apply(const std::wstring& arg, CommandLineOptions& options, std::vector<const Switch*>& seen) {
  const std::wstring upper = Upper(arg);
  for (const Switch& s : kSwitches) {
    const std::wstring name = s.name;
    // Value switches match by prefix, flags only whole: "/d=D:\Apps" matches "/D=", but "/SX"
    // matches nothing and is refused as unrecognised.
    const bool match = s.value ? upper.compare(0, name.size(), name) == 0 : upper == name;
    if (!match) continue;
    for (const Switch* earlier : seen) {
      // Entries are compared by address, so "/s" after "/S" counts as the same switch given twice.
      if (earlier == &s) return L"参数重复：" + arg;
    }
    seen.push_back(&s);
    if (s.flag) {
      options.*s.flag = true;
      return {};
    }
    // The value is cut from the original argument, not the upper-cased one, so "/d=D:\Apps" keeps
    // "D:\Apps" as written.
    std::wstring value = arg.substr(name.size());
    if (value.empty()) return L"参数缺少值：" + arg;
    options.*s.value = std::move(value);
    return {};
  }
  return L"无法识别的参数：" + arg;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::wstring>& args) {
  CommandLine result;
  CommandLineOptions& options = result.options;
  std::vector<const Switch*> seen;
  for (const std::wstring& arg : args) {
    std::wstring error = Apply(arg, options, seen);
    if (!error.empty() && result.error.empty()) result.error = std::move(error);
  }
  if (!result.error.empty()) return result;
  // The folder is checked ahead of the /S rule, so "/D=Apps" without /S gets the folder message.
  if (!options.folder.empty() && !IsFullDrivePath(options.folder)) {
    result.error = L"安装文件夹须为带盘符的完整路径：" + options.folder;
  } else if (!options.silent &&
             (!options.folder.empty() || options.closeClient || options.run || !options.logFile.empty())) {
    result.error = L"/D=、/CLOSECLIENT、/RUN、/LOG= 只能与 /S 一起使用";
  }
  return result;
}

}  // namespace qor

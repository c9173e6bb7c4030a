#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "installer/Settings.h"
#include "installer/win/Error.h"
#include "installer/win/WinHttp.h"

namespace qor::installer {

// The connection to the settings server: a WinHTTP session and connection
// kept open between lookups while "connected", closed on Close.
class SettingsConnection {
 public:
  explicit SettingsConnection(ConnectionSettings settings) : settings_(std::move(settings)) {}

  void Open();
  void Close();
  bool Connected() const { return static_cast<bool>(connection_); }

  // Sends one command text (UTF-8) to the provider and returns the
  // "DataValue" column of the rows, in the server's order. Raises Error
  // saying what failed: the server unreachable or silent, credentials
  // refused, the lookup refused (with the server's message), a malformed answer.
  std::vector<std::string> Run(std::string_view commandText);

 private:
  // "设置服务器 <address>/ ": what every failure of the connection starts with.
  std::wstring Server() const;
  // Raise Error(Server() + what), with the cause after it where there is one:
  // the server's message, or the cause of a failed WinHTTP call.
  [[noreturn]] void Fail(std::wstring_view what) const;
  [[noreturn]] void Fail(std::wstring_view what, std::wstring cause, long code = 0) const;
  [[noreturn]] void Fail(std::wstring_view what, const win::Error& cause) const;

  ConnectionSettings settings_;
  win::unique_hinternet session_;
  win::unique_hinternet connection_;
};

}  // namespace qor::installer

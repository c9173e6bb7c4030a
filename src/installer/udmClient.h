#pragma once

#include <optional>
#include <string>

#include "installer/SettingsConnection.h"
#include "installer/ui/MessageDialog.h"

// The settings module: created first at start-up, it switches the install log
// on and reads the options from the settings server.
class TdmClient {
 public:
  // The connection settings of the running executable (its resource 100).
  TdmClient();
  // Other connection settings: a test's server, short time-outs.
  explicit TdmClient(qor::installer::ConnectionSettings settings);
  ~TdmClient();
  TdmClient(const TdmClient&) = delete;
  TdmClient& operator=(const TdmClient&) = delete;

  qor::ui::TbsSkinMessage msgDlg;

  std::wstring FTepVersion;
  int FVerMust = 0;
  std::wstring FTepVersionHandURL;
  std::wstring FTepVersionNewURL;
  // Hex SHA-256 of the current package, "PsVersionSHA256"; empty when the
  // server has none.
  std::wstring FTepVersionSHA256;
  // "PsVersionMust" as stored, before its conversion: the release signature
  // binds the text.
  std::wstring FVerMustText;
  // "PsVersionSignature" (base64), read only when the installer has a
  // release key.
  std::wstring FTepVersionSignature;

  // The install log on, connect, then the options in order (the digest and the
  // signature with the address); the first failure raises and leaves the
  // later fields as they were.
  void DataModuleCreate();
  // With a release key: why the options read must not be downloaded, or
  // nullopt when the publisher signed exactly them. Without one: nullopt.
  std::optional<std::wstring> ReleaseRefusal() const;
  void DataModuleDestroy();
  // The value stored for the key, or empty when the server has no row.
  std::wstring GstOptionCode(const std::wstring& ASysName);
  // The wizard's destruction closes the connection through this.
  void Disconnect();
  bool Connected() const;
  // The settings the module was made with; raises when the executable's
  // resource is broken.
  const qor::installer::ConnectionSettings& Settings() const;

 private:
  qor::installer::SettingsConnection& SQLConn();

  std::optional<qor::installer::ConnectionSettings> settings_;
  std::optional<qor::installer::SettingsConnection> connection_;
};

extern TdmClient* dmClient;

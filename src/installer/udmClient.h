#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/ReleaseTerms.h"
#include "installer/InstalledRelease.h"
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
  // "PsVersionSize" and "PsVersionSerial" as stored: the release signature
  // binds them with the four above.
  std::wstring FTepVersionSize;
  std::wstring FTepVersionSerial;
  // "PsVersionSignature" (base64): the release key's.
  std::wstring FTepVersionSignature;
  // "PsVersionExpires" as stored and "PsVersionTimestamp" (base64): the
  // timestamp key's signature that the release statement is current until
  // then.
  std::wstring FTepVersionExpires;
  std::wstring FTepVersionTimestamp;
  // The signed terms of the release, once CheckRelease passed it: the size
  // the download must have and the serial the installation records. Nothing
  // else read from the server stands for them.
  std::optional<qor::release::ReleaseTerms> FSignedTerms;
  // Where this machine's highest installed serial is kept (a path under
  // HKEY_LOCAL_MACHINE, see InstalledRelease.h); tests point it elsewhere.
  std::wstring FInstalledReleaseKey = qor::installer::kInstalledReleaseKey;

  // The install log on, connect, then the options in order (the digest and the
  // signature with the address); the first failure raises and leaves the
  // later fields as they were.
  void DataModuleCreate();
  // Why the options read must not be downloaded, or nullopt when the
  // release key signed exactly them, the timestamp key countersigned that
  // statement with an expiry not passed yet, and its serial is not below the
  // highest this machine installed; then FSignedTerms holds the signed
  // terms. An installer without both keys refuses every release.
  std::optional<std::wstring> CheckRelease();
  // Part of the commit of the new client (before the commit is final):
  // records the serial of the release that passed CheckRelease as installed
  // on this machine. Raises win::Error with the system's code, which undoes
  // the commit: a client in place whose serial is not recorded would let an
  // older release in again.
  void RecordInstalledRelease() const;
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

#include "installer/udmClient.h"

#include "core/OptionLookup.h"
#include "core/StrToInt.h"
#include "installer/InstallLog.h"
#include "installer/ReleaseCheck.h"
#include "installer/win/Error.h"
#include "installer/win/Strings.h"

TdmClient* dmClient = nullptr;

TdmClient::TdmClient() = default;

TdmClient::TdmClient(qor::installer::ConnectionSettings settings) : settings_(std::move(settings)) {}

TdmClient::~TdmClient() { DataModuleDestroy(); }

qor::installer::SettingsConnection& TdmClient::SQLConn() {
  // The resource is read here rather than at construction, so that a broken
  // resource fails DataModuleCreate (and reaches the error box) after the log
  // is switched on.
  if (!connection_) connection_.emplace(Settings());
  return *connection_;
}

const qor::installer::ConnectionSettings& TdmClient::Settings() const {
  return settings_ ? *settings_ : qor::installer::InstallerSettings();
}

void TdmClient::DataModuleCreate() {
  // Logging is on before anything can fail.
  qor::installer::SetInstallLogging(true);
  SQLConn().Open();
  FTepVersion = GstOptionCode(L"PsVersion");
  FTepVersionNewURL = GstOptionCode(L"PsVersionNewURL");
  // The package's digest goes with its address, before "PsVersionMust": a
  // conversion error there must leave an installable package, and without
  // its digest the download is refused. A server without it is no error here.
  FTepVersionSHA256 = GstOptionCode(L"PsVersionSHA256");
  FTepVersionSize = GstOptionCode(L"PsVersionSize");
  FTepVersionSerial = GstOptionCode(L"PsVersionSerial");
  FTepVersionSignature = GstOptionCode(L"PsVersionSignature");
  FTepVersionExpires = GstOptionCode(L"PsVersionExpires");
  FTepVersionTimestamp = GstOptionCode(L"PsVersionTimestamp");
  FVerMustText = GstOptionCode(L"PsVersionMust");
  const auto value = qor::StrToInt(FVerMustText);
  if (!value) throw qor::win::Error(L"'" + FVerMustText + L"' is not a valid integer value");
  FVerMust = *value;
}

std::optional<std::wstring> TdmClient::CheckRelease() {
  FSignedTerms.reset();
  qor::installer::ReleaseKeys keys;
  std::optional<std::uint64_t> highestInstalled;
  try {
    // A broken settings resource cannot say which keys sign releases, and a
    // registry that cannot be read cannot say which serials were installed:
    // nothing is fetched on their word.
    keys = {Settings().releaseKey, Settings().timestampKey};
    highestInstalled = qor::installer::HighestInstalledSerial(FInstalledReleaseKey);
  } catch (const qor::win::Error& e) {
    return e.Message();
  }
  using qor::win::WideToUtf8;
  const qor::installer::ServedRelease served{
      {WideToUtf8(FTepVersion), WideToUtf8(FTepVersionNewURL), WideToUtf8(FVerMustText), WideToUtf8(FTepVersionSHA256),
       WideToUtf8(FTepVersionSize), WideToUtf8(FTepVersionSerial)},
      WideToUtf8(FTepVersionSignature),
      WideToUtf8(FTepVersionExpires),
      WideToUtf8(FTepVersionTimestamp)};
  auto verdict = qor::installer::CheckRelease(keys, served, qor::installer::UtcNow(), highestInstalled);
  if (!verdict.refusal) FSignedTerms = verdict.terms;
  return std::move(verdict.refusal);
}

void TdmClient::RecordInstalledRelease() const {
  if (FSignedTerms) qor::installer::RecordInstalledSerial(FSignedTerms->serial, FInstalledReleaseKey);
}

void TdmClient::DataModuleDestroy() {
  if (Connected()) Disconnect();
}

std::wstring TdmClient::GstOptionCode(const std::wstring& ASysName) {
  const std::string command = qor::OptionLookupCommand(qor::win::WideToUtf8(ASysName));
  const std::vector<std::string> rows = SQLConn().Run(command);
  return rows.empty() ? std::wstring() : qor::win::Utf8ToWide(rows.front());
}

void TdmClient::Disconnect() {
  if (connection_) connection_->Close();
}

bool TdmClient::Connected() const { return connection_ && connection_->Connected(); }

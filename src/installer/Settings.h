#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ReleaseSignature.h"
#include "installer/win/QorWindows.h"

namespace qor::installer {

// The connection to the settings server and the product's web address: build
// configuration, compiled into the installer as the JSON resource 100. The
// password is never logged or shown.
struct ConnectionSettings {
  std::wstring host;
  WORD port = 0;
  std::wstring protocol;  // "http" or "https"
  std::wstring context;   // "datasnap/"
  std::wstring user;
  std::wstring password;
  std::wstring urlInfoAbout;
  // A server that accepts and never answers must end in an error, not hold
  // start-up (and the merchant) forever.
  DWORD connectTimeoutMs = 15000;
  DWORD sendTimeoutMs = 15000;
  DWORD receiveTimeoutMs = 30000;
  // The most a package of unannounced length may bring before the download
  // fails: 4 GiB unless the build says otherwise.
  std::int64_t maxUnannouncedDownloadBytes = std::int64_t{4} << 30;
  // The publisher's release key ("releasePublicKey", PEM): only a release
  // whose options it signed is downloaded. None: nothing is downloaded, since
  // nothing could be checked.
  std::optional<release::P256PublicKey> releaseKey;
  // The publisher's timestamp key ("timestampPublicKey", PEM): a release is
  // downloaded only while a timestamp it signed says the release statement is
  // current. None: nothing is downloaded.
  std::optional<release::P256PublicKey> timestampKey;
};

// Parses the resource's JSON; raises Error naming the field that is missing
// or wrong. The time-outs, the download limit and the release and timestamp
// keys (strings, empty for none) are optional.
ConnectionSettings ParseSettings(std::string_view json);

// The settings of the running executable, read once from its resource 100.
const ConnectionSettings& InstallerSettings();

}  // namespace qor::installer

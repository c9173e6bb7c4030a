#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qor::installer {

// Where this machine keeps the highest release serial it has installed:
// HKEY_LOCAL_MACHINE\SOFTWARE\ZoQorClient\Installer, value
// "HighestReleaseSerial" (REG_QWORD), in the 64-bit view on 64-bit Windows
// whatever the installer's bitness. The key's rights let SYSTEM and the
// Administrators change it and Users only read it, so that no program of the
// merchant's account can lower it and reopen the door to an older release.
constexpr wchar_t kInstalledReleaseKey[] = L"SOFTWARE\\ZoQorClient\\Installer";

// The serial recorded under the key (a path under HKEY_LOCAL_MACHINE),
// nullopt when none is (nothing installed yet). Raises win::Error, with the
// system's code, when the key or the value cannot be read or the value is not
// a REG_QWORD: a check that cannot know the highest serial refuses.
std::optional<std::uint64_t> HighestInstalledSerial(const std::wstring& key);

// Records the serial unless a higher one is recorded already, creating the
// key with the rights above or setting them on a key that exists. Raises
// win::Error with the system's code.
void RecordInstalledSerial(std::uint64_t serial, const std::wstring& key);

}  // namespace qor::installer

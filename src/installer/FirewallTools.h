#pragma once

#include <string>

// Adds a program to the authorized applications of the Windows Firewall's
// current profile, through the firewall's automation objects by late binding.
// Every failure raises, carrying the system's text.
void AddToWinFirewall(const std::wstring& ApplicationFilename, const std::wstring& NameOnExeptionlist, bool Enabled);

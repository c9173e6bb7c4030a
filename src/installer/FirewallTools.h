#pragma once

#include <functional>
#include <string>

// Adds a program to the authorized applications of the Windows Firewall's
// current profile, through the firewall's automation objects by late binding.
// Every failure raises, carrying the system's text.
void AddToWinFirewall(const std::wstring& ApplicationFilename, const std::wstring& NameOnExeptionlist, bool Enabled);

// Removes the program's entry from the authorized applications of the
// current profile. Every failure raises, carrying the system's text.
void RemoveFromWinFirewall(const std::wstring& ApplicationFilename);

// The installer's own firewall exception for the run: added when made,
// removed when it goes, on every road that leaves its scope (an exception
// included). The installer is a file the merchant's account can replace once
// it has ended: an exception left behind would let any program of that
// account listen through the firewall. A failure of either step is no
// failure of the installation (a stopped service, missing rights).
class RunFirewallException {
 public:
  RunFirewallException(std::wstring applicationFilename, const std::wstring& nameOnExceptionList) noexcept;
  ~RunFirewallException();
  RunFirewallException(const RunFirewallException&) = delete;
  RunFirewallException& operator=(const RunFirewallException&) = delete;

 private:
  std::wstring application_;
};

// Replaces the firewall for RunFirewallException: tests record the calls
// (Wine's firewall objects store nothing). Empty functions restore the
// firewall.
struct FirewallForTesting {
  std::function<void(const std::wstring& application, const std::wstring& name)> add;
  std::function<void(const std::wstring& application)> remove;
};
void SetFirewallForTesting(FirewallForTesting firewall);

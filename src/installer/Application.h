#pragma once

#include <exception>
#include <string>

#include "installer/win/QorWindows.h"

// The application object: its title, the COM apartment of the UI thread, the
// message loop around the main window, termination and the exception handler.
class TApplication {
 public:
  std::wstring Title;
  // Unattended: no box is ever shown; a failure that would show one ends the
  // run instead, which the exit code then reports.
  bool Silent = false;

  // Initialises COM for the calling (UI) thread as a single-threaded apartment.
  void Initialize();
  // Runs the message loop until the main window is destroyed or termination
  // was requested; without a main window (null), until termination.
  void Run(HWND mainForm);
  // Asks the message loop to end; the program ends when control returns to it.
  void Terminate();
  bool Terminated() const;
  // One message box, captioned with the title, stop icon, OK; the text gets a
  // "." when its last character comes after "." in code order. Owned by the
  // UI thread's active window (or else the main window's last active popup),
  // so that nothing behind it can be clicked; unowned when there is none.
  // Silent, no box: the run ends.
  void ShowException(const std::exception& e);
  void ShowException(std::wstring message);
  // Inside a catch block: shows the exception being handled with ShowException.
  void HandleException() noexcept;

  ~TApplication();

 private:
  HWND ErrorBoxOwner() const;

  bool comInitialized_ = false;
  HWND mainForm_ = nullptr;
};

extern TApplication Application;

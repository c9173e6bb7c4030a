#pragma once

#include "installer/win/QorWindows.h"

// Private messages from the download worker to the wizard window; posted only.
constexpr UINT WM_DownProgres = 0x2B11;
constexpr UINT WM_DownEnd = 0x2B12;
constexpr UINT WM_DownError = 0x2B13;

// The download worker: one GET of one address into one file, on its own thread.
class TDownThread {
 public:
  virtual ~TDownThread() = default;
};

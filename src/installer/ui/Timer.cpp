#include "installer/ui/Timer.h"

namespace qor::ui {

Timer::~Timer() {
  if (owner_ && enabled_ && ::IsWindow(owner_)) ::KillTimer(owner_, id_);
}

void Timer::Attach(HWND owner) {
  owner_ = owner;
  Apply();
}

void Timer::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Apply();
}

void Timer::Apply() {
  if (!owner_) return;
  if (enabled_) {
    // Setting it again restarts the interval, as a re-enabled timer does.
    ::SetTimer(owner_, id_, interval_, nullptr);
  } else {
    ::KillTimer(owner_, id_);
  }
}

bool Timer::Fire(WPARAM id) {
  if (id != id_) return false;
  if (OnTimer) OnTimer();
  return true;
}

}  // namespace qor::ui

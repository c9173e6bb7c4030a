#pragma once

#include <functional>

#include "installer/win/QorWindows.h"

namespace qor::ui {

// Where Windows calls into the UI kit (window and subclass procedures, the
// control callbacks they run), failures stop and go to the sink, called
// inside the catch block. The application installs one that shows them in
// its error box; without one they still show, in a plain stop box over the
// active window.
using ExceptionSink = void (*)() noexcept;
void SetExceptionSink(ExceptionSink sink);
// Inside a catch block: hands the failure being handled to the sink.
void ReportCurrentException() noexcept;

void RunGuarded(const std::function<void()>& callback) noexcept;

// The one guard of the kit's message procedures: the handler's answer, or 0
// once what escaped it has been reported.
template <class Handler>
LRESULT GuardedMessage(Handler&& handler) noexcept {
  try {
    return handler();
  } catch (...) {
    ReportCurrentException();
    return 0;
  }
}

}  // namespace qor::ui

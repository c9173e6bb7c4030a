/*
 * Declares unique_any, a move-only owner of one Win32 handle whose closing function and invalid
 * value are template arguments, and type aliases pairing each handle kind with its closer.
 * Destruction, reset and move all close what was held only when it differs from the invalid value.
 * put hands the slot to APIs that write a handle through a pointer.
 */
#pragma once

#include <utility>

#include "installer/win/QorWindows.h"

namespace qor::win {

// The invalid value is T{}, a null pointer for handle types.
struct NullIsInvalid {
  template <typename T>
  static T Value() {
    return T{};
  }
};
// CreateFile and the tool-help snapshot report failure as INVALID_HANDLE_VALUE.
struct MinusOneIsInvalid {
  template <typename T>
  static T Value() {
    return reinterpret_cast<T>(static_cast<LONG_PTR>(-1));
  }
};

// Move-only owner of one Win32 resource. Copying is deleted: a copyable owner
// closes twice.
template <typename T, auto Close, typename InvalidPolicy = NullIsInvalid>
class unique_any {
  // For unique_hfile and unique_hfind a null handle counts as held and -1 as empty; for the other
  // aliases a null handle is empty and -1 counts as held.
  static T Invalid() { return InvalidPolicy::template Value<T>(); }

 public:
  unique_any() = default;
  explicit unique_any(T value) : value_(value) {}
  unique_any(const unique_any&) = delete;
  unique_any& operator=(const unique_any&) = delete;
  unique_any(unique_any&& other) noexcept : value_(other.release()) {}
  unique_any& operator=(unique_any&& other) noexcept {
    // Moving into itself is skipped.
    if (this != &other) reset(other.release());
    return *this;
  }
  ~unique_any() { reset(); }

  T get() const { return value_; }
  explicit operator bool() const { return value_ != Invalid(); }
  T release() { return std::exchange(value_, Invalid()); }
  void reset() { reset(Invalid()); }
  // The new value is stored before the old one is closed, so the owner never holds a handle that
  // is already closed.
  void reset(T value) {
    const T old = std::exchange(value_, value);
    if (old != Invalid()) Close(old);
  }
  // For out-parameters of the API: frees what is held, then hands out the slot.
  T* put() {
    reset();
    return &value_;
  }

 private:
  // A default-made owner starts empty under its own policy, so its destructor closes nothing.
  T value_ = Invalid();
};

namespace detail {
// These drop the return value so that each closer fits the one-argument call reset makes, since a
// destructor cannot report a failure.
inline void CloseHandleIgnoringResult(HANDLE h) { ::CloseHandle(h); }
inline void RegCloseKeyIgnoringResult(HKEY k) { ::RegCloseKey(k); }
inline void FreeLibraryIgnoringResult(HMODULE m) { ::FreeLibrary(m); }
inline void DeleteObjectIgnoringResult(HGDIOBJ o) { ::DeleteObject(o); }
inline void DestroyIconIgnoringResult(HICON i) { ::DestroyIcon(i); }
inline void DestroyWindowIgnoringResult(HWND w) { ::DestroyWindow(w); }
inline void GlobalFreeIgnoringResult(HGLOBAL g) { ::GlobalFree(g); }
inline void FreeSidIgnoringResult(PSID s) { ::FreeSid(s); }
inline void DeleteDcIgnoringResult(HDC dc) { ::DeleteDC(dc); }
inline void FindCloseIgnoringResult(HANDLE f) { ::FindClose(f); }
inline void LocalFreeIgnoringResult(HLOCAL m) { ::LocalFree(m); }
}  // namespace detail

using unique_handle = unique_any<HANDLE, detail::CloseHandleIgnoringResult>;
using unique_hfile = unique_any<HANDLE, detail::CloseHandleIgnoringResult, MinusOneIsInvalid>;
using unique_hkey = unique_any<HKEY, detail::RegCloseKeyIgnoringResult>;
using unique_hmodule = unique_any<HMODULE, detail::FreeLibraryIgnoringResult>;
using unique_hgdiobj = unique_any<HGDIOBJ, detail::DeleteObjectIgnoringResult>;
using unique_hfont = unique_any<HFONT, detail::DeleteObjectIgnoringResult>;
using unique_hbrush = unique_any<HBRUSH, detail::DeleteObjectIgnoringResult>;
using unique_hbitmap = unique_any<HBITMAP, detail::DeleteObjectIgnoringResult>;
using unique_hicon = unique_any<HICON, detail::DestroyIconIgnoringResult>;
using unique_hwnd = unique_any<HWND, detail::DestroyWindowIgnoringResult>;
using unique_hglobal = unique_any<HGLOBAL, detail::GlobalFreeIgnoringResult>;
using unique_sid = unique_any<PSID, detail::FreeSidIgnoringResult>;
using unique_hdc = unique_any<HDC, detail::DeleteDcIgnoringResult>;
using unique_hfind = unique_any<HANDLE, detail::FindCloseIgnoringResult, MinusOneIsInvalid>;
using unique_hlocal = unique_any<HLOCAL, detail::LocalFreeIgnoringResult>;

}  // namespace qor::win

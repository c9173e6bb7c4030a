/*
 * Owns one COM interface pointer and releases it exactly once: on reset, on reassignment or at
 * destruction. A move hands the pointer over and leaves the source empty. put and put_void release
 * whatever is held before exposing the slot to a call's out-parameter, so refilling a com_ptr
 * never leaks the old reference.
 */
#pragma once

#include <utility>

#include "installer/win/QorWindows.h"

#include <unknwn.h>

namespace qor::win {

// Holds one COM reference and releases it; move-only.
template <typename T>
class com_ptr {
 public:
  com_ptr() = default;
  com_ptr(const com_ptr&) = delete;
  com_ptr& operator=(const com_ptr&) = delete;
  com_ptr(com_ptr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  com_ptr& operator=(com_ptr&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  ~com_ptr() { reset(); }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() {
    if (p_) std::exchange(p_, nullptr)->Release();
  }
  T** put() {
    reset();
    return &p_;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }

  template <typename U>
  HRESULT As(REFIID iid, com_ptr<U>& out) const {
    return p_->QueryInterface(iid, out.put_void());
  }

 private:
  T* p_ = nullptr;
};

}  // namespace qor::win

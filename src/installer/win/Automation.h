#pragma once

#include <initializer_list>
#include <string>

#include "installer/win/ComPtr.h"
#include "installer/win/QorWindows.h"

#include <oaidl.h>

namespace qor::win {

// A VARIANT that clears itself.
class Variant {
 public:
  Variant() { ::VariantInit(&v_); }
  explicit Variant(const std::wstring& text);
  explicit Variant(long value);
  static Variant Bool(bool value);
  explicit Variant(IDispatch* object);  // takes a new reference
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  Variant(Variant&& other) noexcept;
  ~Variant() { ::VariantClear(&v_); }
  VARIANT* get() { return &v_; }
  const VARIANT* get() const { return &v_; }

 private:
  VARIANT v_;
};

// Late binding through IDispatch only: names are resolved at run time, no type
// library is read. Every failure raises Error with the system's text.
class AutomationObject {
 public:
  static AutomationObject Create(const wchar_t* progId);
  explicit AutomationObject(com_ptr<IDispatch> dispatch) : dispatch_(std::move(dispatch)) {}

  AutomationObject GetDispatch(const wchar_t* name) const;
  void Put(const wchar_t* name, Variant value) const;
  void Call(const wchar_t* name, std::initializer_list<const Variant*> args) const;
  IDispatch* get() const { return dispatch_.get(); }

 private:
  DISPID IdOf(const wchar_t* name) const;
  Variant Invoke(const wchar_t* name, WORD flags, DISPPARAMS& params) const;
  com_ptr<IDispatch> dispatch_;
};

}  // namespace qor::win

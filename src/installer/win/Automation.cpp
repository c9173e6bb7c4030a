/*
 * Wraps VARIANT ownership and late-bound IDispatch calls. Create resolves a ProgID to a live
 * object. Put, Call and GetDispatch build DISPPARAMS and go through Invoke, which looks up the
 * member's DISPID by name on every call and turns failures into Error.
 */
#include "installer/win/Automation.h"

#include <vector>

#include "installer/win/Error.h"

namespace qor::win {

Variant::Variant(const std::wstring& text) : Variant() {
  v_.vt = VT_BSTR;
  // Allocated with an explicit length, so embedded nulls survive; VariantClear frees the BSTR.
  v_.bstrVal = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

Variant::Variant(long value) : Variant() {
  v_.vt = VT_I4;
  v_.lVal = value;
}

Variant Variant::Bool(bool value) {
  Variant v;
  v.v_.vt = VT_BOOL;
  v.v_.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

Variant::Variant(IDispatch* object) : Variant() {
  v_.vt = VT_DISPATCH;
  v_.pdispVal = object;
  // The AddRef is balanced by the Release that VariantClear performs in the destructor.
  if (object) object->AddRef();
}

Variant::Variant(Variant&& other) noexcept : Variant() {
  v_ = other.v_;
  ::VariantInit(&other.v_);
}

AutomationObject AutomationObject::Create(const wchar_t* progId) {
  CLSID clsid;
  ThrowIfFailed(::CLSIDFromProgID(progId, &clsid), std::wstring(L"无法创建对象 ") + progId);
  com_ptr<IDispatch> dispatch;
  // The object may come from a DLL in this process or from a separate server process.
  ThrowIfFailed(::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                   dispatch.put_void()),
                std::wstring(L"无法创建对象 ") + progId);
  return AutomationObject(std::move(dispatch));
}

DISPID AutomationObject::IdOf(const wchar_t* name) const {
  DISPID id = DISPID_UNKNOWN;
  // GetIDsOfNames takes a non-const array of names, though it only reads them.
  auto* names = const_cast<LPOLESTR>(name);
  ThrowIfFailed(dispatch_->GetIDsOfNames(IID_NULL, &names, 1, LOCALE_USER_DEFAULT, &id), name);
  return id;
}

Variant AutomationObject::Invoke(const wchar_t* name, WORD flags, DISPPARAMS& params) const {
  const DISPID id = IdOf(name);
  Variant result;
  EXCEPINFO exception{};
  const HRESULT hr =
      dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result.get(), &exception, nullptr);
  if (hr == DISP_E_EXCEPTION) {
    // Servers may leave the description to be filled in on demand.
    if (exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
    std::wstring text = exception.bstrDescription ? exception.bstrDescription : L"";
    // The error code prefers scode, then wCode, and falls back to the DISP_E_EXCEPTION result
    // itself.
    const long code = exception.scode ? exception.scode : exception.wCode ? exception.wCode : hr;
    ::SysFreeString(exception.bstrSource);
    ::SysFreeString(exception.bstrDescription);
    ::SysFreeString(exception.bstrHelpFile);
    // Without a description, the message comes from the code alone.
    throw Error(name, text.empty() ? HresultCause(code) : CauseText(text, HresultText(code)), code);
  }
  ThrowIfFailed(hr, name);
  return result;
}

AutomationObject AutomationObject::GetDispatch(const wchar_t* name) const {
  DISPPARAMS none{};
  Variant value = Invoke(name, DISPATCH_PROPERTYGET, none);
  // Anything other than a non-null object, including VT_EMPTY, is reported as not an object.
  if (value.get()->vt != VT_DISPATCH || !value.get()->pdispVal) throw Error(FailureText(name, L"不是对象"));
  com_ptr<IDispatch> object;
  ThrowIfFailed(value.get()->pdispVal->QueryInterface(IID_IDispatch, object.put_void()), name);
  return AutomationObject(std::move(object));
}

void AutomationObject::Put(const wchar_t* name, Variant value) const {
  DISPID named = DISPID_PROPERTYPUT;
  // A property put needs its single argument named DISPID_PROPERTYPUT.
  DISPPARAMS params{value.get(), &named, 1, 1};
  Invoke(name, DISPATCH_PROPERTYPUT, params);
}

void AutomationObject::Call(const wchar_t* name, std::initializer_list<const Variant*> args) const {
  // IDispatch takes its arguments last to first.
  std::vector<VARIANT> reversed;
  // The vector holds shallow copies: the Variants in args still own their contents and are never
  // cleared here. Call(L"X", {&a, &b}) passes rgvarg as {b, a}.
  for (auto it = std::rbegin(args); it != std::rend(args); ++it) reversed.push_back(*(*it)->get());
  DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  Invoke(name, DISPATCH_METHOD, params);
}

}  // namespace qor::win

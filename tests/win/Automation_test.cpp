/*
 * Tests the automation wrapper against Recorder, a hand-written IDispatch that appends one journal
 * line per put, property get and method call, and one per final release. Each property get returns
 * a fresh Recorder named after the member, so chained GetDispatch calls create temporaries whose
 * release order the journal records. The first test checks how each Variant kind reaches Invoke
 * and that every object is released in reverse order of creation; the second checks that an
 * unknown name and a raised automation exception become Error codes and messages, with every
 * object still released.
 */
#include "installer/win/Automation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/win/Error.h"

using qor::win::AutomationObject;
using qor::win::com_ptr;
using qor::win::Variant;

namespace {

// An automation object that writes down every call it gets, hands out a new
// object for every property read, and notes its own final release. The member
// "Refused" is unknown to it; "Fails" raises an automation exception.
class Recorder final : public IDispatch {
 public:
  Recorder(std::vector<std::wstring>& journal, std::wstring name) : journal_(journal), name_(std::move(name)) {}

  static com_ptr<IDispatch> Make(std::vector<std::wstring>& journal, const std::wstring& name) {
    com_ptr<IDispatch> object;
    *object.put() = new Recorder(journal, name);
    return object;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    // Only IUnknown and IDispatch are answered, both with the same pointer.
    if (iid != IID_IUnknown && iid != IID_IDispatch) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    *out = static_cast<IDispatch*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The line is journaled before delete, so the journal vector must outlive every Recorder.
    const ULONG left = --references_;
    if (left == 0) {
      journal_.push_back(L"release " + name_);
      delete this;
    }
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    // Only single-name lookups succeed; Refused fails here, before any Invoke.
    if (count != 1 || std::wstring(names[0]) == L"Refused") return DISP_E_UNKNOWNNAME;
    members_.push_back(names[0]);
    // Ids are one-based positions in members_: the first name gets 1, and a repeated name gets a
    // new id each time.
    ids[0] = static_cast<DISPID>(members_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT*) override {
    // at() throws for an id this object never handed out.
    const std::wstring& member = members_.at(static_cast<std::size_t>(id - 1));
    if (member == L"Fails") {
      // Only scode and the description are filled; the wrapper is expected to build its message
      // from the member name, this text and the code.
      exception->scode = E_ACCESSDENIED;
      exception->bstrDescription = ::SysAllocString(L"拒绝访问");
      return DISP_E_EXCEPTION;
    }
    std::wstring entry = name_ + L"." + member;
    // Flags are compared exactly, so a combined get-or-method flag would journal no kind at all.
    if (flags == DISPATCH_PROPERTYPUT) {
      entry += L" put";
      // A property put must name its argument DISPID_PROPERTYPUT; otherwise the line is marked and
      // no longer matches the expected journal.
      if (params->cNamedArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) entry += L" unnamed!";
    } else if (flags == DISPATCH_PROPERTYGET) {
      entry += L" get";
      result->vt = VT_DISPATCH;
      // The child's single reference goes to the caller through result.
      result->pdispVal = new Recorder(journal_, member);
    } else if (flags == DISPATCH_METHOD) {
      entry += L" call";
    }
    // COM passes rgvarg in reverse order; with at most one argument here the order does not show.
    for (UINT i = 0; i < params->cArgs; ++i) entry += Describe(params->rgvarg[i]);
    journal_.push_back(entry);
    return S_OK;
  }

 private:
  static std::wstring Describe(const VARIANT& v) {
    switch (v.vt) {
      case VT_BSTR:
        return L" string:" + std::wstring(v.bstrVal);
      case VT_I4:
        return L" int32:" + std::to_wstring(v.lVal);
      case VT_BOOL:
        // VARIANT_TRUE is -1, so true journals as bool:-1.
        return L" bool:" + std::to_wstring(v.boolVal);
      case VT_DISPATCH:
        return L" object";
      default:
        return L" vt" + std::to_wstring(v.vt);
    }
  }

  std::vector<std::wstring>& journal_;
  std::wstring name_;
  std::vector<std::wstring> members_;
  ULONG references_ = 1;
};

TEST(AutomationObject, PassesEachValueKindAndReleasesEveryObject) {
  std::vector<std::wstring> journal;
  {
    const AutomationObject root(Recorder::Make(journal, L"root"));
    const AutomationObject record(Recorder::Make(journal, L"record"));
    record.Put(L"Name", Variant(std::wstring(L"Zomo营养餐PC版安装")));
    record.Put(L"Scope", Variant(0L));
    record.Put(L"Enabled", Variant::Bool(true));
    record.Put(L"Enabled", Variant::Bool(false));
    // The argument carries record as an object value; the journal shows only its kind.
    const Variant argument(record.get());
    // Each GetDispatch yields a temporary destroyed at the end of the full expression in reverse
    // order of creation, so CurrentProfile is released before LocalPolicy.
    root.GetDispatch(L"LocalPolicy").GetDispatch(L"CurrentProfile").Call(L"Add", {&argument});
  }
  const std::vector<std::wstring> expected = {
      L"record.Name put string:Zomo营养餐PC版安装",
      L"record.Scope put int32:0",
      L"record.Enabled put bool:-1",
      L"record.Enabled put bool:0",
      L"root.LocalPolicy get",
      L"LocalPolicy.CurrentProfile get",
      L"CurrentProfile.Add call object",
      L"release CurrentProfile",
      L"release LocalPolicy",
      L"release record",
      L"release root",
  };
  // record goes before root because locals are destroyed in reverse order of declaration.
  EXPECT_EQ(journal, expected);
}

TEST(AutomationObject, FailuresCarryTheirTextAndStillReleaseEverything) {
  std::vector<std::wstring> journal;
  {
    const AutomationObject root(Recorder::Make(journal, L"root"));
    try {
      // The unknown member fails at name lookup, so no put line is journaled, yet LocalPolicy is
      // still released.
      root.GetDispatch(L"LocalPolicy").Put(L"Refused", Variant(1L));
      ADD_FAILURE() << "an unknown member was accepted";
    } catch (const qor::win::Error& e) {
      EXPECT_EQ(e.Code(), static_cast<long>(DISP_E_UNKNOWNNAME));
      EXPECT_NE(e.Message().find(L"Refused"), std::wstring::npos);
    }
    try {
      root.GetDispatch(L"Profile").Call(L"Fails", {});
      ADD_FAILURE() << "a raising method was taken as done";
    } catch (const qor::win::Error& e) {
      EXPECT_EQ(e.Code(), static_cast<long>(E_ACCESSDENIED));
      // Exact text: the member name, the exception's description, then the code in hexadecimal.
      EXPECT_EQ(e.Message(), L"Fails：拒绝访问 (0x80070005)");
    }
  }
  EXPECT_EQ(journal, (std::vector<std::wstring>{L"root.LocalPolicy get", L"release LocalPolicy", L"root.Profile get",
                                                L"release Profile", L"release root"}));
}

}  // namespace

#include "installer/ui/ControlName.h"

namespace qor::ui {

void SetControlName(HWND control, const wchar_t* name) {
  // One reference per distinct name for the life of the process: dialogs are
  // created again and again, and adding the atom each time would pile up
  // references that nothing releases.
  ATOM atom = ::GlobalFindAtomW(name);
  if (!atom) atom = ::GlobalAddAtomW(name);
  ::SetPropW(control, L"QorName", reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(atom)));
}

}  // namespace qor::ui

// Test library that another test library imports from: it must be found in
// the importing library's own folder.
#include <windows.h>

extern "C" __declspec(dllexport) HRESULT QorDependencyResult() { return S_OK; }

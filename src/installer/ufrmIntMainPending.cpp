// Bodies still to be written by the work in progress on the other units; each
// piece of work deletes the stubs it replaces, and this file goes with the last.
#include "installer/ufrmIntMain.h"
#include "installer/ui/DirectoryDialog.h"

bool qor::ui::DirectoryDialog::Execute() { return false; }

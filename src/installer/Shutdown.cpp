/*
 * Frees both start-up globals and nulls them in the order the header gives, then the run folders.
 */
#include "installer/Shutdown.h"

#include "installer/udmClient.h"
#include "installer/ufrmIntMain.h"

void ShutDown() {
  delete frmIntMain;
  frmIntMain = nullptr;
  delete dmClient;
  dmClient = nullptr;
  FinalizeRunFolders();
}

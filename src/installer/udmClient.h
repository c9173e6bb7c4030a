#pragma once

#include <string>

#include "installer/ui/MessageDialog.h"

// The settings module: created first at start-up, it switches the install log
// on and reads the options from the settings server.
class TdmClient {
 public:
  TdmClient();
  ~TdmClient();
  TdmClient(const TdmClient&) = delete;
  TdmClient& operator=(const TdmClient&) = delete;

  qor::ui::TbsSkinMessage msgDlg;

  std::wstring FTepVersion;
  int FVerMust = 0;
  std::wstring FTepVersionHandURL;
  std::wstring FTepVersionNewURL;
  int FISWriteLog = 0;
  // Hex SHA-256 of the current package, "PsVersionSHA256"; empty when the
  // server has none.
  std::wstring FTepVersionSHA256;

  void DataModuleCreate();
  void DataModuleDestroy();
  // Closes the connection to the settings server.
  void Disconnect();
};

extern TdmClient* dmClient;

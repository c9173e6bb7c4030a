#pragma once

#include <string>

// The settings module: created first at start-up, it switches the install log
// on and reads the options from the settings server.
class TdmClient {
 public:
  TdmClient();
  ~TdmClient();
  TdmClient(const TdmClient&) = delete;
  TdmClient& operator=(const TdmClient&) = delete;

  std::wstring FTepVersion;
  int FVerMust = 0;
  std::wstring FTepVersionHandURL;
  std::wstring FTepVersionNewURL;
  int FISWriteLog = 0;

  void DataModuleCreate();
  void DataModuleDestroy();
};

extern TdmClient* dmClient;

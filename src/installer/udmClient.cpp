#include "installer/udmClient.h"

TdmClient* dmClient = nullptr;

TdmClient::TdmClient() = default;

TdmClient::~TdmClient() { DataModuleDestroy(); }

void TdmClient::DataModuleCreate() {
  // Logging is on before anything can fail.
  FISWriteLog = 1;
}

void TdmClient::DataModuleDestroy() {}

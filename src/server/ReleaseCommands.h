#pragma once

#include <string>

#include "server/CommandLine.h"
#include "server/Releases.h"

namespace qor::server {

// The operator's release commands, given their arguments (after the
// command's name); each prints what it did on stdout and returns the exit
// status. Bad arguments raise std::invalid_argument.

// qor-settings publish: the line that names the package, its serial, digest
// and expiry.
void PrintPublished(const std::string& package, const SignedRelease& release);
// qor-settings resign --key KEYFILE [--valid-days N] [--db DB]
int ResignCommand(const CommandLine& line);
// qor-settings rollback --to SERIAL --key KEYFILE [--valid-days N] [--db DB]
int RollbackCommand(const CommandLine& line);
// qor-settings releases [--db DB]: the history, oldest first, one
// tab-separated line each under a header line.
int ReleasesCommand(const CommandLine& line);

// Signatures are valid this many days unless --valid-days says otherwise.
constexpr char kDefaultValidDays[] = "30";

}  // namespace qor::server

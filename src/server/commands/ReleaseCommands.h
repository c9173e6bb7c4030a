#pragma once

#include "server/config/CommandLine.h"

namespace qor::server {

// The operator's release and key commands, given their arguments (after the
// command's name); each prints what it did on stdout and returns the exit
// status. Bad arguments raise std::invalid_argument.

// qor-settings publish PACKAGE.zip --url URL --version V [--must N]
//   [--key RELEASE_KEY [PASSPHRASE]] [--timestamp-key KEY [--valid-hours N]] [--db DB]
int PublishCommand(const CommandLine& line);
// qor-settings timestamp --key TIMESTAMP_KEY --release-public-key RELEASE_KEY.pub
//   [--valid-hours N] [--db DB]
int TimestampCommand(const CommandLine& line);
// qor-settings rollback --to SERIAL --key TIMESTAMP_KEY --release-public-key
//   RELEASE_KEY.pub [--valid-hours N] [--db DB]
int RollbackCommand(const CommandLine& line);
// qor-settings releases [--db DB]: the history, oldest first, one
// tab-separated line each under a header line.
int ReleasesCommand(const CommandLine& line);
// qor-settings keygen KEYFILE [--role release|timestamp] [PASSPHRASE]
int KeygenCommand(const CommandLine& line);

}  // namespace qor::server

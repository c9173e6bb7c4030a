#pragma once

#include <string>

#include "server/config/CommandLine.h"
#include "server/release/ReleaseKey.h"

namespace qor::server {

// Where a command takes the release key's passphrase from, never the command
// line itself (other users see it in the process list, the shell keeps it):
// --passphrase-fd N, one line read from the open descriptor N (a pipe from a
// password manager, say); --passphrase-file FILE, its first line (a file
// only its owner may read); or else the terminal, asked without echo. The
// line's end is not part of it.
PassphraseSource PassphraseFrom(const CommandLine& line);

// The passphrase for a new release key: from the descriptor or the file as
// above, or asked twice on the terminal, the two answers the same.
std::string NewPassphrase(const CommandLine& line);

}  // namespace qor::server

#pragma once

#include "core/ZipIo.h"

namespace qor::zip {

// Extracts every entry in archive order into the sink, creating folders and
// overwriting files, one entry at a time through fixed buffers: memory stays
// bounded whatever the archive's size. The whole archive is checked first
// (names, methods, headers), so an unsafe or malformed archive is refused
// before anything is written; each entry's size and CRC-32 are verified as it
// is written. Entries marked as symbolic links become plain files holding the
// link text: the sink can only make files and folders.
void ExtractZipFile(InputSource& archive, ExtractSink& target, const NameDecoder& legacyNames,
                    const ProgressCallback& progress);

}  // namespace qor::zip

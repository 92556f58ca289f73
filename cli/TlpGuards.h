// TLP files that the framework's TLP reader crashes on or reads into the wrong graphs, found by
// scanning the text before the reader sees it.
#ifndef TALVEX_CLI_TLPGUARDS_H
#define TALVEX_CLI_TLPGUARDS_H

#include <string>

namespace talvex_cli {

// Why the reader must not be given these bytes of a TLP file; empty when nothing is known to go
// wrong. Compressed bytes are left to the reader.
std::string tlpReaderHazard(const std::string& bytes);

} // namespace talvex_cli

#endif

/*
 * Ties a folder on disk to the lifetime of an object.
 */
#include "TempFolder.h"

#include <stdlib.h>

namespace talvex_test {

TempFolder::TempFolder(const std::string& prefix) {
  // mkdtemp replaces the six X's in place, so pattern then holds the real name.
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  if (mkdtemp(pattern.data()) != nullptr)
    folder = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  if (!folder.empty())
    std::filesystem::remove_all(folder, ignored);
}

} // namespace talvex_test

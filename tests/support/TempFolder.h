// A fresh folder under the system's temporary folder, removed with everything in it.
#ifndef TALVEX_TESTS_TEMPFOLDER_H
#define TALVEX_TESTS_TEMPFOLDER_H

#include <filesystem>
#include <string>

namespace talvex_test {

class TempFolder {
public:
  // The folder's name starts with `prefix`; path() is empty when it could not be made.
  explicit TempFolder(const std::string& prefix);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return folder; }

private:
  std::filesystem::path folder;
};

} // namespace talvex_test

#endif

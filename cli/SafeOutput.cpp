/*
 * Replaces a file in two steps: the full contents go to a temporary file first, and a later call
 * puts them in place, so that a caller can read the copy back in between. PendingFile::write
 * settles whether the target is renamed onto or written directly, and commit follows that choice.
 * Failures come back as false or null with a text built from errno, which has to be read before
 * another call changes it. saveFile runs both steps in a row, while checkTargetFolder only looks
 * at the path.
 */
#include "SafeOutput.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvex_cli {

namespace fs = std::filesystem;

namespace {

std::string reason() {
  return std::strerror(errno);
}

bool writeAll(int descriptor, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(descriptor, bytes.data() + done, bytes.size() - done);
    // A signal can interrupt the call before any byte is written; that is no failure, so the same
    // range is tried again. A short write goes on where it stopped: 4 of 10 bytes written leaves 6
    // from offset 4.
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

// The mask can only be read by setting it, so it is put back at once. A mask of 022 gives 0644.
mode_t creationMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// A target that is a device or a pipe is written where it is: renaming onto it would replace
// the device node itself.
bool isSpecial(const std::string& target) {
  struct stat status;
  return stat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
}

// The file to replace: a symbolic link is followed, so that the link stays and its file changes.
std::string resolvedTarget(const std::string& target) {
  std::error_code failure;
  if (fs::is_symlink(target, failure)) {
    fs::path resolved = fs::weakly_canonical(target, failure);
    if (!failure)
      return resolved.string();
  }
  return target;
}

std::string temporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder && *folder ? folder : "/tmp";
}

} // namespace

PendingFile::PendingFile(std::string target, std::string temporary, const std::string& bytes,
                         bool inPlace)
    : target(std::move(target)), temporary(std::move(temporary)), bytes(bytes), inPlace(inPlace),
      abortRemoval(this->temporary) {}

std::unique_ptr<PendingFile> PendingFile::write(const std::string& target, const std::string& bytes,
                                                const std::string& extension, std::string& error) {
  const bool toStandardOutput = target == "-";
  const std::string file = toStandardOutput ? target : resolvedTarget(target);
  const bool inPlace = toStandardOutput || isSpecial(file);
  const fs::path path(file);
  // Beside the target, so that the rename stays on one file system; in the temporary folder
  // when the target is written in place.
  fs::path folder = inPlace ? fs::path(temporaryFolder()) : path.parent_path();
  if (folder.empty())
    folder = ".";
  const std::string suffix =
      "-" + (toStandardOutput ? "stdout." + extension : path.filename().string());
  std::string name = (folder / ".talvex-XXXXXX").string() + suffix;
  std::vector<char> pattern(name.begin(), name.end());
  pattern.push_back('\0');
  // The suffix length tells where the six X's end: "out/a.tlp" gives "out/.talvex-XXXXXX-a.tlp"
  // with a suffix of 6. The call overwrites the X's, hence the writable copy.
  const int descriptor = mkstemps(pattern.data(), static_cast<int>(suffix.size()));
  if (descriptor < 0) {
    error = reason();
    return nullptr;
  }
  // From here on the object owns the temporary file, so each early return below also removes it.
  std::unique_ptr<PendingFile> pending(
      new PendingFile(file, std::string(pattern.data()), bytes, inPlace));

  struct stat old;
  // mkstemps creates the file for its owner alone. A replaced file passes on its permissions;
  // fchmod ignores the umask, so creationMode applies it by hand.
  const mode_t mode =
      !inPlace && stat(file.c_str(), &old) == 0 ? (old.st_mode & 07777) : creationMode();
  bool written =
      fchmod(descriptor, mode) == 0 && writeAll(descriptor, bytes) && fsync(descriptor) == 0;
  if (!written)
    error = reason();
  // The descriptor is closed in either case, but an earlier failure keeps its own reason.
  if (close(descriptor) != 0 && written) {
    error = reason();
    written = false;
  }
  if (!written)
    return nullptr;
  return pending;
}

PendingFile::~PendingFile() {
  // In-place writing leaves the temporary file behind even on success; after a rename its name is
  // gone.
  if (!committed || inPlace)
    unlink(temporary.c_str());
}

bool PendingFile::commit(std::string& error) {
  if (!inPlace) {
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
      error = reason();
      return false;
    }
    committed = true;
    // The rename itself reaches the disk with its folder.
    const std::string folder = fs::path(target).parent_path().string();
    const int directory = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (directory >= 0) {
      fsync(directory);
      close(directory);
    }
    return true;
  }
  const bool toStandardOutput = target == "-";
  const int descriptor =
      toStandardOutput ? STDOUT_FILENO : open(target.c_str(), O_WRONLY | O_TRUNC);
  if (descriptor < 0) {
    error = reason();
    return false;
  }
  bool written = writeAll(descriptor, bytes);
  if (!written)
    error = reason();
  // Standard output stays open for the rest of the program.
  if (!toStandardOutput && close(descriptor) != 0 && written) {
    error = reason();
    written = false;
  }
  committed = written;
  return written;
}

bool saveFile(const std::string& target, const std::string& bytes, std::string& error) {
  std::unique_ptr<PendingFile> pending = PendingFile::write(target, bytes, "", error);
  return pending && pending->commit(error);
}

std::string checkTargetFolder(const std::string& target) {
  if (target == "-")
    return "";
  const fs::path folder = fs::path(target).parent_path();
  std::error_code status;
  // A bare file name has an empty parent, the current folder, and passes both folder checks.
  if (!folder.empty() && fs::exists(folder, status) && !fs::is_directory(folder, status))
    return "'" + folder.string() + "' is not a folder";
  if (!folder.empty() && !fs::is_directory(folder, status))
    return "folder '" + folder.string() + "' does not exist";
  if (fs::is_directory(target, status))
    return "it is a folder";
  return "";
}

} // namespace talvex_cli

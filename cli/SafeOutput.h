// Saving files so that a failed or interrupted save never leaves a broken file and never
// destroys what was there: the bytes go to a temporary file in the target's folder, every write,
// the flush to disk and the close are checked, and only then is the file renamed into place.
#ifndef TALVEX_CLI_SAFEOUTPUT_H
#define TALVEX_CLI_SAFEOUTPUT_H

#include "Interrupt.h"

#include <memory>
#include <string>

namespace talvex_cli {

// A complete copy of the new contents of `target`, waiting to replace it.
class PendingFile {
public:
  // Writes `bytes` to a temporary file; null with `error` set (the reason) when that fails.
  // `target` "-" stands for standard output. The temporary file's name ends with the target's
  // name (standard output: with `extension`), so that the name tells its format. `bytes` must
  // outlive the object.
  static std::unique_ptr<PendingFile> write(const std::string& target, const std::string& bytes,
                                            const std::string& extension, std::string& error);
  ~PendingFile(); // removes the temporary file unless it was committed
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // The temporary file, complete, for reading back.
  const std::string& path() const { return temporary; }

  // Puts the contents in place: renames the temporary file onto the target, or, for standard
  // output and targets that are not regular files (a device, a pipe), writes the bytes there.
  // False with `error` set when that fails; the target then keeps its old contents where it is
  // a regular file.
  bool commit(std::string& error);

private:
  PendingFile(std::string target, std::string temporary, const std::string& bytes, bool inPlace);

  std::string target;
  std::string temporary;
  const std::string& bytes;
  bool inPlace; // written to the target itself, not renamed onto it
  bool committed = false;
  AbortRemoval abortRemoval;
};

// Writes `bytes` to `target` safely; false with `error` set when that fails.
bool saveFile(const std::string& target, const std::string& bytes, std::string& error);

// Checked before a run so that a long layout is not lost to a mistyped output path; empty when
// the file can be written as far as can be told without writing it.
std::string checkTargetFolder(const std::string& target);

} // namespace talvex_cli

#endif

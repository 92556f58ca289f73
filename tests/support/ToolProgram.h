// The built `talvex` program run from a test: in a folder, with arguments, standard input from a
// file, and what it printed and its exit status afterwards.
#ifndef TALVEX_TESTS_TOOLPROGRAM_H
#define TALVEX_TESTS_TOOLPROGRAM_H

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace talvex_test {

struct ProgramRun {
  int status = -1; // the exit status; -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs the tool in `folder`; standard input comes from `input` (a path relative to the folder),
// standard output and standard error are captured.
ProgramRun runTool(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                   const std::string& input = "/dev/null");

// Runs a shell command in `folder`, capturing its outputs in the same way.
ProgramRun runShell(const std::filesystem::path& folder, const std::string& command);

// `text` quoted for the shell.
std::string shellQuoted(const std::string& text);

std::string readFile(const std::filesystem::path& file);
std::vector<std::string> linesOf(const std::string& text);
bool hasLine(const std::string& text, const std::string& line);

// A test in a temporary folder of its own, with the host loaded, that runs the tool there.
class ToolFolderTest : public ::testing::Test {
protected:
  explicit ToolFolderTest(const std::string& prefix) : folder(prefix) {}
  void SetUp() override;

  ProgramRun tool(const std::vector<std::string>& arguments) { return runTool(dir, arguments); }
  ProgramRun shell(const std::string& command) { return runShell(dir, command); }
  void write(const std::string& name, const std::string& bytes);
  // Whether a temporary file of the tool's saves is left in the folder.
  bool leftoverTemporaryFiles() const;

  TempFolder folder;
  const std::filesystem::path& dir = folder.path();
};

} // namespace talvex_test

#endif

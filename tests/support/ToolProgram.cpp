/*
 * Runs command lines through the system shell and hands back exit status and output as text for
 * tests to inspect. runTool quotes the tool's path and arguments and passes the line to runShell,
 * which captures both streams in files inside the working folder and removes them after reading.
 */
#include "ToolProgram.h"

#include "Host.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace talvex_test {

// A single quote cannot be escaped inside single quotes, so it closes them, adds \' and reopens
// them: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text) {
  std::string result = "'";
  for (char c : text)
    result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return result + "'";
}

// A file that cannot be opened reads as empty text.
std::string readFile(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  std::stringstream text;
  text << stream.rdbuf();
  return text.str();
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);)
    lines.push_back(line);
  return lines;
}

bool hasLine(const std::string& text, const std::string& line) {
  for (const std::string& candidate : linesOf(text))
    if (candidate == line)
      return true;
  return false;
}

ProgramRun runShell(const std::filesystem::path& folder, const std::string& command) {
  // The braces make the redirections cover the whole command, even one with several parts.
  const std::filesystem::path out = folder / ".stdout.txt", err = folder / ".stderr.txt";
  const std::string line = "cd " + shellQuoted(folder.string()) + " && { " + command + " ; } >" +
                           shellQuoted(out.string()) + " 2>" + shellQuoted(err.string());
  const int raw = std::system(line.c_str());
  ProgramRun result;
  // -1 stands for a shell that could not be started or did not exit normally.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = readFile(out);
  result.err = readFile(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return result;
}

ProgramRun runTool(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                   const std::string& input) {
  std::string command = shellQuoted(TALVEX_CLI_PATH);
  for (const std::string& argument : arguments)
    command += " " + shellQuoted(argument);
  // The redirection is opened after the cd, so a relative input name is looked up in folder.
  return runShell(folder, command + " <" + shellQuoted(input));
}

void ToolFolderTest::SetUp() {
  loadHost();
  ASSERT_FALSE(dir.empty());
}

void ToolFolderTest::write(const std::string& name, const std::string& bytes) {
  std::ofstream(dir / name, std::ios::binary) << bytes;
}

bool ToolFolderTest::leftoverTemporaryFiles() const {
  // Looks at the folder's direct entries only; rfind from position 0 is a prefix test.
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().filename().string().rfind(".talvex-", 0) == 0)
      return true;
  return false;
}

} // namespace talvex_test

// The `talvex` tool: lays out a graph file with the "Talvex" plug-in and saves the result.
#include "CliOptions.h"
#include "CliRun.h"
#include "Interrupt.h"

#include <exception>
#include <iostream>

#include <unistd.h>

namespace {

constexpr int exitRunFailed = 1;
constexpr int exitUsage = 2;

int fail(int status, const std::string& message) {
  std::cerr << "talvex: " << message << std::endl;
  return status;
}

} // namespace

int main(int argc, char** argv) {
  talvex_cli::ParseResult parsed =
      talvex_cli::parseArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (parsed.options.help) {
    std::cout << talvex_cli::usageText();
    return 0;
  }
  if (parsed.options.version) {
    std::cout << talvex_cli::versionText() << std::endl;
    return 0;
  }
  if (!parsed.error.empty())
    return fail(exitUsage, parsed.error + " (see talvex --help)");
  talvex_cli::installInterruptHandlers();
  // With the result on standard output, everything else goes to standard error.
  const bool resultOnStdout = parsed.options.outputFile == talvex_cli::standardStream;
  std::ostream& messages = resultOnStdout ? std::cerr : std::cout;
  const bool terminal = isatty(resultOnStdout ? STDERR_FILENO : STDOUT_FILENO) == 1;
  try {
    talvex_cli::RunOutcome outcome = talvex_cli::runLayout(parsed.options, messages, terminal);
    if (!outcome.error.empty())
      return fail(exitRunFailed, outcome.error);
    return outcome.exitStatus();
  } catch (const std::exception& failure) {
    return fail(exitRunFailed, failure.what());
  }
}

// The `talvex` tool: lays out a graph file with the "Talvex" plug-in and saves the result.
#include "CliOptions.h"
#include "CliRun.h"

#include <exception>
#include <iostream>

namespace {

constexpr int exitRunFailed = 1;
constexpr int exitUsage = 2;
constexpr int exitStructureChanged = 3;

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
  if (!parsed.error.empty())
    return fail(exitUsage, parsed.error + " (see talvex --help)");
  try {
    talvex_cli::RunOutcome outcome = talvex_cli::runLayout(parsed.options, std::cout);
    if (!outcome.error.empty())
      return fail(exitRunFailed, outcome.error);
    if (outcome.structureChanged)
      return exitStructureChanged;
  } catch (const std::exception& failure) {
    return fail(exitRunFailed, failure.what());
  }
  return 0;
}

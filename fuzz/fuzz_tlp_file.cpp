// Bytes -> a TLP file -> the `talvex` tool's whole path: load, a run of a few iterations with the
// structure check, save. Whatever the file holds, the tool must either refuse it with a message
// or lay it out and write a file that loads again with the same number of nodes and edges.
// Files that ask for many elements (an id range past maxElements) are skipped to keep each
// execution short.
#include "CliOptions.h"
#include "CliRun.h"

#include <tulip/Graph.h>
#include <tulip/TlpTools.h>

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

constexpr unsigned long maxElements = 200;
constexpr unsigned int iterations = 12;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz_tlp_file: %s\n", what.c_str());
  std::abort();
}

// True when a whole number outside the quoted values exceeds maxElements: element ids, range
// ends and counts.
bool asksForManyElements(const std::string& text) {
  bool quoted = false;
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] == '"')
      quoted = !quoted;
    if (quoted || !std::isdigit(static_cast<unsigned char>(text[at]))) {
      ++at;
      continue;
    }
    unsigned long value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
      value = value > maxElements ? value : value * 10 + (text[at] - '0');
    if (value > maxElements)
      return true;
  }
  return false;
}

const std::filesystem::path& workFolder() {
  static const std::filesystem::path folder = [] {
    std::filesystem::path made =
        std::filesystem::temp_directory_path() / ("talvex-fuzz-tlp-" + std::to_string(getpid()));
    std::filesystem::create_directories(made);
    return made;
  }();
  return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (asksForManyElements(text))
    return 0;
  const std::filesystem::path input = workFolder() / "in.tlp";
  const std::filesystem::path output = workFolder() / "out.tlp";
  std::filesystem::remove(output);
  std::ofstream(input, std::ios::binary) << text;

  talvex_cli::Options options;
  options.inputFile = input.string();
  options.outputFile = output.string();
  options.iterations = iterations;
  options.check = true;
  std::ostringstream out;
  const talvex_cli::RunOutcome outcome = talvex_cli::runLayout(options, out);
  if (!outcome.error.empty()) {
    if (outcome.error.find('\n') != std::string::npos)
      fail("a message of more than one line: " + outcome.error);
    return 0;
  }
  std::unique_ptr<tlp::Graph> before(tlp::loadGraph(input.string()));
  std::unique_ptr<tlp::Graph> after(tlp::loadGraph(output.string()));
  if (!before || !after)
    fail("the input or the written result does not load again");
  if (before->numberOfNodes() != after->numberOfNodes() ||
      before->numberOfEdges() != after->numberOfEdges())
    fail("the written result has other elements than the input");
  return 0;
}

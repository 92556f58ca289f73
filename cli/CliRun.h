// One run of the `talvex` tool on parsed options, as a pipeline of steps: plug-ins, the input
// graph, a first drawing where the graph has none, the layout applied by name, the figures of
// input and result, the result encoded, checked as stored and saved, the pictures and the report.
// The steps are functions of their own so that other programs (tests, fuzzers) can drive them.
#ifndef TALVEX_CLI_CLIRUN_H
#define TALVEX_CLI_CLIRUN_H

#include "CliOptions.h"
#include "GraphFormats.h"
#include "StructureChecker.h"

#include <tulip/Graph.h>
#include <tulip/LayoutProperty.h>

#include <ostream>
#include <string>

namespace talvex_cli {

struct RunOutcome {
  // Empty on success; otherwise one line saying why the run could not be done.
  std::string error;
  // Set when the result (as stored, with --check) has another structure than the input drawing.
  bool structureChanged = false;
  // The signal that stopped the run (SIGINT, SIGTERM), 0 when none did.
  int stopSignal = 0;

  // 0, 1 on error, 3 for a changed structure, 128 + the signal for a run stopped by one.
  int exitStatus() const;
};

// Initialises the framework and loads its plug-ins, ours and those of `extraDirs`; empty on
// success, else why "Talvex" cannot be run.
std::string loadPlugins(const std::vector<std::string>& extraDirs);

// Reads the graph of `file` ("-" for standard input) in the format named `formatName`, or by the
// file's extension (standard input: by its first bytes) when that is empty. Null with `error`
// set to one line that names the file, the format tried and the formats known.
tlp::Graph* loadInputGraph(const std::string& file, const std::string& formatName,
                           std::string& error);

// The format in which `options` asks for the result to be written; null with `error` set.
const OutputFormat* resultFormat(const Options& options, std::string& error);

// Reads back what `format` stored in `file` and copies its drawing into `drawing`, a property of
// `graph`, matching nodes and edges by their order; false with `error` set when the file does
// not hold the graph.
bool readStoredDrawing(tlp::Graph* graph, const std::string& file, const OutputFormat& format,
                       tlp::LayoutProperty& drawing, std::string& error);

// Lays out options.inputFile and writes the result to options.outputFile. The progress, the
// timing values, the structure verdict and the summary go to `out`; `terminal` tells whether
// `out` is a terminal, which gets a progress bar instead of lines.
RunOutcome runLayout(const Options& options, std::ostream& out, bool terminal = false);

} // namespace talvex_cli

#endif

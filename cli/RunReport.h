// The figures of one run of the `talvex` tool, for the summary lines at its end and for the JSON
// report of --report: the parameters, the three timing values (processor time and wall clock),
// and for the input drawing and the result the spread of the edge lengths, the overlapping node
// pairs, the crossings, the mean piece length and the structure verdict.
#ifndef TALVEX_CLI_RUNREPORT_H
#define TALVEX_CLI_RUNREPORT_H

#include "StructureChecker.h"

#include <tulip/Graph.h>
#include <tulip/LayoutProperty.h>
#include <tulip/SizeProperty.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace talvex_cli {

struct DrawingFigures {
  double lengthSpread = 0; // root mean square of (piece length - delta), divided by delta
  std::size_t overlappingPairs = 0;
  std::size_t crossings = 0; // among the edges that are not crossable
  double meanPieceLength = 0;
};

DrawingFigures measureDrawing(const tlp::Graph* graph, const tlp::LayoutProperty* layout,
                              const tlp::SizeProperty* size, double delta, std::size_t crossings);

struct RunSummary {
  std::string input;
  std::string output;
  double delta = 0;
  double gamma = 0;
  unsigned int iterations = 0;
  std::string crossable, bendable, strength, initialLayout;
  // Absent when the run was stopped before its end.
  std::optional<double> preprocTime, mainCycleTime, totalTime;
  // The same spans on the wall clock (the processor times add up the threads).
  std::optional<double> preprocWallTime, mainCycleWallTime, totalWallTime;
  // "" when the run went to its end, else what stopped it and at which iteration.
  std::string stoppedBy;
  int stoppedAt = 0;
  DrawingFigures before, after;
  talvex_checker::StructureReport structure;
  // Where the structure was judged: "memory", or the file read back.
  std::string judgedOn = "memory";
};

// The summary as a JSON document.
std::string summaryJson(const RunSummary& summary);

// The summary in a few lines for people.
std::vector<std::string> summaryLines(const RunSummary& summary);

} // namespace talvex_cli

#endif

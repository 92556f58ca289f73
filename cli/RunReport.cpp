/*
 * Gathers the figures of a drawing and turns the summary of a run into a JSON document or into
 * short lines for people. The JSON is put together by hand, so each string must pass through
 * jsonText and each floating-point value through jsonNumber to stay valid. Figures for the
 * drawings before and after the run go through the same helper and therefore have the same keys.
 */
#include "RunReport.h"

#include "DrawingMeasures.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace talvex_cli {

namespace {

std::string jsonText(const std::string& text) {
  std::string result = "\"";
  // The unsigned type matters: as negative chars, the bytes of UTF-8 sequences would pass the test
  // for control characters below.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      result += '\\';
      result += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      result += escaped;
    } else {
      result += static_cast<char>(c);
    }
  }
  return result + "\"";
}

std::string jsonNumber(double value) {
  // JSON has no way to write infinity or NaN, so they become null.
  if (!std::isfinite(value))
    return "null";
  char text[32];
  // Seventeen significant digits are enough to read back the same double, at the price of forms
  // such as 0.10000000000000001 for 0.1.
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// An absent value is written as null, just like a non-finite one, so a reader of the JSON cannot
// tell the two apart.
std::string jsonNumber(const std::optional<double>& value) {
  return value ? jsonNumber(*value) : "null";
}

std::string figuresJson(const DrawingFigures& figures) {
  return "{\"edge_length_spread\": " + jsonNumber(figures.lengthSpread) +
         ", \"overlapping_node_pairs\": " + std::to_string(figures.overlappingPairs) +
         ", \"crossings\": " + std::to_string(figures.crossings) +
         ", \"mean_piece_length\": " + jsonNumber(figures.meanPieceLength) + "}";
}

std::string fixed(double value, int digits) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return text;
}

} // namespace

// The number of crossings comes from the caller and is only stored; the other figures are computed
// here from the layout, the spread relative to delta.
DrawingFigures measureDrawing(const tlp::Graph* graph, const tlp::LayoutProperty* layout,
                              const tlp::SizeProperty* size, double delta, std::size_t crossings) {
  DrawingFigures figures;
  figures.lengthSpread = talvex_checker::lengthSpreadAround(graph, layout, delta);
  figures.overlappingPairs = talvex_checker::overlappingNodePairs(graph, layout, size);
  figures.crossings = crossings;
  figures.meanPieceLength = talvex_checker::meanPieceLength(graph, layout);
  return figures;
}

std::string summaryJson(const RunSummary& summary) {
  std::ostringstream json;
  json << "{\n";
  json << "  \"input\": " << jsonText(summary.input) << ",\n";
  json << "  \"output\": " << jsonText(summary.output) << ",\n";
  json << "  \"parameters\": {\"delta\": " << jsonNumber(summary.delta)
       << ", \"gamma\": " << jsonNumber(summary.gamma)
       << ", \"nb iterations\": " << summary.iterations
       << ", \"crossable edges\": " << jsonText(summary.crossable)
       << ", \"bendable edges\": " << jsonText(summary.bendable)
       << ", \"strength\": " << jsonText(summary.strength)
       << ", \"initial layout\": " << jsonText(summary.initialLayout) << "},\n";
  json << "  \"timings\": {\"PreprocTime\": " << jsonNumber(summary.preprocTime)
       << ", \"MainCycleTime\": " << jsonNumber(summary.mainCycleTime)
       << ", \"TotalTime\": " << jsonNumber(summary.totalTime)
       << ", \"PreprocWallTime\": " << jsonNumber(summary.preprocWallTime)
       << ", \"MainCycleWallTime\": " << jsonNumber(summary.mainCycleWallTime)
       << ", \"TotalWallTime\": " << jsonNumber(summary.totalWallTime) << "},\n";
  // An empty stoppedBy means that nothing cut the run short: the value is then null, and stoppedAt
  // is not reported. Otherwise it is an object with the reason and the iteration.
  json << "  \"stopped\": "
       << (summary.stoppedBy.empty()
               ? std::string("null")
               : "{\"by\": " + jsonText(summary.stoppedBy) +
                     ", \"iteration\": " + std::to_string(summary.stoppedAt) + "}")
       << ",\n";
  json << "  \"input_drawing\": " << figuresJson(summary.before) << ",\n";
  json << "  \"result\": " << figuresJson(summary.after) << ",\n";
  json << "  \"structure\": {\"preserved\": " << (summary.structure.preserved() ? "true" : "false")
       << ", \"verdict\": " << jsonText(summary.structure.verdict())
       << ", \"judged_on\": " << jsonText(summary.judgedOn) << ", \"differences\": [";
  // The separator goes before each element except the first, so an empty list gives [] and no
  // comma is left at the end.
  for (size_t i = 0; i < summary.structure.differences.size(); ++i)
    json << (i ? ", " : "") << jsonText(summary.structure.differences[i]);
  json << "]}\n}\n";
  return json.str();
}

// Each line sets the input drawing against the result, as in "overlapping node pairs: 4 -> 0".
// Lengths are rounded to three decimals here, while the JSON keeps their full precision.
std::vector<std::string> summaryLines(const RunSummary& summary) {
  const DrawingFigures& before = summary.before;
  const DrawingFigures& after = summary.after;
  return {
      "edge lengths around delta " + fixed(summary.delta, 3) + ": spread " +
          fixed(before.lengthSpread, 3) + " -> " + fixed(after.lengthSpread, 3) +
          ", mean piece length " + fixed(before.meanPieceLength, 3) + " -> " +
          fixed(after.meanPieceLength, 3),
      "overlapping node pairs: " + std::to_string(before.overlappingPairs) + " -> " +
          std::to_string(after.overlappingPairs),
  };
}

} // namespace talvex_cli

// The file formats of the `talvex` tool: which format a file name or a --from/--to name means,
// reading a graph file, and encoding a graph into the bytes of a file. The framework's imports
// and exports do the work, except for graphviz's DOT (DotFormat.h) and the pictures
// (Pictures.h).
#ifndef TALVEX_CLI_GRAPHFORMATS_H
#define TALVEX_CLI_GRAPHFORMATS_H

#include <tulip/Graph.h>

#include <optional>
#include <string>
#include <vector>

namespace talvex_cli {

struct InputFormat {
  std::string name;         // as the user sees it: "TLP", "DOT", "GML", ...
  std::string importPlugin; // the framework's import; empty for DOT
  std::string extension;    // an extension the import knows, for copies of standard input
};

// The format of `file` by its extension, the longest matching extension winning (".tlp.gz" over
// ".gz"); nullopt when none matches.
std::optional<InputFormat> inputFormatOfFile(const std::string& file);
// The format that `name` names: one of its extensions ("gml", "tlp.gz") or its name, in any case.
std::optional<InputFormat> inputFormatNamed(const std::string& name);
// The format that the first bytes of a file suggest; nullopt when they suggest none.
std::optional<InputFormat> inputFormatOfContent(const std::string& start);
// "dot gv (DOT), gml (GML), ...", for messages.
std::string knownInputFormats();

// Reads a graph file; null with `error` set to the reason when the format refuses it.
tlp::Graph* readGraph(const std::string& file, const InputFormat& format, std::string& error);

enum class OutputKind { framework, dot, svg, png };

struct OutputFormat {
  std::string name;                    // as the user sees it
  std::vector<std::string> extensions; // the first is the one that --to takes
  OutputKind kind;
  std::string exportPlugin; // for OutputKind::framework
  bool gzip = false;
  // Whether the file keeps every bit of the coordinates; for messages on rounding.
  bool exact = false;
};

const std::vector<OutputFormat>& outputFormats();
const OutputFormat* outputFormatOfFile(const std::string& file);
const OutputFormat* outputFormatNamed(const std::string& name);
std::string knownOutputFormats();

bool isPicture(const OutputFormat& format);

// The bytes of a graph file of `graph` in `format`, which is not a picture; false with `error`
// set when the framework's export fails.
bool encodeGraph(tlp::Graph* graph, const OutputFormat& format, std::string& bytes,
                 std::string& error);

// The input format that reads what `format` writes; nullopt for the pictures.
std::optional<InputFormat> readerOf(const OutputFormat& format);

} // namespace talvex_cli

#endif

/*
 * Maps a file's extension, a format name or a file's first bytes to a graph format, then reads or
 * encodes a graph in it. The input table is built on first use from the framework's import
 * plug-ins, so these must be loaded before any lookup; the output table is fixed. readGraph sends
 * a format without a plug-in name to the DOT reader and the others to the framework, whose
 * messages are captured to explain a failure. encodeGraph goes the opposite way into a byte
 * string, and readerOf finds the input format that can read such bytes back.
 */
#include "GraphFormats.h"

#include "DotFormat.h"
#include "TlpGuards.h"

#include <tulip/DataSet.h>
#include <tulip/ImportModule.h>
#include <tulip/LayoutProperty.h>
#include <tulip/PluginLister.h>
#include <tulip/SimplePluginProgress.h>
#include <tulip/TlpTools.h>

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

namespace talvex_cli {

namespace {

std::string lowerCase(std::string text) {
  // The lambda takes an unsigned char because std::tolower is undefined for negative values, which
  // a plain char can hold for bytes above 127.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool endsWith(const std::string& text, const std::string& suffix) {
  // The size test comes first: without it the unsigned subtraction below would wrap for a text
  // shorter than the suffix and compare would throw.
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// One line, as every message of this tool.
std::string singleLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at))
    text.replace(at, 1, "; ");
  return text;
}

struct InputExtension {
  std::string extension; // lower case, without the leading dot
  InputFormat format;
};

// What the framework's imports read, by extension, with graphviz's own extensions read by our
// DOT reader (the framework's import doubles every edge of an undirected graph and drops the
// edges' "pos"), and the usual extensions that the framework's imports do not declare.
std::vector<InputExtension> collectInputExtensions() {
  // The empty second field is the plug-in name; readGraph takes it as the sign to call readDot
  // instead of the framework.
  const InputFormat dot{"DOT", "", "dot"};
  std::vector<InputExtension> table = {{"dot", dot}, {"gv", dot}};
  const std::map<std::string, std::vector<std::string>> undeclared = {{"UCINET", {"dl"}},
                                                                      {"GraphML", {"graphml"}}};
  for (const std::string& plugin : tlp::PluginLister::availablePlugins<tlp::ImportModule>()) {
    if (plugin == "graphviz")
      continue;
    // Each plug-in is instantiated only to ask for its extensions; the object is freed at the end
    // of the turn.
    std::unique_ptr<tlp::ImportModule> module(
        tlp::PluginLister::getPluginObject<tlp::ImportModule>(plugin, nullptr));
    if (!module)
      continue;
    std::list<std::string> extensions = module->allFileExtensions();
    auto extra = undeclared.find(plugin);
    if (extra != undeclared.end())
      extensions.insert(extensions.end(), extra->second.begin(), extra->second.end());
    if (extensions.empty())
      continue; // a generator, not a file format
    // Only the displayed name loses the ending of 7 characters: "TLP Import" is shown as "TLP",
    // while the full plug-in name stays in the format, since the import call and the test in
    // readGraph need it.
    std::string name = plugin;
    if (endsWith(name, " Import"))
      name.erase(name.size() - 7);
    for (const std::string& extension : extensions)
      table.push_back({lowerCase(extension), {name, plugin, extensions.front()}});
  }
  return table;
}

// The table is collected once, at the first call, and then kept. A plug-in loaded later is not
// seen, and pointers to entries stay valid for the rest of the run.
const std::vector<InputExtension>& inputExtensions() {
  static const std::vector<InputExtension> table = collectInputExtensions();
  return table;
}

// Collects what the framework writes on its warning and error streams while it lives.
class FrameworkMessages {
public:
  // Both streams write into the member `text`, so the destructor must redirect them before it goes
  // away. They are set to std::cerr, not to what they were before, so two of these objects must
  // not be nested.
  FrameworkMessages() {
    tlp::setWarningOutput(text);
    tlp::setErrorOutput(text);
  }
  ~FrameworkMessages() {
    tlp::setWarningOutput(std::cerr);
    tlp::setErrorOutput(std::cerr);
  }
  std::string str() const { return text.str(); }

private:
  std::ostringstream text;
};

bool readWholeFile(const std::string& file, std::string& bytes) {
  std::ifstream stream(file, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  bytes = text.str();
  return !stream.bad();
}

// The framework reports a malformed file on its own streams; that text becomes the reason.
tlp::Graph* importWithFramework(const std::string& file, const std::string& plugin,
                                std::string& error) {
  tlp::DataSet parameters;
  parameters.set("file::filename", file);
  tlp::SimplePluginProgress progress;
  tlp::Graph* graph = nullptr;
  std::string messages;
  {
    FrameworkMessages captured;
    graph = tlp::importGraph(plugin, parameters, &progress);
    // Copied inside the block, as the text dies with `captured`. Leaving the block also gives the
    // framework its streams back before anything else is written.
    messages = captured.str();
  }
  if (!graph) {
    // The reason is taken from the progress object first, then from the captured messages, and
    // last from a fixed sentence, so a null graph never comes with an empty error.
    error = singleLine(progress.getError());
    if (error.empty())
      error = singleLine(messages);
    if (error.empty())
      error = "the import gives no reason (the file may be truncated or damaged)";
  } else {
    // A successful import may still have warned; what was captured is passed on to standard error.
    std::cerr << messages;
  }
  return graph;
}

// The framework's GML export writes each edge's line from end to end and its import takes every
// point of the line for a bend: the two points on the edge's own ends are not bends.
void dropEndsFromLines(tlp::Graph* graph) {
  auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  for (tlp::edge e : graph->edges()) {
    std::vector<tlp::Coord> bends = layout->getEdgeValue(e);
    const auto [source, target] = graph->ends(e);
    // Both ends must match exactly, or the line is left alone. With nodes at (0,0) and (10,0), the
    // line (0,0) (5,5) (10,0) keeps the bend (5,5), and a line of just the two ends becomes empty.
    if (bends.size() < 2 || bends.front() != layout->getNodeValue(source) ||
        bends.back() != layout->getNodeValue(target))
      continue;
    bends.pop_back();
    bends.erase(bends.begin());
    layout->setEdgeValue(e, bends);
  }
}

bool gzipBytes(const std::string& plain, std::string& packed) {
  z_stream stream{};
  // 16 added to the window bits asks for a gzip header and trailer.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  // deflateBound gives the largest size the packed data can take, so a single deflate call with
  // Z_FINISH has room to complete. The string is cut to the bytes really written afterwards.
  packed.resize(deflateBound(&stream, plain.size()));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  stream.avail_in = static_cast<uInt>(plain.size());
  stream.next_out = reinterpret_cast<Bytef*>(packed.data());
  stream.avail_out = static_cast<uInt>(packed.size());
  const int status = deflate(&stream, Z_FINISH);
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  return status == Z_STREAM_END;
}

} // namespace

// The longest matching extension wins, so "a.tlp.gz" is taken by "tlp.gz" even if some import
// declares a plain "gz". Between equal lengths the earlier entry stays, which keeps "dot" and "gv"
// with our own reader. Case is ignored.
std::optional<InputFormat> inputFormatOfFile(const std::string& file) {
  const std::string name = lowerCase(file);
  const InputExtension* chosen = nullptr;
  for (const InputExtension& entry : inputExtensions())
    if (endsWith(name, "." + entry.extension) &&
        (!chosen || entry.extension.size() > chosen->extension.size()))
      chosen = &entry;
  if (!chosen)
    return std::nullopt;
  return chosen->format;
}

// Accepts an extension, the short name or the full plug-in name, in any case: "tlp" and "TLP
// Import" find the same entry. The framework's "graphviz" import is refused here as well, so it
// cannot be reached by name.
std::optional<InputFormat> inputFormatNamed(const std::string& name) {
  const std::string wanted = lowerCase(name);
  for (const InputExtension& entry : inputExtensions())
    if (wanted == entry.extension || wanted == lowerCase(entry.format.name) ||
        wanted == lowerCase(entry.format.importPlugin))
      return entry.format;
  // Imports without an extension of their own are still reachable by their name.
  for (const std::string& plugin : tlp::PluginLister::availablePlugins<tlp::ImportModule>())
    if (wanted == lowerCase(plugin) && plugin != "graphviz")
      return InputFormat{plugin, plugin, ""};
  return std::nullopt;
}

// Leading white space is skipped and case ignored, then the first signature that fits decides. The
// order matters: "graph [" for GML has to stand before "graph" for DOT, which is a prefix of it.
// The result is empty too when no loaded import handles the format found.
std::optional<InputFormat> inputFormatOfContent(const std::string& start) {
  size_t first = start.find_first_not_of(" \t\r\n");
  const std::string text = first == std::string::npos ? "" : lowerCase(start.substr(first));
  const std::pair<const char*, const char*> signatures[] = {
      {"(tlp", "tlp"},    {"\x1f\x8b", "tlp.gz"}, {"tlpb", "tlpb"},   {"{", "json"},
      {"graph [", "gml"}, {"graph\n[", "gml"},    {"digraph", "dot"}, {"graph", "dot"},
      {"strict", "dot"},  {"/*", "dot"},          {"//", "dot"},      {"*vertices", "net"},
      {"<?xml", "gexf"},  {"<gexf", "gexf"},
  };
  for (const auto& [signature, format] : signatures)
    if (text.rfind(signature, 0) == 0) {
      // "<?xml" opens other XML files as well, so the "<gexf" element must also appear in `start`;
      // the caller has to pass enough bytes to reach it. The std::string makes this a comparison
      // of text, not of pointers.
      if (std::string(format) == "gexf" && text.find("<gexf") == std::string::npos)
        break;
      return inputFormatNamed(format);
    }
  return std::nullopt;
}

// Entries that share a format name are gathered into one group, in order of first appearance:
// "dot" and "gv" give "dot gv (DOT)".
std::string knownInputFormats() {
  std::vector<std::pair<std::string, std::string>> groups; // extensions, name
  for (const InputExtension& entry : inputExtensions()) {
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const auto& g) { return g.second == entry.format.name; });
    if (group == groups.end())
      groups.emplace_back(entry.extension, entry.format.name);
    else
      group->first += " " + entry.extension;
  }
  std::string text;
  for (const auto& [extensions, name] : groups)
    text += (text.empty() ? "" : ", ") + extensions + " (" + name + ")";
  return text;
}

// Returns a new graph that the caller owns, or null with `error` set.
tlp::Graph* readGraph(const std::string& file, const InputFormat& format, std::string& error) {
  std::string bytes;
  if (!readWholeFile(file, bytes)) {
    error = "it cannot be read";
    return nullptr;
  }
  if (bytes.empty()) {
    error = "the file is empty";
    return nullptr;
  }
  if (format.importPlugin.empty())
    return readDot(bytes, error);
  // The bytes are checked before the framework's TLP import sees the file; any text returned
  // becomes the error and the import is not started.
  if (format.importPlugin == "TLP Import") {
    error = tlpReaderHazard(bytes);
    if (!error.empty())
      return nullptr;
  }
  // The import opens the file again by its path; `bytes` served only the checks above.
  tlp::Graph* graph = importWithFramework(file, format.importPlugin, error);
  if (graph && format.importPlugin == "GML")
    dropEndsFromLines(graph);
  return graph;
}

// Extensions must be in lower case, as lookups lower only the text they are given. The first one
// of each row is also what readerOf looks up, so for a format that is not a picture it should be
// one an import knows. The table is static, so the pointers handed out below stay valid.
const std::vector<OutputFormat>& outputFormats() {
  static const std::vector<OutputFormat> formats = {
      {"TLP", {"tlp"}, OutputKind::framework, "TLP Export", false, false},
      {"TLP (gzip)", {"tlp.gz", "tlpz"}, OutputKind::framework, "TLP Export", true, false},
      {"TLPB", {"tlpb"}, OutputKind::framework, "TLPB Export", false, true},
      {"TLPB (gzip)", {"tlpb.gz", "tlpbz"}, OutputKind::framework, "TLPB Export", true, true},
      {"GML", {"gml"}, OutputKind::framework, "GML Export", false, false},
      {"JSON", {"json"}, OutputKind::framework, "JSON Export", false, false},
      {"DOT", {"dot", "gv"}, OutputKind::dot, "", false, true},
      {"SVG picture", {"svg"}, OutputKind::svg, "", false, false},
      {"PNG picture", {"png"}, OutputKind::png, "", false, false},
  };
  return formats;
}

// Null when no extension fits. As for input files, the longest match wins and the first of equal
// length is kept.
const OutputFormat* outputFormatOfFile(const std::string& file) {
  const std::string name = lowerCase(file);
  const OutputFormat* chosen = nullptr;
  size_t chosenLength = 0;
  for (const OutputFormat& format : outputFormats())
    for (const std::string& extension : format.extensions)
      if (extension.size() > chosenLength && endsWith(name, "." + extension)) {
        chosen = &format;
        chosenLength = extension.size();
      }
  return chosen;
}

const OutputFormat* outputFormatNamed(const std::string& name) {
  const std::string wanted = lowerCase(name);
  for (const OutputFormat& format : outputFormats()) {
    if (wanted == lowerCase(format.name))
      return &format;
    for (const std::string& extension : format.extensions)
      if (wanted == extension)
        return &format;
  }
  return nullptr;
}

std::string knownOutputFormats() {
  std::string text;
  for (const OutputFormat& format : outputFormats()) {
    std::string extensions;
    for (const std::string& extension : format.extensions)
      extensions += (extensions.empty() ? "" : " ") + extension;
    text += (text.empty() ? "" : ", ") + extensions + " (" + format.name + ")";
  }
  return text;
}

bool isPicture(const OutputFormat& format) {
  return format.kind == OutputKind::svg || format.kind == OutputKind::png;
}

// Pictures have neither a DOT writer nor an export plug-in behind them, so they must be sorted out
// with isPicture before this call. `bytes` is meaningful only when true is returned.
bool encodeGraph(tlp::Graph* graph, const OutputFormat& format, std::string& bytes,
                 std::string& error) {
  std::string plain;
  if (format.kind == OutputKind::dot) {
    plain = writeDot(graph);
  } else {
    std::ostringstream stream;
    tlp::DataSet parameters;
    tlp::SimplePluginProgress progress;
    std::string messages;
    bool exported = false;
    {
      FrameworkMessages captured;
      exported = tlp::exportGraph(graph, stream, format.exportPlugin, parameters, &progress);
      messages = captured.str();
    }
    if (!exported) {
      error = "the framework's \"" + format.exportPlugin + "\" failed";
      // Here too the progress object's own reason is preferred to the captured messages; with
      // neither, the error just names the plug-in.
      std::string reason = singleLine(progress.getError().empty() ? messages : progress.getError());
      if (!reason.empty())
        error += ": " + reason;
      return false;
    }
    plain = stream.str();
  }
  if (!format.gzip) {
    bytes = std::move(plain);
    return true;
  }
  // Compression is done here on the finished text, so "TLP" and "TLP (gzip)" share one export
  // plug-in.
  if (!gzipBytes(plain, bytes)) {
    error = "the compression failed";
    return false;
  }
  return true;
}

// Goes through the input lookup by extension, so a DOT result is read back by readDot and "TLP
// (gzip)" by whichever import declares "tlp.gz". Empty for pictures and when no import knows the
// extension.
std::optional<InputFormat> readerOf(const OutputFormat& format) {
  if (isPicture(format))
    return std::nullopt;
  return inputFormatNamed(format.extensions.front());
}

} // namespace talvex_cli

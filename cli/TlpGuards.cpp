#include "TlpGuards.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace talvex_cli {

namespace {

// The text of a TLP file as parentheses, words and quoted values (with their backslash escapes),
// each with its line; comments, from ';' to the end of the line, are left out.
class TlpTokens {
public:
  enum class Kind { open, close, word, quoted, end };
  struct Token {
    Kind kind;
    std::string text;
    long line;
  };

  explicit TlpTokens(const std::string& bytes) : bytes(bytes) {}

  Token next() {
    skipBlanksAndComments();
    if (at >= bytes.size())
      return {Kind::end, "", line};
    const char c = bytes[at];
    if (c == '(' || c == ')') {
      ++at;
      return {c == '(' ? Kind::open : Kind::close, std::string(1, c), line};
    }
    if (c == '"')
      return quoted();
    const std::size_t from = at;
    while (at < bytes.size() && !endsWord(bytes[at]))
      ++at;
    return {Kind::word, bytes.substr(from, at - from), line};
  }

private:
  static bool endsWord(char c) {
    return std::isspace(static_cast<unsigned char>(c)) || c == '(' || c == ')' || c == '"' ||
           c == ';';
  }

  void skipBlanksAndComments() {
    while (at < bytes.size()) {
      const char c = bytes[at];
      if (c == ';') {
        while (at < bytes.size() && bytes[at] != '\n')
          ++at;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        line += c == '\n';
        ++at;
      } else {
        return;
      }
    }
  }

  Token quoted() {
    const long start = line;
    std::string text;
    for (++at; at < bytes.size() && bytes[at] != '"'; ++at) {
      if (bytes[at] == '\\' && at + 1 < bytes.size())
        ++at;
      line += bytes[at] == '\n';
      text += bytes[at];
    }
    ++at;
    return {Kind::quoted, text, start};
  }

  const std::string& bytes;
  std::size_t at = 0;
  long line = 1;
};

// An element id or a range of them ("4", "0..34"); false for any other word.
bool idRange(const std::string& word, unsigned long& first, unsigned long& last) {
  const std::size_t dots = word.find("..");
  const std::string from = word.substr(0, dots);
  const std::string to = dots == std::string::npos ? from : word.substr(dots + 2);
  auto whole = [](const std::string& digits, unsigned long& value) {
    if (digits.empty() || digits.size() > 18 ||
        !std::all_of(digits.begin(), digits.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; }))
      return false;
    value = std::strtoul(digits.c_str(), nullptr, 10);
    return true;
  };
  return whole(from, first) && whole(to, last);
}

// A set of element ids given as ids and ranges, in any order.
class IdSet {
public:
  void add(unsigned long first, unsigned long last) {
    ranges.emplace_back(first, last);
    merged = false;
  }

  bool contains(unsigned long id) {
    if (!merged)
      merge();
    const auto after = std::upper_bound(ranges.begin(), ranges.end(),
                                        std::make_pair(id, static_cast<unsigned long>(-1)));
    return after != ranges.begin() && std::prev(after)->second >= id;
  }

private:
  void merge() {
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<unsigned long, unsigned long>> disjoint;
    for (const auto& range : ranges)
      if (!disjoint.empty() && range.first <= disjoint.back().second + 1)
        disjoint.back().second = std::max(disjoint.back().second, range.second);
      else
        disjoint.push_back(range);
    ranges.swap(disjoint);
    merged = true;
  }

  std::vector<std::pair<unsigned long, unsigned long>> ranges;
  bool merged = true;
};

// A cluster being read: the nodes its lists gave so far and whether a sub-cluster came yet.
struct OpenCluster {
  std::string id;
  IdSet nodes;
  bool subClusterSeen = false;
  bool named = false;
};

// Scans a TLP file for what the framework's reader mishandles:
// - a ')' that closes nothing, when anything follows it (the reader crashes);
// - a cluster with the id of the whole graph (0) or of a cluster before it (the reader loops
//   forever);
// - the nodes or edges of a cluster listed after one of its sub-clusters (the reader puts them
//   into that sub-cluster);
// - an edge of a cluster listed before the cluster has both its ends (the reader crashes);
// - a property value of a node or edge without the element's id (the reader uses memory it never
//   wrote);
// - in files of format versions before 2.1, a cluster without its name (the reader misreads its
//   lists and crashes);
// - in files of format versions before 2.1, or without the (tlp "VERSION") header that the reader
//   then takes for an old one, a property value of a node or edge that the file does not declare
//   (the reader asks for memory for four billion values, or uses memory it never wrote).
// Files the framework writes list a cluster's nodes, then its edges, then its sub-clusters, and
// give values only to the elements they declare.
class TlpScan {
public:
  // The whole graph has id 0; a cluster given 0 takes the next free id, which a later cluster
  // then repeats.
  explicit TlpScan(const std::string& bytes) : tokens(bytes) { clusterIds.add(0, 0); }

  std::string hazard() {
    for (TlpTokens::Token token = tokens.next(); token.kind != TlpTokens::Kind::end;
         token = tokens.next()) {
      std::string found;
      if (token.kind == TlpTokens::Kind::open)
        found = open(token.line);
      else if (token.kind == TlpTokens::Kind::close)
        found = close(token.line);
      else if (heads.empty())
        continue;
      else if (token.kind == TlpTokens::Kind::word && heads.back().empty())
        found = head(token.text, token.line);
      else
        found = field(token, token.line);
      if (!found.empty())
        return found;
    }
    return "";
  }

private:
  const std::string& parentHead() const {
    static const std::string none;
    return heads.size() >= 2 ? heads[heads.size() - 2] : none;
  }

  // Whether the list opened last declares the graph's elements: inside the (tlp ...) list, or
  // outermost in a file without it.
  bool declaresElements() const {
    return heads.size() == 1 || (heads.size() == 2 && heads[0] == "tlp");
  }

  static std::string at(long line) { return " at line " + std::to_string(line); }

  std::string head(const std::string& word, long line) {
    heads.back() = word;
    words.clear();
    fields = 0;
    if (word == "cluster") {
      if (!clusters.empty())
        clusters.back().subClusterSeen = true;
      clusters.emplace_back();
    } else if ((word == "nodes" || word == "edges") && parentHead() == "cluster" &&
               clusters.back().subClusterSeen) {
      return "the " + word + " of cluster " + clusters.back().id + at(line) +
             " follow one of its sub-clusters";
    }
    return "";
  }

  // Files of old versions name each cluster after its id; the reader misreads the lists of a
  // cluster without a name.
  std::string open(long line) {
    std::string found;
    if (!heads.empty() && heads.back() == "cluster" && oldVersion() && !clusters.back().named)
      found = (clusters.back().id.empty() ? "a cluster" : "cluster " + clusters.back().id) +
              at(line) + " has no name, which files of format versions before 2.1 give";
    heads.emplace_back();
    return found;
  }

  bool oldVersion() const { return !version || *version < 2.1; }

  std::string field(const TlpTokens::Token& token, long line) {
    ++fields;
    const std::string& list = heads.back();
    if (list == "cluster" && fields == 2 && token.kind == TlpTokens::Kind::quoted)
      clusters.back().named = true;
    if ((list == "node" || list == "edge") && parentHead() == "property" && fields == 1)
      return valueOwner(token, line);
    if (token.kind != TlpTokens::Kind::word) {
      if (list == "tlp" && !version)
        version = std::strtod(token.text.c_str(), nullptr);
      return "";
    }
    words.push_back(token.text);
    unsigned long first = 0, last = 0;
    if (!idRange(token.text, first, last))
      return "";
    if (list == "nodes" && declaresElements())
      declaredNodes.add(first, last);
    if (list == "cluster")
      return clusterId(token.text, first, line);
    if (parentHead() != "cluster")
      return "";
    OpenCluster& cluster = clusters.back();
    if (list == "nodes")
      cluster.nodes.add(first, last);
    if (list != "edges")
      return "";
    // The reader takes an edge id for the edge declared with it or for the edge declared in that
    // place (which of the two depends on its version): both must have their ends.
    auto endsMissing = [&](unsigned long edge,
                           const std::pair<unsigned long, unsigned long>& ends) {
      return !cluster.nodes.contains(ends.first) || !cluster.nodes.contains(ends.second)
                 ? "cluster " + cluster.id + " lists edge " + std::to_string(edge) + at(line) +
                       " without both its ends"
                 : std::string();
    };
    std::string missing;
    for (auto e = edgeEnds.lower_bound(first);
         missing.empty() && e != edgeEnds.end() && e->first <= last; ++e)
      missing = endsMissing(e->first, e->second);
    for (unsigned long e = first; missing.empty() && e < edgesInOrder.size() && e <= last; ++e)
      missing = endsMissing(e, edgesInOrder[e]);
    return missing;
  }

  // The first field of a property's value for a node or an edge: the element's id.
  std::string valueOwner(const TlpTokens::Token& token, long line) {
    const std::string& element = heads.back();
    unsigned long id = 0, unused = 0;
    if (token.kind != TlpTokens::Kind::word || !idRange(token.text, id, unused))
      return "a " + element + " value" + at(line) + " names no " + element;
    const bool declared =
        element == "node" ? declaredNodes.contains(id) : edgeEnds.find(id) != edgeEnds.end();
    if (oldVersion() && !declared)
      return element + " " + token.text + ", given a value" + at(line) + ", is none of the " +
             element + "s the file declares";
    return "";
  }

  // Every whole number in a cluster's list opens a cluster of that id to the reader.
  std::string clusterId(const std::string& word, unsigned long id, long line) {
    if (clusters.back().id.empty())
      clusters.back().id = word;
    if (clusterIds.contains(id))
      return "cluster " + word + at(line) + " has the id of a graph before it";
    clusterIds.add(id, id);
    return "";
  }

  std::string close(long line) {
    if (heads.empty())
      return "a ')'" + at(line) + " closes no '('";
    unsigned long id = 0, source = 0, target = 0, unused = 0;
    if (heads.back() == "edge" && declaresElements() && words.size() == 3 &&
        idRange(words[0], id, unused) && idRange(words[1], source, unused) &&
        idRange(words[2], target, unused)) {
      edgeEnds.emplace(id, std::make_pair(source, target)); // the first declaration counts
      edgesInOrder.emplace_back(source, target);
    }
    if (heads.back() == "cluster")
      clusters.pop_back();
    heads.pop_back();
    return "";
  }

  TlpTokens tokens;
  std::optional<double> version;
  std::vector<std::string> heads; // the first word of every open list, "" until it comes
  std::vector<std::string> words; // the words after the head of the list opened last
  unsigned int fields = 0;        // the words and quoted values after that head
  std::vector<OpenCluster> clusters;
  IdSet clusterIds;
  IdSet declaredNodes;
  std::map<unsigned long, std::pair<unsigned long, unsigned long>> edgeEnds;
  std::vector<std::pair<unsigned long, unsigned long>> edgesInOrder;
};

} // namespace

std::string tlpReaderHazard(const std::string& bytes) {
  if (bytes.rfind("\x1f\x8b", 0) == 0)
    return "";
  return TlpScan(bytes).hazard();
}

} // namespace talvex_cli

#include "TlpGuards.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <map>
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

// A cluster being read: the nodes its lists gave so far and whether a sub-cluster came yet.
struct OpenCluster {
  std::string id;
  std::vector<std::pair<unsigned long, unsigned long>> nodeRanges;
  bool sorted = true;
  bool subClusterSeen = false;

  void addNodes(unsigned long first, unsigned long last) {
    nodeRanges.emplace_back(first, last);
    sorted = false;
  }

  bool hasNode(unsigned long node) {
    if (!sorted) {
      std::sort(nodeRanges.begin(), nodeRanges.end());
      std::vector<std::pair<unsigned long, unsigned long>> merged;
      for (const auto& range : nodeRanges)
        if (!merged.empty() && range.first <= merged.back().second + 1)
          merged.back().second = std::max(merged.back().second, range.second);
        else
          merged.push_back(range);
      nodeRanges.swap(merged);
      sorted = true;
    }
    const auto after = std::upper_bound(nodeRanges.begin(), nodeRanges.end(),
                                        std::make_pair(node, static_cast<unsigned long>(-1)));
    return after != nodeRanges.begin() && std::prev(after)->second >= node;
  }
};

// Scans a TLP file for what the framework's reader mishandles:
// - a ')' that closes nothing, when anything follows it (the reader crashes);
// - the nodes or edges of a cluster listed after one of its sub-clusters (the reader puts them
//   into that sub-cluster);
// - an edge of a cluster listed before the cluster has both its ends (the reader crashes).
// Files the framework writes list a cluster's nodes, then its edges, then its sub-clusters.
class TlpScan {
public:
  explicit TlpScan(const std::string& bytes) : tokens(bytes) {}

  std::string hazard() {
    for (TlpTokens::Token token = tokens.next(); token.kind != TlpTokens::Kind::end;
         token = tokens.next()) {
      std::string found;
      if (token.kind == TlpTokens::Kind::open)
        heads.emplace_back();
      else if (token.kind == TlpTokens::Kind::close)
        found = close(token.line);
      else if (token.kind == TlpTokens::Kind::word && !heads.empty())
        found = heads.back().empty() ? head(token.text, token.line) : field(token.text, token.line);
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

  std::string head(const std::string& word, long line) {
    heads.back() = word;
    words.clear();
    if (word == "cluster") {
      if (!clusters.empty())
        clusters.back().subClusterSeen = true;
      clusters.emplace_back();
    } else if ((word == "nodes" || word == "edges") && parentHead() == "cluster" &&
               clusters.back().subClusterSeen) {
      return "the " + word + " of cluster " + clusters.back().id + " at line " +
             std::to_string(line) + " follow one of its sub-clusters";
    }
    return "";
  }

  std::string field(const std::string& word, long line) {
    words.push_back(word);
    const std::string& list = heads.back();
    if (list == "cluster" && clusters.back().id.empty())
      clusters.back().id = word;
    if (parentHead() != "cluster" || (list != "nodes" && list != "edges"))
      return "";
    unsigned long first = 0, last = 0;
    if (!idRange(word, first, last))
      return "";
    OpenCluster& cluster = clusters.back();
    if (list == "nodes") {
      cluster.addNodes(first, last);
      return "";
    }
    for (auto e = edgeEnds.lower_bound(first); e != edgeEnds.end() && e->first <= last; ++e)
      if (!cluster.hasNode(e->second.first) || !cluster.hasNode(e->second.second))
        return "cluster " + cluster.id + " lists edge " + std::to_string(e->first) + " at line " +
               std::to_string(line) + " without both its ends";
    return "";
  }

  std::string close(long line) {
    if (heads.empty())
      return "a ')' at line " + std::to_string(line) + " closes no '('";
    unsigned long id = 0, source = 0, target = 0, unused = 0;
    if (heads.back() == "edge" && parentHead() == "tlp" && words.size() == 3 &&
        idRange(words[0], id, unused) && idRange(words[1], source, unused) &&
        idRange(words[2], target, unused))
      edgeEnds.emplace(id, std::make_pair(source, target)); // the reader keeps the first
    if (heads.back() == "cluster")
      clusters.pop_back();
    heads.pop_back();
    return "";
  }

  TlpTokens tokens;
  std::vector<std::string> heads; // the first word of every open list, "" until it comes
  std::vector<std::string> words; // the words after the head of the list opened last
  std::vector<OpenCluster> clusters;
  std::map<unsigned long, std::pair<unsigned long, unsigned long>> edgeEnds;
};

} // namespace

std::string tlpReaderHazard(const std::string& bytes) {
  if (bytes.rfind("\x1f\x8b", 0) == 0)
    return "";
  return TlpScan(bytes).hazard();
}

} // namespace talvex_cli

/*
 * Turns handles and coordinates into text in three layers: an overload of writeElement formats one
 * element, writeFlat applies it along a container, and writeNested applies writeFlat to each inner
 * container. The operators at global scope pick the layer that fits their argument type and return
 * the stream, so that calls can be chained. No state is kept between calls, and the data is only
 * read.
 */
#include "libDebug.h"

namespace {

// The overloads stand above the templates because a template finds by plain lookup only what is
// declared before it, and argument-dependent lookup searches namespace tlp, not this unnamed one:
// an overload added below writeFlat would not be found.
void writeElement(std::ostream& outputStream, tlp::node n) {
  outputStream << n.id;
}
void writeElement(std::ostream& outputStream, tlp::edge e) {
  outputStream << e.id;
}
// The framework's own form "(x,y,z)", with the stream's current formatting.
void writeElement(std::ostream& outputStream, const tlp::Coord& c) {
  // The qualified name limits the call to the operators of namespace tlp, leaving out the global
  // ones defined below.
  tlp::operator<<(outputStream, c);
}

// Every element followed by ", ", no brackets and no line break.
template <typename Container>
std::ostream& writeFlat(std::ostream& outputStream, const Container& data) {
  for (const auto& element : data) {
    writeElement(outputStream, element);
    // The last element gets its separator too: ids 4 and 7 give "4, 7, ", and an empty container
    // writes nothing.
    outputStream << ", ";
  }
  return outputStream;
}

// Every inner container written flat and ended with std::endl.
template <typename Container>
std::ostream& writeNested(std::ostream& outputStream, const Container& data) {
  // For {{1, 2}, {}, {3}} the lines are "1, 2, ", an empty one and "3, ", so a line's position
  // gives the index of its inner container. Each std::endl also flushes the stream, which is slow
  // on long data.
  for (const auto& inner : data)
    writeFlat(outputStream, inner) << std::endl;
  return outputStream;
}

} // namespace

std::ostream& operator<<(std::ostream& outputStream, const tlp::node& node1) {
  writeElement(outputStream, node1);
  return outputStream;
}
std::ostream& operator<<(std::ostream& outputStream, const tlp::edge& edge1) {
  writeElement(outputStream, edge1);
  return outputStream;
}

std::ostream& operator<<(std::ostream& outputStream, const std::vector<tlp::node>& data) {
  return writeFlat(outputStream, data);
}
std::ostream& operator<<(std::ostream& outputStream, const std::vector<tlp::edge>& data) {
  return writeFlat(outputStream, data);
}
std::ostream& operator<<(std::ostream& outputStream, const std::list<tlp::node>& data) {
  return writeFlat(outputStream, data);
}
std::ostream& operator<<(std::ostream& outputStream, const std::list<tlp::edge>& data) {
  return writeFlat(outputStream, data);
}
std::ostream& operator<<(std::ostream& outputStream, const std::set<tlp::node>& data) {
  return writeFlat(outputStream, data);
}
std::ostream& operator<<(std::ostream& outputStream, const std::set<tlp::edge>& data) {
  return writeFlat(outputStream, data);
}
// The parentheses keep points apart although commas stand inside them as well: "(1,0,0), (2,3,0),
// ".
std::ostream& operator<<(std::ostream& outputStream, const std::vector<tlp::Coord>& data) {
  return writeFlat(outputStream, data);
}
std::ostream& operator<<(std::ostream& outputStream, const std::list<tlp::Coord>& data) {
  return writeFlat(outputStream, data);
}

std::ostream& operator<<(std::ostream& outputStream,
                         const std::vector<std::vector<tlp::node>>& data) {
  return writeNested(outputStream, data);
}
std::ostream& operator<<(std::ostream& outputStream,
                         const std::vector<std::vector<tlp::edge>>& data) {
  return writeNested(outputStream, data);
}
std::ostream& operator<<(std::ostream& outputStream,
                         const std::vector<std::list<tlp::node>>& data) {
  return writeNested(outputStream, data);
}
std::ostream& operator<<(std::ostream& outputStream,
                         const std::vector<std::list<tlp::edge>>& data) {
  return writeNested(outputStream, data);
}
std::ostream& operator<<(std::ostream& outputStream, const std::vector<std::set<tlp::node>>& data) {
  return writeNested(outputStream, data);
}
std::ostream& operator<<(std::ostream& outputStream, const std::vector<std::set<tlp::edge>>& data) {
  return writeNested(outputStream, data);
}
std::ostream& operator<<(std::ostream& outputStream,
                         const std::vector<std::vector<tlp::Coord>>& data) {
  return writeNested(outputStream, data);
}
std::ostream& operator<<(std::ostream& outputStream,
                         const std::vector<std::list<tlp::Coord>>& data) {
  return writeNested(outputStream, data);
}

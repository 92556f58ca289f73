// Stream output of node and edge handles and of containers of nodes, edges and coordinates,
// for tracing: every element is followed by ", ", nested containers end each inner one with
// std::endl.
#ifndef TALVEX_LIBDEBUG_H
#define TALVEX_LIBDEBUG_H

#include <tulip/Coord.h>
#include <tulip/Edge.h>
#include <tulip/Node.h>

#include <list>
#include <ostream>
#include <set>
#include <vector>

// The operators are at global scope, which argument-dependent lookup does not search for tlp or
// std types. Code inside a namespace that has an operator<< of its own therefore needs a using
// ::operator<< to reach them.
std::ostream& operator<<(std::ostream& outputStream, const tlp::node& node1);
std::ostream& operator<<(std::ostream& outputStream, const tlp::edge& edge1);
// Containers written one after another run together: {1, 2} and then {3} give "1, 2, 3, ", so the
// caller has to put a label or line break between them.
std::ostream& operator<<(std::ostream& outputStream, const std::vector<tlp::node>& data);
std::ostream& operator<<(std::ostream& outputStream, const std::vector<tlp::edge>& data);
std::ostream& operator<<(std::ostream& outputStream, const std::list<tlp::node>& data);
std::ostream& operator<<(std::ostream& outputStream, const std::list<tlp::edge>& data);
std::ostream& operator<<(std::ostream& outputStream, const std::set<tlp::node>& data);
std::ostream& operator<<(std::ostream& outputStream, const std::set<tlp::edge>& data);
// At a stream's default precision of six significant digits, 0.1234567 shows as 0.123457, so
// coordinates that differ slightly can look equal.
std::ostream& operator<<(std::ostream& outputStream, const std::vector<tlp::Coord>& data);
std::ostream& operator<<(std::ostream& outputStream, const std::list<tlp::Coord>& data);
// The outer container has to be a std::vector; when it is empty nothing is written, not even a
// line break.
std::ostream& operator<<(std::ostream& outputStream,
                         const std::vector<std::vector<tlp::node>>& data);
std::ostream& operator<<(std::ostream& outputStream,
                         const std::vector<std::vector<tlp::edge>>& data);
std::ostream& operator<<(std::ostream& outputStream, const std::vector<std::list<tlp::node>>& data);
std::ostream& operator<<(std::ostream& outputStream, const std::vector<std::list<tlp::edge>>& data);
std::ostream& operator<<(std::ostream& outputStream, const std::vector<std::set<tlp::node>>& data);
std::ostream& operator<<(std::ostream& outputStream, const std::vector<std::set<tlp::edge>>& data);
std::ostream& operator<<(std::ostream& outputStream,
                         const std::vector<std::vector<tlp::Coord>>& data);
std::ostream& operator<<(std::ostream& outputStream,
                         const std::vector<std::list<tlp::Coord>>& data);

#endif

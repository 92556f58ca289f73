/*
 * Compares the text that the stream insertion operators for nodes, edges, coordinates and
 * containers of them write with the exact text expected. A table drives the first test: each row
 * holds a closure that writes one value, so values of different types pass through one loop. The
 * other two tests check that the operators follow the stream's number format and return the
 * stream.
 */
#include "libDebug.h"

#include <gtest/gtest.h>

#include <functional>
#include <iomanip>
#include <sstream>
#include <string>

using tlp::Coord;
using tlp::edge;
using tlp::node;

namespace {

struct OutputCase {
  std::string label;
  std::function<void(std::ostream&)> write;
  std::string expected;
};

// The closure holds its own copy of the value, so the temporaries built in the table may end
// before the row is written. T fixes which operator is tested, and std::function then hides it, so
// that rows of different types fit one vector.
template <typename T> std::function<void(std::ostream&)> writing(T value) {
  return [value](std::ostream& out) { out << value; };
}

} // namespace

TEST(DebugOutput, WritesEveryOperandType) {
  const std::vector<OutputCase> cases = {
      {"node", writing(node(12)), "12"},
      {"edge", writing(edge(0)), "0"},
      {"empty vector of nodes", writing(std::vector<node>{}), ""},
      {"vector of nodes keeps its order", writing(std::vector<node>{node(4), node(7), node(2)}),
       "4, 7, 2, "},
      {"vector of edges", writing(std::vector<edge>{edge(8), edge(1)}), "8, 1, "},
      {"list of nodes", writing(std::list<node>{node(3), node(0)}), "3, 0, "},
      {"list of edges", writing(std::list<edge>{edge(5)}), "5, "},
      {"empty set of edges", writing(std::set<edge>{}), ""},
      {"set of edges ascends", writing(std::set<edge>{edge(9), edge(2), edge(5)}), "2, 5, 9, "},
      {"set of nodes ascends", writing(std::set<node>{node(11), node(3)}), "3, 11, "},
      {"vector of coordinates", writing(std::vector<Coord>{Coord(1.5f, 2, 0)}), "(1.5,2,0), "},
      {"list of coordinates", writing(std::list<Coord>{Coord(-1, 0.25f, 3), Coord(0, 0, 0)}),
       "(-1,0.25,3), (0,0,0), "},
      {"empty nested", writing(std::vector<std::vector<node>>{}), ""},
      {"nested vectors of nodes, second empty",
       writing(std::vector<std::vector<node>>{{node(1), node(2)}, {}}), "1, 2, \n\n"},
      {"nested vectors of edges", writing(std::vector<std::vector<edge>>{{edge(6)}, {edge(7)}}),
       "6, \n7, \n"},
      {"nested lists of nodes", writing(std::vector<std::list<node>>{{}, {node(5)}}), "\n5, \n"},
      {"nested lists of edges", writing(std::vector<std::list<edge>>{{edge(4), edge(3)}}),
       "4, 3, \n"},
      {"nested sets of nodes ascend", writing(std::vector<std::set<node>>{{node(3), node(1)}}),
       "1, 3, \n"},
      {"nested sets of edges ascend",
       writing(std::vector<std::set<edge>>{{edge(2), edge(0)}, {edge(1)}}), "0, 2, \n1, \n"},
      {"nested vectors of coordinates",
       writing(std::vector<std::vector<Coord>>{{Coord(1, 2, 3)}, {Coord(4, 5, 6), Coord(7, 8, 9)}}),
       "(1,2,3), \n(4,5,6), (7,8,9), \n"},
      {"nested lists of coordinates",
       writing(std::vector<std::list<Coord>>{{}, {Coord(0.5f, -2, 1)}}), "\n(0.5,-2,1), \n"},
  };
  for (const OutputCase& c : cases) {
    // A fresh stream for each row keeps the text of earlier rows out of the comparison.
    std::ostringstream out;
    c.write(out);
    EXPECT_EQ(out.str(), c.expected) << c.label;
  }
}

TEST(DebugOutput, CoordinatesFollowTheStreamFormatting) {
  std::ostringstream out;
  // The manipulators change the stream before the vector is written, so 1.5 comes out as 1.50 if
  // the coordinate is written with this stream's settings.
  out << std::fixed << std::setprecision(2) << std::vector<Coord>{Coord(1.5f, 2, 0)};
  EXPECT_EQ(out.str(), "(1.50,2.00,0.00), ");
}

TEST(DebugOutput, OperatorsReturnTheStreamForChaining) {
  std::ostringstream out;
  // The text after each operand can be appended if the operator before it returned the same
  // stream.
  out << node(1) << "|" << edge(2) << "|" << std::vector<node>{node(3)} << "|"
      << std::vector<std::set<edge>>{{edge(4)}} << "end";
  EXPECT_EQ(out.str(), "1|2|3, |4, \nend");
}

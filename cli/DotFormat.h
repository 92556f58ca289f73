// Graphviz's DOT language, read with graphviz's own parser and written in graphviz's conventions:
// "pos" in points ("x,y" for a node, a B-spline "p0 c c p1 c c p2 ..." for an edge, whose joints
// are the bends), "width" and "height" in inches. So `neato -n2` draws a written file as it is,
// and a file drawn by `dot` or `neato` comes in with its drawing.
#ifndef TALVEX_CLI_DOTFORMAT_H
#define TALVEX_CLI_DOTFORMAT_H

#include <tulip/Graph.h>

#include <string>

namespace talvex_cli {

// The graph of the first graph in `text`: nodes and edges in the order of the text, node
// positions from "pos", sizes from "width" and "height", labels from "label" (the node's name
// when it has none), edge bends from the joints of "pos". Every other attribute becomes a string
// property of its name, the node names the string property "name". Null with `error` set when
// graphviz's parser refuses the text.
tlp::Graph* readDot(const std::string& text, std::string& error);

// `graph` as DOT text: a "digraph" unless the graph was read from an undirected DOT graph.
std::string writeDot(tlp::Graph* graph);

} // namespace talvex_cli

#endif

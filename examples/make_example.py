#!/usr/bin/python3
"""Writes examples/cramped-network.tlp: a hand-made-looking drawing that wants tidying.

A jittered mesh with cells of very uneven size, a small tree squeezed into one corner, a ring of
nodes nested inside the largest cell, a few edges drawn with zig-zag bends and two long edges that
cross the mesh. Node sizes vary. The boolean property "crossable" selects the two long edges and
"bendable" the edges drawn with bends, so that both options of the tool can be tried on it.

Run with Debian's interpreter and the framework's Python bindings:
    /usr/bin/python3 examples/make_example.py [OUTPUT]
"""
import math
import os
import random
import sys

from tulip import tlp

rng = random.Random(20101008)
graph = tlp.newGraph()
graph.setName("cramped network")
layout = graph.getLayoutProperty("viewLayout")
size = graph.getSizeProperty("viewSize")
label = graph.getStringProperty("viewLabel")
crossable = graph.getBooleanProperty("crossable")
bendable = graph.getBooleanProperty("bendable")


def add_node(x, y, side, text):
    node = graph.addNode()
    layout[node] = tlp.Coord(x, y, 0)
    size[node] = tlp.Size(side, side * rng.uniform(0.7, 1.3), 1)
    label[node] = text
    return node


def add_edge(a, b, bends=()):
    edge = graph.addEdge(a, b)
    if bends:
        layout.setEdgeValue(edge, [tlp.Coord(x, y, 0) for x, y in bends])
        bendable[edge] = True
    return edge


# The mesh: 4 rows of 5 nodes on columns and rows of very uneven widths, jittered.
columns = [0, 6, 30, 38, 75]
rows = [0, 9, 14, 52]
mesh = {}
for r, y in enumerate(rows):
    for c, x in enumerate(columns):
        mesh[r, c] = add_node(x + rng.uniform(-2, 2), y + rng.uniform(-2, 2),
                              rng.uniform(1.5, 4), "m%d%d" % (r, c))
for r in range(len(rows)):
    for c in range(len(columns)):
        if c + 1 < len(columns):
            add_edge(mesh[r, c], mesh[r, c + 1])
        if r + 1 < len(rows):
            add_edge(mesh[r, c], mesh[r + 1, c])
add_edge(mesh[0, 0], mesh[1, 1])
add_edge(mesh[1, 2], mesh[2, 3])

# Edges drawn with zig-zag bends inside the cells they cross.
p = layout[mesh[2, 0]]
q = layout[mesh[3, 1]]
add_edge(mesh[2, 0], mesh[3, 1],
         [(p[0] + 2, p[1] + 12), (q[0] - 4, p[1] + 20), (q[0] - 1, q[1] - 10)])
p = layout[mesh[0, 3]]
q = layout[mesh[1, 4]]
add_edge(mesh[0, 3], mesh[1, 4], [(p[0] + 20, p[1] - 3), (q[0] - 6, q[1] - 1)])
p = layout[mesh[2, 4]]
q = layout[mesh[3, 3]]
add_edge(mesh[2, 4], mesh[3, 3], [((p[0] + q[0]) / 2 + 5, (p[1] + q[1]) / 2)])

# A ring nested in the large cell between rows 2 and 3, drawn small and off centre; one spoke
# ties it to a corner of the cell.
ring = []
for i in range(6):
    angle = 2 * math.pi * i / 6
    ring.append(add_node(46 + 4 * math.cos(angle), 22 + 3 * math.sin(angle), 1.2, "r%d" % i))
for i in range(6):
    add_edge(ring[i], ring[(i + 1) % 6])
add_edge(ring[0], mesh[2, 4])

# A tree squeezed below the first cell: its nodes almost touch.
root = add_node(-6, -5, 2.5, "t0")
add_edge(root, mesh[0, 0])
tree = [root]
for i in range(1, 9):
    parent = tree[(i - 1) // 2]
    px, py = layout[parent][0], layout[parent][1]
    child = add_node(px + rng.uniform(-3, 1), py - rng.uniform(1.5, 3), rng.uniform(1, 2), "t%d" % i)
    add_edge(parent, child)
    tree.append(child)

# Two long edges across the mesh, which cross each other and several mesh edges.
for a, b in ((tree[5], mesh[3, 4]), (mesh[3, 0], mesh[0, 4])):
    crossable[add_edge(a, b)] = True

output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__),
                                                             "cramped-network.tlp")
if not tlp.saveGraph(graph, output):
    sys.exit("cannot write " + output)
print("%s: %d nodes, %d edges" % (output, graph.numberOfNodes(), graph.numberOfEdges()))

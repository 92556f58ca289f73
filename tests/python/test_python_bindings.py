"""The plug-in seen from the framework's Python bindings: loaded from the built libraries, listed
among the layout algorithms with its parameters, and run on a small graph.

Run by ctest with Debian's interpreter; TALVEX_PLUGIN_DIR names the folder of the built
plug-in libraries.
"""
import math
import os
import unittest

from tulip import tlp

PLUGIN_DIR = os.environ["TALVEX_PLUGIN_DIR"]
SUFFIX = "-%s.so" % tlp.getTulipRelease()
PARAMETERS = ["initial layout", "size", "delta", "gamma", "nb iterations", "crossable edges",
              "bendable edges", "strength"]


def setUpModule():
    # The dependency first, so that loading "Talvex" finds it registered.
    for library in ("libPlanarAugmentation", "libTalvex"):
        path = os.path.join(PLUGIN_DIR, library + SUFFIX)
        if not tlp.loadPlugin(path):
            raise RuntimeError("cannot load " + path)


class Registration(unittest.TestCase):
    def test_listed_as_force_directed_layout(self):
        self.assertIn("Talvex", tlp.getLayoutAlgorithmPluginsList())
        info = tlp.PluginLister.pluginInformation("Talvex")
        self.assertEqual(info.name(), "Talvex")
        self.assertEqual(info.group(), "Force Directed")
        self.assertEqual(info.release(), "1.1")
        self.assertEqual([(dependency.pluginName, dependency.pluginRelease)
                          for dependency in info.dependencies()], [("Planar Augmentation", "1.1")])

    def test_declares_its_parameters_in_order(self):
        # The descriptions point into the list: it must live as long as they are read.
        description_list = tlp.PluginLister.getPluginParameters("Talvex")
        declared = list(description_list.getParameters())
        names = [parameter.getName() for parameter in declared]
        # The layout base class declares the output "result" before the plug-in's own eight.
        self.assertEqual(names, ["result"] + PARAMETERS)
        by_name = {parameter.getName(): parameter for parameter in declared}
        defaults = {"initial layout": "viewLayout", "size": "viewSize", "delta": "10",
                    "gamma": "10", "nb iterations": "300", "crossable edges": "",
                    "bendable edges": "", "strength": ""}
        for name, default in defaults.items():
            with self.subTest(name=name):
                self.assertEqual(by_name[name].getDefaultValue(), default)
                self.assertEqual(by_name[name].isMandatory(), default != "")
                self.assertTrue(by_name[name].getHelp().startswith("<!DOCTYPE html>"))


class Run(unittest.TestCase):
    def test_lays_out_a_small_graph_into_the_result(self):
        # A square with long sides and a node inside: far from the optimal edge length of 10.
        graph = tlp.newGraph()
        nodes = [graph.addNode() for _ in range(5)]
        for i in range(4):
            graph.addEdge(nodes[i], nodes[(i + 1) % 4])
        graph.addEdge(nodes[4], nodes[0])
        layout = graph.getLayoutProperty("viewLayout")
        for node, (x, y) in zip(nodes, [(0, 0), (80, 0), (80, 80), (0, 80), (30, 20)]):
            layout[node] = tlp.Coord(x, y, 0)
        graph.getSizeProperty("viewSize").setAllNodeValue(tlp.Size(1, 1, 1))
        before = {node: tlp.Coord(layout[node]) for node in nodes}

        parameters = tlp.getDefaultPluginParameters("Talvex", graph)
        parameters["nb iterations"] = 30
        result = graph.getLayoutProperty("talvex result")
        succeeded, message = graph.applyLayoutAlgorithm("Talvex", result, parameters)

        self.assertTrue(succeeded, message)
        for node in nodes:
            self.assertEqual(layout[node], before[node], "the initial layout must stay intact")
            self.assertTrue(all(math.isfinite(value) for value in result[node]))
        self.assertTrue(any(result[node] != before[node] for node in nodes),
                        "the layout moved no node")
        for name in ("PreprocTime", "MainCycleTime", "TotalTime"):
            with self.subTest(name=name):
                self.assertIn(name, parameters)
                self.assertGreaterEqual(parameters[name], 0.0)


if __name__ == "__main__":
    unittest.main(verbosity=2)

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


class Refusals(unittest.TestCase):
    """What Python callers naturally write: ints for numbers, negative counts."""

    def setUp(self):
        self.graph = tlp.newGraph()
        nodes = [self.graph.addNode() for _ in range(3)]
        for i in range(3):
            self.graph.addEdge(nodes[i], nodes[(i + 1) % 3])
        self.layout = self.graph.getLayoutProperty("viewLayout")
        for node, (x, y) in zip(nodes, [(0, 0), (60, 0), (0, 60)]):
            self.layout[node] = tlp.Coord(x, y, 0)
        self.graph.getSizeProperty("viewSize").setAllNodeValue(tlp.Size(1, 1, 1))

    def run_with(self, **values):
        parameters = tlp.getDefaultPluginParameters("Talvex", self.graph)
        parameters["nb iterations"] = 20
        for name, value in values.items():
            parameters[name.replace("_", " ")] = value
        result = self.graph.getLayoutProperty("talvex result")
        return graph_positions(self.graph, result, *self.graph.applyLayoutAlgorithm(
            "Talvex", result, parameters))

    def test_negative_iteration_count_is_refused(self):
        # The bindings hand -5 over wrapped round to 4294967291, more than the run can count, and
        # then raise the error of that conversion. (In a plain dictionary the same value crashes
        # the bindings while they copy the parameters back after the refusal.)
        result = self.graph.getLayoutProperty("talvex result")
        before = [tuple(result[node]) for node in self.graph.getNodes()]
        parameters = tlp.getDefaultPluginParameters("Talvex", self.graph)
        parameters["nb iterations"] = -5
        with self.assertRaises(SystemError) as raised:
            self.graph.applyLayoutAlgorithm("Talvex", result, parameters)
        self.assertIsInstance(raised.exception.__cause__, OverflowError)
        self.assertEqual([tuple(result[node]) for node in self.graph.getNodes()], before,
                         "the run must be refused, not run")

    def test_count_beyond_what_the_run_can_count_is_refused_with_a_message(self):
        succeeded, message, _ = self.run_with(nb_iterations=2**31)
        self.assertFalse(succeeded)
        self.assertEqual(message, 'Talvex: the parameter "nb iterations" must be at most '
                                  '2147483647, not 2147483648')

    def test_int_delta_runs_as_the_same_float(self):
        succeeded, message, with_int = self.run_with(delta=4)
        self.assertTrue(succeeded, message)
        succeeded, message, with_float = self.run_with(delta=4.0)
        self.assertTrue(succeeded, message)
        self.assertEqual(with_int, with_float)

    def test_delta_of_zero_is_refused_with_a_message(self):
        succeeded, message, _ = self.run_with(delta=0.0)
        self.assertFalse(succeeded)
        self.assertEqual(message, 'Talvex: the parameter "delta" must be a finite number '
                                  'greater than 0, not 0')


def graph_positions(graph, layout, succeeded, message):
    return succeeded, message, [tuple(layout[node]) for node in graph.getNodes()]


if __name__ == "__main__":
    unittest.main(verbosity=2)

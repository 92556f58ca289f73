// How the tool saves: a save that fails (a full device, a folder that is a file, a file size
// limit in the middle of the write) is reported as a failure and leaves the old file, the input
// included, as it was, without leftovers; a saved file keeps its permissions and links. --check
// judges the result as stored: where a text format's rounding changes the structure it says so,
// and a result whose check failed never replaces the input.
#include "Host.h"
#include "TempFolder.h"
#include "ToolProgram.h"

#include <tulip/Graph.h>
#include <tulip/LayoutProperty.h>
#include <tulip/SizeProperty.h>
#include <tulip/TlpTools.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using talvex_test::hasLine;
using talvex_test::ProgramRun;
using talvex_test::readFile;

namespace {

class CliOutput : public talvex_test::ToolFolderTest {
protected:
  CliOutput() : ToolFolderTest("talvex-output-") {}

  void SetUp() override {
    ToolFolderTest::SetUp();
    writeGraph();
  }

  // A ring of 40 nodes around a hub: its TLP file is some kilobytes long.
  void writeGraph() {
    std::unique_ptr<tlp::Graph> graph(tlp::newGraph());
    std::vector<tlp::node> nodes;
    graph->addNodes(41, nodes);
    auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
    for (int i = 0; i < 40; ++i) {
      layout->setNodeValue(nodes[i],
                           tlp::Coord(20 * std::cos(i * 0.157f), 20 * std::sin(i * 0.157f), 0));
      graph->addEdge(nodes[i], nodes[(i + 1) % 40]);
      if (i % 4 == 0)
        graph->addEdge(nodes[i], nodes[40]);
    }
    ASSERT_TRUE(tlp::saveGraph(graph.get(), (dir / "ring.tlp").string()));
  }
};

TEST_F(CliOutput, FailedSavesAreFailuresAndLeaveWhatWasThere) {
  // A device that is full: reported, and the device is still a device.
  ProgramRun full = tool({"ring.tlp", "--iterations", "5", "-o", "/dev/full", "--to", "tlp"});
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "talvex: cannot write output file '/dev/full': No space left on device "
                      "(the result is not saved)\n");
  EXPECT_FALSE(hasLine(full.out, "Result written to /dev/full"));
  struct stat device;
  ASSERT_EQ(stat("/dev/full", &device), 0);
  EXPECT_TRUE(S_ISCHR(device.st_mode));

  // A folder that is a file, found before the run.
  std::ofstream(dir / "afile") << "keep me\n";
  ProgramRun notAFolder = tool({"ring.tlp", "-o", "afile/r.tlp"});
  EXPECT_EQ(notAFolder.status, 1);
  EXPECT_EQ(notAFolder.err, "talvex: cannot write output file 'afile/r.tlp': 'afile' is not a "
                            "folder\n");
  EXPECT_EQ(readFile(dir / "afile"), "keep me\n");

  // A write that fails half-way (the file size limit, as on a full disk): neither an older
  // result nor the input itself is touched.
  std::ofstream(dir / "old.tlp") << "(tlp \"2.3\")\n";
  const std::string input = readFile(dir / "ring.tlp");
  ASSERT_GT(input.size(), 2048u);
  for (const std::string target : {"old.tlp", "ring.tlp"}) {
    SCOPED_TRACE(target);
    const std::string before = readFile(dir / target);
    ProgramRun limited = talvex_test::runShell(dir, "trap '' XFSZ; ulimit -f 1; " +
                                                        talvex_test::shellQuoted(TALVEX_CLI_PATH) +
                                                        " ring.tlp --iterations 5 -o " + target);
    EXPECT_EQ(limited.status, 1);
    EXPECT_EQ(limited.err, "talvex: cannot write output file '" + target +
                               "': File too large (nothing was changed there)\n");
    EXPECT_FALSE(hasLine(limited.out, "Result written to " + target));
    EXPECT_EQ(readFile(dir / target), before);
  }
  EXPECT_FALSE(leftoverTemporaryFiles());
}

TEST_F(CliOutput, ASavedFileKeepsItsPermissionsAndLinks) {
  std::ofstream(dir / "kept.tlp") << "old\n";
  ASSERT_EQ(chmod((dir / "kept.tlp").c_str(), 0640), 0);
  fs::create_symlink("kept.tlp", dir / "link.tlp");
  ProgramRun run = tool({"ring.tlp", "--iterations", "5", "-q", "-o", "link.tlp"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(dir / "link.tlp"));
  struct stat status;
  ASSERT_EQ(stat((dir / "kept.tlp").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  std::unique_ptr<tlp::Graph> saved(tlp::loadGraph((dir / "kept.tlp").string()));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->numberOfNodes(), 41u);
  EXPECT_FALSE(leftoverTemporaryFiles());
}

// A triangle and a node just inside it, so close to one side that a text format's six
// significant digits put the node outside.
void writeNearlyOnASide(const fs::path& file) {
  std::unique_ptr<tlp::Graph> graph(tlp::newGraph());
  std::vector<tlp::node> nodes;
  graph->addNodes(4, nodes);
  auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  graph->getProperty<tlp::SizeProperty>("viewSize")->setAllNodeValue(tlp::Size(0.001f, 0.001f, 0));
  layout->setNodeValue(nodes[0], tlp::Coord(10000.02f, -5, 0));
  layout->setNodeValue(nodes[1], tlp::Coord(10000.06f, 5, 0));
  layout->setNodeValue(nodes[2], tlp::Coord(10010, 0, 0));
  layout->setNodeValue(nodes[3], tlp::Coord(10000.045f, 0.3f, 0));
  graph->addEdge(nodes[0], nodes[1]);
  graph->addEdge(nodes[1], nodes[2]);
  graph->addEdge(nodes[2], nodes[0]);
  ASSERT_TRUE(tlp::saveGraph(graph.get(), file.string()));
}

TEST_F(CliOutput, CheckJudgesTheResultAsStored) {
  writeNearlyOnASide(dir / "near.tlpb");
  const std::string roundingNote = "the drawing as stored in TLP changes the structure (the "
                                   "format rounds the coordinates); write .tlpb, which keeps "
                                   "every bit, to keep it";
  // In memory the drawing is kept; as six digits it is not.
  ProgramRun rounded = tool({"near.tlpb", "--iterations", "0", "--check", "-o", "near.tlp"});
  EXPECT_EQ(rounded.status, 3) << rounded.err;
  EXPECT_TRUE(hasLine(rounded.out, roundingNote)) << rounded.out;
  EXPECT_TRUE(hasLine(rounded.out, "structure changed: 1 node lies on another side of a cycle"))
      << rounded.out;
  EXPECT_TRUE(hasLine(rounded.out, "Result written to near.tlp")) << rounded.out;

  for (const std::string exact : {"near.tlpb", "near.gv"}) {
    SCOPED_TRACE(exact);
    ProgramRun kept = tool({"near.tlpb", "--iterations", "0", "--check", "-o", "out-" + exact});
    EXPECT_EQ(kept.status, 0) << kept.err;
    EXPECT_TRUE(hasLine(kept.out, "structure preserved")) << kept.out;
    EXPECT_FALSE(hasLine(kept.out, roundingNote));
  }

  // Without --check the verdict is the one in memory and the status does not depend on it.
  ProgramRun unchecked = tool({"near.tlpb", "--iterations", "0", "-o", "near.tlp"});
  EXPECT_EQ(unchecked.status, 0);
  EXPECT_TRUE(hasLine(unchecked.out, "structure preserved")) << unchecked.out;

  // A result whose check failed never replaces the input, here read as TLPB and written as TLP.
  fs::copy_file(dir / "near.tlpb", dir / "same.data");
  const std::string before = readFile(dir / "same.data");
  ProgramRun same = tool({"same.data", "--from", "tlpb", "--to", "tlp", "--iterations", "0",
                          "--check", "-o", "same.data"});
  EXPECT_EQ(same.status, 3);
  EXPECT_TRUE(hasLine(same.out, "the result is not written over the input file 'same.data', "
                                "since its structure changed"))
      << same.out;
  EXPECT_EQ(readFile(dir / "same.data"), before);
  EXPECT_FALSE(leftoverTemporaryFiles());
}

} // namespace

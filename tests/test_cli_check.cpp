// The tool's --check option: parsed as a flag, and after a run it prints the structure checker's
// verdict and the crossing counts between the timing values and the saved result.
#include "CliOptions.h"
#include "CliRun.h"
#include "Drawings.h"
#include "Host.h"
#include "TempFolder.h"
#include "ToolProgram.h"

#include <tulip/Graph.h>
#include <tulip/LayoutProperty.h>
#include <tulip/TlpTools.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using talvex_cli::parseArguments;
using talvex_test::linesOf;

namespace {

TEST(CliCheck, IsAFlagOffByDefault) {
  EXPECT_FALSE(parseArguments({"in.tlp", "-o", "out.tlp"}).options.check);
  const talvex_cli::ParseResult checked = parseArguments({"--check", "in.tlp", "-o", "out.tlp"});
  EXPECT_EQ(checked.error, "");
  EXPECT_TRUE(checked.options.check);
  EXPECT_EQ(checked.options.inputFile, "in.tlp");
  EXPECT_EQ(parseArguments({"in.tlp", "-o", "out.tlp", "--check=yes"}).error,
            "option '--check' takes no value");
  EXPECT_TRUE(parseArguments({"--check", "--help"}).options.help);
  EXPECT_NE(talvex_cli::usageText().find("--check"), std::string::npos);
}

class CliCheckRun : public talvex_test::ToolFolderTest {
protected:
  CliCheckRun() : ToolFolderTest("talvex-check-") {}

  // Runs the tool's layout on the graph with --check and returns its output lines.
  std::vector<std::string> runChecked(tlp::Graph* graph, talvex_cli::RunOutcome& outcome) {
    const fs::path input = dir / "in.tlp";
    EXPECT_TRUE(tlp::saveGraph(graph, input.string()));
    talvex_cli::Options options;
    options.inputFile = input.string();
    options.outputFile = (dir / "out.tlp").string();
    options.iterations = 60;
    options.check = true;
    std::ostringstream out;
    outcome = talvex_cli::runLayout(options, out);
    return linesOf(out.str());
  }
};

// The verdict, then the counts, follow the last timing value and precede the saved result.
TEST_F(CliCheckRun, PrintsTheVerdictAndCrossingCountsAfterTheTimings) {
  struct Case {
    tlp::Graph* graph;
    std::string counts;
  };
  std::unique_ptr<tlp::Graph> planar(talvex_drawings::jitteredGrid(16, 1));
  // The two diagonals of the first cell, crossing each other.
  std::unique_ptr<tlp::Graph> crossed(talvex_drawings::jitteredGrid(16, 2));
  const std::vector<tlp::node>& nodes = crossed->nodes();
  crossed->addEdge(nodes[0], nodes[5]);
  crossed->addEdge(nodes[1], nodes[4]);
  for (const Case& c : {Case{planar.get(), "crossings: 0 before, 0 after"},
                        Case{crossed.get(), "crossings: 1 before, 1 after"}}) {
    talvex_cli::RunOutcome outcome;
    const std::vector<std::string> lines = runChecked(c.graph, outcome);
    EXPECT_EQ(outcome.error, "");
    EXPECT_FALSE(outcome.structureChanged);
    ASSERT_GE(lines.size(), 3u);
    std::size_t timing = 0;
    while (timing < lines.size() && lines[timing].rfind("TotalTime: ", 0) != 0)
      ++timing;
    ASSERT_LT(timing + 4, lines.size()) << "no verdict after the timing values";
    EXPECT_EQ(lines[timing + 1].rfind("RollBacks: ", 0), 0u) << lines[timing + 1];
    EXPECT_EQ(lines[timing + 2], "structure preserved");
    EXPECT_EQ(lines[timing + 3], c.counts);
    EXPECT_EQ(lines[timing + 4], "Result written to " + (dir / "out.tlp").string());
  }
}

} // namespace

// The tool while it runs: the progress line on a terminal, plain lines elsewhere, silence with -q,
// and the stops: Ctrl-C and SIGTERM sent to a running tool save the result so far (a valid graph
// with the structure kept) and exit with 130 and 143, a second Ctrl-C aborts without saving, and
// the time limit stops the run like Ctrl-C.
#include "Drawings.h"
#include "Host.h"
#include "Progress.h"
#include "StructureChecker.h"
#include "TempFolder.h"
#include "ToolProgram.h"

#include <tulip/Graph.h>
#include <tulip/LayoutProperty.h>
#include <tulip/TlpTools.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using talvex_cli::RunProgress;
using talvex_cli::Verbosity;
using talvex_test::linesOf;
using talvex_test::ProgramRun;

namespace {

// Drives a progress object as a run of `iterations` does.
void runThrough(RunProgress& progress, int iterations) {
  progress.setComment("Talvex: preprocessing.");
  progress.setComment("Talvex: starting main cycle.");
  for (int i = 1; i <= iterations; ++i) {
    if (i % 10 == 0)
      progress.setComment("Talvex: iteration " + std::to_string(i) + " of " +
                          std::to_string(iterations));
    progress.progress(i, iterations);
  }
  progress.setComment("Talvex: layout calculated. (" + std::to_string(iterations) + " iterations)");
  progress.finish();
}

TEST(CliProgress, OnATerminalOneLineUpdatesInPlace) {
  std::ostringstream out;
  RunProgress progress(out, true, Verbosity::normal, std::nullopt);
  runThrough(progress, 300);
  const std::string text = out.str();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_EQ(text.back(), '\n');
  EXPECT_NE(text.find("\r\033[K["), std::string::npos);
  for (const char* part : {"preprocessing", "main cycle", " elapsed, ", " left  ", "done"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
  // The last state drawn is the whole run, with a full bar.
  const std::string last = text.substr(text.rfind('\r'));
  EXPECT_NE(last.find("[" + std::string(24, '#') + "] iteration 300/300"), std::string::npos)
      << last;

  // Verbose: every comment on a line of its own above the bar.
  std::ostringstream verbose;
  RunProgress talkative(verbose, true, Verbosity::verbose, std::nullopt);
  runThrough(talkative, 30);
  std::vector<std::string> lines = linesOf(verbose.str());
  ASSERT_EQ(lines.size(), 7u) << verbose.str();
  EXPECT_NE(lines[0].find("Talvex: preprocessing."), std::string::npos);
  EXPECT_NE(lines[4].find("Talvex: iteration 30 of 30"), std::string::npos);
}

TEST(CliProgress, ElsewherePhasesAndOneLinePerTenthOrNothingWhenQuiet) {
  std::ostringstream out;
  RunProgress progress(out, false, Verbosity::normal, std::nullopt);
  runThrough(progress, 300);
  const std::vector<std::string> lines = linesOf(out.str());
  ASSERT_EQ(lines.size(), 13u) << out.str();
  EXPECT_EQ(lines[0], "Talvex: preprocessing.");
  EXPECT_EQ(lines[1], "Talvex: starting main cycle.");
  for (int tenth = 1; tenth <= 10; ++tenth)
    EXPECT_EQ(lines[1 + tenth].rfind("iteration " + std::to_string(30 * tenth) + " of 300, ", 0),
              0u)
        << lines[1 + tenth];
  EXPECT_EQ(lines[12], "Talvex: layout calculated. (300 iterations)");
  EXPECT_EQ(out.str().find('\r'), std::string::npos);

  for (bool terminal : {false, true}) {
    std::ostringstream quiet;
    RunProgress silent(quiet, terminal, Verbosity::quiet, std::nullopt);
    runThrough(silent, 50);
    EXPECT_EQ(quiet.str(), "");
  }
}

TEST(CliProgress, TheTimeLimitAnswersStop) {
  std::ostringstream out;
  RunProgress progress(out, false, Verbosity::quiet, 0.05);
  EXPECT_EQ(progress.progress(1, 100), tlp::TLP_CONTINUE);
  EXPECT_EQ(progress.stopReason(), talvex_cli::StopReason::none);
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  EXPECT_EQ(progress.progress(2, 100), tlp::TLP_STOP);
  EXPECT_EQ(progress.stopReason(), talvex_cli::StopReason::timeLimit);
  EXPECT_EQ(progress.lastStep(), 2);
}

TEST(CliProgress, ClockTexts) {
  EXPECT_EQ(talvex_cli::clockText(0), "0:00");
  EXPECT_EQ(talvex_cli::clockText(65.4), "1:05");
  EXPECT_EQ(talvex_cli::clockText(3723), "1:02:03");
  EXPECT_EQ(talvex_cli::clockText(-1), "--:--");
}

// ---- A running tool and its stops -----------------------------------------------------------

class CliStops : public talvex_test::ToolFolderTest {
protected:
  CliStops() : ToolFolderTest("talvex-stops-") {}

  void SetUp() override {
    ToolFolderTest::SetUp();
    writeGrid(4000);
  }

  void writeGrid(unsigned int nodes) {
    std::unique_ptr<tlp::Graph> grid(talvex_drawings::jitteredGrid(nodes, 3));
    ASSERT_TRUE(tlp::saveGraph(grid.get(), (dir / "grid.tlpb").string()));
  }

  // Starts the tool with outputs into files; its process id.
  pid_t start(const std::vector<std::string>& arguments) {
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(dir.c_str()) != 0 || !freopen("out.txt", "w", stdout) ||
          !freopen("err.txt", "w", stderr))
        _exit(99);
      std::vector<char*> argv = {const_cast<char*>(TALVEX_CLI_PATH)};
      for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      execv(TALVEX_CLI_PATH, argv.data());
      _exit(98);
    }
    return child;
  }

  // Waits until the tool prints `text` into `file`, at most two minutes; false when it did not.
  bool waitFor(const std::string& text, const char* file = "out.txt") {
    for (int i = 0; i < 120000; ++i) {
      if (talvex_test::readFile(dir / file).find(text) != std::string::npos)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // The exit status of the tool, killing it after two minutes.
  int finish(pid_t child) {
    int raw = 0;
    for (int i = 0; i < 1200; ++i) {
      if (waitpid(child, &raw, WNOHANG) == child)
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(child, SIGKILL);
    waitpid(child, &raw, 0);
    ADD_FAILURE() << "the tool did not stop";
    return -1;
  }

  // The saved result is a valid graph of the input's size whose structure is the input's, and
  // when `moved`, a drawing other than the input's.
  void expectSavedWithStructureKept(const std::string& output, bool moved = true) {
    std::unique_ptr<tlp::Graph> input(tlp::loadGraph((dir / "grid.tlpb").string()));
    std::unique_ptr<tlp::Graph> result(tlp::loadGraph((dir / output).string()));
    ASSERT_TRUE(input);
    ASSERT_TRUE(result) << output << " is not a graph";
    ASSERT_EQ(result->numberOfNodes(), input->numberOfNodes());
    ASSERT_EQ(result->numberOfEdges(), input->numberOfEdges());
    auto* before = input->getProperty<tlp::LayoutProperty>("viewLayout");
    auto* resultLayout = result->getProperty<tlp::LayoutProperty>("viewLayout");
    tlp::LayoutProperty after(input.get());
    bool someMoved = false;
    for (size_t i = 0; i < input->numberOfNodes(); ++i) {
      const tlp::Coord& at = resultLayout->getNodeValue(result->nodes()[i]);
      after.setNodeValue(input->nodes()[i], at);
      someMoved = someMoved || at != before->getNodeValue(input->nodes()[i]);
    }
    if (moved) {
      EXPECT_TRUE(someMoved) << "the result so far is the input";
    }
    const talvex_checker::StructureReport report =
        talvex_checker::compareStructure(input.get(), before, &after);
    EXPECT_TRUE(report.preserved()) << report.verdict();
  }
};

const std::vector<std::string> endlessRun = {"grid.tlpb", "--iterations", "2000000000", "-o",
                                             "result.tlpb"};

TEST_F(CliStops, FirstSignalSavesTheResultSoFarWithTheSignalsStatus) {
  for (const auto& [signal, status, name] :
       {std::tuple<int, int, std::string>{SIGINT, 130, "SIGINT"}, {SIGTERM, 143, "SIGTERM"}}) {
    SCOPED_TRACE(name);
    fs::remove(dir / "result.tlpb");
    // The previous round's output would otherwise be read before the new tool replaces it, and
    // the signal could come before the tool is ready to take it.
    fs::remove(dir / "out.txt");
    const pid_t child = start(endlessRun);
    ASSERT_GT(child, 0);
    // Some iterations in, so that there is a result so far.
    ASSERT_TRUE(waitFor("Talvex: starting main cycle.\n"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(child, signal);
    EXPECT_EQ(finish(child), status);
    const std::string out = talvex_test::readFile(dir / "out.txt");
    EXPECT_NE(out.find("interrupted (" + name + "): stopped at iteration "), std::string::npos)
        << out;
    EXPECT_TRUE(talvex_test::hasLine(out, "Result written to result.tlpb")) << out;
    expectSavedWithStructureKept("result.tlpb");
    EXPECT_FALSE(leftoverTemporaryFiles());
  }
}

TEST_F(CliStops, SecondCtrlCAbortsWithoutSaving) {
  // Both signals come while the run prepares a large graph, long before anything is saved; the
  // second only once the first has been taken, since pending signals of one kind merge.
  writeGrid(20000);
  const pid_t child = start(endlessRun);
  ASSERT_GT(child, 0);
  ASSERT_TRUE(waitFor("Talvex: preprocessing.\n"));
  kill(child, SIGINT);
  ASSERT_TRUE(waitFor("talvex: interrupted", "err.txt"));
  kill(child, SIGINT);
  EXPECT_EQ(finish(child), 130);
  EXPECT_NE(talvex_test::readFile(dir / "err.txt").find("talvex: aborted, nothing saved"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "result.tlpb"));
  EXPECT_FALSE(leftoverTemporaryFiles());
}

TEST_F(CliStops, TheTimeLimitStopsTheRunAndSavesIt) {
  std::vector<std::string> arguments = endlessRun;
  arguments.insert(arguments.end(), {"--time-limit", "2"});
  const pid_t child = start(arguments);
  ASSERT_GT(child, 0);
  EXPECT_EQ(finish(child), 0);
  const std::string out = talvex_test::readFile(dir / "out.txt");
  EXPECT_NE(out.find("time limit reached: stopped at iteration "), std::string::npos) << out;
  // On a busy machine the limit may come before the first iteration.
  expectSavedWithStructureKept("result.tlpb", false);
}

TEST_F(CliStops, QuietRunsPrintNothing) {
  ProgramRun run =
      talvex_test::runTool(dir, {"grid.tlpb", "--iterations", "2", "-q", "-o", "r.tlpb"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
}

} // namespace

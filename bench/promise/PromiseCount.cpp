// The counting harness of the layout's promise: runs every family of hard drawings on many seeds
// through the host, watched by the trajectory oracle, and prints per family how many runs had
// nodes passing through edges, how many passages there were in all, how many re-cut events of
// bendable edges the oracle replayed (and how many re-cuts it could not follow), how many runs
// kept their structure by the structure checker, and the roll-backs the runs report.
//
//   talvex_promise_count [--seeds N] [--first-seed S] [--iterations N] [--roll-back]
//                        [--jobs J] [--events K] [FAMILY...]
//
// Defaults: 30 seeds from 1, 300 iterations, "roll-back" false, one process per family with at
// most 4 at a time, all families. With --roll-back the result shows only verified drawings, so
// the trajectory is not watched ("-"). --events K prints the first K passages of every run that
// has any. Families that need graphviz are skipped with a message when it is missing.
#include "GraphvizDrawings.h"
#include "PromiseFamilies.h"
#include "PromiseRun.h"

#include <tulip/PluginLibraryLoader.h>
#include <tulip/TlpTools.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Settings {
  unsigned int seeds = 30;
  unsigned int firstSeed = 1;
  unsigned int iterations = 300;
  bool rollBack = false;
  unsigned int jobs = 4;
  unsigned int eventsShown = 0;
  std::vector<std::string> families;
};

void loadHost() {
  tlp::initTulipLib(TALVEX_TULIP_APP_DIR);
  tlp::PluginLibraryLoader::loadPlugins();
  tlp::PluginLibraryLoader::loadPluginsFromDir(TALVEX_BUILD_PLUGIN_DIR);
}

// The family's line of the table, and before it the passages shown for its runs.
std::string countFamily(const talvex_drawings::DrawingFamily& family, const Settings& settings) {
  std::ostringstream out;
  if (family.needsGraphviz && !talvex_drawings::graphvizAvailable())
    return family.name + ": skipped, graphviz's dot and neato are not installed\n";
  unsigned int runs = 0, runsWithPassages = 0, kept = 0, runsRolledBack = 0, failed = 0;
  std::size_t passages = 0, movingAcross = 0, rollBacks = 0, crossings = 0;
  std::size_t recutsReplayed = 0, recutMismatches = 0;
  bool reportsRollBacks = false;
  double seconds = 0, nodes = 0;
  talvex_test::PromiseRunOptions options;
  options.iterations = settings.iterations;
  options.rollBack = settings.rollBack;
  // With "roll-back" true the result shows only verified drawings, not every iteration.
  options.watchTrajectory = !settings.rollBack;
  options.keptEvents = settings.eventsShown;
  for (unsigned int seed = settings.firstSeed; seed < settings.firstSeed + settings.seeds; ++seed) {
    talvex_drawings::FamilyDrawing drawing = family.make(family.usualNodeCount, seed);
    if (!drawing.graph) {
      ++failed;
      continue;
    }
    const talvex_test::PromiseRunResult run = talvex_test::runWatched(drawing, options);
    ++runs;
    failed += !run.succeeded;
    nodes += run.nodes;
    crossings += run.structure.crossingsBefore;
    seconds += run.seconds;
    passages += run.passages;
    movingAcross += run.passagesMovingAcross;
    recutsReplayed += run.recutsReplayed;
    recutMismatches += run.recutMismatches;
    runsWithPassages += run.passages > 0;
    kept += run.structure.preserved();
    reportsRollBacks |= run.reportsRollBacks;
    rollBacks += run.rollBacks;
    runsRolledBack += run.rollBacks > 0;
    if (run.passages > 0 && settings.eventsShown > 0) {
      out << "  " << family.name << " seed " << seed << ": " << run.passages << " passages; "
          << run.structure.verdict() << "\n";
      for (std::size_t i = 0; i < run.events.size() && i < settings.eventsShown; ++i)
        out << "    " << run.events[i].describe() << "\n";
    }
  }
  const std::string withPassage = settings.rollBack ? "-" : std::to_string(runsWithPassages);
  const std::string passageCount = settings.rollBack ? "-" : std::to_string(passages);
  const std::string movingCount = settings.rollBack ? "-" : std::to_string(movingAcross);
  const std::string recutCount = settings.rollBack ? "-" : std::to_string(recutsReplayed);
  std::string remarks;
  if (recutMismatches > 0)
    remarks += " (" + std::to_string(recutMismatches) + " re-cuts not followed)";
  if (failed > 0)
    remarks += " (" + std::to_string(failed) + " failed)";
  const std::string rollBackCount = reportsRollBacks ? std::to_string(rollBacks) + " in " +
                                                           std::to_string(runsRolledBack) + " runs"
                                                     : "-";
  char line[400];
  std::snprintf(line, sizeof line, "%-18s %6.0f %8.0f %5u %12s %10s %8s %8s %6u %-16s %8.2f%s\n",
                family.name.c_str(), runs ? nodes / runs : 0.0,
                runs ? double(crossings) / runs : 0.0, runs, withPassage.c_str(),
                passageCount.c_str(), movingCount.c_str(), recutCount.c_str(), kept,
                rollBackCount.c_str(), runs ? seconds / runs : 0.0, remarks.c_str());
  out << line;
  return out.str();
}

bool parse(int argc, char** argv, Settings& settings) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto number = [&](unsigned int& value) {
      if (i + 1 >= argc)
        return false;
      value = static_cast<unsigned int>(std::strtoul(argv[++i], nullptr, 10));
      return true;
    };
    if (arg == "--seeds"        ? !number(settings.seeds)
        : arg == "--first-seed" ? !number(settings.firstSeed)
        : arg == "--iterations" ? !number(settings.iterations)
        : arg == "--jobs"       ? !number(settings.jobs)
        : arg == "--events"     ? !number(settings.eventsShown)
                                : false)
      return false;
    if (arg == "--roll-back")
      settings.rollBack = true;
    else if (arg.rfind("--", 0) != 0)
      settings.families.push_back(arg);
    else if (arg != "--seeds" && arg != "--first-seed" && arg != "--iterations" &&
             arg != "--jobs" && arg != "--events")
      return false;
  }
  return settings.jobs > 0;
}

// Runs every family in a child process of its own, at most `jobs` at a time, and prints their
// lines in the order of the families.
void countAll(const std::vector<const talvex_drawings::DrawingFamily*>& families,
              const Settings& settings) {
  struct Child {
    pid_t pid;
    FILE* output;
  };
  std::vector<Child> children(families.size(), {-1, nullptr});
  std::size_t next = 0, printed = 0, running = 0;
  auto collect = [&](std::size_t k) {
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, children[k].output)) > 0;)
      text.append(buffer, n);
    fclose(children[k].output);
    int status = 0;
    waitpid(children[k].pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      text += families[k]->name + ": the counting process failed\n";
    std::cout << text << std::flush;
    --running;
  };
  while (printed < families.size()) {
    while (next < families.size() && running < settings.jobs) {
      int pipeEnds[2];
      if (pipe(pipeEnds) != 0) {
        std::perror("pipe");
        std::exit(1);
      }
      const pid_t pid = fork();
      if (pid == 0) {
        close(pipeEnds[0]);
        loadHost();
        const std::string text = countFamily(*families[next], settings);
        const ssize_t written = write(pipeEnds[1], text.data(), text.size());
        _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
      }
      close(pipeEnds[1]);
      children[next] = {pid, fdopen(pipeEnds[0], "r")};
      ++next;
      ++running;
    }
    collect(printed++);
  }
}

} // namespace

int main(int argc, char** argv) {
  Settings settings;
  if (!parse(argc, argv, settings)) {
    std::cerr << "usage: talvex_promise_count [--seeds N] [--first-seed S] [--iterations N] "
                 "[--roll-back] [--jobs J] [--events K] [FAMILY...]\n";
    return 2;
  }
  std::vector<const talvex_drawings::DrawingFamily*> families;
  try {
    for (const std::string& name : settings.families)
      families.push_back(&talvex_drawings::drawingFamily(name));
  } catch (const std::out_of_range& unknown) {
    std::cerr << unknown.what() << "\n";
    return 2;
  }
  if (families.empty())
    for (const talvex_drawings::DrawingFamily& family : talvex_drawings::drawingFamilies())
      families.push_back(&family);

  std::cout << settings.seeds << " seeds from " << settings.firstSeed << ", " << settings.iterations
            << " iterations, \"roll-back\" " << (settings.rollBack ? "true" : "false") << "\n";
  std::printf("%-18s %6s %8s %5s %12s %10s %8s %8s %6s %-16s %8s\n", "family", "nodes", "crossings",
              "runs", "with passage", "passages", "by node", "re-cuts", "kept", "RollBacks",
              "s/run");
  std::fflush(stdout);
  countAll(families, settings);
  return 0;
}

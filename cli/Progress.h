// What the `talvex` tool shows while a run goes on. On a terminal: one line that updates in
// place with a bar, the iteration, the time elapsed, the time left and the run's phase. Otherwise
// plain lines: the phases and one line per tenth of the iterations. Quiet shows nothing; verbose
// also shows every comment of the plug-in. The same object stops the run, as the plug-in's
// "stop" does, when Ctrl-C, SIGTERM or the time limit asks for it.
#ifndef TALVEX_CLI_PROGRESS_H
#define TALVEX_CLI_PROGRESS_H

#include "CliOptions.h"

#include <tulip/SimplePluginProgress.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

namespace talvex_cli {

enum class StopReason { none, signal, timeLimit };

class RunProgress : public tlp::SimplePluginProgress {
public:
  RunProgress(std::ostream& out, bool terminal, Verbosity verbosity,
              std::optional<double> timeLimitSeconds);

  void setComment(const std::string& comment) override;
  // Names the phase on the bar when the comments do not, e.g. while another layout draws the
  // graph.
  void setPhase(const std::string& phase);
  // Ends the line of the bar; what is printed next starts on a line of its own.
  void finish();

  StopReason stopReason() const { return stopped; }
  // The last iteration reported and the number of iterations of the run.
  int lastStep() const { return step; }
  int stepCount() const { return steps; }

protected:
  void progress_handler(int step, int maxStep) override;

private:
  using Clock = std::chrono::steady_clock;

  void printLine(const std::string& line);
  void drawBar(bool force);
  std::string plainProgressLine() const;
  double elapsedSeconds() const;
  // Seconds left, estimated from the pace of the main cycle so far; negative when unknown.
  double secondsLeft() const;

  std::ostream& out;
  const bool terminal;
  const Verbosity verbosity;
  const std::optional<double> timeLimit;
  const Clock::time_point start = Clock::now();
  Clock::time_point cycleStart;
  Clock::time_point lastDrawn;
  std::string phase = "starting";
  int step = 0;
  int steps = 0;
  int lastPlainTenth = 0;
  bool barShown = false;
  StopReason stopped = StopReason::none;
};

// "1:05" for 65 seconds, "1:02:03" past an hour, "--:--" for an unknown time.
std::string clockText(double seconds);

} // namespace talvex_cli

#endif

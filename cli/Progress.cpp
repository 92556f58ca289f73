/*
 * Follows a run through two callbacks and shows its state as a redrawn bar or as plain lines.
 * Comments set the phase, and the start of the main cycle also starts the clock for the estimate
 * of the time left. Step reports store the iteration, ask for a stop when a signal came or time
 * ran out, and then update the display. Printing and drawing share barShown, which tells whether
 * the cursor's line holds a bar that must be erased or ended first.
 */
#include "Progress.h"

#include "Interrupt.h"

#include <cmath>
#include <cstdio>

namespace talvex_cli {

namespace {

constexpr int barWidth = 24;
// The bar is redrawn at most this often, so that a fast run does not flood the terminal.
constexpr std::chrono::milliseconds redrawInterval(100);

bool startsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

std::string secondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", seconds);
  return text;
}

} // namespace

std::string clockText(double seconds) {
  if (seconds < 0 || !std::isfinite(seconds))
    return "--:--";
  // Rounding before the split carries correctly: 59.6 seconds become 1:00, not 0:60.
  const long total = std::lround(seconds);
  char text[32];
  if (total >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  return text;
}

RunProgress::RunProgress(std::ostream& out, bool terminal, Verbosity verbosity,
                         std::optional<double> timeLimitSeconds)
    : out(out), terminal(terminal), verbosity(verbosity), timeLimit(timeLimitSeconds) {}

void RunProgress::setComment(const std::string& comment) {
  std::string announced;
  // The phase is recognised by the start of the comment, so these texts must match what the
  // plug-in sends. Other comments leave the phase alone and are printed only in verbose mode.
  if (startsWith(comment, "Talvex: preprocessing")) {
    // A run starts (the choice of scale may make a second one): its tenths are counted anew.
    phase = "preprocessing";
    lastPlainTenth = 0;
    announced = comment;
  } else if (startsWith(comment, "Talvex: starting main cycle")) {
    phase = "main cycle";
    cycleStart = Clock::now();
    announced = comment;
  } else if (startsWith(comment, "Talvex: layout calculated")) {
    phase = "done";
    announced = comment;
  }
  if (verbosity == Verbosity::verbose)
    printLine(comment);
  else if (verbosity == Verbosity::normal && !terminal && !announced.empty())
    printLine(announced);
  drawBar(true);
}

void RunProgress::setPhase(const std::string& name) {
  phase = name;
  drawBar(true);
}

void RunProgress::finish() {
  if (barShown)
    out << std::endl;
  barShown = false;
}

void RunProgress::progress_handler(int reached, int maxStep) {
  step = reached;
  steps = maxStep;
  // The signal is tested first and so is the reason kept when the time limit has passed as well.
  if (interruptSignal() != 0)
    stopped = StopReason::signal;
  else if (timeLimit && elapsedSeconds() >= *timeLimit)
    stopped = StopReason::timeLimit;
  if (stopped != StopReason::none)
    stop();

  if (verbosity == Verbosity::normal && !terminal && maxStep > 0) {
    // The long long factor keeps 10 * reached from overflowing an int. Iteration 37 of 120 gives
    // 370 / 120 = 3; a line appears only when the tenth grows, and a jump over several tenths
    // prints just one.
    const int tenth = static_cast<int>(10LL * reached / maxStep);
    if (tenth > lastPlainTenth) {
      lastPlainTenth = tenth;
      printLine(plainProgressLine());
    }
  }
  drawBar(false);
}

std::string RunProgress::plainProgressLine() const {
  std::string line = "iteration " + std::to_string(step) + " of " + std::to_string(steps) + ", " +
                     secondsText(elapsedSeconds()) + " elapsed";
  const double left = secondsLeft();
  if (left >= 0)
    line += ", about " + secondsText(left) + " left";
  return line;
}

void RunProgress::printLine(const std::string& line) {
  if (barShown)
    out << "\r\033[K";
  out << line << std::endl;
  barShown = false;
}

void RunProgress::drawBar(bool force) {
  if (!terminal || verbosity == Verbosity::quiet)
    return;
  const Clock::time_point now = Clock::now();
  // After a printed line barShown is false, so the bar returns at once, without waiting for the
  // interval.
  if (!force && barShown && now - lastDrawn < redrawInterval)
    return;
  lastDrawn = now;
  // Clamped to 0..1, since both string lengths below come from it and a negative count would be
  // converted to a huge size.
  const double done = steps > 0 ? std::min(1.0, std::max(0.0, double(step) / steps)) : 0;
  const int filled = static_cast<int>(done * barWidth);
  std::string bar(filled, '#');
  bar += std::string(barWidth - filled, '.');
  out << "\r\033[K[" << bar << "] iteration " << step << "/" << steps << "  "
      << clockText(elapsedSeconds()) << " elapsed, " << clockText(secondsLeft()) << " left  "
      << phase << std::flush;
  barShown = true;
}

double RunProgress::elapsedSeconds() const {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Extrapolates the mean pace of the main cycle, leaving out the preprocessing: 30 of 120 steps in
// 6 seconds give 0.2 * 90 = 18 seconds. The -1 for an unknown time shows as "--:--" on the bar and
// drops the estimate from plain lines.
double RunProgress::secondsLeft() const {
  if (phase != "main cycle" || step <= 0 || steps <= 0)
    return -1;
  const double spent = std::chrono::duration<double>(Clock::now() - cycleStart).count();
  return spent / step * std::max(0, steps - step);
}

} // namespace talvex_cli

/*
 * Keeps what a run reports and answers through the inherited progress state.
 */
#include "RecordingProgress.h"

namespace talvex_test {

void RecordingProgress::setComment(const std::string& comment) {
  comments.push_back(comment);
}

void RecordingProgress::progress_handler(int step, int max_step) {
  steps.emplace_back(step, max_step);
  // The call just recorded counts: 1 answers the first, 0 never.
  if (answerAtCall > 0 && static_cast<int>(steps.size()) >= answerAtCall) {
    if (answer == tlp::TLP_CANCEL)
      cancel();
    else if (answer == tlp::TLP_STOP)
      stop();
  }
}

} // namespace talvex_test

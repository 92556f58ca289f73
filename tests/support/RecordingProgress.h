// A progress object that records what a run reports, and can answer cancel or stop at a chosen
// call. Shared by the tests and the benchmark.
#ifndef TALVEX_TESTS_RECORDINGPROGRESS_H
#define TALVEX_TESTS_RECORDINGPROGRESS_H

#include <tulip/SimplePluginProgress.h>

#include <string>
#include <utility>
#include <vector>

namespace talvex_test {

// Records every comment and every progress step. When answerAtStep is reached (the n-th call of
// progress(), counted from 1), it answers with `answer` (cancel or stop) from then on.
class RecordingProgress : public tlp::SimplePluginProgress {
public:
  std::vector<std::string> comments;
  std::vector<std::pair<int, int>> steps;
  int answerAtCall = 0;
  tlp::ProgressState answer = tlp::TLP_CONTINUE;

  void setComment(const std::string& comment) override;

protected:
  void progress_handler(int step, int max_step) override;
};

} // namespace talvex_test

#endif

// One run of the `talvex` tool on parsed options: framework start-up and plug-in loading, the
// graph and its properties, the layout applied by name, the timing values and the saved result.
#ifndef TALVEX_CLI_CLIRUN_H
#define TALVEX_CLI_CLIRUN_H

#include "CliOptions.h"

#include <tulip/SimplePluginProgress.h>

#include <ostream>
#include <string>

namespace talvex_cli {

// Prints every progress comment of a run on its own line, as it comes.
class CommentPrinter : public tlp::SimplePluginProgress {
public:
  explicit CommentPrinter(std::ostream& out) : out(out) {}
  void setComment(const std::string& comment) override;

private:
  std::ostream& out;
};

struct RunOutcome {
  // Empty on success; otherwise one line saying why the run could not be done.
  std::string error;
  // Set when options.check found the structure of the drawing changed.
  bool structureChanged = false;
};

// Lays out options.inputFile and writes the result to options.outputFile; the comments, the
// timing values and, with options.check, the verdict on the structure go to `out`.
RunOutcome runLayout(const Options& options, std::ostream& out);

} // namespace talvex_cli

#endif

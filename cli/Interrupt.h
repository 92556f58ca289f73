// Ctrl-C and SIGTERM for the `talvex` tool: the first one asks the run to stop as the plug-in's
// "stop" does, so that the result so far is saved; a second one aborts at once, removing the
// temporary files of a save in progress so that nothing half-written stays behind.
#ifndef TALVEX_CLI_INTERRUPT_H
#define TALVEX_CLI_INTERRUPT_H

#include <string>

namespace talvex_cli {

// Installs the handlers for SIGINT and SIGTERM.
void installInterruptHandlers();

// The first signal received, 0 while none came.
int interruptSignal();

// The exit status that reports `signal`: 128 + its number (130 for SIGINT, 143 for SIGTERM).
int exitStatusFor(int signal);

// Registers a temporary file for removal by an abort, for as long as the object lives.
class AbortRemoval {
public:
  explicit AbortRemoval(const std::string& path);
  ~AbortRemoval();
  AbortRemoval(const AbortRemoval&) = delete;
  AbortRemoval& operator=(const AbortRemoval&) = delete;

private:
  int slot;
};

} // namespace talvex_cli

#endif

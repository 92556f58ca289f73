/*
 * Turns the first SIGINT or SIGTERM into a flag that the run reads through interruptSignal, and a
 * second one into an immediate exit. The handler shares a fixed table of paths with the
 * AbortRemoval objects: each object holds at most one slot while it lives, and the aborting
 * handler unlinks the files of the slots in use.
 */
#include "Interrupt.h"

#include <atomic>
#include <csignal>
#include <cstring>

#include <unistd.h>

namespace talvex_cli {

namespace {

std::atomic<int> firstSignal{0};

// Fixed storage, since the handler may only touch what needs no allocation.
constexpr int slotCount = 8;
constexpr size_t pathCapacity = 4096;
char slotPaths[slotCount][pathCapacity];
std::atomic<bool> slotUsed[slotCount];

void writeError(const char* text) {
  ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

void onSignal(int signal) {
  int none = 0;
  // The exchange succeeds only while firstSignal is 0, so a SIGTERM after a SIGINT aborts too,
  // whichever came first.
  if (firstSignal.compare_exchange_strong(none, signal)) {
    writeError(signal == SIGINT ? "\ntalvex: interrupted, stopping the run and saving the result "
                                  "so far (press Ctrl-C again to abort without saving)\n"
                                : "\ntalvex: terminated, stopping the run and saving the result "
                                  "so far\n");
    return;
  }
  for (int i = 0; i < slotCount; ++i)
    if (slotUsed[i].load())
      unlink(slotPaths[i]);
  writeError("talvex: aborted, nothing saved\n");
  // _exit runs no destructors or exit handlers, which could touch state that the signal
  // interrupted halfway.
  _exit(exitStatusFor(signal));
}

} // namespace

void installInterruptHandlers() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int interruptSignal() {
  return firstSignal.load();
}

int exitStatusFor(int signal) {
  return 128 + signal;
}

AbortRemoval::AbortRemoval(const std::string& path) : slot(-1) {
  if (path.size() >= pathCapacity)
    return;
  for (int i = 0; i < slotCount && slot < 0; ++i)
    if (!slotUsed[i].load()) {
      // The path and its terminating zero are in place before the slot is marked used, so the
      // handler never unlinks a half-copied name.
      std::memcpy(slotPaths[i], path.c_str(), path.size() + 1);
      slotUsed[i].store(true);
      slot = i;
    }
}

AbortRemoval::~AbortRemoval() {
  if (slot >= 0)
    slotUsed[slot].store(false);
}

} // namespace talvex_cli

// The real host for tests: the framework initialised with its own folders, its plug-ins and ours
// loaded through its plug-in loader, and a progress object that records what a run reports.
#ifndef TALVEX_TESTS_HOST_H
#define TALVEX_TESTS_HOST_H

#include "RecordingProgress.h"

namespace talvex_test {

// Initialises the framework and loads its plug-ins and the ones built here, once per process.
void loadHost();

} // namespace talvex_test

#endif

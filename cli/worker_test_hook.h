#pragma once

namespace tav::cli {

/// Only in the tests' copy of the program (built with TAVLUME_TEST_HOOKS): lets the
/// environment make a worker fail on a named picture.
///   TAVLUME_TEST_WORKER=crash:NAME         the worker raises SIGSEGV when handed NAME
///   TAVLUME_TEST_WORKER=hang:NAME          the worker sleeps for ever when handed NAME
///   TAVLUME_TEST_WORKER=hang-writing:NAME  ... once the work file for target NAME exists
/// NAME is a file name without its folder. When TAVLUME_TEST_MARK names a file, a worker
/// creates it just before it hangs, so a test knows the moment.
void InstallWorkerTestHook();

}  // namespace tav::cli

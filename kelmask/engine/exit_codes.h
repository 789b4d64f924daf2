// Exit statuses of kelmask (documented in docs/kelmask.md).
#pragma once

namespace kelmask {

enum ExitCode {
    kExitOk = 0,            // every row masked or passed on as its rule allows
    kExitRowsFailed = 1,    // job completed and target written, but some rows failed
    kExitUsage = 2,         // bad command line
    kExitJobInvalid = 3,    // job file invalid, or `check` found problems
    kExitInitFailed = 4,    // framework or a provider instance did not start
    kExitIoError = 5,       // source or target failed; target left as it was
    kExitAborted = 6,       // stopped on row errors (on_error: abort, error limit,
                            // row set refused); target left as it was
    kExitInterrupted = 130, // stopped by Ctrl-C or SIGTERM; target left as it was
};

}  // namespace kelmask

// Ctrl-C and SIGTERM during a run: the run stops at the next row and cleans
// up (the temporary CSV file is removed, the transaction rolled back).
#pragma once

namespace kelmask {

// Installs the handlers (without SA_RESTART, so blocking reads return).
void CatchInterrupts();
bool Interrupted();

}  // namespace kelmask

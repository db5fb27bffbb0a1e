// Start-up on Windows.

#include "platform/process.h"

void prepare_process() {
    // Nothing to set up. A write to a pipe whose reader has gone fails
    // without ending the process, and console control events keep the
    // system's default handling: Ctrl+C or Ctrl+Break while a number is
    // typed ends the run.
}

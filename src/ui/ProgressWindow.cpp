// The parts of the progress window that both platforms share.
#include "ui/ProgressWindow.h"

#include "ui/ProgressWindowPercent.h"

void reportProgress(std::uint32_t done, std::uint32_t total) {
  setProgressPercent(transferPercent(done, total));
}

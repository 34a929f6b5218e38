#include "InstallerApp.h"

#include "log/Log.h"
#include "ui/MessageKeys.h"

namespace {

// Machine-wide, so copies in other user sessions see it too.
const wchar_t* const kInstanceMutexName = L"Global\\_QM_INSTALLER_MASTER_INSTANCE";

} // namespace

void InstallerApp::lockInstanceMutex() {
  QM_LOG("Locking instance mutex");
  const NamedMutexOutcome outcome = createNamedMutex(kInstanceMutexName, instanceMutex);
  if (outcome == NamedMutexOutcome::AlreadyExists) {
    raiseError(MessageKeys::SingleInstanceOnly);
  }
  if (outcome == NamedMutexOutcome::OutOfMemory) {
    // Without memory for the mutex the run cannot go on safely; the run logs the error it shows.
    QM_LOG("Instance mutex not created: out of memory");
    raiseError(MessageKeys::UnknownError);
  }
}

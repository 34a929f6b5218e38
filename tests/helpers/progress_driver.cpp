// Drives the real progress window from commands, one per line, so that the end-to-end tests can
// put it into every state. Commands come from standard input, or from the file named by
// "--commands PATH" (a FIFO, when standard input is to be the user's terminal). Every command is
// answered by one line on standard output once the operation has returned:
//
//   start                  startProgressWindow            -> "started HANDLE"
//   status KEY             setStatusText(KEY)             -> "ok"
//   error TEXT             showError(TEXT, to line end)   -> "ok"
//   detail TEXT            setDetailText(TEXT; "\n" in it a line break) -> "ok"
//   download HELD TOTAL SPEED SECONDS [stalled]
//                          setDetailText of the detail line of that reading -> "ok"
//   countdown HELD TOTAL N setDetailText of the countdown line              -> "ok"
//   state normal|paused|error  setProgressState                  -> "ok"
//   offer KEY              showErrorOfferingRetry(KEY, its code and help line, retry) and waits
//                          for the user          -> "choice tryagain" or "choice close"
//   resume                 resumeProgress                 -> "ok"
//   progress DONE TOTAL    reportProgress(DONE, TOTAL)    -> "ok"
//   percent P              setProgressPercent(P)          -> "ok"
//   nonstoppable 0|1       setNonStoppable                -> "ok"
//   shield                 showElevationIcon              -> "ok"
//   close                  closeProgressWindow            -> "ok"
//   requested              isCloseRequested               -> "1" or "0"
//   handle                 progressWindowHandle           -> the number
//   translate KEY          the text of KEY, as a JSON string
//   wait                   joins the window's thread      -> "ended"
//   quit (or the end)      closeProgressWindow, join, exit
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "ErrorCodes.h"
#include "JsonText.h"
#include "ui/DownloadDetail.h"
#include "ui/LocalizationUtils.h"
#include "ui/ProgressWindow.h"
#include "utils/TextConversion.h"

namespace {

void reply(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

void join(std::shared_ptr<std::thread>& thread) {
  if (thread && thread->joinable()) {
    thread->join();
  }
}

// Carries out one command; false for "quit".
bool perform(const std::string& verb, const std::string& rest,
             std::shared_ptr<std::thread>& thread) {
  std::istringstream numbers(rest);
  if (verb == "start") {
    thread = startProgressWindow(nullptr);
    reply("started " + std::to_string(progressWindowHandle()));
    return true;
  }
  if (verb == "quit") {
    return false;
  }
  if (verb == "status") {
    setStatusText(toUtf16Lenient(rest));
  } else if (verb == "error") {
    showError(toUtf16Lenient(rest));
  } else if (verb == "detail") {
    std::wstring text = toUtf16Lenient(rest);
    for (std::size_t at = text.find(L"\\n"); at != std::wstring::npos; at = text.find(L"\\n")) {
      text.replace(at, 2, L"\n");
    }
    setDetailText(text);
  } else if (verb == "download" || verb == "countdown") {
    DownloadReading reading;
    std::int64_t seconds = -1;
    std::string stalled;
    numbers >> reading.done >> reading.total;
    if (verb == "countdown") {
      numbers >> seconds;
      setDetailText(countdownLine(reading, static_cast<int>(seconds)));
    } else {
      numbers >> reading.speed >> reading.secondsLeft >> stalled;
      reading.stalled = stalled == "stalled";
      setDetailText(detailLine(reading));
    }
  } else if (verb == "state") {
    setProgressState(rest == "paused"  ? ProgressState::Paused
                     : rest == "error" ? ProgressState::Error
                                       : ProgressState::Normal);
  } else if (verb == "offer") {
    const std::wstring key = toUtf16Lenient(rest);
    const std::string code = errorCode(key, 7);
    const std::wstring language = LocalizationUtils::instance().currentLanguage();
    const std::wstring help = LocalizationUtils::fill(LocalizationUtils::translate(L"ErrorHelp"),
                                                      {{L"{code}", toUtf16Lenient(code)}});
    const std::wstring kept = LocalizationUtils::fill(
        LocalizationUtils::translate(L"DownloadKept"), {{L"{size}", progressText(5 << 20, 150 << 20)}});
    const ErrorChoice choice = showErrorOfferingRetry(
        withSupportAddress(LocalizationUtils::translate(key), code, language),
        withSupportAddress(help + L"\n" + kept, code, language), true);
    reply(choice == ErrorChoice::TryAgain ? "choice tryagain" : "choice close");
    return true;
  } else if (verb == "resume") {
    resumeProgress();
  } else if (verb == "progress") {
    std::uint32_t done = 0;
    std::uint32_t total = 0;
    numbers >> done >> total;
    reportProgress(done, total);
  } else if (verb == "percent") {
    setProgressPercent(std::stof(rest));
  } else if (verb == "nonstoppable") {
    setNonStoppable(rest == "1");
  } else if (verb == "shield") {
    showElevationIcon();
  } else if (verb == "close") {
    closeProgressWindow();
  } else if (verb == "requested") {
    reply(isCloseRequested() ? "1" : "0");
    return true;
  } else if (verb == "handle") {
    reply(std::to_string(progressWindowHandle()));
    return true;
  } else if (verb == "translate") {
    reply(jsonString(LocalizationUtils::translate(toUtf16Lenient(rest))));
    return true;
  } else if (verb == "wait") {
    join(thread);
    reply("ended");
    return true;
  } else {
    reply("unknown command: " + verb);
    return true;
  }
  reply("ok");
  return true;
}

} // namespace

int main(int argc, char** argv) {
  LocalizationUtils::instance();
  std::ifstream file;
  if (argc == 3 && std::string(argv[1]) == "--commands") {
    file.open(argv[2]);
  }
  std::istream& commands = file.is_open() ? static_cast<std::istream&>(file) : std::cin;
  std::shared_ptr<std::thread> thread;
  for (std::string line; std::getline(commands, line);) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    const std::size_t space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (!perform(verb, rest, thread)) {
      break;
    }
  }
  closeProgressWindow();
  join(thread);
  reply("bye");
  return 0;
}

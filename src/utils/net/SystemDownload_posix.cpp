// Stands in for URLDownloadToFileW with Debian's wget, run as a child process whose body this
// program writes to the target (one try, no progress reports, stopped at the limit of bytes),
// through the proxy of the user's settings as the system's
// downloader goes (otherwise through what the environment names). Its failures map onto the
// system downloader's results: a host that does not resolve onto INET_E_RESOURCE_NOT_FOUND, a
// proxy's 407 onto INET_E_AUTHENTICATION_REQUIRED, another error status onto
// INET_E_OBJECT_NOT_FOUND, everything else onto INET_E_DOWNLOAD_FAILURE.
#include "utils/net/SystemDownload.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

#include "utils/FileHandles.h"
#include "utils/Files.h"
#include "utils/Handles_posix.h"
#include "utils/TextConversion.h"
#include "utils/net/TransferSetup.h"

extern char** environ;

namespace {

constexpr int kWgetServerError = 8; // wget's exit status for an error response of the server

// The process's environment with LC_ALL=C, so wget's messages can be recognised, and with the
// user's proxy `proxy` ("http://host:port") for both schemes when there is one.
std::vector<std::string> wgetEnvironment(const std::string& proxy) {
  std::vector<std::string> environment = {"LC_ALL=C"};
  if (!proxy.empty()) {
    environment.insert(environment.end(), {"http_proxy=" + proxy, "https_proxy=" + proxy});
  }
  for (char** entry = environ; *entry; ++entry) {
    const std::string text(*entry);
    const bool replaced =
        text.rfind("LC_ALL=", 0) == 0 || (!proxy.empty() && (text.rfind("http_proxy=", 0) == 0 ||
                                                             text.rfind("https_proxy=", 0) == 0));
    if (!replaced) {
      environment.push_back(text);
    }
  }
  return environment;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) {
    result.push_back(text.data());
  }
  result.push_back(nullptr);
  return result;
}

// What one run of wget gave: its exit status, its messages, and whether its body passed the
// limit and was cut off.
struct WgetRun {
  int status = 0;
  std::string errors;
  bool tooLong = false;
  bool written = true; // every byte of the body reached the target
};

// Reads what is there on `fd` (the end of wget's messages or of its body): appends it to
// `bytes`; false at the end of the stream or on an error.
bool readSome(int fd, std::string& bytes) {
  char buffer[64 * 1024];
  const ssize_t got = ::read(fd, buffer, sizeof buffer);
  if (got > 0) {
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return got > 0 || (got < 0 && errno == EINTR);
}

// Moves wget's body from `body` into `target` and its messages from `messages` into `run` until
// both streams end; ends wget (`child`) once the body passes `maxBytes` (0: no limit).
void pumpWget(int body, int messages, std::FILE* target, std::uint64_t maxBytes, pid_t child,
              WgetRun& run) {
  std::uint64_t total = 0;
  bool bodyOpen = true;
  bool messagesOpen = true;
  while (bodyOpen || messagesOpen) {
    pollfd fds[2] = {{bodyOpen ? body : -1, POLLIN, 0}, {messagesOpen ? messages : -1, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      continue;
    }
    std::string block;
    if (bodyOpen && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      bodyOpen = readSome(body, block);
      total += block.size();
      if (maxBytes > 0 && total > maxBytes && !run.tooLong) {
        run.tooLong = true;
        ::kill(child, SIGKILL);
      }
      run.written = run.written && !run.tooLong &&
                    std::fwrite(block.data(), 1, block.size(), target) == block.size();
    }
    if (messagesOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      messagesOpen = readSome(messages, run.errors);
    }
  }
}

// Starts wget for `url` with its body on `bodyEnd` and its messages on `messageEnd`; false when it
// cannot be started.
bool spawnWget(const std::string& url, int bodyEnd, int messageEnd, pid_t& child) {
  std::vector<std::string> environment = wgetEnvironment(userProxyRoute(url).proxy);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, bodyEnd, STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions, messageEnd, STDERR_FILENO);
  // wget, like every program the installer starts, gets no other descriptor of the installer.
  ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  std::vector<std::string> arguments = {"wget", "--tries=1", "--no-verbose", "-O", "-", "--", url};
  const int spawned = ::posix_spawnp(&child, "wget", &actions, nullptr, pointers(arguments).data(),
                                     pointers(environment).data());
  ::posix_spawn_file_actions_destroy(&actions);
  return spawned == 0;
}

// Runs wget to completion, its body written to `target` (at most `maxBytes`, 0: any number) and
// its messages captured; false when it cannot be started.
bool runWget(const std::string& url, std::FILE* target, std::uint64_t maxBytes, WgetRun& run) {
  int bodyFds[2] = {-1, -1};
  int messageFds[2] = {-1, -1};
  if (::pipe2(bodyFds, O_CLOEXEC) != 0) {
    return false;
  }
  UniqueFd bodyRead(bodyFds[0]);
  UniqueFd bodyWrite(bodyFds[1]);
  if (::pipe2(messageFds, O_CLOEXEC) != 0) {
    return false;
  }
  UniqueFd messageRead(messageFds[0]);
  UniqueFd messageWrite(messageFds[1]);
  pid_t child = 0;
  const bool spawned = spawnWget(url, bodyWrite.get(), messageWrite.get(), child);
  bodyWrite.reset();
  messageWrite.reset();
  if (!spawned) {
    return false;
  }
  pumpWget(bodyRead.get(), messageRead.get(), target, maxBytes, child, run);
  while (::waitpid(child, &run.status, 0) < 0) {
    if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

} // namespace

std::int32_t systemAttempt(const std::wstring& url, const std::wstring& targetPath,
                           ProgressCallback /*progress*/, std::uint64_t maxBytes) {
  std::string narrowUrl;
  try {
    narrowUrl = toUtf8(url);
  } catch (const std::range_error&) {
    return kDownloadFailure;
  }
  UniqueFile target(openFileForWriting(targetPath));
  WgetRun run;
  const bool ran = target && runWget(narrowUrl, target.get(), maxBytes, run);
  const bool closed = closeWrittenFile(target);
  if (ran && run.written && closed && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) {
    return 0;
  }
  // Nothing of a failed download stands as the file: an error answer, a cut or too long a body.
  deleteFile(targetPath);
  if (run.tooLong) {
    return kDownloadTooLong;
  }
  if (!ran) {
    return kDownloadFailure;
  }
  if (run.errors.find("unable to resolve host address") != std::string::npos) {
    return kResourceNotFound;
  }
  if (WIFEXITED(run.status) && WEXITSTATUS(run.status) == kWgetServerError) {
    return run.errors.find(" 407") != std::string::npos ? kSignInRequired : kObjectNotFound;
  }
  return kDownloadFailure;
}

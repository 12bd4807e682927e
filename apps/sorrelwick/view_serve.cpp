// SPDX-License-Identifier: MIT
#include "view_serve.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <streambuf>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "commands.hpp"
#include "replay_world.hpp"
#include "sorrelwick/replay/replayer.hpp"

namespace sorrelwick::cli {

namespace {

// Ctrl-C and SIGTERM: a flag for the replay to look at, and a byte in a pipe for the waits.
std::atomic<bool> g_stop{false};
int g_stop_pipe[2] = {-1, -1};
// A page asking for the world while the main thread waits for input: a byte in this pipe, and
// what the main thread then does (bring the server's picture up to date).
int g_wake_pipe[2] = {-1, -1};
std::function<void()> g_on_wake;

extern "C" void on_stop_signal(int) {
  g_stop.store(true);
  const char byte = 1;
  [[maybe_unused]] const auto n = ::write(g_stop_pipe[1], &byte, 1);
}

// Installs the handlers for the life of the object, and puts the earlier ones back after.
class StopSignals {
 public:
  StopSignals() {
    if (::pipe2(g_stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_stop_pipe[0] = g_stop_pipe[1] = -1;
    if (::pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_wake_pipe[0] = g_wake_pipe[1] = -1;
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &old_int_);
    ::sigaction(SIGTERM, &action, &old_term_);
    // A page that goes away mid-write must not end the server.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &old_pipe_);
  }
  ~StopSignals() {
    ::sigaction(SIGINT, &old_int_, nullptr);
    ::sigaction(SIGTERM, &old_term_, nullptr);
    ::sigaction(SIGPIPE, &old_pipe_, nullptr);
    for (int* pipe : {g_stop_pipe, g_wake_pipe}) {
      for (int i = 0; i < 2; ++i) {
        if (pipe[i] >= 0) ::close(pipe[i]);
        pipe[i] = -1;
      }
    }
    g_on_wake = nullptr;
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Waits for a stop signal, for `also_fd` to be readable, or `timeout_ms` (-1: forever); true
  // when a stop came. A page's request meanwhile is served (`g_on_wake`) on this thread; with
  // `also_fd` and no timeout the wait then goes on, else it returns.
  static bool wait(int timeout_ms, int also_fd = -1) {
    for (;;) {
      if (g_stop.load()) return true;
      pollfd fds[3] = {{g_stop_pipe[0], POLLIN, 0}, {g_wake_pipe[0], POLLIN, 0}, {also_fd, POLLIN, 0}};
      ::poll(fds, also_fd >= 0 ? 3 : 2, timeout_ms);
      if ((fds[1].revents & POLLIN) == 0) return g_stop.load();
      char drain[64];
      while (::read(g_wake_pipe[0], drain, sizeof drain) > 0) {
      }
      if (g_on_wake) g_on_wake();
      if (also_fd < 0 || timeout_ms >= 0 || (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) return g_stop.load();
    }
  }

 private:
  struct sigaction old_int_ {};
  struct sigaction old_term_ {};
  struct sigaction old_pipe_ {};
};

// The session's bytes, read from a descriptor as they come. It hands out whole lines only and
// keeps a line still being written until its line break arrives, so that a stop (or, when
// following a file, the writer's pause) never cuts a line in two. At the end of the input the
// last line goes out without a break. Following a regular file, the end of the file is not the
// end: it is looked at again every `kFollowPollMs`, as `tail -f` does, until a stop.
class SessionBuf : public std::streambuf {
 public:
  static constexpr int kFollowPollMs = 100;
  SessionBuf(int fd, bool follow) : fd_(fd) {
    struct stat st {};
    regular_ = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    follow_ = follow && regular_;
    buffer_.reserve(1 << 16);
  }
  [[nodiscard]] bool failed() const { return error_ != 0; }
  [[nodiscard]] int error() const { return error_; }
  [[nodiscard]] bool truncated() const { return truncated_; }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    // What was handed out is gone; a line still open moves to the front.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(handed_));
    handed_ = 0;
    for (;;) {
      if (g_stop.load()) return traits_type::eof();
      if (const auto end = complete_lines(); end != 0) return hand_out(end);
      // A line longer than a stream may hold goes out unended: the replay reports it and stops.
      if (buffer_.size() > replay::kMaxLineBytes + 1) return hand_out(buffer_.size());
      if (at_end_) return buffer_.empty() ? traits_type::eof() : hand_out(buffer_.size());
      // A pipe or a terminal: wait for bytes or a stop, whichever comes first.
      if (!regular_ && StopSignals::wait(-1, fd_)) return traits_type::eof();
      char chunk[1 << 16];
      const auto n = ::read(fd_, chunk, sizeof chunk);
      if (n > 0) {
        buffer_.insert(buffer_.end(), chunk, chunk + n);
        offset_ += n;
      } else if (n == 0) {
        if (!follow_) {
          at_end_ = true;
        } else {
          struct stat st {};
          if (::fstat(fd_, &st) == 0 && st.st_size < offset_) {
            truncated_ = true;  // rewritten under us: what was applied cannot be taken back
            return traits_type::eof();
          }
          if (StopSignals::wait(kFollowPollMs)) return traits_type::eof();
        }
      } else if (errno != EINTR && errno != EAGAIN) {
        error_ = errno;
        return traits_type::eof();
      }
    }
  }

 private:
  // The bytes up to and including the last line break, 0 when there is none.
  std::size_t complete_lines() const {
    for (std::size_t i = buffer_.size(); i > 0; --i) {
      if (buffer_[i - 1] == '\n') return i;
    }
    return 0;
  }
  int_type hand_out(std::size_t n) {
    handed_ = n;
    setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
    return traits_type::to_int_type(*gptr());
  }

  int fd_;
  bool regular_ = false;
  bool follow_ = false;
  bool at_end_ = false;
  bool truncated_ = false;
  int error_ = 0;
  off_t offset_ = 0;
  std::vector<char> buffer_;
  std::size_t handed_ = 0;
};

class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

}  // namespace

int run_view_serve(const ViewServeOptions& o) {
  auto session = open_replay_session(o.input, o.archive_path, o.dat_path);
  if (!session) return fail(session.error());
  World& world = session->world;
  const std::string& source = session->source;
  int fd = 0;
  if (!session->from_stdin) {
    fd = ::open(o.input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(fmt::format("cannot open {}: {}", o.input, std::strerror(errno)));
  }
  struct CloseFd {
    int fd;
    ~CloseFd() {
      if (fd > 0) ::close(fd);
    }
  } close_fd{fd};

  StopSignals signals;
  view::ServeOptions listen = o.listen;
  // Lazy upkeep: while no page is open, a line costs the server nothing; a page that asks wakes
  // this thread, which brings the picture up to date between two lines or in its waits.
  listen.on_wanted = [] {
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(g_wake_pipe[1], &byte, 1);
  };
  listen.source = session->from_stdin ? std::string("stdin") : std::filesystem::path(o.input).filename().string();
  std::unique_ptr<view::ViewServer> server;
  g_on_wake = [&server] {
    if (server) server->refresh();
  };
  const auto start = [&]() -> bool {
    auto started = view::ViewServer::start(world, listen);
    if (!started) {
      fail(started.error());
      return false;
    }
    server = std::move(*started);
    if (!server->loopback()) {
      fmt::print(stderr,
                 "sorrelwick: warning: serving beyond this machine ({}): anyone who can reach it and has the "
                 "URL, token included, can watch this world\n",
                 listen.address);
    }
    fmt::print("{}\n", server->url());
    std::fflush(stdout);
    return true;
  };
  // Followed, the page watches the session from its first line; otherwise it comes once the
  // session is all applied.
  if (o.follow && !start()) return kFailed;

  SessionBuf buffer(fd, o.follow);
  std::istream in(&buffer);
  NullBuffer nothing;
  std::ostream events_out(&nothing);
  std::size_t last_line = 0;
  replay::ReplayObserver observer;
  observer.write_events = false;
  observer.after_apply = [&](std::size_t n, const replay::ReplayLine&, const world::events::WorldEvents& events) {
    last_line = n;
    if (server) server->publish(n, events);
  };
  replay::ReplayOptions options;
  options.interrupted = [] { return g_stop.load(); };
  bool malformed = false;
  const auto stats = replay::replay_stream(
      in, world, events_out, options,
      [&](const replay::ParseError& e) {
        // A stop ends the stream where it is: the header it may lack is no error of the session.
        if (g_stop.load()) return;
        malformed = true;
        fail(fmt::format("{}: {}", source, e.to_string()));
      },
      observer);
  if (g_stop.load()) return kSuccess;  // stopped: every line read before it applied in full
  if (malformed || stats.errors != 0) return kFailed;
  if (buffer.failed()) return fail(fmt::format("{}: read error: {}", source, std::strerror(buffer.error())));
  if (buffer.truncated()) fail(fmt::format("{}: the file was truncated; following stops here", source));
  if (!server) {
    listen.line = last_line;
    if (!start()) return kFailed;
  }
  // The session as it stands, until Ctrl-C.
  while (!StopSignals::wait(-1)) {
  }
  server->close();
  return kSuccess;
}

}  // namespace sorrelwick::cli

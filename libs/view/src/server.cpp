// SPDX-License-Identifier: MIT
#include "sorrelwick/view/server.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fmt/format.h>
#include <httplib.h>

#include "sorrelwick/view/live_world.hpp"
#include "sorrelwick/view/page.hpp"

namespace sorrelwick::view {

namespace {

using namespace std::chrono_literals;

// How long a page's event stream may stay silent before a comment line is sent, so that a page
// that went away is noticed (its write fails) and proxies keep the stream open.
constexpr auto kHeartbeat = 10s;
// How long an event stream waits for news before it looks at the connection again.
constexpr auto kStreamPoll = 250ms;
// At most this many connections are served at once (the rest wait for a thread); the event
// streams are capped lower (`ServeOptions::max_watchers`) so that pages and states always find one.
constexpr std::size_t kMaxThreads = 64;
// How long a request waits for a lazy host to bring the picture up to date.
constexpr auto kRefreshWait = 5s;

// A thread per connection, made as connections come and kept for the next, up to `max`; further
// connections wait their turn. No thread exists until the first request.
class GrowingPool final : public httplib::TaskQueue {
 public:
  explicit GrowingPool(std::size_t max) : max_(max) {}
  ~GrowingPool() override { shutdown(); }
  GrowingPool(const GrowingPool&) = delete;
  GrowingPool& operator=(const GrowingPool&) = delete;

  void enqueue(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(fn));
    if (idle_ == 0 && threads_.size() < max_) {
      threads_.emplace_back([this] { work(); });
    } else {
      wake_.notify_one();
    }
  }

  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      if (stopping_ && threads_.empty()) return;
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
    threads_.clear();
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> fn;
      {
        std::unique_lock lock(mutex_);
        ++idle_;
        wake_.wait(lock, [&] { return !jobs_.empty() || stopping_; });
        --idle_;
        if (jobs_.empty()) return;  // stopping, and nothing left to serve
        fn = std::move(jobs_.front());
        jobs_.pop_front();
      }
      fn();
    }
  }

  std::size_t max_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

bool is_loopback(const std::string& address) {
  if (address == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, address.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

bool is_wildcard(const std::string& address) { return address == "0.0.0.0" || address == "::"; }

bool is_ipv6(const std::string& address) {
  in6_addr v6{};
  return inet_pton(AF_INET6, address.c_str(), &v6) == 1;
}

// The address as it appears in a URL or a Host header.
std::string host_part(const std::string& address) { return is_ipv6(address) ? "[" + address + "]" : address; }

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string random_token() {
  std::random_device device;  // the kernel's random source on Linux
  std::string token;
  for (int i = 0; i < 4; ++i) token += fmt::format("{:08x}", device());
  return token;
}

// Equal texts, in a time that does not tell how much of a guess was right.
bool same_secret(std::string_view a, std::string_view b) {
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i % std::max<std::size_t>(b.size(), 1)]);
  return diff == 0;
}

// One page following the event stream: what it has not been sent yet, folded into one change.
struct Watcher {
  std::string first;                 // the stream's opening (the state when it subscribed)
  bool needs_state = false;          // waiting for the host to bring the picture up to date
  std::optional<LiveChange> pending;
  std::chrono::steady_clock::time_point last_write = std::chrono::steady_clock::now();
};

}  // namespace

struct ViewServer::Impl {
  Impl(const World& world, ServeOptions o) : options(std::move(o)), live(world, options.line) {}

  ServeOptions options;
  httplib::Server http;
  std::thread listener;
  std::string page;
  std::string url;
  std::uint16_t port = 0;
  bool loopback = true;
  std::vector<std::string> hosts;  // the Host headers accepted, lower case
  std::string port_suffix;         // ":PORT", for a wildcard address

  mutable std::mutex mutex;        // guards `live` (written by the host), the watchers, `closing`
  std::condition_variable news;
  LiveWorld live;
  std::list<std::shared_ptr<Watcher>> watchers;
  bool closing = false;
  bool closed = false;

  // Lazy upkeep (`ServeOptions::on_wanted` set): while no page follows the stream, `publish` only
  // notes the line and that the picture lags; a page that asks is answered once the host has
  // brought the picture up to date (`refresh`), which its next publish or `refresh` call does.
  bool lazy = false;
  std::atomic<bool> eager{true};      // keep the picture current at every publish
  std::atomic<bool> stale{false};     // the picture lags the world (written by the host)
  std::atomic<bool> wanted{false};    // a page waits for a current picture
  std::size_t host_line = 0;          // the last published line (host thread)
  std::uint64_t refreshes = 0;        // under `mutex`
  std::condition_variable refreshed;

  // Asks the host for a current picture and waits for it (at most kRefreshWait; then the picture
  // as it stands). Called without the lock.
  void await_refresh() {
    std::unique_lock lock(mutex);
    const auto seen = refreshes;
    wanted.store(true);
    lock.unlock();
    options.on_wanted();
    lock.lock();
    refreshed.wait_for(lock, kRefreshWait, [&] { return refreshes != seen || closing; });
  }

  // On the host's thread: the whole picture looked at again, and the pages told.
  void refresh() {
    LiveChange change = live.changes_all(host_line);
    stale.store(false);
    wanted.store(false);
    std::lock_guard lock(mutex);
    live.apply(change);
    for (auto& w : watchers) {
      if (w->needs_state) {
        w->first = "retry: 1000\n\nevent: state\ndata: " + live.state_json() + "\n\n";
        w->needs_state = false;
      } else if (w->pending) {
        merge_into(*w->pending, change);
      } else {
        w->pending = change;
      }
    }
    ++refreshes;
    refreshed.notify_all();
    news.notify_all();
  }

  bool host_allowed(const std::string& host) const {
    const std::string h = lower(host);
    if (std::find(hosts.begin(), hosts.end(), h) != hosts.end()) return true;
    // Any name for a wildcard address: the token stands guard there.
    return is_wildcard(options.address) && h.size() > port_suffix.size() &&
           h.compare(h.size() - port_suffix.size(), port_suffix.size(), port_suffix) == 0;
  }

  // Refuses what no page of ours asks for; answers `Handled` with the refusal, else `Unhandled`.
  httplib::Server::HandlerResponse screen(const httplib::Request& req, httplib::Response& res) const {
    const auto refuse = [&](int status, std::string_view why) {
      res.status = status;
      res.set_content(std::string(why) + "\n", "text/plain; charset=utf-8");
      return httplib::Server::HandlerResponse::Handled;
    };
    if (req.method != "GET" && req.method != "HEAD") {
      res.set_header("Allow", "GET, HEAD");
      return refuse(405, "only GET and HEAD are served: nothing here writes");
    }
    const std::string host = req.get_header_value("Host");
    if (!host_allowed(host)) return refuse(403, "forbidden: the Host header is not this server's address");
    if (req.has_header("Origin") && lower(req.get_header_value("Origin")) != "http://" + lower(host)) {
      return refuse(403, "forbidden: a request from another origin");
    }
    if (!options.token.empty() && !same_secret(req.get_param_value("token"), options.token)) {
      return refuse(403, "forbidden: this server needs the token of its URL (?token=...)");
    }
    return httplib::Server::HandlerResponse::Unhandled;
  }

  void serve_events(httplib::Response& res) {
    auto watcher = std::make_shared<Watcher>();
    {
      std::lock_guard lock(mutex);
      if (closing || watchers.size() >= options.max_watchers) {
        res.status = 503;
        res.set_content("too many pages follow this world; close one and reload\n", "text/plain; charset=utf-8");
        return;
      }
      if (lazy) {
        // From now on every publish keeps the picture current; the first one (or the host's
        // refresh) brings it up to date and opens this stream with it.
        watcher->needs_state = true;
        eager.store(true);
      } else {
        // Taken with the watcher added under one lock: the stream misses no call.
        watcher->first = "retry: 1000\n\nevent: state\ndata: " + live.state_json() + "\n\n";
      }
      watchers.push_back(watcher);
    }
    if (lazy) {
      wanted.store(true);
      options.on_wanted();
    }
    res.set_header("X-Accel-Buffering", "no");
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, watcher](std::size_t, httplib::DataSink& sink) {
          if (watcher->needs_state || !watcher->first.empty()) {
            std::string first;
            {
              std::unique_lock lock(mutex);
              news.wait_for(lock, kStreamPoll, [&] { return closing || !watcher->needs_state; });
              if (closing) return false;
              if (watcher->needs_state) return sink.is_writable();  // the host has not come yet
              first.swap(watcher->first);
            }
            return sink.write(first.data(), first.size());
          }
          std::optional<LiveChange> change;
          {
            std::unique_lock lock(mutex);
            news.wait_for(lock, kStreamPoll, [&] { return closing || watcher->pending.has_value(); });
            if (closing) return false;
            change.swap(watcher->pending);
          }
          const auto now = std::chrono::steady_clock::now();
          if (change) {
            const std::string text = "data: " + change_json(*change) + "\n\n";
            watcher->last_write = now;
            return sink.write(text.data(), text.size());
          }
          if (now - watcher->last_write >= kHeartbeat) {
            watcher->last_write = now;
            constexpr std::string_view kBeat = ": still here\n\n";
            return sink.write(kBeat.data(), kBeat.size());
          }
          return sink.is_writable();
        },
        [this, watcher](bool) {
          std::lock_guard lock(mutex);
          watchers.remove(watcher);
          if (lazy && watchers.empty()) eager.store(false);
        });
  }

  void install_routes() {
    http.new_task_queue = [] { return new GrowingPool(kMaxThreads); };
    // SO_REUSEADDR only, so that a restart finds its port free at once; never SO_REUSEPORT, which
    // would let a second server share a port that one already serves.
    http.set_socket_options([](socket_t sock) {
      int yes = 1;
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    http.set_keep_alive_timeout(1);  // idle keep-alive connections must not hold up a stop
    http.set_default_headers({{"Cache-Control", "no-store"},
                              {"X-Content-Type-Options", "nosniff"},
                              {"Referrer-Policy", "no-referrer"},
                              {"X-Frame-Options", "DENY"}});
    http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) { return screen(req, res); });
    http.Get("/", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(page, "text/html; charset=utf-8");
    });
    http.Get("/state.json", [this](const httplib::Request&, httplib::Response& res) {
      if (lazy && stale.load()) await_refresh();
      std::string body;
      {
        std::lock_guard lock(mutex);
        body = live.state_json();
      }
      res.set_content(std::move(body), "application/json");
    });
    http.Get("/events", [this](const httplib::Request&, httplib::Response& res) { serve_events(res); });
  }

  void publish(LiveChange change) {
    if (change.objects.empty() && change.removed.empty() && change.line == live.line() && change.clock == live.clock()) {
      return;
    }
    std::lock_guard lock(mutex);
    live.apply(change);
    if (watchers.empty()) return;
    for (auto& w : watchers) {
      if (w->needs_state) continue;  // opens with the picture of the coming refresh
      if (w->pending) merge_into(*w->pending, change);
      else w->pending = change;
    }
    news.notify_all();
  }

  void close() {
    if (closed) return;
    closed = true;
    {
      std::lock_guard lock(mutex);
      closing = true;
    }
    news.notify_all();
    http.stop();
    if (listener.joinable()) listener.join();
  }
};

ViewServer::ViewServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

void ViewServer::refresh() {
  if (impl_->wanted.load()) impl_->refresh();
}

ViewServer::~ViewServer() {
  if (impl_) impl_->close();
}

tl::expected<std::unique_ptr<ViewServer>, std::string> ViewServer::start(const World& world, ServeOptions options) {
  auto impl = std::make_unique<Impl>(world, std::move(options));
  auto& o = impl->options;
  impl->lazy = static_cast<bool>(o.on_wanted);
  impl->eager.store(!impl->lazy);
  impl->host_line = o.line;
  impl->loopback = is_loopback(o.address);
  if (!impl->loopback && o.token.empty()) o.token = random_token();
  impl->page = render_live_page(o.source);
  impl->install_routes();
  const std::string where = fmt::format("{}:{}", host_part(o.address), o.port);
  int port = o.port;
  if (o.port == 0) {
    port = impl->http.bind_to_any_port(o.address);
    if (port <= 0) port = -1;
  } else if (!impl->http.bind_to_port(o.address, o.port)) {
    port = -1;
  }
  if (port < 0) return tl::unexpected(fmt::format("{}: cannot listen (the address is not available or in use)", where));
  impl->port = static_cast<std::uint16_t>(port);
  impl->port_suffix = fmt::format(":{}", port);
  const std::string host = host_part(o.address);
  impl->hosts.push_back(lower(host) + impl->port_suffix);
  if (impl->loopback) {
    for (const char* alias : {"localhost", "127.0.0.1", "[::1]"}) impl->hosts.push_back(alias + impl->port_suffix);
  }
  impl->url = fmt::format("http://{}:{}/", host, port);
  if (!o.token.empty()) impl->url += "?token=" + o.token;
  auto* http = &impl->http;
  impl->listener = std::thread([http] { http->listen_after_bind(); });
  // stop() does nothing until the server runs: wait for that, so that close() always ends it.
  for (int i = 0; i < 5000 && !impl->http.is_running(); ++i) std::this_thread::sleep_for(1ms);
  return std::unique_ptr<ViewServer>(new ViewServer(std::move(impl)));
}

const std::string& ViewServer::url() const noexcept { return impl_->url; }
std::uint16_t ViewServer::port() const noexcept { return impl_->port; }
bool ViewServer::loopback() const noexcept { return impl_->loopback; }
std::size_t ViewServer::line() const noexcept { return impl_->host_line; }

std::size_t ViewServer::watchers() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->watchers.size();
}

void ViewServer::publish(const world::events::WorldEvents& events) { publish(impl_->host_line + 1, events); }

void ViewServer::publish(std::size_t line, const world::events::WorldEvents& events) {
  auto& i = *impl_;
  i.host_line = line;
  if (!i.eager.load()) {
    // Nobody follows the stream: the events are not even looked at.
    i.stale.store(true);
    if (i.wanted.load()) i.refresh();
    return;
  }
  if (i.stale.load() || i.wanted.load()) {
    i.refresh();  // a page has just come: the whole picture, once
    return;
  }
  i.publish(i.live.changes(line, events));
}

void ViewServer::publish_all(std::size_t line) {
  auto& i = *impl_;
  i.host_line = line;
  if (!i.eager.load()) {
    i.stale.store(true);
    if (i.wanted.load()) i.refresh();
    return;
  }
  i.refresh();
}

void ViewServer::close() { impl_->close(); }

tl::expected<void, std::string> parse_listen_address(std::string_view text, ServeOptions& options) {
  std::string address = "127.0.0.1";
  std::string_view port = text;
  if (!text.empty() && text.front() == '[') {
    const auto end = text.find("]:");
    if (end == std::string_view::npos) return tl::unexpected(fmt::format("{}: expected [ADDRESS]:PORT", text));
    address = std::string(text.substr(1, end - 1));
    port = text.substr(end + 2);
    if (!is_ipv6(address)) return tl::unexpected(fmt::format("{}: not an IPv6 address in brackets", text));
  } else if (const auto colon = text.rfind(':'); colon != std::string_view::npos) {
    address = std::string(text.substr(0, colon));
    port = text.substr(colon + 1);
    if (address.find(':') != std::string::npos) {
      return tl::unexpected(fmt::format("{}: write an IPv6 address in brackets ([::1]:8080)", text));
    }
    in_addr v4{};
    if (address != "localhost" && inet_pton(AF_INET, address.c_str(), &v4) != 1) {
      return tl::unexpected(fmt::format("{}: not an IPv4 address, an IPv6 address in brackets or localhost", text));
    }
  }
  unsigned value = 0;
  if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      (value = static_cast<unsigned>(std::stoul(std::string(port)))) > 65535) {
    return tl::unexpected(fmt::format("{}: not a port (0 to 65535; 0 picks a free one)", text));
  }
  options.address = std::move(address);
  options.port = static_cast<std::uint16_t>(value);
  return {};
}

}  // namespace sorrelwick::view

// SPDX-License-Identifier: MIT
// The live server, over real sockets on 127.0.0.1: what it serves, what it refuses, and its event
// stream. Requests are written by hand so that any Host and Origin header can be sent.

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sorrelwick/view/live_world.hpp"
#include "sorrelwick/view/server.hpp"
#include "sorrelwick/world.hpp"
#include "sorrelwick/world/events/world_event.hpp"

namespace sorrelwick::view {
namespace {

using namespace std::chrono_literals;

// A connection to 127.0.0.1:port with a bound on every wait.
class Connection {
 public:
  // A failed connect does not throw; it leaves connected_ false, and send() then reports the
  // failure.
  explicit Connection(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Connection() { ::close(fd_); }
  // A copy would close the same descriptor a second time.
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // A partial write counts as failure. MSG_NOSIGNAL turns writing to a closed peer into an error
  // return, where SIGPIPE would end the whole test program.
  bool send(const std::string& text) { return connected_ && ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size()); }
  // Reads until `done(received)` holds, the peer closes, or `timeout` passes.
  template <typename Done>
  std::string read_until(Done done, std::chrono::milliseconds timeout = 5000ms) {
    // One deadline covers the whole call: each poll gets only the time that is left, so a peer
    // that sends a few bytes at a time cannot stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Asked before the first read, so bytes kept from an earlier call can satisfy it without
    // touching the socket.
    while (!done(received_)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left <= 0ms) break;
      pollfd p{fd_, POLLIN, 0};
      // A timeout or a poll error ends the wait without setting closed_, which is how closed()
      // tells a silent peer from one that hung up.
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char chunk[4096];
      const auto n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) {
        closed_ = true;
        break;
      }
      received_.append(chunk, static_cast<std::size_t>(n));
    }
    // Everything received since the connection was made, not just this call's bytes; callers that
    // want the newest event must search for it.
    return received_;
  }
  // The condition never holds, so this returns when the peer closes or after the default five
  // seconds.
  std::string read_all() {
    return read_until([](const std::string&) { return false; });
  }
  // Becomes true only once a read has met the end of the stream, so read before asking.
  [[nodiscard]] bool closed() const { return closed_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
  std::string received_;
};

// Whether `stream` holds a whole event (its blank line included) at or after `marker`. The stream is
// read raw: chunked, so the chunks' own framing lies between the events.
bool has_event(const std::string& stream, std::string_view marker) {
  const auto at = stream.find(marker);
  return at != std::string::npos && stream.find("\n\n", at) != std::string::npos;
}

// `status` stays 0 when the reply is too short to hold a status line.
struct Reply {
  int status = 0;
  std::string head;
  std::string body;
};

// Sends one request on a connection of its own. A `host` or `origin` of nullopt leaves the header
// out altogether, which is not the same as sending it empty.
Reply request(std::uint16_t port, const std::string& method, const std::string& target,
              const std::optional<std::string>& host, const std::optional<std::string>& origin = std::nullopt) {
  Connection c(port);
  std::string text = method + " " + target + " HTTP/1.1\r\n";
  if (host) text += "Host: " + *host + "\r\n";
  if (origin) text += "Origin: " + *origin + "\r\n";
  // read_all() stops when the peer closes; without this header a kept-alive connection would hold
  // each request until the timeout.
  text += "Connection: close\r\n\r\n";
  EXPECT_TRUE(c.send(text));
  const std::string all = c.read_all();
  Reply r;
  // If the blank line never came, `split` is npos: the head then takes all the text and the body
  // stays empty.
  const auto split = all.find("\r\n\r\n");
  r.head = all.substr(0, split);
  r.body = split == std::string::npos ? "" : all.substr(split + 4);
  // "HTTP/1.1 " is nine characters long, so the three status digits start at index 9. The size
  // check keeps substr and stoi from throwing on an empty or cut-off reply.
  if (all.size() > 12) r.status = std::stoi(all.substr(9, 3));
  return r;
}

// Every test begins with a server on default options; a test that needs others calls start()
// again, which replaces that server but keeps the same world.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override { start({}); }
  void start(ServeOptions options) {
    // The old server goes before the new one starts, so two never serve world_ at once.
    server_.reset();
    auto started = ViewServer::start(world_, std::move(options));
    ASSERT_TRUE(started) << started.error();
    server_ = std::move(*started);
    // Read back after each start, because the port may be picked by the system and differ from the
    // previous server's.
    port_ = server_->port();
    host_ = "127.0.0.1:" + std::to_string(port_);
  }
  // Seeding a guid again with another `x` moves that player, which is how the tests make a change
  // to publish.
  void seed(std::uint32_t guid, float x) {
    common::WorldPosition at;
    at.landblock_id = 0xA9B40019;
    at.coords = {x, 80.0F, 94.0F};
    world_.seed_player(common::Guid(guid), "Ann", at);
  }
  // Declared before server_, so it is destroyed after the server that was started on it.
  World world_ = World::synthetic();
  std::unique_ptr<ViewServer> server_;
  std::uint16_t port_ = 0;
  std::string host_;
};

TEST_F(ServerTest, ServesThePageAndTheStateOnLoopbackWithAPickedPort) {
  EXPECT_NE(port_, 0);
  EXPECT_EQ(server_->url(), "http://" + host_ + "/");
  EXPECT_TRUE(server_->loopback());
  const auto page = request(port_, "GET", "/", host_);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.head.find("text/html"), std::string::npos);
  EXPECT_NE(page.body.find(R"({"live":true,"source":"world"})"), std::string::npos);
  EXPECT_NE(page.body.find("connect-src 'self'"), std::string::npos) << "the page may fetch from its server";

  seed(0x50000001, 80.0F);
  server_->publish({});
  const auto state = request(port_, "GET", "/state.json", host_);
  EXPECT_EQ(state.status, 200);
  EXPECT_NE(state.head.find("application/json"), std::string::npos);
  EXPECT_EQ(state.body, LiveWorld(world_, 1).state_json());
}

TEST_F(ServerTest, RefusesForeignHostsAndOriginsAndEveryMethodButGetAndHead) {
  const std::string me = "http://" + host_;
  // One past 65535 would be no valid port, so that case falls back to 1.
  const std::string other_port = "127.0.0.1:" + std::to_string(port_ == 65535 ? 1 : port_ + 1);
  // Each 403 row spoils only the Host or the Origin, while a 405 row keeps them good and changes
  // the method, so the status shows which check answered. An origin is scheme, host and port
  // together, hence https on the same host is foreign.
  const struct {
    const char* what;
    std::string method, target;
    std::optional<std::string> host, origin;
    int status;
  } cases[] = {
      {"the served address", "GET", "/state.json", host_, std::nullopt, 200},
      {"localhost for loopback", "GET", "/state.json", "localhost:" + std::to_string(port_), std::nullopt, 200},
      {"its own origin", "GET", "/state.json", host_, me, 200},
      {"HEAD", "HEAD", "/", host_, std::nullopt, 200},
      {"a rebinding name", "GET", "/state.json", "evil.example:" + std::to_string(port_), std::nullopt, 403},
      {"another port", "GET", "/", other_port, std::nullopt, 403},
      {"no Host header", "GET", "/", std::nullopt, std::nullopt, 403},
      {"a foreign origin", "GET", "/state.json", host_, std::string("http://evil.example"), 403},
      {"an opaque origin", "GET", "/events", host_, std::string("null"), 403},
      {"the same host over https", "GET", "/", host_, "https://" + host_, 403},
      {"POST", "POST", "/state.json", host_, std::nullopt, 405},
      {"PUT", "PUT", "/", host_, std::nullopt, 405},
      {"DELETE", "DELETE", "/state.json", host_, std::nullopt, 405},
      {"OPTIONS", "OPTIONS", "/", host_, me, 405},
      {"an unknown path", "GET", "/../etc/passwd", host_, std::nullopt, 404},
  };
  for (const auto& c : cases) {
    const auto r = request(port_, c.method, c.target, c.host, c.origin);
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.head;
    // HTTP requires a 405 reply to list the permitted methods in an Allow header.
    if (c.status == 405) {
      EXPECT_NE(r.head.find("Allow: GET, HEAD"), std::string::npos) << c.what;
    }
    if (c.status == 403) {
      EXPECT_EQ(r.body.find("live"), std::string::npos) << c.what << ": nothing of the world";
    }
  }
}

TEST_F(ServerTest, AGivenTokenMustComeWithEveryRequest) {
  ServeOptions with_token;
  with_token.token = "s3cret";
  // Replaces the server from SetUp and renews port_ and host_, which the expected URL uses.
  start(with_token);
  EXPECT_EQ(server_->url(), "http://" + host_ + "/?token=s3cret");
  // The wrong tokens are one character short, one too long, empty and missing, so comparing only a
  // prefix would not pass.
  const struct {
    std::string target;
    int status;
  } cases[] = {{"/?token=s3cret", 200}, {"/state.json?token=s3cret", 200}, {"/", 403},
               {"/state.json?token=s3cre", 403}, {"/events?token=s3cretX", 403}, {"/state.json?token=", 403}};
  for (const auto& c : cases) EXPECT_EQ(request(port_, "GET", c.target, host_).status, c.status) << c.target;
}

TEST_F(ServerTest, EventStreamOpensWithTheStateThenSendsEachPublishedLine) {
  seed(0x50000001, 80.0F);
  server_->publish(3, {});
  // Not sent through request(), which reads until the peer closes, while this stream has to stay
  // open.
  Connection c(port_);
  ASSERT_TRUE(c.send("GET /events HTTP/1.1\r\nHost: " + host_ + "\r\n\r\n"));
  const auto opened = c.read_until([](const std::string& s) { return has_event(s, "event: state"); });
  ASSERT_NE(opened.find("text/event-stream"), std::string::npos) << opened;
  // The match is one unbroken text, so it also needs the opening event to arrive without chunk
  // framing inside it.
  ASSERT_NE(opened.find("event: state\ndata: " + LiveWorld(world_, 3).state_json() + "\n\n"), std::string::npos) << opened;
  // The count of watchers goes up once the stream is open.
  for (int i = 0; i < 200 && server_->watchers() == 0; ++i) std::this_thread::sleep_for(5ms);
  // The loop above gives up after 200 waits of 5 ms, about a second, so a count stuck at 0 fails
  // here and does not hang.
  EXPECT_EQ(server_->watchers(), 1U);

  seed(0x50000001, 90.0F);  // the player moves
  server_->publish(4, {});
  const auto moved = c.read_until([](const std::string& s) { return has_event(s, "data: {\"line\":4,"); });
  // `moved` still holds the opening state as well, so the search runs from the end.
  const auto at = moved.rfind("data: {\"line\":4");
  ASSERT_NE(at, std::string::npos) << moved;
  // Skips the six characters of "data: " and stops before the newline: with `at` 100 and the
  // newline at 150, it takes 44 characters from 106.
  const auto update = nlohmann::json::parse(moved.substr(at + 6, moved.find('\n', at) - at - 6));
  EXPECT_EQ(update["objects"].size(), 1U);
  // 169 * 192 + 90, the global x after the move.
  EXPECT_EQ(update["objects"][0]["position"]["x"], 32538.0);
  EXPECT_TRUE(update["removed"].empty());

  // Many lines at once reach the page as it reads them: the last line's state always arrives.
  for (std::size_t line = 5; line < 205; ++line) {
    // The offset runs through 80 to 89, so neighbouring lines always differ and each publish has a
    // move to report.
    seed(0x50000001, 80.0F + static_cast<float>(line % 10));
    server_->publish(line, {});
  }
  // Waits for the last line only; the lines between may reach the page merged, so they are not
  // counted.
  const auto last = c.read_until([](const std::string& s) { return has_event(s, "data: {\"line\":204,"); });
  EXPECT_NE(last.find("\"line\":204,"), std::string::npos) << "the last line arrives";
}

TEST_F(ServerTest, CloseEndsOpenStreamsPromptly) {
  Connection c(port_);
  ASSERT_TRUE(c.send("GET /events HTTP/1.1\r\nHost: " + host_ + "\r\n\r\n"));
  // Makes sure that the stream is open, so that close() has something to end.
  c.read_until([](const std::string& s) { return s.find("event: state") != std::string::npos; });
  const auto before = std::chrono::steady_clock::now();
  server_->close();
  // The client never hangs up here, so a close() that waited for it would run past this bound.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 3s);
  // Drains what is still buffered until the end of the stream is met, which is what sets closed_.
  c.read_all();
  EXPECT_TRUE(c.closed()) << "the stream ended";
  server_->close();  // a second close does nothing
}

TEST_F(ServerTest, PagesBeyondTheCapAreToldToComeBackLater) {
  ServeOptions capped;
  capped.max_watchers = 1;
  start(capped);
  Connection first(port_);
  ASSERT_TRUE(first.send("GET /events HTTP/1.1\r\nHost: " + host_ + "\r\n\r\n"));
  // The first stream must hold the only place before the second request goes out, or either of
  // them could win it.
  first.read_until([](const std::string& s) { return s.find("event: state") != std::string::npos; });
  EXPECT_EQ(request(port_, "GET", "/events", host_).status, 503);
  EXPECT_EQ(request(port_, "GET", "/state.json", host_).status, 200) << "states are still served";
}

// Lazy upkeep: the host publishes without the server looking; a page's request waits for the
// host, which is woken through on_wanted and brings the picture up to date on its own thread.
TEST_F(ServerTest, LazyUpkeepAnswersOnceTheHostHasRefreshed) {
  // Atomic because the callback may run on a server thread while this one reads the count.
  std::atomic<int> asked{0};
  ServeOptions lazy;
  // Setting this callback is what selects lazy upkeep; the other tests leave it empty and need no
  // refresh().
  lazy.on_wanted = [&asked] { ++asked; };
  start(lazy);
  for (std::size_t line = 1; line <= 50; ++line) {
    seed(0x50000001, 80.0F + static_cast<float>(line));
    server_->publish(line, {});
  }
  EXPECT_EQ(asked.load(), 0) << "nobody asked";
  std::string body;
  // The request blocks until the host refreshes, so it needs its own thread; made here, it would
  // wait for a refresh() that comes only after it.
  std::thread page([&] { body = request(port_, "GET", "/state.json", host_).body; });
  for (int i = 0; i < 500 && asked.load() == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(asked.load(), 1) << "the page's request woke the host";
  server_->refresh();  // the host, on its own thread
  // `body` is written by the other thread and may be read only after the join.
  page.join();
  EXPECT_EQ(body, LiveWorld(world_, 50).state_json()) << "the world after the last line";

  // A stream opens with the picture of the host's next publish, then follows every line.
  Connection c(port_);
  ASSERT_TRUE(c.send("GET /events HTTP/1.1\r\nHost: " + host_ + "\r\n\r\n"));
  for (int i = 0; i < 500 && asked.load() < 2; ++i) std::this_thread::sleep_for(10ms);
  // Opening the stream asked the host a second time, on top of the request for the state.
  EXPECT_EQ(asked.load(), 2);
  seed(0x50000001, 10.0F);
  // No refresh() is needed this time: with a page waiting, the publish itself brings the picture
  // up to date and opens the stream.
  server_->publish(51, {});
  const auto opened = c.read_until([](const std::string& s) { return has_event(s, "event: state"); });
  EXPECT_NE(opened.find("event: state\ndata: " + LiveWorld(world_, 51).state_json() + "\n\n"), std::string::npos)
      << opened;
  seed(0x50000001, 20.0F);
  server_->publish(52, {});
  const auto next = c.read_until([](const std::string& s) { return has_event(s, "data: {\"line\":52,"); });
  // 169 * 192 + 20 = 32468, sent without the host being asked again.
  EXPECT_NE(next.find(R"("x":32468)"), std::string::npos) << next;
}

TEST(ServeAddress, ParsesTheListenAddressOrSaysWhatIsWrong) {
  // A bare number is a port on 127.0.0.1. An IPv6 address needs brackets, since in "::1:80" the
  // port cannot be told from the address, and brackets round an IPv4 address are refused, as are
  // names other than localhost.
  const struct {
    const char* text;
    const char* address;
    int port;  // -1: refused
  } cases[] = {
      {"8080", "127.0.0.1", 8080},       {"0", "127.0.0.1", 0},         {"127.0.0.1:9000", "127.0.0.1", 9000},
      {"0.0.0.0:80", "0.0.0.0", 80},     {"[::1]:0", "::1", 0},          {"localhost:7", "localhost", 7},
      {"65536", "", -1},                 {"", "", -1},                   {"x", "", -1},
      {"::1:80", "", -1},                {"[::1]80", "", -1},            {"example.com:80", "", -1},
      {"127.0.0.1:", "", -1},            {"-1", "", -1},                 {"[127.0.0.1]:80", "", -1},
  };
  for (const auto& c : cases) {
    // Fresh options for each row, so an address or port left by an earlier row cannot make a later
    // one pass.
    ServeOptions o;
    const auto parsed = parse_listen_address(c.text, o);
    if (c.port < 0) {
      ASSERT_FALSE(parsed) << c.text;
      // The error opens with the text as given; for the empty input that leaves just ": ".
      EXPECT_TRUE(parsed.error().starts_with(std::string(c.text) + ": ")) << parsed.error();
    } else {
      ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
      EXPECT_EQ(o.address, c.address) << c.text;
      EXPECT_EQ(o.port, c.port) << c.text;
    }
  }
}

TEST(ServeAddress, APortInUseIsAnErrorNamingTheAddress) {
  World world = World::synthetic();
  auto first = ViewServer::start(world);
  ASSERT_TRUE(first);
  ServeOptions same;
  // `first` stays alive to the end of the test, so its port is still taken when the second server
  // asks for it.
  same.port = (*first)->port();
  auto second = ViewServer::start(world, same);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "127.0.0.1:" + std::to_string((*first)->port()) +
                                ": cannot listen (the address is not available or in use)");
}

}  // namespace
}  // namespace sorrelwick::view

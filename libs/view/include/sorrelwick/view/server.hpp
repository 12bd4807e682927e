// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// `ViewServer`: serves a running world's live page over HTTP, read-only, to any number of pages.
///
/// A host starts one beside its world and tells it after every call that changed the world:
///
///     auto server = sorrelwick::view::ViewServer::start(world, {.port = 0});
///     if (!server) { /* server.error() says why, e.g. "127.0.0.1:80: cannot listen (...)" */ }
///     std::puts((*server)->url().c_str());      // http://127.0.0.1:40123/
///     world.handle(message, events);
///     (*server)->publish(events);                // after each handle, step, tick, seed, clock change
///
/// What it serves (GET or HEAD; any other method is answered 405):
/// - `/`: the live page (the viewer's page, following this server);
/// - `/state.json`: the picture at the last published call (`LiveWorld::state_json`);
/// - `/events`: server-sent events: first an event named `state` with the picture as it stands,
///   then one message per published call with what it changed (`change_json`). A page that reads
///   more slowly than calls come gets them folded together (`merge_into`): one message with the
///   last call's line for every call since its last message, never a queue that grows.
///
/// Threads. The world is read on the host's thread only, inside `publish` (and `start`); the
/// server's threads read the server's own picture, under its lock, and never the world. While no
/// page is watching, `publish` costs a look at each object the events name and the player, and
/// nothing is formatted or sent; with lazy upkeep (`ServeOptions::on_wanted`) it costs nothing at
/// all until a page asks. `publish`, `publish_all`, `refresh` and `close` are for the host's
/// thread.
///
/// Security, as for any local web tool: it listens on the loopback address unless told otherwise;
/// a request whose `Host` header is not the served address and port (a DNS rebinding page) or
/// that carries a foreign `Origin` is refused with 403. Listening on any other address needs a
/// token, which every request must carry as `?token=...` (403 without it): `url()` includes it.
/// Nothing served writes anything.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <tl/expected.hpp>

#include "sorrelwick/world.hpp"
#include "sorrelwick/world/events/fwd.hpp"

namespace sorrelwick::view {

/// How a `ViewServer` listens.
struct ServeOptions {
  /// The address to listen on: an IPv4 or IPv6 address or "localhost". Anything but a loopback
  /// address needs a token (see `token`).
  std::string address = "127.0.0.1";
  /// The port; 0 picks a free one (see `ViewServer::port`).
  std::uint16_t port = 0;
  /// What the page calls the world (its title).
  std::string source = "world";
  /// A token every request must then carry (`?token=...`). Beyond loopback one is required, and
  /// empty makes a random one (128 bits); on loopback, empty means none.
  std::string token;
  /// The number of the last call already applied to the world (a session's line, say): the
  /// picture's line until the first `publish`.
  std::size_t line = 0;
  /// The most pages that may follow `/events` at once; one more is answered 503.
  std::size_t max_watchers = 32;
  /// Lazy upkeep, for a host that publishes far more often than pages look (a replay of a big
  /// file). When set, `publish` looks at nothing while no page follows `/events`; a page that
  /// asks for the world (a stream opened, or `/state.json` while the picture lags) makes the
  /// server call this, from one of its threads, and the page is answered once the host has called
  /// `refresh` (or `publish`) on its own thread: the host wakes up and does so promptly (within
  /// 5 s, after which the page gets the picture as it stands). Unset (the default): every
  /// `publish` keeps the picture current and a page never waits for the host.
  std::function<void()> on_wanted;
};

/// A running server; stops when closed or destroyed.
class ViewServer {
 public:
  /// Listens as `options` say and serves `world`'s picture as it stands now. The error is one
  /// line naming the address ("[::2]:8080: cannot listen (the address is not available or in
  /// use)", "localhost:x: not a port"). `world` must outlive the server and stay where it is.
  [[nodiscard]] static tl::expected<std::unique_ptr<ViewServer>, std::string> start(const World& world,
                                                                                  ServeOptions options = {});
  ~ViewServer();
  ViewServer(const ViewServer&) = delete;
  ViewServer& operator=(const ViewServer&) = delete;

  /// The page's address, e.g. "http://127.0.0.1:40123/" (with "?token=..." when there is one).
  [[nodiscard]] const std::string& url() const noexcept;
  /// The port it listens on (the one picked, for port 0).
  [[nodiscard]] std::uint16_t port() const noexcept;
  /// Whether it listens on a loopback address only.
  [[nodiscard]] bool loopback() const noexcept;
  /// The number of the last published call (host thread).
  [[nodiscard]] std::size_t line() const noexcept;
  /// How many pages follow `/events` now.
  [[nodiscard]] std::size_t watchers() const;

  /// After a call that changed the world and caused `events` (the events of that call only):
  /// numbers it one more than the last.
  void publish(const world::events::WorldEvents& events);
  /// The same, numbered `line` (a session's own line number, say).
  void publish(std::size_t line, const world::events::WorldEvents& events);
  /// After calls whose events were not kept: every stored object is looked at again.
  void publish_all(std::size_t line);
  /// With lazy upkeep (`ServeOptions::on_wanted`): brings the picture up to date when a page has
  /// asked for it since, else does nothing. Host thread.
  void refresh();

  /// Stops listening, ends every page's event stream and waits for the server's threads. Safe to
  /// call twice.
  void close();

 private:
  struct Impl;
  explicit ViewServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

/// Splits "[ADDR:]PORT" ("8080", "0.0.0.0:8080", "[::1]:0", "localhost:8080") into `options`'
/// address and port; the address defaults to 127.0.0.1. The error names the text and the fault.
[[nodiscard]] tl::expected<void, std::string> parse_listen_address(std::string_view text, ServeOptions& options);

}  // namespace sorrelwick::view

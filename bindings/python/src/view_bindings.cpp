// SPDX-License-Identifier: MIT
// sorrelwick.serve_view: a World's live page, served while the bot that drives it runs.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "bindings.hpp"
#include "typed.hpp"
#include "errors.hpp"
#include "sorrelwick/view/server.hpp"

namespace py = pybind11;

namespace sorrelwick::python {

namespace {

// The handle serve_view() returns: holds the World (so that it outlives the server) and the server.
class PyViewServer {
 public:
  PyViewServer(py::object world, std::unique_ptr<view::ViewServer> server)
      : world_(std::move(world)), server_(std::move(server)) {}
  ~PyViewServer() {
    // The World may be inside a call on another thread, which tells the server as it ends: wait
    // for it (a little), since the server must outlive every such call.
    for (int attempt = 0; server_ && attempt < 2000; ++attempt) {
      try {
        close();
      } catch (const std::exception&) {
        py::gil_scoped_release release;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    // Still in use: the server is left running rather than freed under the World's feet.
    if (server_) static_cast<void>(server_.release());
  }
  PyViewServer(const PyViewServer&) = delete;
  PyViewServer& operator=(const PyViewServer&) = delete;

  [[nodiscard]] const std::string& url() const {
    if (!server_) throw Error("this view server is closed");
    return url_;
  }
  void set_url(std::string url) { url_ = std::move(url); }
  [[nodiscard]] bool closed() const { return !server_; }
  [[nodiscard]] std::size_t watchers() const { return server_ ? server_->watchers() : 0; }

  void close() {
    if (!server_) return;
    unwatch_world(world_);
    release();
  }

 private:
  void release() {
    if (!server_) return;
    py::gil_scoped_release release;  // its threads never need the interpreter; waiting for them need not hold it
    server_->close();
    server_.reset();
  }

  py::object world_;
  std::unique_ptr<view::ViewServer> server_;
  std::string url_;
};

std::unique_ptr<PyViewServer> serve_view(const WorldArg& world, int port, const std::string& address,
                                         const std::optional<std::string>& token, const std::string& source) {
  if (port < 0 || port > 65535) throw Error(fmt::format("serve_view(): port {} is not 0 to 65535 (0 picks a free one)", port));
  view::ServeOptions options;
  options.address = address;
  options.port = static_cast<std::uint16_t>(port);
  options.source = source;
  options.token = token.value_or("");
  // The server is made first, watching nothing yet, then told of every later call.
  std::shared_ptr<view::ViewServer*> target = std::make_shared<view::ViewServer*>(nullptr);
  const World& w = watch_world(world, [target](const World&, const world::events::WorldEvents* events) {
    if (*target == nullptr) return;
    if (events != nullptr) {
      (*target)->publish(*events);
    } else {
      (*target)->publish_all((*target)->line() + 1);
    }
  });
  auto started = view::ViewServer::start(w, options);
  if (!started) {
    unwatch_world(world);
    throw Error(started.error());
  }
  *target = started->get();
  if (!(*started)->loopback()) {
    const auto warning = fmt::format(
        "serving beyond this machine ({}): anyone who can reach it and has the URL, token included, can watch this world",
        address);
    if (PyErr_WarnEx(PyExc_RuntimeWarning, warning.c_str(), 1) != 0) {
      unwatch_world(world);
      throw py::error_already_set();
    }
  }
  std::string url = (*started)->url();
  auto handle = std::make_unique<PyViewServer>(world, std::move(*started));
  handle->set_url(std::move(url));
  return handle;
}

}  // namespace

void bind_view(py::module_& m) {
  py::class_<PyViewServer>(m, "ViewServer", R"(A World's live page, served over HTTP (see serve_view).

Read-only: GET / (the page), /state.json (the world after the last call), /events (server-sent
events, one per call that changed the world). Close it, or use it as a context manager.)")
      .def_property_readonly("url", &PyViewServer::url, "The page's address, e.g. 'http://127.0.0.1:40123/'.")
      .def_property_readonly("closed", &PyViewServer::closed, "Whether close() was called.")
      .def_property_readonly("watchers", &PyViewServer::watchers, "How many pages follow the world now.")
      .def("close", &PyViewServer::close, "Stops serving and ends every page's stream; safe to call twice.")
      .def("__enter__", [](PyViewServer& s) -> PyViewServer& { return s; }, py::return_value_policy::reference)
      .def("__exit__", [](PyViewServer& s, const py::args&) { s.close(); })
      .def("__repr__", [](const PyViewServer& s) {
        return s.closed() ? std::string("<sorrelwick.ViewServer: closed>")
                          : fmt::format("<sorrelwick.ViewServer: {}>", s.url());
      });
  m.def("serve_view", &serve_view, py::arg("world"), py::arg("port") = 0, py::kw_only(),
        py::arg("address") = "127.0.0.1", py::arg("token") = py::none(), py::arg("source") = "world",
        R"(Serves `world`'s live page while the bot that drives it runs; returns a ViewServer.

Every later handle, step, tick, seed_player, handle_lines and clock call is pushed to the open
pages as it happens, on the calling thread; while no page is open that costs a look at the objects
the call's events name. Port 0 picks a free port (see .url). The address defaults to loopback;
any other needs a token (`token`, or a random one, in .url) and warns (RuntimeWarning). One
server per World at a time. Raises sorrelwick.Error when it cannot listen.)");
}

}  // namespace sorrelwick::python

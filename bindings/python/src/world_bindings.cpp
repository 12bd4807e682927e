// SPDX-License-Identifier: MIT
// sorrelwick.World: the host's front door from Python. Messages come in as dicts of the replay
// notation (or JSON lines) and events go out as dicts of the same notation; views are copies in
// that notation too, so nothing handed to Python points into the world.

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "bindings.hpp"
#include "convert.hpp"
#include "errors.hpp"
#include "typed.hpp"
#include "sorrelwick/dat/archive.hpp"
#include "sorrelwick/dat/dat_database.hpp"
#include "sorrelwick/replay/format.hpp"
#include "sorrelwick/replay/replayer.hpp"
#include "sorrelwick/sorrelwick.hpp"
#include "sorrelwick/world/bootstrap/load_bootstrap.hpp"
#include "sorrelwick/world/context/world_context.hpp"
#include "sorrelwick/world/player/derived_stats.hpp"
#include "sorrelwick/world/player/player_info.hpp"
#include "sorrelwick/world/snapshot.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace py = pybind11;

namespace sorrelwick::python {

namespace {

namespace ev = world::events;
using common::Guid;

// A shared pointer that does not own: lets a view write a record the world holds through the
// event writer without copying it.
template <typename T>
std::shared_ptr<const T> borrow(const T& value) {
  // This is the aliasing constructor with an empty owner: the result points at `value` but has no
  // control block, so dropping the last copy frees nothing. The referenced record must outlive the
  // event it is put in, which holds here because the event is written out before the calling
  // method returns.
  return std::shared_ptr<const T>(std::shared_ptr<const void>(), &value);
}

// A read-only stream over bytes that stay alive elsewhere (a Python str's UTF-8 form).
class MemoryStreamBuf : public std::streambuf {
 public:
  MemoryStreamBuf(const char* data, std::size_t size) {
    // setg takes non-const pointers, hence the cast. Only a get area is set up, so the stream
    // reads from the text and has no room to write into it. At the end of the range the base class
    // reports end of file, so no terminator is needed.
    char* p = const_cast<char*>(data);
    setg(p, p, p + size);
  }
};

// The UTF-8 form of a str, which the str keeps (and owns) for as long as it lives.
std::string_view utf8(PyObject* text) {
  // The argument must be a str. The view stays valid as long as that str lives, so callers keep a
  // reference to it while they use the text.
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(text, &size);
  if (data == nullptr) {
    // The failed conversion left a Python exception pending. It is cleared so that the package's
    // own error is the one the caller sees.
    PyErr_Clear();
    throw Error("a text that is not valid Unicode (a lone surrogate) is not a line of the replay notation");
  }
  return {data, static_cast<std::size_t>(size)};
}

ReplayLineError line_error(const replay::ParseError& e) {
  return ReplayLineError(e.to_string(), e.line, e.field, e.message);
}

// ---- Where a world's tables come from ----------------------------------------------------------
//
// A world remembers how its tables were opened, so that its pickled state can name them and an
// unpickled world reopen them: the synthetic tables, or a data file by its absolute path (told
// apart by content as World.open does, or read as an archive or a legacy file as restore's
// archive= and dat= say).

enum class TablesKind { Synthetic, DataFile, Archive, Legacy };

struct TablesSource {
  // The default source is the synthetic tables with an empty path, which is what a PyWorld gets
  // when it is made without a source.
  TablesKind kind = TablesKind::Synthetic;
  std::string path;  ///< absolute; empty for the synthetic tables
};

// The names the pickled state gives the kinds.
constexpr std::array<std::string_view, 4> kTablesKindNames = {"synthetic", "file", "archive", "dat"};

std::string absolute_path(const std::string& path) {
  std::error_code ec;
  // The path is fixed at opening time, so a later change of the working directory does not alter
  // which file a pickle names. The error-code form does not report a file system error by
  // throwing; in that case the path is kept as given.
  auto absolute = std::filesystem::absolute(std::filesystem::path(path), ec);
  return ec ? path : absolute.string();
}

// The tables of `kind` at `path` (the path as the caller gave it, for the texts); throws
// DataFileError with the library's text: a file that does not open as World.open says it, a record
// that cannot be loaded after the file's path, as the executable's --archive and --dat say it.
// Touches no Python object (runs without the GIL).
std::shared_ptr<const world::bootstrap::WorldBootstrap> load_tables(TablesKind kind, const std::string& path) {
  namespace bs = world::bootstrap;
  // Shared by the archive and legacy branches: a load that fails throws with the path in front,
  // and one that succeeds is moved into a shared, read-only object that any number of worlds can
  // hold.
  const auto checked = [&](bs::BootstrapResult<bs::WorldBootstrap> loaded) {
    if (!loaded) throw DataFileError(fmt::format("{}: {}", path, loaded.error().to_string()));
    return std::make_shared<const bs::WorldBootstrap>(std::move(*loaded));
  };
  // Builds the exception but does not throw it; the branches throw the result themselves. A file
  // that cannot be opened is thus worded in the same way for an archive and for a legacy file.
  const auto open_failed = [&](const dat::DatError& error) {
    return DataFileError(bs::BootstrapLoadError(bs::bootstrap_load_error::OpenFailed{path, error}).to_string());
  };
  switch (kind) {
    // A null pointer means the synthetic tables, both for the restore functions it is passed to
    // and in PyTables. Callers must not read it as a failure, since failures are thrown.
    case TablesKind::Synthetic: return nullptr;
    case TablesKind::DataFile: {
      auto loaded = bs::load_bootstrap_file(std::filesystem::path(path));
      if (!loaded) {
        // The path is attached to the error first, so that to_string() can name the file, while
        // library_text() supplies the text passed separately to the exception.
        const auto error = std::move(loaded.error()).in_file(std::filesystem::path(path));
        throw DataFileError(error.to_string(), error.library_text(), path);
      }
      return std::make_shared<const bs::WorldBootstrap>(std::move(loaded->bootstrap));
    }
    case TablesKind::Archive: {
      const auto archive = dat::SwaReader::open(path);
      if (!archive) throw open_failed(archive.error());
      return checked(bs::bootstrap_from_archive(*archive));
    }
    case TablesKind::Legacy: {
      const auto db = dat::DatDatabase::new_(path);
      if (!db) throw open_failed(db.error());
      return checked(bs::bootstrap_from_dat(*db));
    }
  }
  // Reached only for a value outside the enum, since each of its four kinds returns or throws
  // above.
  return nullptr;
}

std::string_view kind_name(world::snapshot::SnapshotError::Kind kind) {
  using K = world::snapshot::SnapshotError::Kind;
  // The switch has no default, so a compiler with the usual warnings points out a kind added
  // later. The names are passed to Python as the exception's kind, so renaming one changes what
  // scripts compare against.
  switch (kind) {
    case K::Io: return "Io";
    case K::NotASnapshot: return "NotASnapshot";
    case K::NewerVersion: return "NewerVersion";
    case K::Truncated: return "Truncated";
    case K::Damaged: return "Damaged";
    case K::BadRecord: return "BadRecord";
    case K::OtherTables: return "OtherTables";
  }
  return "Io";
}

SnapshotError snapshot_error(const world::snapshot::SnapshotError& e) {
  return SnapshotError(e.to_string(), std::string(kind_name(e.kind())), e.reason(), e.file());
}

// A path argument (str, bytes or os.PathLike) in the file system's encoding, as the os module
// passes it on.
std::string path_argument(const py::handle& value, const char* call) {
  const py::module_ os = py::module_::import("os");
  // The type is checked first, so that a wrong argument gives the package's Error naming the call
  // rather than a TypeError from os.fspath.
  if (!PyUnicode_Check(value.ptr()) && !PyBytes_Check(value.ptr()) && !py::isinstance(value, os.attr("PathLike"))) {
    throw Error(fmt::format("{} takes a path (str or os.PathLike), not {}", call, Py_TYPE(value.ptr())->tp_name));
  }
  // fspath unwraps a PathLike and fsencode turns a str into the file system's bytes, undoing the
  // surrogate escapes that Python uses for undecodable names. The cast copies them, so the result
  // no longer depends on a Python object. The GIL must be held here.
  return os.attr("fsencode")(os.attr("fspath")(value)).cast<std::string>();
}

// handle_lines reads a str as the stream's text. A one-line str that names an existing file is
// almost certainly meant as its path: say so rather than report the path as malformed JSON.
void refuse_text_naming_a_file(const py::handle& source) {
  if (!PyUnicode_Check(source.ptr())) return;
  const std::string_view text = utf8(source.ptr());
  constexpr std::size_t kLongestPath = 4096;  // PATH_MAX: a longer text names no file
  // The cheap tests come before the file system is asked. A stream of several lines holds a
  // newline and passes at once, and so does a name with a newline at its end.
  if (text.empty() || text.size() > kLongestPath || text.find('\n') != std::string_view::npos) return;
  std::error_code ec;
  // The form with an error code returns false instead of throwing when the name cannot be looked
  // up, and the text is then read as a stream. Only a regular file is refused, not a directory.
  if (!std::filesystem::is_regular_file(std::filesystem::path(std::string(text)), ec)) return;
  throw Error(fmt::format("handle_lines() reads a str as the stream's text, and \"{}\" is the name of a file: "
                          "pass pathlib.Path(\"{}\") or an open file to read the file",
                          text, text));
}

// A snapshot given to restore or snapshot_info: its bytes, or the path of its file.
class SnapshotSource {
 public:
  SnapshotSource(const py::handle& data, const char* call) {
    // The buffer test comes first, so a bytes object is the snapshot itself and not a file name. A
    // str has no buffer interface and falls through to the path branch.
    if (PyObject_CheckBuffer(data.ptr()) != 0) {
      buffer_.emplace(py::reinterpret_borrow<py::buffer>(data).request());
      // bytes() hands out one pointer and one length, so the items must lie side by side. For
      // example, memoryview(b)[::2] has a stride of 2 for items of 1 byte and is refused.
      if (buffer_->ndim > 1 || (buffer_->ndim == 1 && buffer_->strides[0] != buffer_->itemsize)) {
        throw Error(fmt::format("{} takes a contiguous buffer of bytes", call));
      }
    } else if (PyUnicode_Check(data.ptr()) ||
               py::isinstance(data, py::module_::import("os").attr("PathLike"))) {
      path_ = path_argument(data, call);
    } else {
      throw Error(fmt::format("{} takes a snapshot's bytes (bytes, bytearray, memoryview) or the path of its file "
                              "(str or os.PathLike), not {}",
                              call, Py_TYPE(data.ptr())->tp_name));
    }
  }

  [[nodiscard]] const std::optional<std::string>& path() const { return path_; }
  [[nodiscard]] std::span<const std::uint8_t> bytes() const {
    // Call this only when path() is empty, since otherwise there is no buffer to read. The length
    // is counted in bytes: a buffer of 10 items of 4 bytes each gives 40. The span is valid as
    // long as this object lives.
    return {static_cast<const std::uint8_t*>(buffer_->ptr),
            static_cast<std::size_t>(buffer_->size * buffer_->itemsize)};
  }

 private:
  // Releasing the buffer calls into Python, so this object must be destroyed with the GIL held.
  // Its pointer may be read without the GIL, as restore_over and snapshot_info do.
  std::optional<py::buffer_info> buffer_;  // holds the exporter's buffer (a bytearray cannot resize meanwhile)
  std::optional<std::string> path_;
};
// How many lines handle_lines applies between two looks for a signal: a few milliseconds' worth.
constexpr std::size_t kSignalCheckLines = 4096;

// Wraps one World for Python. A bound method takes a Busy before it touches the world; one that
// changes it by a message, a step or a tick clears events_, makes the call, tells the watcher and
// then drains the events into dicts, in that order. parser_, events_ and buffer_ are reused
// between calls, which the Busy flag makes possible, since two calls on one world cannot overlap.
class PyWorld {
 public:
  explicit PyWorld(World world, TablesSource source = {}) : world_(std::move(world)), source_(std::move(source)) {}

  // Refuses a second thread while one is inside: a World serves one call at a time.
  class Busy {
   public:
    explicit Busy(PyWorld& w) : flag_(w.busy_) {
      // exchange sets the flag and returns what it was in one step, so of two threads arriving
      // together only one sees false. A throw from the constructor means the destructor does not
      // run, so the flag stays set for the call that owns it. A call back into the same World from
      // within a call, on the same thread, is refused too.
      if (flag_.exchange(true, std::memory_order_acquire)) {
        throw Error("this World is in use by another thread; a World serves one thread at a time");
      }
    }
    // The release store pairs with the acquire in the constructor: a thread that takes the flag
    // next sees all that the previous call wrote to the world.
    ~Busy() { flag_.store(false, std::memory_order_release); }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

   private:
    std::atomic<bool>& flag_;
  };

  // Tells the watcher, if any, of the call just made (its events are in events_).
  void told() {
    // Must run before drain(), which clears events_. The Busy flag is still held, so the listener
    // sees the world exactly as the call left it; it is handed the world directly and needs no
    // call through this class.
    if (listener_) listener_(world_, &events_);
  }

  OutcomeAndEvents handle(const MessageArg& message) {
    Busy busy(*this);
    std::string_view text;
    if (PyUnicode_Check(message.ptr())) {
      text = utf8(message.ptr());
    } else if (PyDict_Check(message.ptr())) {
      // A dict is first written as a JSON line, so both forms of a message go through the same
      // parser and the same checks. `text` then points into buffer_, which must stay untouched
      // until the line is parsed.
      buffer_.clear();
      write_json(buffer_, message.ptr());
      text = std::string_view(buffer_.data(), buffer_.size());
    } else {
      throw Error(fmt::format("handle() takes a dict in the replay notation or a JSON line, not {}",
                              Py_TYPE(message.ptr())->tp_name));
    }
    // A message is one line of the notation, held to a stream's limit on a line.
    if (text.size() > replay::kMaxLineBytes) {
      // Checked before parsing and before the world is touched. The line number is 1 because a
      // single message is treated as a stream of one line.
      throw line_error(replay::ParseError{
          1, "", fmt::format("the line is longer than the limit of {} bytes", replay::kMaxLineBytes)});
    }
    auto line = parser_.parse(text, 1);
    if (!line) throw line_error(line.error());
    // The parser also accepts control lines such as seed_player, which come back as another
    // alternative of the variant. They are refused here; seed_player() and the clock methods are
    // the way to do those things from Python.
    auto* parsed = std::get_if<protocol::GameMessage>(&*line);
    if (parsed == nullptr) {
      throw line_error(replay::ParseError{1, "", "expected a message (a line with a \"kind\"), got a control line"});
    }
    events_.clear();
    // The first statement that changes the world: the errors above are thrown before it, so a
    // rejected message leaves the world as it was.
    const MessageOutcome outcome = world_.handle(*parsed, events_);
    told();
    return py::make_tuple(outcome_name(outcome), drain());
  }

  py::list step(double seconds) {
    Busy busy(*this);
    // The list is emptied first so that it holds the events of this call alone, even when an
    // earlier call threw before it reached drain().
    events_.clear();
    world_.step(seconds, events_);
    told();
    return drain();
  }

  py::list tick() {
    Busy busy(*this);
    events_.clear();
    world_.tick(events_);
    told();
    return drain();
  }

  void seed_player(const GuidArg& guid, const std::string& name, const PositionArg& position) {
    Busy busy(*this);
    // Read through the notation's own control line, so the position is checked as a line would be.
    buffer_.clear();
    buffer_.append(std::string_view(R"({"seed_player":{"guid":)"));
    // The guid is normalised on the way in: the int 5 is checked by to_guid and written as
    // "0x00000005". The name goes through write_json as well, so quotes and control characters in
    // it are escaped and cannot break the line.
    write_json(buffer_, py::str(guid_text(to_guid(guid))).ptr());
    buffer_.append(std::string_view(R"(,"name":)"));
    write_json(buffer_, py::str(name).ptr());
    buffer_.append(std::string_view(R"(,"position":)"));
    write_json(buffer_, position.ptr());
    buffer_.append(std::string_view("}}"));
    auto line = parser_.parse(std::string_view(buffer_.data(), buffer_.size()), 1);
    if (!line) throw line_error(line.error());
    // The line was built above with seed_player as its only key, so the variant holds this
    // alternative; std::get would throw if it did not.
    auto& seed = std::get<replay::SeedPlayer>(*line);
    world_.seed_player(seed.guid, std::move(seed.name), seed.position);
    // The watcher is told with an empty list, which means a call without events. That differs from
    // the null pointer that handle_lines passes.
    events_.clear();
    told();
  }

  EventsOrText handle_lines(const StreamArg& stream, bool as_text) {
    const py::object& source = stream;
    Busy busy(*this);
    // Runs before the argument is taken as text. Bytes, PathLike and file objects pass through, so
    // only a str can be refused here.
    refuse_text_naming_a_file(source);
    std::optional<std::filesystem::path> path;
    py::object text_holder;  // keeps the text alive while the GIL is released
    std::string_view text;
    if (py::isinstance(source, py::module_::import("os").attr("PathLike"))) {
      path = std::filesystem::path(py::str(py::module_::import("os").attr("fspath")(source)).cast<std::string>());
    } else {
      // An object with a read method is read to its end in one go, still with the GIL held. That
      // runs Python code while this world is marked busy, so a read method that calls this same
      // World gets the Error from Busy.
      text_holder = py::hasattr(source, "read") ? source.attr("read")() : source;
      if (PyUnicode_Check(text_holder.ptr())) {
        text = utf8(text_holder.ptr());
      } else if (PyBytes_Check(text_holder.ptr())) {
        text = std::string_view(PyBytes_AS_STRING(text_holder.ptr()),
                                static_cast<std::size_t>(PyBytes_GET_SIZE(text_holder.ptr())));
      } else {
        throw Error(fmt::format("handle_lines() takes the text of a stream (str or bytes), a path or a file, not {}",
                                Py_TYPE(text_holder.ptr())->tp_name));
      }
    }

    std::string output;
    std::optional<replay::ParseError> first_error;
    std::string open_error;
    // A signal (Ctrl-C) is looked for every few thousand lines, with the GIL taken back for the
    // check; its exception is kept here and raised once the lines before it are applied.
    PyObject* signal_type = nullptr;
    PyObject* signal_value = nullptr;
    PyObject* signal_traceback = nullptr;
    replay::ReplayOptions options;
    // The replayer calls `interrupted` at this interval. Fewer lines would mean taking the GIL
    // more often, more lines a slower answer to Ctrl-C.
    options.interrupt_check_lines = kSignalCheckLines;
    options.interrupted = [&] {
      // The callback runs inside the section that released the GIL, so it must take it back before
      // it asks Python anything.
      py::gil_scoped_acquire acquire;
      if (PyErr_CheckSignals() == 0) return false;
      // PyErr_Fetch takes the exception out of the interpreter and gives its references to these
      // three pointers. No error is then pending while the results are built, and each way out
      // below must either drop or restore the references.
      PyErr_Fetch(&signal_type, &signal_value, &signal_traceback);
      return true;
    };
    replay::ReplayStats stats;
    {
      py::gil_scoped_release release;
      std::ostringstream out;
      const auto on_error = [&](const replay::ParseError& e) {
        // Kept in a C++ object, since a Python exception cannot be raised without the GIL. Only
        // the first error is stored.
        if (!first_error) first_error = e;
      };
      if (path) {
        std::error_code ec;
        std::ifstream file;
        // Tested separately because on some platforms a directory can be opened as a stream and
        // fails only when it is read, which would give a less clear message.
        if (std::filesystem::is_directory(*path, ec)) {
          open_error = fmt::format("cannot read {}: {}", path->string(), std::strerror(EISDIR));
        } else {
          // Opening a stream is not bound to set errno, so it is cleared first: a value left from
          // an earlier call is not reported, and a generic input/output error is used when it
          // stays 0.
          errno = 0;
          file.open(*path);
          if (!file) {
            open_error = fmt::format("cannot open {}: {}", path->string(), std::strerror(errno != 0 ? errno : EIO));
          } else {
            stats = replay::replay_stream(file, world_, out, options, on_error);
            // bad() is set by a real read failure; reaching the end of the file sets other bits,
            // so a normal end is not taken for an error.
            if (file.bad()) open_error = fmt::format("{}: read error", path->string());
          }
        }
      } else {
        // The stream reads the Python text in place. text_holder keeps that object alive until the
        // method returns, so the memory stays valid while other threads run Python.
        MemoryStreamBuf buffer(text.data(), text.size());
        std::istream in(&buffer);
        stats = replay::replay_stream(in, world_, out, options, on_error);
      }
      output = std::move(out).str();
    }
    if (!open_error.empty()) {
      // An exception may have been fetched before the read failed. Its references are owned here,
      // so they are dropped before the file error is thrown instead; XDECREF accepts null.
      Py_XDECREF(signal_type);
      Py_XDECREF(signal_value);
      Py_XDECREF(signal_traceback);
      throw Error(open_error);
    }
    // A null event pointer tells the watcher that the whole world may have changed, because the
    // events of a replay were written as text and not collected in events_. The watcher is told
    // even after a malformed line or a signal, since the lines before it were applied.
    if (listener_) listener_(world_, nullptr);
    py::object result = as_text ? py::object(py::str(output)) : py::object(parse_json_lines(output));
    if (stats.interrupted) {
      // The signal's own exception (KeyboardInterrupt for SIGINT), carrying what the lines
      // applied before it caused and the number of the last of them.
      PyErr_NormalizeException(&signal_type, &signal_value, &signal_traceback);
      if (signal_value != nullptr) {
        const py::int_ applied_up_to(stats.lines);
        if (PyObject_SetAttrString(signal_value, "events", result.ptr()) != 0 ||
            PyObject_SetAttrString(signal_value, "line", applied_up_to.ptr()) != 0) {
          PyErr_Clear();  // an exception that takes no attributes is raised as it is
        }
      }
      // PyErr_Restore takes over the three references, so they are not dropped here.
      // error_already_set then carries the exception to the caller. This branch comes before
      // first_error, so a signal wins if both are present.
      PyErr_Restore(signal_type, signal_value, signal_traceback);
      throw py::error_already_set();
    }
    if (first_error) {
      const auto& e = *first_error;
      // The events of the lines before the bad one travel with the exception in the form the
      // caller asked for, dicts or text, so work already applied to the world is not lost to the
      // caller.
      throw ReplayLineError(e.to_string(), e.line, e.field, e.message, result);
    }
    return result;
  }

  // ---- The clock ---------------------------------------------------------------------------

  double now() {
    // Even a plain read takes the flag: another thread may be inside a call that has released the
    // GIL, and the world must not be read while that call changes it.
    Busy busy(*this);
    return world_.now();
  }
  std::string clock_source() {
    Busy busy(*this);
    switch (world_.clock_source()) {
      case ClockSource::Wall: return "wall";
      case ClockSource::Anchored: return "anchored";
      case ClockSource::HostSet: return "host";
    }
    return "wall";
  }
  void set_clock(double seconds) {
    Busy busy(*this);
    // A refused value throws before told(), so the watcher hears only of changes that were made.
    // The other clock setters that can fail keep to the same order.
    if (!world_.set_clock(seconds)) throw Error(fmt::format("the clock cannot be set to {} (not finite)", seconds));
    events_.clear();
    told();
  }
  void advance_clock(double seconds) {
    Busy busy(*this);
    if (!world_.advance_clock(seconds)) {
      // The time is read from world_ directly. PyWorld::now() would take a second Busy on the same
      // world and throw, as this call already holds the flag.
      throw Error(fmt::format("the clock cannot be advanced by {} from {} (the result would not be finite)", seconds,
                              world_.now()));
    }
    events_.clear();
    told();
  }
  void anchor_clock(double seconds) {
    Busy busy(*this);
    if (!world_.anchor_clock(seconds)) throw Error(fmt::format("the clock cannot be anchored at {} (not finite)", seconds));
    events_.clear();
    told();
  }
  void use_wall_clock() {
    Busy busy(*this);
    world_.use_wall_clock();
    events_.clear();
    told();
  }

  // ---- Watching (sorrelwick.serve_view) ----------------------------------------------------

  const World& watch(WorldListener listener) {
    Busy busy(*this);
    // A second listener is refused while one is set, so one watcher cannot silently replace
    // another. A null listener passes this test and clears the slot, which does nothing if it was
    // empty already.
    if (listener_ && listener) throw Error("this World is already served: close its serve_view() first");
    listener_ = std::move(listener);
    // The reference points into this object, so whoever keeps it must also keep the Python World
    // alive, as the view server's handle does by holding the object.
    return world_;
  }

  // ---- Views -------------------------------------------------------------------------------

  OptionalDict entity(const GuidArg& guid) {
    Busy busy(*this);
    const auto* e = world_.entity(to_guid(guid));
    if (e == nullptr) return py::none();
    // The pointer belongs to the world and is used only while Busy is held. What goes back to
    // Python is a copy in the notation, so later changes to the world do not show in it.
    return entity_dict(*e);
  }

  py::list entity_guids() {
    Busy busy(*this);
    py::list out;
    for (const Guid g : world_.entity_guids()) out.append(guid_text(g));
    return out;
  }

  OptionalDict runtime_pose(const GuidArg& guid) {
    Busy busy(*this);
    const Guid g = to_guid(guid);
    const auto pose = world_.runtime_pose(g);
    if (!pose) return py::none();
    // The pose has no writer of its own here, so it is wrapped in the event that carries one and
    // its "pos" field is taken out again. The position dict thus has the same shape as in a real
    // event.
    return event_field(ev::EntityMoved{g, *pose}, "pos");
  }

  py::list nearby(float radius, const OptionalItemTypeArg& kind, const OptionalGuidArg& of) {
    Busy busy(*this);
    // Zero stands for no filter on the item type. That is why a given kind of 0 is refused below
    // rather than passed on, where it would mean every kind.
    std::uint32_t item_type = 0;
    if (!kind.is_none()) {
      const auto k = kind.cast<long long>();
      // The value is read as a 64-bit number first, so that a negative or too large one can be
      // named in the error instead of wrapping. A kind of 16 passes, while 0, -1 and 0x100000000
      // raise ValueError.
      if (k <= 0 || k > 0xFFFFFFFFLL) throw py::value_error(fmt::format("kind: expected an item type, 1 or more, got {}", k));
      item_type = static_cast<std::uint32_t>(k);
    }
    const auto found = of.is_none() ? world_.nearby(radius, item_type) : world_.nearby(to_guid(of), radius, item_type);
    py::list out;
    for (const auto& n : found) {
      // The lookup is not tested for null: it relies on nearby() returning guids of stored
      // objects, and Busy keeps the world unchanged between the two calls. The distance is added
      // to the new dict, not to the world's record.
      py::dict d = entity_dict(*world_.entity(n.guid));
      d["distance"] = n.distance;
      out.append(d);
    }
    return out;
  }

  OptionalFloat distance(const GuidArg& a, const GuidArg& b) {
    Busy busy(*this);
    const auto d = world_.distance(to_guid(a), to_guid(b));
    return d ? py::object(py::float_(*d)) : py::object(py::none());
  }

  py::dict player() {
    Busy busy(*this);
    const auto& state = world_.state();
    const auto& p = world_.player();
    const auto* e = world_.player_entity();
    // The player's object may not be stored yet. The properties are then built over a null
    // pointer, info.entity keeps its default, and "entity" comes out as None below.
    const world::player::PlayerProperties props(e != nullptr ? &e->properties : nullptr);
    world::player::PlayerInfoData info;
    if (e != nullptr) info.entity = *e;
    info.attributes = p.attribute_snapshot();
    info.vitals = p.vital_snapshot();
    info.skills = p.skill_snapshot();
    info.enchantments = p.enchantments;
    info.spell_ids = p.current_spell_ids();
    info.level_info = world::player::get_level_info(props, *state.xp_table());
    info.resistances = world::player::player_resistances(p, props);
    info.armor = world::player::player_armor(p, props);
    info.vitae = world::player::player_vitae(p);
    info.inventory.assign(p.inventory.begin(), p.inventory.end());
    // Sorted after copying, so the lists are ascending whatever order the player's containers
    // iterate in, and the same state gives the same dict.
    std::sort(info.inventory.begin(), info.inventory.end());
    info.equipped.assign(p.equipped.begin(), p.equipped.end());
    std::sort(info.equipped.begin(), info.equipped.end());
    // The notation's writer for the PlayerInfo event produces most of the dict at once. `info` is
    // a local that outlives the call, which is what borrow() needs.
    py::dict out = event_field(ev::PlayerInfo{borrow(info)}, "info");
    // The derived statistics refresh cached inputs: work on a copy so that a view changes nothing.
    auto scratch = p;
    // Takes the copy by name because the function changes its argument; passing `p`, a reference
    // to the world's own player, would not fit a query.
    const auto stats = world::player::derive_player_stats(scratch, props);
    out["derived_stats"] = event_field(ev::DerivedStatsUpdated{borrow(stats)}, "stats");
    out["entity"] = e != nullptr ? py::object(entity_dict(*e)) : py::object(py::none());
    out["guid"] = guid_text(p.guid);
    out["name"] = world_.player_name();
    // Taken from the level_info that the event wrote, so it must follow the line that fills `out`.
    // The two levels in the dict cannot differ.
    out["level"] = py::dict(out["level_info"])["level"];
    return out;
  }

  std::string player_name() {
    Busy busy(*this);
    return world_.player_name();
  }

  OptionalDict fellowship() {
    Busy busy(*this);
    const auto* f = world_.fellowship();
    // The record is borrowed and not copied, since the event is written and dropped within this
    // expression. The trade and vendor views work in the same way with their own events and field
    // names.
    return f == nullptr ? py::object(py::none()) : event_field(ev::FellowshipStateUpdated{borrow(*f)}, "fellowship");
  }
  OptionalDict trade() {
    Busy busy(*this);
    const auto* t = world_.trade();
    return t == nullptr ? py::object(py::none()) : event_field(ev::TradeStateUpdated{borrow(*t)}, "trade");
  }
  OptionalDict vendor() {
    Busy busy(*this);
    const auto* v = world_.vendor();
    return v == nullptr ? py::object(py::none()) : event_field(ev::VendorStateUpdated{borrow(*v)}, "state");
  }
  py::list open_containers() {
    Busy busy(*this);
    py::list out;
    for (const Guid g : world_.open_containers()) out.append(guid_text(g));
    return out;
  }

  // ---- Context queries ---------------------------------------------------------------------

  bool can_use(const GuidArg& item) {
    Busy busy(*this);
    // The queries in this group share one pattern: take the flag, convert each guid with to_guid,
    // which throws for a malformed one, and pass the world's answer on.
    return world_.can_use(to_guid(item));
  }
  bool can_begin_use_with(const GuidArg& item) {
    Busy busy(*this);
    return world_.can_begin_use_with(to_guid(item));
  }
  bool can_use_with(const GuidArg& source, const GuidArg& target) {
    Busy busy(*this);
    return world_.can_use_with(to_guid(source), to_guid(target));
  }
  std::string combat_target_status(const GuidArg& guid) {
    Busy busy(*this);
    return std::string(world::context::to_string(world_.combat_target_status(to_guid(guid))));
  }
  OptionalDict storage_usage(const GuidArg& container) {
    Busy busy(*this);
    const auto usage = world_.storage_usage(to_guid(container));
    if (!usage) return py::none();
    py::dict out;
    out["main_pack_items"] = usage->main_pack_items;
    out["main_pack_capacity"] = usage->main_pack_capacity;
    out["container_slots_used"] = usage->container_slots_used;
    out["container_slots_capacity"] = usage->container_slots_capacity;
    return out;
  }
  bool container_can_accept_item(const GuidArg& container, const GuidArg& item) {
    Busy busy(*this);
    return world_.container_can_accept_item(to_guid(container), to_guid(item));
  }
  OptionalGuid find_non_full_pack(const GuidArg& item) {
    Busy busy(*this);
    return optional_guid(world_.find_non_full_pack(to_guid(item)));
  }
  bool is_owned_by_player(const GuidArg& guid) {
    Busy busy(*this);
    return world_.is_owned_by_player(to_guid(guid));
  }
  OptionalGuid player_monarch_guid() {
    Busy busy(*this);
    return optional_guid(world_.player_monarch_guid());
  }
  std::optional<float> player_capacity() {
    Busy busy(*this);
    // An empty optional becomes None in Python through pybind11's stl conversions, so no test is
    // needed here.
    return world_.player_capacity();
  }
  std::optional<float> player_encumbrance() {
    Busy busy(*this);
    return world_.player_encumbrance();
  }
  std::optional<float> player_run_rate() {
    Busy busy(*this);
    return world_.player_run_rate();
  }
  std::string suggested_combat_mode() {
    Busy busy(*this);
    return std::string(world::context::to_string(world_.suggested_combat_mode()));
  }
  OptionalGuid resolve_player_guid_by_name(const std::string& name) {
    Busy busy(*this);
    return optional_guid(world_.resolve_player_guid_by_name(name));
  }

  // ---- Snapshots ---------------------------------------------------------------------------

  OptionalBytes save(const OptionalPathArg& path) {
    Busy busy(*this);
    if (path.is_none()) {
      std::vector<std::uint8_t> bytes;
      {
        // Writing a snapshot can take a while, so other Python threads may run meanwhile. The Busy
        // flag keeps them from changing this world halfway through.
        py::gil_scoped_release release;
        bytes = world_.save();
      }
      // Python gets its own copy of the bytes, made once the GIL is held again, since creating a
      // bytes object needs it.
      return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // The path is converted before the GIL is released, because the conversion calls into the os
    // module.
    const std::string file = path_argument(path, "save()");
    std::optional<tl::expected<void, world::snapshot::SnapshotError>> saved;
    {
      py::gil_scoped_release release;
      saved.emplace(world_.save(file));
    }
    // The result was kept in an optional so that it could be filled inside the released section
    // and turned into an exception outside it.
    if (!*saved) throw snapshot_error(saved->error());
    return py::none();
  }

  static std::unique_ptr<PyWorld> restore(const SnapshotArg& data, const OptionalPathArg& archive,
                                          const OptionalPathArg& dat) {
    // Checked before either path is read. With neither given the kind stays Synthetic and the path
    // stays empty.
    if (!archive.is_none() && !dat.is_none()) throw Error("restore() takes archive= or dat=, not both");
    TablesKind kind = TablesKind::Synthetic;
    std::string tables_path;
    if (!archive.is_none()) {
      kind = TablesKind::Archive;
      tables_path = path_argument(archive, "restore()'s archive=");
    } else if (!dat.is_none()) {
      kind = TablesKind::Legacy;
      tables_path = path_argument(dat, "restore()'s dat=");
    }
    // A local that outlives the restore_over call, so the exported buffer stays pinned while the
    // snapshot is read without the GIL.
    const SnapshotSource snapshot(data, "restore()");
    return restore_over(snapshot, kind, tables_path);
  }

  // The pickled state: (snapshot bytes, the tables' kind, the data file's absolute path or None).
  // The snapshot records the tables' identity, which the restore checks against the reopened file.
  py::tuple get_state() {
    Busy busy(*this);
    std::vector<std::uint8_t> bytes;
    {
      py::gil_scoped_release release;
      bytes = world_.save();
    }
    // The enum value is used as an index, so the order of kTablesKindNames must match TablesKind.
    // The names are stored in pickles, so changing one would make existing pickles unreadable by
    // set_state.
    const auto kind = kTablesKindNames[static_cast<std::size_t>(source_.kind)];
    return py::make_tuple(py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                          py::str(kind.data(), kind.size()),
                          source_.kind == TablesKind::Synthetic ? py::object(py::none())
                                                                : py::object(py::module_::import("os").attr("fsdecode")(
                                                                      py::bytes(source_.path))));
  }

  static std::unique_ptr<PyWorld> set_state(const py::tuple& state) {
    const auto bad = [] { return Error("not the pickled state of a sorrelwick.World"); };
    // The shape of the tuple is checked before any element is used: three items, bytes first and a
    // str second. A state of another shape gives one plain Error rather than a cast failure.
    if (state.size() != 3 || !PyBytes_Check(state[0].ptr()) || !PyUnicode_Check(state[1].ptr())) throw bad();
    const auto name = state[1].cast<std::string>();
    const auto* found = std::find(kTablesKindNames.begin(), kTablesKindNames.end(), name);
    if (found == kTablesKindNames.end()) throw bad();
    // The position of the name in the array is the enum value, the reverse of the lookup in
    // get_state: "archive" is found at index 2 and gives TablesKind::Archive.
    const auto kind = static_cast<TablesKind>(found - kTablesKindNames.begin());
    // The third item must agree with the kind: None for the synthetic tables, a str for the kinds
    // that name a file. A state with the kind "file" and no path is therefore refused here.
    if (kind == TablesKind::Synthetic ? !state[2].is_none() : !PyUnicode_Check(state[2].ptr())) throw bad();
    const std::string path = kind == TablesKind::Synthetic ? std::string() : path_argument(state[2], "a World's state");
    // The temporary SnapshotSource lives until the full expression ends, so its buffer is held for
    // the whole restore. path_argument encodes the str again, which reverses the fsdecode made by
    // get_state.
    return restore_over(SnapshotSource(state[0], "a World's state"), kind, path);
  }

  py::dict summary() {
    Busy busy(*this);
    return parse_json(replay::summary_json(world_.state()));
  }

  std::string repr() {
    // The flag is taken here too, so printing a World while another thread is inside it raises the
    // Error from Busy.
    Busy busy(*this);
    return fmt::format("<sorrelwick.World: {} entities, player {} {}>", world_.entity_guids().size(),
                       guid_text(world_.player().guid), world_.player_name());
  }

 private:
  // The world of `snapshot` over the tables of `kind` at `tables_path`.
  static std::unique_ptr<PyWorld> restore_over(const SnapshotSource& snapshot, TablesKind kind,
                                               const std::string& tables_path) {
    // An optional lets the world be created inside the released section and moved out after it,
    // without needing an empty World first.
    std::optional<World> restored;
    std::optional<world::snapshot::SnapshotError> failed;
    {
      py::gil_scoped_release release;
      // A DataFileError thrown here leaves the section by unwinding, which takes the GIL back
      // before pybind11 turns it into a Python exception. The tables come first because the
      // snapshot is restored over them.
      auto tables = load_tables(kind, tables_path);
      auto state = snapshot.path() ? world::snapshot::restore_file(*snapshot.path(), std::move(tables))
                                   : world::snapshot::restore(snapshot.bytes(), std::move(tables));
      if (state) {
        restored.emplace(World::from_state(std::move(*state)));
      } else {
        failed.emplace(std::move(state.error()));
      }
    }
    if (failed) throw snapshot_error(*failed);
    // The kind the caller chose is recorded, so a world restored with archive= is reopened as an
    // archive when it is unpickled. The path is made absolute for the same purpose.
    return std::make_unique<PyWorld>(std::move(*restored),
                                     TablesSource{kind, kind == TablesKind::Synthetic ? std::string()
                                                                                     : absolute_path(tables_path)});
  }

  // The three outcome names, made once.
  static py::object outcome_name(MessageOutcome outcome) {
    // Raw references, never released: the module outlives every call, and a static py::object
    // would be released after the interpreter is gone.
    static const std::array<PyObject*, 3> names = [] {
      std::array<PyObject*, 3> out{};
      // The enum values index the array, so the three outcomes must have the values 0, 1 and 2.
      // Another outcome would need a larger array and a place in this list.
      for (const auto o : {MessageOutcome::Applied, MessageOutcome::Ignored, MessageOutcome::Dropped}) {
        const auto text = world::handlers::to_string(o);
        PyObject* s = PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
        // Interning may replace `s` by an equal str that exists already, which is why its address
        // is passed and the pointer is stored only afterwards.
        PyUnicode_InternInPlace(&s);
        out[static_cast<std::size_t>(o)] = s;
      }
      return out;
    }();
    // Borrowing adds a reference for the caller, so the one held by the array is kept however
    // often a name is returned.
    return py::reinterpret_borrow<py::object>(names[static_cast<std::size_t>(outcome)]);
  }

  static py::object optional_guid(const std::optional<Guid>& g) {
    return g ? py::object(py::str(guid_text(*g))) : py::object(py::none());
  }

  // The events of the last call as a list of dicts: written as one JSON array, parsed once.
  py::list drain() {
    // A call without events gets a new empty list, with no text written or parsed.
    if (events_.empty()) return py::list();
    buffer_.clear();
    buffer_.push_back('[');
    bool first = true;
    for (const auto& event : events_) {
      // Commas go between the events only, so two events give [a,b], in the order the world
      // reported them.
      if (!first) buffer_.push_back(',');
      first = false;
      replay::write_event(buffer_, event);
    }
    buffer_.push_back(']');
    // Cleared once the text is complete, so anything that reads events_, as told() does, must come
    // before this method. The parsing that follows needs only the buffer.
    events_.clear();
    return py::reinterpret_borrow<py::list>(parse_json(std::string_view(buffer_.data(), buffer_.size())));
  }

  // A record in the notation, through the event that carries it.
  py::dict event_field(const ev::WorldEvent& event, const char* field) {
    fmt::memory_buffer out;
    replay::write_event(out, event);
    py::dict whole = parse_json(std::string_view(out.data(), out.size()));
    // `field` must be the name that write_event gives the record in this event's text; a name that
    // is not there raises KeyError. The event's other fields are dropped with `whole`.
    return whole[field];
  }

  // An entity in the notation, with its property maps as dicts keyed by property id and its name
  // (None when it has none) beside them.
  py::dict entity_dict(const world::entity::Entity& e) {
    py::dict out = event_field(ev::EntitySpawned{borrow(e)}, "entity");
    py::dict properties = out["properties"];
    // Only the values of existing keys are replaced, so the dict keeps its size and Python allows
    // this while it is being walked.
    for (auto item : properties) {
      py::dict as_dict;
      for (auto pair : py::reinterpret_borrow<py::list>(item.second)) {
        py::list kv = py::reinterpret_borrow<py::list>(pair);
        // The notation writes each property map as a list of [id, value] pairs. A list such as
        // [[1, 5], [19, 7]] becomes {1: 5, 19: 7}, with the ids as ints and not as text.
        as_dict[kv[0]] = kv[1];
      }
      properties[item.first] = as_dict;
    }
    const auto name = e.name();
    out["name"] = name ? py::object(py::str(std::string(*name))) : py::object(py::none());
    return out;
  }

  World world_;
  TablesSource source_;
  replay::LineParser parser_;
  // Filled by the call in progress and emptied by drain(); methods that report no events clear it
  // before they tell the watcher.
  world::events::WorldEvents events_;
  // Scratch space for the JSON going in and out. handle() parses from it before drain() writes to
  // it, so one buffer serves both.
  fmt::memory_buffer buffer_;
  std::atomic<bool> busy_{false};
  WorldListener listener_;
};

// One set of reference tables that any number of worlds share (each world holds the same
// tables, not a copy), and where they came from, for the worlds' pickles.
struct PyTables {
  std::shared_ptr<const world::bootstrap::WorldBootstrap> tables;  ///< null: the synthetic tables
  TablesSource source;
  std::string identity;

  static std::unique_ptr<PyTables> open(const PathArg& where) {
    // os.fspath accepts a str or a PathLike and raises TypeError for other types. It runs before
    // the GIL is released, since the section below may not touch Python.
    const auto path = py::str(py::module_::import("os").attr("fspath")(where)).cast<std::string>();
    auto t = std::make_unique<PyTables>();
    {
      py::gil_scoped_release release;
      t->tables = load_tables(TablesKind::DataFile, path);
      // The identity is computed from a world state, so one is made over the tables just for this
      // and dropped. It is worked out once here and kept as text.
      t->identity = world::snapshot::tables_identity(world::state::WorldState::new_(t->tables)).to_string();
    }
    t->source = TablesSource{TablesKind::DataFile, absolute_path(path)};
    return t;
  }
  static std::unique_ptr<PyTables> synthetic() {
    auto t = std::make_unique<PyTables>();
    // The pointer stays null and the source keeps its default, which is how world_over and repr()
    // recognise the synthetic tables.
    t->identity = "synthetic";
    return t;
  }
  [[nodiscard]] std::string repr() const {
    return source.path.empty() ? std::string("<sorrelwick.Tables: synthetic>")
                               : fmt::format("<sorrelwick.Tables: {} ({})>", source.path, identity);
  }
};

std::unique_ptr<PyWorld> world_over(const PyTables* tables) {
  // None arrives from Python as a null pointer and gives the same world as a Tables object that
  // holds the synthetic tables.
  if (tables == nullptr || !tables->tables) return std::make_unique<PyWorld>(World::synthetic());
  // The new world gets another reference to the same tables, so it stays valid after the Tables
  // object is gone. The source is copied along, so that the world's pickle can name the file.
  return std::make_unique<PyWorld>(World::from_state(world::state::WorldState::new_(tables->tables)), tables->source);
}

std::unique_ptr<PyWorld> open_world(const std::string& path) {
  std::optional<tl::expected<World, world::bootstrap::BootstrapLoadError>> opened;
  {
    py::gil_scoped_release release;
    opened.emplace(World::open(path));
  }
  // Tested after the block so that the exception is built with the GIL held. The error supplies
  // both the full message and the library's own text.
  if (!*opened) {
    const auto& error = opened->error();
    throw DataFileError(error.to_string(), error.library_text(), path);
  }
  return std::make_unique<PyWorld>(std::move(**opened), TablesSource{TablesKind::DataFile, absolute_path(path)});
}

py::dict snapshot_info(const SnapshotArg& data) {
  const SnapshotSource snapshot(data, "snapshot_info()");
  std::optional<world::snapshot::SnapshotResult<world::snapshot::SnapshotInfo>> read;
  {
    py::gil_scoped_release release;
    // The section without the GIL uses only the path text and the buffer's pointer, both owned by
    // `snapshot`, which lives until the function returns.
    read.emplace(snapshot.path() ? world::snapshot::read_info_file(*snapshot.path())
                                 : world::snapshot::read_info(snapshot.bytes()));
  }
  if (!*read) throw snapshot_error(read->error());
  const auto& info = **read;
  py::dict out;
  out["version"] = info.version;
  // The session part is optional, as is the clock value below; what is absent is given as None, so
  // the dict has the same keys for each snapshot.
  out["line"] = info.session ? py::object(py::int_(info.session->line)) : py::object(py::none());
  out["tables"] = info.tables.to_string();
  out["clock"] = std::string(world::snapshot::to_string(info.clock));
  out["clock_value"] = info.clock_value ? py::object(py::float_(*info.clock_value)) : py::object(py::none());
  out["entities"] = info.entities;
  out["bodies"] = info.bodies;
  out["payload_bytes"] = info.payload_bytes;
  out["stored_bytes"] = info.stored_bytes;
  out["total_bytes"] = info.total_bytes;
  return out;
}

}  // namespace

// The form is fixed at ten characters with capital digits: guid 5 is "0x00000005". to_guid accepts
// exactly this length, so a guid read from an event can be passed back as it is.
std::string guid_text(Guid guid) { return fmt::format("0x{:08X}", guid.value()); }

Guid to_guid(const py::handle& value) {
  // In Python bool is a subclass of int, so it is excluded by name; otherwise True would be taken
  // as guid 1. It ends at the last throw, which names its type.
  if (PyLong_Check(value.ptr()) && !PyBool_Check(value.ptr())) {
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    // The overflow flag is tested because a number beyond 64 bits comes back as -1 without an
    // exception. 0 and 0xFFFFFFFF are accepted, while -1 and 0x100000000 are refused.
    if (overflow == 0 && v >= 0 && v <= 0xFFFFFFFFLL) return Guid(static_cast<std::uint32_t>(v));
    throw Error(fmt::format("a guid is a 32-bit unsigned number, got {}", py::str(value).cast<std::string>()));
  }
  if (PyUnicode_Check(value.ptr())) {
    const std::string text = py::str(value).cast<std::string>();
    // Exactly eight digits are required, so "0x5" is refused rather than padded. Either case is
    // accepted for the x and the digits.
    if (text.size() == 10 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
        text.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos) {
      // Eight hex digits fit 32 bits, so the cast loses nothing, and the digits were checked
      // above, so stoul has no reason to throw.
      return Guid(static_cast<std::uint32_t>(std::stoul(text.substr(2), nullptr, 16)));
    }
    throw Error(fmt::format("a guid is \"0x\" and eight hex digits, got \"{}\"", text));
  }
  throw Error(fmt::format("a guid is an int or a \"0x\" text, not {}", Py_TYPE(value.ptr())->tp_name));
}

void bind_world(py::module_& m) {
  // Tables is registered before World, so that the constructor's signature can show it by its
  // Python name.
  py::class_<PyTables>(m, "Tables", R"(Reference tables (skills, spells, experience, motion kinematics) loaded
once and shared: every World(tables) made from them holds the same tables, so a thousand worlds in
one process keep one copy.)")
      .def_static("open", &PyTables::open, py::arg("path"),
                  "The tables of a packed asset archive or a legacy data file (told apart by content). "
                  "Raises DataFileError with the library's text when the file cannot be loaded.")
      .def_static("synthetic", &PyTables::synthetic, "The built-in synthetic tables.")
      .def_property_readonly("identity", [](const PyTables& t) { return t.identity; },
                             "'synthetic', or 'tables ' and the digest of their contents, as snapshots record it.")
      .def_property_readonly(
          "path", [](const PyTables& t) { return t.source.path.empty() ? py::object(py::none()) : py::object(py::str(t.source.path)); },
          "The data file's absolute path, or None for the synthetic tables.")
      .def("__repr__", &PyTables::repr);

  py::class_<PyWorld>(m, "World", R"(The world model a headless client drives.

Messages go in as dicts of the replay notation (docs/replay-format.md) or as JSON lines; events
come out as dicts of the same notation, in order. A World serves one thread at a time: a call
from a second thread while one is running raises sorrelwick.Error. Worlds pickle and copy through
their snapshots (save and restore); a world opened by path reopens its data file when unpickled.)")
      .def(py::init(&world_over), py::arg("tables") = py::none(),
           "A world over `tables` (a Tables, shared with every other world made from it), or over the "
           "built-in synthetic tables when None.")
      .def_static("synthetic", [] { return std::make_unique<PyWorld>(World::synthetic()); },
                  "A world over the built-in synthetic tables; needs no data file.")
      .def_static("open", &open_world, py::arg("path"),
                  "A world over the tables of a packed asset archive or a legacy data file (told apart by "
                  "content). Raises DataFileError naming the file when it cannot be loaded.")
      .def("handle", &PyWorld::handle, py::arg("message"),
           "Applies one message, a dict in the replay notation or its JSON line. Returns (outcome, events): "
           "outcome is 'Applied', 'Ignored' or 'Dropped'; events the list of event dicts. Raises "
           "ReplayLineError (as line 1) when the message is not valid or its line is longer than a "
           "stream's limit of 1 MiB; the world is then unchanged.")
      .def("step", &PyWorld::step, py::arg("seconds"),
           "One physics step of `seconds` for every runtime body; returns the events.")
      .def("tick", &PyWorld::tick, "The liveness sweep at the current clock; returns the events.")
      .def("seed_player", &PyWorld::seed_player, py::arg("guid"), py::arg("name"), py::arg("position"),
           "Makes `guid` the local player, stored with `name` at `position` (a position dict). No events.")
      .def("handle_lines", &PyWorld::handle_lines, py::arg("source"), py::kw_only(), py::arg("as_text") = false,
           "Applies a whole replay stream in C++ with the GIL released, by the rules of `sorrelwick replay` "
           "(header first, control lines, blank lines skipped). `source` is the stream's text (str or "
           "bytes), a path (os.PathLike) or a file object; a one-line str that names a file raises Error, "
           "saying to pass pathlib.Path(...) or an open file. Returns the events, each tagged with its input "
           "'line', as dicts, or as JSON Lines text with as_text=True. A malformed line stops the stream "
           "and raises ReplayLineError, whose `events` holds what the lines before it caused; so does a "
           "stream without its header (an empty one included). A signal (Ctrl-C) is looked for every 4096 "
           "lines: the stream stops there and the signal's exception (KeyboardInterrupt) is raised with "
           "`events`, what the lines applied caused, and `line`, the last of them.")
      .def("now", &PyWorld::now, "The world clock in seconds.")
      .def("clock_source", &PyWorld::clock_source, "'wall', 'anchored' or 'host'.")
      .def("set_clock", &PyWorld::set_clock, py::arg("seconds"),
           "The host-set clock: reads exactly `seconds` until set or advanced again. Raises Error when not finite.")
      .def("advance_clock", &PyWorld::advance_clock, py::arg("seconds"), "Moves the host-set clock on by `seconds`.")
      .def("anchor_clock", &PyWorld::anchor_clock, py::arg("seconds"),
           "The clock reads `seconds` now and runs on with the monotonic clock.")
      .def("use_wall_clock", &PyWorld::use_wall_clock, "Back to the wall clock.")
      .def("entity", &PyWorld::entity, py::arg("guid"),
           "The stored object under `guid` as a dict (None when absent or deleted): the notation's entity "
           "with its property maps as dicts keyed by property id, and its 'name'.")
      .def("entity_guids", &PyWorld::entity_guids, "The guids of the stored objects, ascending.")
      .def("nearby", &PyWorld::nearby, py::arg("radius"), py::kw_only(), py::arg("kind") = py::none(),
           py::arg("of") = py::none(),
           "The stored, not deleted objects in the world within `radius` metres of the player (or of the "
           "object `of`), nearest first, the centre left out: each the entity dict with its 'distance'. "
           "Distances are straight lines between the positions the server gave, across landblocks. With "
           "`kind` (an item type, e.g. sorrelwick.ItemType.CREATURE, 16), only objects whose item type shares a bit with it.")
      .def("distance", &PyWorld::distance, py::arg("a"), py::arg("b"),
           "The distance in metres between two stored objects in the world, or None.")
      .def("runtime_pose", &PyWorld::runtime_pose, py::arg("guid"),
           "Where the client shows the object now (a position dict), or None.")
      .def("player", &PyWorld::player,
           "The local player: guid, name, entity, attributes, vitals, skills, enchantments, spell_ids, "
           "level_info, level, resistances, armor, vitae, inventory, equipped and derived_stats.")
      .def("player_name", &PyWorld::player_name, "The player's name, or 'Unknown'.")
      .def("fellowship", &PyWorld::fellowship, "The fellowship as a dict, or None.")
      .def("trade", &PyWorld::trade, "The trade as a dict, or None.")
      .def("vendor", &PyWorld::vendor, "The open vendor as a dict, or None.")
      .def("open_containers", &PyWorld::open_containers, "The containers the player is looking into, ascending.")
      .def("can_use", &PyWorld::can_use, py::arg("item"), "Whether the player can use `item` on its own now.")
      .def("can_begin_use_with", &PyWorld::can_begin_use_with, py::arg("item"),
           "Whether the player can start using `item` on a target.")
      .def("can_use_with", &PyWorld::can_use_with, py::arg("source"), py::arg("target"),
           "Whether the player can use `source` on `target`.")
      .def("combat_target_status", &PyWorld::combat_target_status, py::arg("guid"),
           "'Available', 'Unavailable' or 'DeathMotionObserved'.")
      .def("storage_usage", &PyWorld::storage_usage, py::arg("container"), "How full a container is, or None.")
      .def("container_can_accept_item", &PyWorld::container_can_accept_item, py::arg("container"), py::arg("item"),
           "Whether `item` fits into `container` now.")
      .def("find_non_full_pack", &PyWorld::find_non_full_pack, py::arg("item"),
           "Where `item` can be put: the player when it has room, else a carried container with room (its guid); or None.")
      .def("is_owned_by_player", &PyWorld::is_owned_by_player, py::arg("guid"),
           "Whether the player carries or wears the object.")
      .def("player_monarch_guid", &PyWorld::player_monarch_guid, "The player's monarch (a guid), or None.")
      .def("player_capacity", &PyWorld::player_capacity, "What the player can carry (from Strength and augmentations), or None.")
      .def("player_encumbrance", &PyWorld::player_encumbrance, "The burden the player carries, or None.")
      .def("player_run_rate", &PyWorld::player_run_rate, "The run rate from the Run skill and the burden, or None without a Run skill record.")
      .def("suggested_combat_mode", &PyWorld::suggested_combat_mode,
           "The combat mode the wielded items suggest: 'Undef', 'NonCombat', 'Melee', 'Missile' or 'Magic'.")
      .def("resolve_player_guid_by_name", &PyWorld::resolve_player_guid_by_name, py::arg("name"),
           "The guid of the player character the world knows by `name`, or None.")
      .def("summary", &PyWorld::summary,
           "The picture `sorrelwick replay --summary` prints: entity count, player, inventory, equipment, "
           "fellowship, trade and open containers.")
      .def("save", &PyWorld::save, py::arg("path") = py::none(),
           "The world's snapshot: as bytes, or written to the file at `path` (str or os.PathLike) through a "
           "replacing writer, so that a failure leaves whatever was there and no partial file. The same world "
           "gives the same bytes; raises SnapshotError naming the file when it cannot be written.")
      .def_static("restore", &PyWorld::restore, py::arg("data"), py::kw_only(), py::arg("archive") = py::none(),
                  py::arg("dat") = py::none(),
                  "The world of a snapshot, given as bytes (bytes, bytearray, memoryview) or as the path of its "
                  "file, over the tables of the packed asset archive `archive` or the legacy data file `dat` "
                  "(paths), else the synthetic tables. Those must be the tables the snapshot was taken over. "
                  "Raises SnapshotError (with kind and reason) for a snapshot that cannot be read or that was "
                  "taken over other tables, DataFileError when the tables cannot be loaded.")
      .def(py::pickle([](PyWorld& w) { return w.get_state(); },
                      [](const py::tuple& state) { return PyWorld::set_state(state); }))
      // Every protocol as protocol 2 does it (a new instance, then __setstate__): protocols 0 and 1
      // would go through copyreg's reconstructor, which cannot make a pybind11 instance.
      .def(
          "__reduce_ex__",
          [](const py::object& self, int) {
            // The result tells pickle to create an instance without calling its constructor and
            // then to pass it the tuple from get_state. The type is taken from `self`, and the
            // protocol number is ignored.
            return py::make_tuple(py::module_::import("copyreg").attr("__newobj__"), py::make_tuple(py::type::of(self)),
                                  self.attr("__getstate__")());
          },
          py::arg("protocol"))
      .def("__repr__", &PyWorld::repr);
  m.def(
      "world_coords",
      [](const py::dict& position) {
        // A missing key raises KeyError and a value of the wrong type a cast error. Only the
        // position dict is used, so no World and no Busy flag is involved.
        const auto cell = position["landblock_id"].cast<std::uint32_t>();
        const py::dict c = position["coords"];
        const common::Vector3 w = common::local_to_world(
            cell, {c["x"].cast<float>(), c["y"].cast<float>(), c["z"].cast<float>()});
        py::dict out;
        out["x"] = w.x;
        out["y"] = w.y;
        out["z"] = w.z;
        return out;
      },
      py::arg("position"),
      "A position dict's coordinates in world space ({'x', 'y', 'z'}): x and y count 192 metres per "
      "landblock index.");
  m.def(
      "position_at",
      [](float x, float y, float z) {
        // The test is written as "not inside", so that NaN, for which each comparison is false, is
        // refused as well. The upper edge is excluded, because the index there would be 256 and
        // would not fit its 8 bits. z is not limited.
        if (!(x >= 0.0F && x < 256.0F * common::kLandblockSize && y >= 0.0F && y < 256.0F * common::kLandblockSize)) {
          throw py::value_error(fmt::format("({}, {}) lies outside the world (0 to {} metres on each axis)", x, y,
                                            256.0F * common::kLandblockSize));
        }
        // The cast drops the fraction and the range was checked above, so the index is 0 to 255.
        // With landblocks of 192 metres, x = 500 gives index 2 and y = 100 gives index 0.
        const auto lx = static_cast<std::uint32_t>(x / common::kLandblockSize);
        const auto ly = static_cast<std::uint32_t>(y / common::kLandblockSize);
        common::WorldPosition p;
        // x goes into the top byte and y into the next; the indices 2 and 0 give 0x02000001. The
        // cell 1 in the low half is a provisional outdoor cell, and normalize_outdoor_cell then
        // settles the cell from the local coordinates, so those must be set first.
        p.landblock_id = (lx << 24) | (ly << 16) | 0x0001U;
        p.coords = common::world_to_local(p.landblock_id, {x, y, z});
        p = p.normalize_outdoor_cell();
        py::dict out;
        out["landblock_id"] = p.landblock_id;
        py::dict coords;
        coords["x"] = p.coords.x;
        coords["y"] = p.coords.y;
        coords["z"] = p.coords.z;
        out["coords"] = coords;
        py::dict rotation;
        // The identity rotation: coordinates alone say nothing about facing, but the position dict
        // has a rotation, so one that turns nothing is filled in.
        rotation["w"] = 1.0;
        rotation["x"] = 0.0;
        rotation["y"] = 0.0;
        rotation["z"] = 0.0;
        out["rotation"] = rotation;
        return out;
      },
      py::arg("x"), py::arg("y"), py::arg("z"),
      "The outdoor position dict at world coordinates (x, y, z): its landblock and cell, and the "
      "coordinates inside it; the inverse of world_coords outdoors.");
  m.def("snapshot_info", &snapshot_info, py::arg("data"),
        "What a snapshot (bytes, or the path of its file) holds, from its header: a dict with version, line "
        "(the session line it was taken after, or None), tables ('synthetic' or 'tables ' and a digest), clock "
        "('wall', 'anchored' or 'host-set'), clock_value (None under the wall clock), entities, bodies, "
        "payload_bytes, stored_bytes and total_bytes. Raises SnapshotError.");
}

const World& watch_world(const py::handle& world, WorldListener listener) {
  // The binding takes any object, so the type is checked here, where the error can name the call
  // the user made.
  if (!py::isinstance<PyWorld>(world)) {
    throw Error(fmt::format("serve_view() takes a sorrelwick.World, not {}", Py_TYPE(world.ptr())->tp_name));
  }
  // The cast gives a reference to the wrapped object and not a copy. watch() can still throw, when
  // the world is in use or has a listener already.
  return world.cast<PyWorld&>().watch(std::move(listener));
}

void unwatch_world(const py::handle& world) {
  // An object that is not a World is ignored. Clearing the listener also needs the Busy flag, so
  // this throws while another call is running; the view server's destructor catches that and tries
  // again.
  if (py::isinstance<PyWorld>(world)) world.cast<PyWorld&>().watch(nullptr);
}

}  // namespace sorrelwick::python

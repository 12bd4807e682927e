// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The I/O error of the game-data readers and writers: what an operating-system call reported, or a
/// short read or write they detected themselves, with its display text fixed when it is made. A plain
/// value, compared by kind, errno and text; `BinReadError` and `DatError` wrap it as it travels up.

#include <string>

#include <fmt/format.h>

namespace sorrelwick::dat {

/// An I/O failure: an operating-system error, or one of the conditions the readers and writers
/// detect themselves (a short read, a write that accepted nothing).
class IoError {
 public:
  enum class Kind {
    Os,             ///< the operating system reported `os_error()`
    UnexpectedEof,  ///< the source ended before a buffer was full
    WriteZero,      ///< a write accepted zero bytes
    Other,
  };

  /// An operating-system error; the text is the system's description and the code,
  /// e.g. "No such file or directory (os error 2)".
  [[nodiscard]] static IoError from_errno(int error_number);
  /// "failed to fill whole buffer"
  [[nodiscard]] static IoError unexpected_eof();
  /// "failed to write whole buffer"
  [[nodiscard]] static IoError write_zero();
  [[nodiscard]] static IoError other(std::string message);

  [[nodiscard]] Kind kind() const noexcept { return kind_; }
  /// The errno value for `Kind::Os`, 0 otherwise.
  [[nodiscard]] int os_error() const noexcept { return os_error_; }
  [[nodiscard]] const std::string& message() const noexcept { return message_; }
  [[nodiscard]] const std::string& to_string() const noexcept { return message_; }

  friend bool operator==(const IoError&, const IoError&) = default;

 private:
  IoError(Kind kind, int os_error, std::string message)
      : kind_(kind), os_error_(os_error), message_(std::move(message)) {}

  Kind kind_;
  int os_error_;
  std::string message_;
};

}  // namespace sorrelwick::dat

template <>
struct fmt::formatter<sorrelwick::dat::IoError> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(const sorrelwick::dat::IoError& e, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(e.message(), ctx);
  }
};

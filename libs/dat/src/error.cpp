// SPDX-License-Identifier: MIT
#include "sorrelwick/dat/error.hpp"

#include <cstring>

#include "sorrelwick/dat/bin_read_error.hpp"
#include "sorrelwick/dat/io_error.hpp"

namespace sorrelwick::dat {

// Builds the library's error values and turns them into text. The IoError and BinReadError
// factories fix kind, message and position at creation, and a BinReadError then gathers context
// frames while it is handed outward. A DatError holds one of the dat_error alternatives, and its
// text comes from visiting that alternative with Display.
IoError IoError::from_errno(int error_number) {
  // The strerror text is copied into the message at once, since a later strerror call may
  // overwrite its buffer. On Linux, 2 gives "No such file or directory (os error 2)".
  return IoError(Kind::Os, error_number,
                 fmt::format("{} (os error {})", std::strerror(error_number), error_number));
}

IoError IoError::unexpected_eof() { return IoError(Kind::UnexpectedEof, 0, "failed to fill whole buffer"); }

IoError IoError::write_zero() { return IoError(Kind::WriteZero, 0, "failed to write whole buffer"); }

IoError IoError::other(std::string message) { return IoError(Kind::Other, 0, std::move(message)); }

BinReadError BinReadError::io(IoError error, std::uint64_t position) {
  // The message is copied out before the error is moved into the result, because a moved-from
  // error could no longer supply it.
  std::string message = error.message();
  return BinReadError(Kind::Io, std::move(error), std::move(message), position);
}

BinReadError BinReadError::assertion(std::string message, std::uint64_t position) {
  // Kinds other than Io still carry an IoError; here it is an Other error with an empty message,
  // so kind_ tells whether it means anything.
  return BinReadError(Kind::Assertion, IoError::other({}), std::move(message), position);
}

BinReadError BinReadError::bad_magic(std::string found, std::uint64_t position) {
  return BinReadError(Kind::BadMagic, IoError::other({}), fmt::format("bad magic {}", found), position);
}

BinReadError BinReadError::no_variant(std::string_view type, std::vector<VariantFailure> failures,
                                      std::uint64_t position) {
  BinReadError error(Kind::NoVariant, IoError::other({}), fmt::format("no variant of {} matched", type), position);
  error.variants_ = std::move(failures);
  return error;
}

// Frames are appended, so the first one added, normally the innermost, is printed first. It works
// on an rvalue only and moves the error out, leaving the source moved-from.
BinReadError BinReadError::with_context(std::string frame) && {
  context_.push_back(std::move(frame));
  return std::move(*this);
}

std::string BinReadError::to_string() const {
  // An Io error prints its message alone, without its position. Other kinds add the position in
  // hex, so position 320 reads "at 0x140".
  std::string text = kind_ == Kind::Io ? message_ : fmt::format("{} at 0x{:X}", message_, position_);
  for (const auto& variant : variants_) {
    text += fmt::format("\n  {}: {}", variant.variant, variant.reason);
  }
  for (const auto& frame : context_) {
    text += "\n ";
    text += frame;
  }
  return text;
}

namespace {
// There is no catch-all overload, so a new alternative that matches none of these stops the
// std::visit call from compiling.
struct Display {
  std::string operator()(const dat_error::Io& e) const { return fmt::format("IO error: {}", e.error); }
  std::string operator()(const dat_error::BinRead& e) const {
    return fmt::format("Binary read error: {}", e.error);
  }
  std::string operator()(const dat_error::NotFound& e) const {
    // IDs are zero-padded to eight uppercase hex digits: 0x1a prints as 0000001A.
    return fmt::format("File ID {:08X} not found in provider", e.id);
  }
  std::string operator()(const dat_error::DuplicateId& e) const {
    return fmt::format("Duplicate File ID {:08X} detected", e.id);
  }
  std::string operator()(const dat_error::DuplicateNamespacedId& e) const {
    return fmt::format("Duplicate namespaced file {}:{:08X} detected", e.namespace_label, e.file_id);
  }
  std::string operator()(const dat_error::InvalidMagic& e) const {
    return fmt::format("Invalid magic for format: {}", e.format);
  }
  std::string operator()(const dat_error::UnsupportedVersion& e) const {
    return fmt::format("Unsupported version: {}", e.version);
  }
  std::string operator()(const dat_error::InvalidNamespace& e) const {
    return fmt::format("Invalid namespace: {}", e.message);
  }
  std::string operator()(const dat_error::Corruption& e) const {
    return fmt::format("Corruption detected: {}", e.message);
  }
  std::string operator()(const dat_error::DecompressionFailed& e) const {
    return fmt::format("Failed to recover compressed file {:08X}", e.id);
  }
  std::string operator()(const dat_error::PathError& e) const {
    return fmt::format("Failed to open file at {}: {}", e.path, e.source);
  }
  std::string operator()(const dat_error::Other& e) const { return fmt::format("Other error: {}", e.message); }
};
}  // namespace

std::string DatError::to_string() const { return std::visit(Display{}, value()); }

}  // namespace sorrelwick::dat

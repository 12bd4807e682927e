// SPDX-License-Identifier: MIT
#include "sorrelwick/dat/resource_namespace.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "sorrelwick/common/utf8.hpp"

namespace sorrelwick::dat {

namespace {
// Builds fixed-size namespace labels of kMaxLen bytes and reads them back as text. Both factories
// turn away an empty label, a zero byte inside the text and invalid UTF-8, and report each refusal
// through this helper as InvalidNamespace. What they store is therefore non-empty text followed
// only by zero padding, which is the form as_str relies on to find the end.
DatError invalid(std::string message) { return dat_error::InvalidNamespace{std::move(message)}; }
}  // namespace

DatResult<ResourceNamespace> ResourceNamespace::new_(std::string_view label) {
  if (label.empty()) {
    return tl::unexpected(invalid("namespace label cannot be empty"));
  }
  if (label.size() > kMaxLen) {
    return tl::unexpected(invalid(fmt::format("namespace label '{}' exceeds {} bytes", label, kMaxLen)));
  }
  // as_str stops at the first zero byte, so a label with a NUL inside would come back shortened.
  if (label.find('\0') != std::string_view::npos) {
    return tl::unexpected(invalid(fmt::format("namespace label '{}' contains a NUL byte", label)));
  }
  const std::span<const std::uint8_t> raw(reinterpret_cast<const std::uint8_t*>(label.data()), label.size());
  if (auto err = common::utf8::first_error(raw)) {
    return tl::unexpected(invalid(fmt::format("namespace bytes are not valid UTF-8: {}", *err)));
  }
  // Zero-initialised so that the bytes after a short label are padding; the length check above
  // keeps the copy within the array.
  Bytes bytes{};
  std::copy(raw.begin(), raw.end(), bytes.begin());
  return ResourceNamespace(bytes);
}

DatResult<ResourceNamespace> ResourceNamespace::from_bytes(std::span<const std::uint8_t, kMaxLen> bytes) {
  const auto first_zero = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  // Everything from the first zero on must be zero: "ab" followed by zeros passes, "ab", zero, "c"
  // fails. A label that fills the array has no zero, so the range is empty and the check passes.
  if (std::any_of(first_zero, bytes.end(), [](std::uint8_t b) { return b != 0; })) {
    return tl::unexpected(invalid("namespace bytes must be zero-padded without embedded trailing data"));
  }
  if (first_zero == bytes.begin()) {
    return tl::unexpected(invalid("namespace label cannot be empty"));
  }
  const auto len = static_cast<std::size_t>(first_zero - bytes.begin());
  if (auto err = common::utf8::first_error(bytes.first(len))) {
    return tl::unexpected(invalid(fmt::format("namespace bytes are not valid UTF-8: {}", *err)));
  }
  Bytes copy{};
  std::copy(bytes.begin(), bytes.end(), copy.begin());
  return ResourceNamespace(copy);
}

// The view borrows from bytes_, so it must not outlive this object, and it has no terminating NUL
// when the label fills all kMaxLen bytes; memchr then returns null and the full length is used.
std::string_view ResourceNamespace::as_str() const noexcept {
  const auto* data = reinterpret_cast<const char*>(bytes_.data());
  const auto* end = static_cast<const char*>(std::memchr(data, 0, kMaxLen));
  // Both constructors validated the label; nothing else can build one.
  return std::string_view(data, end ? static_cast<std::size_t>(end - data) : kMaxLen);
}

}  // namespace sorrelwick::dat

// SPDX-License-Identifier: MIT
#include "sorrelwick/common/digest.hpp"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace sorrelwick::common {

namespace {

// Hashes bytes with 128-bit XXH3, in one call or piece by piece, and turns digests into hex text
// and back. Both hashing paths end in the same byte conversion, so equal input gives equal digests
// however it was split.
Digest128 from_hash(XXH128_hash_t h) noexcept {
  Digest128 out{};
  for (int i = 0; i < 8; ++i) {
    // Most significant byte first, whatever the host's byte order: a `high64` of
    // 0x0102030405060708 starts the digest 01 02 03.
    out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(h.high64 >> (56 - 8 * i));
    out[static_cast<std::size_t>(8 + i)] = static_cast<std::uint8_t>(h.low64 >> (56 - 8 * i));
  }
  return out;
}

}  // namespace

std::string to_hex(const Digest128& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(32);
  for (const std::uint8_t b : digest) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 15]);
  }
  return text;
}

// Takes exactly 32 digits of either case. `out` changes only on success, because the bytes gather
// in `d` first.
bool digest_from_hex(std::string_view text, Digest128& out) noexcept {
  if (text.size() != 32) return false;
  const auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  Digest128 d{};
  for (std::size_t i = 0; i < 16; ++i) {
    const int hi = nibble(text[2 * i]);
    const int lo = nibble(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    d[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  out = d;
  return true;
}

struct DigestStream::State {
  XXH3_state_t xxh;
};

// Zeroed memory is no valid XXH3 start, so the reset must precede the first update.
DigestStream::DigestStream() : state_(std::make_unique<State>()) { XXH3_128bits_reset(&state_->xxh); }
DigestStream::~DigestStream() = default;
// Leaves the source without a state: assign to it before using it again.
DigestStream::DigestStream(DigestStream&&) noexcept = default;
DigestStream& DigestStream::operator=(DigestStream&&) noexcept = default;

void DigestStream::update(std::span<const std::uint8_t> bytes) noexcept {
  if (!bytes.empty()) XXH3_128bits_update(&state_->xxh, bytes.data(), bytes.size());
}

void DigestStream::update(std::string_view text) noexcept {
  if (!text.empty()) XXH3_128bits_update(&state_->xxh, text.data(), text.size());
}

// Finalising leaves the state unchanged, so updates may continue afterwards.
Digest128 DigestStream::digest() const noexcept { return from_hash(XXH3_128bits_digest(&state_->xxh)); }

Digest128 digest_of(std::span<const std::uint8_t> bytes) noexcept {
  return from_hash(XXH3_128bits(bytes.data(), bytes.size()));
}

}  // namespace sorrelwick::common

// SPDX-License-Identifier: MIT
#pragma once

// Builds archive files byte by byte, so tests can state exactly what is on disk, including
// layouts the writer would never produce.

#include <cstdint>
#include <string>
#include <vector>

namespace sorrelwick::dat::testing {

// Grows one byte vector through chained calls, writing integers least significant byte first
// whatever the host's order. The header, span and record writers are built from the smaller ones
// and add 24, 40 and 60 bytes. Nothing is checked or worked out here: counts, offsets and sizes
// come from the caller and may contradict the bytes that follow.
struct Bytes {
  std::vector<std::uint8_t> data;

  Bytes& u8(std::uint8_t v) {
    data.push_back(v);
    return *this;
  }
  Bytes& u16(std::uint16_t v) {
    // The low byte goes first: 0x1234 is stored as 34 12.
    for (int i = 0; i < 2; ++i) data.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  Bytes& u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  Bytes& u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) data.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  // Text longer than 32 bytes is cut there and leaves no terminating zero.
  Bytes& label(const std::string& s) {  // a 32-byte zero-padded namespace
    for (std::size_t i = 0; i < 32; ++i) data.push_back(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
    return *this;
  }
  Bytes& raw(const std::vector<std::uint8_t>& b) {
    data.insert(data.end(), b.begin(), b.end());
    return *this;
  }
  Bytes& header(std::uint32_t entry_count, std::uint64_t index_offset, std::uint32_t metadata_size) {
    data.insert(data.end(), {'S', 'W', 'A', 0});
    // The version is fixed at 2; a test that needs another patches data[4], its low byte.
    return u32(2).u32(entry_count).u64(index_offset).u32(metadata_size);
  }
  Bytes& span(const std::string& ns, std::uint32_t start, std::uint32_t count) {
    return label(ns).u32(start).u32(count);
  }
  Bytes& record(const std::string& ns, std::uint32_t id, std::uint64_t offset, std::uint32_t size,
                std::uint32_t comp_size, std::uint8_t flags, std::uint32_t file_type = 0) {
    return label(ns).u32(id).u32(file_type).u64(offset).u32(size).u32(comp_size).u8(flags).u8(0).u16(0);
  }
  std::size_t size() const { return data.size(); }
};

}  // namespace sorrelwick::dat::testing

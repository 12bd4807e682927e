// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The byte sources every game-data reader reads from: the positional-read interface and its two
/// implementations, a read-only file and an in-memory buffer. Readers hold a source by `shared_ptr`
/// and may share it across threads, since every read carries its own offset. Failures are `IoError`
/// values: `read_at` may return fewer bytes than asked, `read_exact_at_compat` treats that as failure.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include <tl/expected.hpp>

#include "sorrelwick/dat/io_error.hpp"

namespace sorrelwick::dat {

/// A read-only source of bytes addressed by absolute offset: an open file, or bytes in memory.
///
/// Every game-data reader reads through this interface and nothing else. There is no shared
/// cursor, so one source may serve any number of threads at once; implementations must keep
/// `len_compat` and `read_at` safe to call concurrently.
class FileExtPolyfill {
 public:
  virtual ~FileExtPolyfill() = default;

  /// The source's current length in bytes.
  [[nodiscard]] virtual tl::expected<std::uint64_t, IoError> len_compat() const = 0;

  /// One positional read of up to `buffer.size()` bytes at `offset`. Returns how many bytes were
  /// read; 0 means the source ends at `offset`. Interrupted reads are retried inside.
  [[nodiscard]] virtual tl::expected<std::size_t, IoError> read_at(std::span<std::uint8_t> buffer,
                                                                   std::uint64_t offset) const = 0;

  /// Fills the whole buffer from `offset`, repeating `read_at` as needed. A source that ends first
  /// fails with `IoError::unexpected_eof()` ("failed to fill whole buffer"); an empty buffer
  /// succeeds at once.
  [[nodiscard]] tl::expected<void, IoError> read_exact_at_compat(std::span<std::uint8_t> buffer,
                                                                 std::uint64_t offset) const;

 protected:
  FileExtPolyfill() = default;
  FileExtPolyfill(const FileExtPolyfill&) = default;
  FileExtPolyfill& operator=(const FileExtPolyfill&) = default;
};

/// A file opened read-only, read with `pread`. Closes the descriptor when destroyed.
class ReadOnlyFile final : public FileExtPolyfill {
 public:
  [[nodiscard]] static tl::expected<std::shared_ptr<ReadOnlyFile>, IoError> open(
      const std::filesystem::path& path);

  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile() override;

  [[nodiscard]] tl::expected<std::uint64_t, IoError> len_compat() const override;
  [[nodiscard]] tl::expected<std::size_t, IoError> read_at(std::span<std::uint8_t> buffer,
                                                           std::uint64_t offset) const override;

 private:
  explicit ReadOnlyFile(int fd) : fd_(fd) {}
  int fd_;
};

/// Bytes held in memory, served as if they were a file.
class MemorySource final : public FileExtPolyfill {
 public:
  explicit MemorySource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  [[nodiscard]] tl::expected<std::uint64_t, IoError> len_compat() const override { return bytes_.size(); }
  [[nodiscard]] tl::expected<std::size_t, IoError> read_at(std::span<std::uint8_t> buffer,
                                                           std::uint64_t offset) const override;
  [[nodiscard]] const std::vector<std::uint8_t>& bytes() const noexcept { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace sorrelwick::dat

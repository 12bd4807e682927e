// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "sorrelwick/dat/error.hpp"
#include "sorrelwick/dat/file_ext.hpp"
#include "sorrelwick/dat/resource_namespace.hpp"

namespace sorrelwick::dat {
namespace {

TEST(DatError, EveryKindDisplaysItsText) {
  struct Case {
    DatError error;
    DatError::Kind kind;
    std::string text;
  };
  // Each row is built from the specific error type, so the table also checks that it converts to a
  // DatError of the matching kind. File ids print as eight upper-case hex digits with leading
  // zeros: 0xAB becomes 000000AB. The position 3 given to the I/O read error does not appear in
  // its text.
  const std::vector<Case> cases = {
      {IoError::unexpected_eof(), DatError::Kind::Io, "IO error: failed to fill whole buffer"},
      {BinReadError::io(IoError::unexpected_eof(), 3), DatError::Kind::BinRead,
       "Binary read error: failed to fill whole buffer"},
      {dat_error::NotFound{0x0E000004}, DatError::Kind::NotFound, "File ID 0E000004 not found in provider"},
      {dat_error::DuplicateId{0xAB}, DatError::Kind::DuplicateId, "Duplicate File ID 000000AB detected"},
      {dat_error::DuplicateNamespacedId{"legacy/portal", 0x0E000004}, DatError::Kind::DuplicateNamespacedId,
       "Duplicate namespaced file legacy/portal:0E000004 detected"},
      {dat_error::InvalidMagic{"SWA"}, DatError::Kind::InvalidMagic, "Invalid magic for format: SWA"},
      {dat_error::UnsupportedVersion{3}, DatError::Kind::UnsupportedVersion, "Unsupported version: 3"},
      {dat_error::InvalidNamespace{"x"}, DatError::Kind::InvalidNamespace, "Invalid namespace: x"},
      {DatError::corruption("y"), DatError::Kind::Corruption, "Corruption detected: y"},
      {dat_error::DecompressionFailed{0xFFFFFFFF}, DatError::Kind::DecompressionFailed,
       "Failed to recover compressed file FFFFFFFF"},
      {dat_error::PathError{"dats/portal.dat", IoError::from_errno(ENOENT)}, DatError::Kind::PathError,
       "Failed to open file at dats/portal.dat: No such file or directory (os error 2)"},
      {dat_error::Other{"z"}, DatError::Kind::Other, "Other error: z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.kind(), c.kind) << c.text;
    EXPECT_EQ(c.error.to_string(), c.text);
    // Formatting through fmt must give the same text as to_string(), since messages are built both
    // ways.
    EXPECT_EQ(fmt::format("{}", c.error), c.text);
  }
}

TEST(BinReadError, AssertionsCarryPositionAndContext) {
  // The position is printed in hex for an assertion, and each context goes on a line of its own
  // after the message.
  auto e = BinReadError::assertion("count out of range", 0x1C).with_context("While parsing field 'count' in Table");
  EXPECT_EQ(e.to_string(), "count out of range at 0x1C\n While parsing field 'count' in Table");
}

// A source that hands out at most `chunk` bytes per read, as pipes and some file systems do.
class ChunkySource final : public FileExtPolyfill {
 public:
  ChunkySource(std::vector<std::uint8_t> bytes, std::size_t chunk) : inner_(std::move(bytes)), chunk_(chunk) {}
  tl::expected<std::uint64_t, IoError> len_compat() const override { return inner_.len_compat(); }
  // Only the length of the request is cut down; the offset goes through unchanged, so the end of
  // the data is still decided by the inner source. Filling a larger buffer takes repeated calls,
  // which is left to the inherited read_exact_at_compat.
  tl::expected<std::size_t, IoError> read_at(std::span<std::uint8_t> buffer, std::uint64_t offset) const override {
    ++reads;
    return inner_.read_at(buffer.first(std::min(buffer.size(), chunk_)), offset);
  }
  // Counts calls to read_at. It is mutable because read_at is const, and public so that a test can
  // reset it.
  mutable int reads = 0;

 private:
  MemorySource inner_;
  std::size_t chunk_;
};

TEST(ReadExactAt, FillsAcrossShortReadsAndFailsAtTheEnd) {
  const ChunkySource source({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 3);
  std::vector<std::uint8_t> buf(7);
  ASSERT_TRUE(source.read_exact_at_compat(buf, 2));
  EXPECT_EQ(buf, (std::vector<std::uint8_t>{2, 3, 4, 5, 6, 7, 8}));
  // Seven bytes at no more than three a time arrive as 3 + 3 + 1.
  EXPECT_EQ(source.reads, 3);

  // Seven bytes from offset 4 would end at 11, but the source holds 10. The first six can be
  // delivered, and the missing one must turn the whole read into an error instead of a short
  // success.
  auto r = source.read_exact_at_compat(buf, 4);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), IoError::Kind::UnexpectedEof);
  EXPECT_EQ(r.error().message(), "failed to fill whole buffer");

  source.reads = 0;
  EXPECT_TRUE(source.read_exact_at_compat({}, 1000));  // an empty buffer never reads
  EXPECT_EQ(source.reads, 0);
}

TEST(ResourceNamespace, FromBytesChecksInOrder) {
  // The braces zero the array, so the label starts out empty.
  std::array<std::uint8_t, 32> bytes{};
  EXPECT_EQ(ResourceNamespace::from_bytes(bytes).error().to_string(),
            "Invalid namespace: namespace label cannot be empty");
  bytes[5] = 'x';  // non-zero after the first zero outranks the empty label
  EXPECT_EQ(ResourceNamespace::from_bytes(bytes).error().to_string(),
            "Invalid namespace: namespace bytes must be zero-padded without embedded trailing data");
  // Assigning a short list sets the remaining elements to zero, which also clears the 'x' left at
  // index 5. Without that, the padding error could hide the UTF-8 one.
  bytes = {0xE2, 0x82};  // a cut-short euro sign
  EXPECT_EQ(ResourceNamespace::from_bytes(bytes).error().to_string(),
            "Invalid namespace: namespace bytes are not valid UTF-8: incomplete utf-8 byte sequence from index 0");
  bytes = {0xE2, 0x82, 0xAC};
  EXPECT_EQ(ResourceNamespace::from_bytes(bytes)->as_str(), "\xE2\x82\xAC");
  bytes.fill('m');  // all 32 bytes used, no terminator
  EXPECT_EQ(ResourceNamespace::from_bytes(bytes)->as_str(), std::string(32, 'm'));
}

TEST(ResourceNamespace, OrdersAsZeroPaddedBytes) {
  // Dereferences the result without a check, so the labels passed here have to be valid.
  const auto ns = [](std::string_view s) { return *ResourceNamespace::new_(s); };
  EXPECT_LT(ns("a"), ns("a/b"));            // a shorter prefix first
  EXPECT_LT(ns("a/b"), ns("b"));
  EXPECT_LT(ns("legacy/portal"), ns("sorrelwick/core"));
  EXPECT_LT(ns("Z"), ns("a"));              // byte order, not case-folded
  // 0xC3 is larger than 'z' (0x7A) only as an unsigned byte; as a signed char it would be negative
  // and sort first.
  EXPECT_LT(ns("z"), ns("\xC3\xA9"));       // unsigned bytes
  EXPECT_EQ(ns("x"), ns("x"));
}

TEST(ResourceNamespace, NewChecksInOrder) {
  // The label breaks two rules at once, with 41 bytes and a zero byte at the end, and the length
  // must be the one reported. Appending the zero as a char keeps it in the string, so the expected
  // message contains it too.
  const std::string long_with_nul = std::string(40, 'a') + '\0';
  EXPECT_EQ(ResourceNamespace::new_(long_with_nul).error().to_string(),
            "Invalid namespace: namespace label '" + long_with_nul + "' exceeds 32 bytes");
}

}  // namespace
}  // namespace sorrelwick::dat

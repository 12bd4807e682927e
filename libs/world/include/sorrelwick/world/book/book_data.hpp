// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The contents of a readable object as the client knows them. Attached to the object's entity
/// once the server has sent the book; the book operations fill it from the server's responses.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sorrelwick/protocol/book.hpp"

namespace sorrelwick::world::book {

/// One page, its values copied from the server's page record.
struct BookPage {
  std::string first_text;
  std::string second_text;
  std::optional<std::string> page_text;
  std::int32_t page_index = 0;  ///< position in the book, never negative
  std::uint32_t value_a = 0;
  std::uint32_t value_b = 0;
  bool flag_a = false;
  bool flag_b = false;

  /// The page at `page_index` with the record's values; nothing for a negative index.
  [[nodiscard]] static std::optional<BookPage> from_protocol(std::int32_t page_index,
                                                             const protocol::BookPageRecord& record);

  friend bool operator==(const BookPage&, const BookPage&) = default;
};

/// A book: its pages in ascending `page_index` and the values of the book response.
struct BookData {
  std::vector<BookPage> pages;
  std::optional<std::string> inscription;         ///< the response's first text
  std::optional<std::string> second_inscription;  ///< the response's second text
  std::optional<std::uint32_t> value_a;
  std::optional<std::uint32_t> value_b;
  std::optional<std::uint32_t> value_c;
  std::optional<std::uint32_t> value_d;
  /// `flag_b` of the first page; absent without pages.
  std::optional<bool> flag;

  /// The whole book of a response: each page indexed by its position in the response, the texts
  /// and the four values copied.
  [[nodiscard]] static BookData from_response(const protocol::BookDataResponseEventData& response);

  /// Merges one page: a negative index is ignored; a page already held under the index is
  /// replaced in place; otherwise the page is added and the pages re-sorted by index. `flag`
  /// follows the first page afterwards.
  void apply_page_response(const protocol::BookPageDataResponseEventData& response);

  friend bool operator==(const BookData&, const BookData&) = default;
};

}  // namespace sorrelwick::world::book

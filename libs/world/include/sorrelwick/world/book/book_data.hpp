#pragma once

// The contents of a readable object as the client knows them. Attached to the object's entity
// once the server has sent the book; the book operations fill it from the server's responses.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

  friend bool operator==(const BookData&, const BookData&) = default;
};

}  // namespace sorrelwick::world::book

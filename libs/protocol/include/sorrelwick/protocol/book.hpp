// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The book payloads of game events: a whole book, and one page with its index. Plain values as a
/// decoder builds them; the world numbers a whole book's pages from 0 in order, and a single page
/// replaces the page of the same index or is inserted in index order.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sorrelwick/common/guid.hpp"

namespace sorrelwick::protocol {

/// One page of a book as the server sends it.
struct BookPageRecord {
  std::string first_text;
  std::string second_text;
  std::optional<std::string> page_text;
  std::uint32_t value_a = 0;
  std::uint32_t value_b = 0;
  bool flag_a = false;
  bool flag_b = false;

  friend bool operator==(const BookPageRecord&, const BookPageRecord&) = default;
};

/// Payload of `BookDataResponse`: a whole book.
struct BookDataResponseEventData {
  common::Guid guid;
  std::vector<BookPageRecord> pages;  ///< in page order
  std::optional<std::string> first_text;   ///< the inscription
  std::optional<std::string> second_text;  ///< the inscription's second text
  std::optional<std::uint32_t> value_a;
  std::optional<std::uint32_t> value_b;
  std::optional<std::uint32_t> value_c;
  std::optional<std::uint32_t> value_d;

  friend bool operator==(const BookDataResponseEventData&, const BookDataResponseEventData&) = default;
};

/// Payload of `BookPageDataResponse`: one page with its index.
struct BookPageDataResponseEventData {
  common::Guid guid;
  std::int32_t page_index = 0;  ///< a negative index is ignored by the book
  BookPageRecord page;

  friend bool operator==(const BookPageDataResponseEventData&, const BookPageDataResponseEventData&) = default;
};

}  // namespace sorrelwick::protocol

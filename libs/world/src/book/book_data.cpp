// SPDX-License-Identifier: MIT
#include "sorrelwick/world/book/book_data.hpp"

#include <algorithm>
#include <utility>

namespace sorrelwick::world::book {

// A negative index yields no page. The fields are filled by position, so their order here must
// follow the declaration of BookPage.
std::optional<BookPage> BookPage::from_protocol(std::int32_t page_index, const protocol::BookPageRecord& record) {
  if (page_index < 0) {
    return std::nullopt;
  }
  return BookPage{record.first_text, record.second_text, record.page_text, page_index,
                  record.value_a,    record.value_b,     record.flag_a,    record.flag_b};
}

namespace {

// Takes the page at the front, so it is right only while the pages are in index order.
std::optional<bool> first_page_flag(const std::vector<BookPage>& pages) {
  return pages.empty() ? std::nullopt : std::optional<bool>(pages.front().flag_b);
}

}  // namespace

BookData BookData::from_response(const protocol::BookDataResponseEventData& response) {
  BookData book;
  book.pages.reserve(response.pages.size());
  std::int32_t index = 0;
  for (const auto& record : response.pages) {
    // Pages are numbered by their place in the response, starting at 0, so from_protocol has an
    // index it accepts and the dereference is valid.
    book.pages.push_back(*BookPage::from_protocol(index++, record));
  }
  book.inscription = response.first_text;
  book.second_inscription = response.second_text;
  book.value_a = response.value_a;
  book.value_b = response.value_b;
  book.value_c = response.value_c;
  book.value_d = response.value_d;
  // Must follow the loop, since it reads the first page.
  book.flag = first_page_flag(book.pages);
  return book;
}

// Replaces the page with the same index or inserts a new one; a negative index leaves the book as
// it was.
void BookData::apply_page_response(const protocol::BookPageDataResponseEventData& response) {
  auto page = BookPage::from_protocol(response.page_index, response.page);
  if (!page) {
    return;
  }
  const auto same_index = std::find_if(pages.begin(), pages.end(),
                                       [&](const BookPage& p) { return p.page_index == page->page_index; });
  if (same_index != pages.end()) {
    *same_index = std::move(*page);
  } else {
    pages.push_back(std::move(*page));
    // Restores index order after the append, whatever order pages arrive in: 0, 3 and then 1
    // become 0, 1, 3.
    std::stable_sort(pages.begin(), pages.end(),
                     [](const BookPage& a, const BookPage& b) { return a.page_index < b.page_index; });
  }
  // Either branch may have changed the front page.
  flag = first_page_flag(pages);
}

}  // namespace sorrelwick::world::book

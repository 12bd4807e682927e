// SPDX-License-Identifier: MIT
// Scenarios of books: a whole-book response through message routing, and single pages merged by
// their index.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scenario_support.hpp"
#include "sorrelwick/fixtures/event_checks.hpp"
#include "sorrelwick/protocol/book.hpp"
#include "sorrelwick/protocol/game_event.hpp"
#include "sorrelwick/protocol/game_message.hpp"
#include "sorrelwick/world/book/book_data.hpp"
#include "sorrelwick/world/events/world_event.hpp"
#include "sorrelwick/world/handlers/routing.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::scenarios {

namespace {

using common::Guid;
using world::book::BookData;
using world::events::WorldEvents;
using world::state::WorldState;
namespace events = world::events;
namespace ge = protocol::game_events;

// Sends book responses through a synthetic world, or applies pages straight to a BookData, and
// checks the pages and fields that result. world_with_tome prepares a player and a tome that has
// no book yet, and send routes one game event and returns the events it caused. The page helpers
// build the input, and page_texts shortens a book to strings so that order and text are checked
// together. Steps within a scenario build on each other, because each response changes the book
// the previous one left.
const Guid kPlayer{0x50000001};
const Guid kTome{0x80000100};

// Everything but the text and flag_b is fixed, so a check can compare a stored page with known
// values. value_a has all bits set, which would expose a copy that narrows it.
protocol::BookPageRecord page(std::string text, bool flag_b = false) {
  protocol::BookPageRecord p;
  p.first_text = "Author";
  p.second_text = "author@account";
  p.page_text = std::move(text);
  p.value_a = 0xFFFFFFFF;
  p.value_b = 1;
  p.flag_a = true;
  p.flag_b = flag_b;
  return p;
}

// The response is always addressed to the tome; a scenario that needs another object overwrites
// the guid afterwards.
protocol::BookPageDataResponseEventData page_response(std::int32_t index, std::string text) {
  return protocol::BookPageDataResponseEventData{kTome, index, page(std::move(text))};
}

WorldState world_with_tome() {
  WorldState world = WorldState::synthetic();
  world.seed_local_player_entity(kPlayer, "Me", common::WorldPosition{0x01020001, {10, 20, 0}, {}});
  auto d = protocol::ObjectDescriptionData::with_guid(kTome);
  d.public_description.name = "Tome";
  d.public_description.container = kPlayer.value();
  // The events of creating the tome are dropped here, so the scenarios see only what their own
  // book messages cause.
  WorldEvents ignored;
  world::handlers::handle_message(world, protocol::game_messages::ObjectCreate{d}, ignored);
  return world;
}

// The game event to the player, and only the events it caused.
WorldEvents send(WorldState& world, protocol::GameEventMessage::Kind event) {
  return fixtures::drive(world,
                         protocol::game_messages::GameEvent{protocol::GameEventMessage{{kPlayer}, std::move(event)}});
}

// Gives each page as index and text, such as "1:second". A page without text shows as "-", so it
// cannot be mistaken for one with an empty text.
std::vector<std::string> page_texts(const BookData& book) {
  std::vector<std::string> out;
  for (const auto& p : book.pages) {
    out.push_back(fmt::format("{}:{}", p.page_index, p.page_text.value_or("-")));
  }
  return out;
}

void book_response_replaces_the_book_and_reports_it() {
  WorldState world = world_with_tome();
  protocol::BookDataResponseEventData response;
  response.guid = kTome;
  response.pages = {page("first", true)};
  response.first_text = "Signed and sealed";
  response.second_text = "Scribe One";
  // Only value_a and value_d are filled. The other two stay unset, so the check below can show
  // that they arrive empty and not as 0.
  response.value_a = 2;
  response.value_d = 40;

  WorldEvents ev = send(world, ge::BookDataResponse{response});

  Check::that(!ev.empty(), "events");
  // Only the first event is examined, as others may follow it. The pointer leads into ev, so it
  // must not be used once ev is assigned again further down.
  const auto* updated = std::get_if<events::EntityBookUpdated>(&ev.front());
  Check::that(updated != nullptr, "EntityBookUpdated is the first new event");
  Check::equal(updated->guid, kTome, "guid");
  const BookData& book = *updated->book;
  // Compares the event's book with the one in the entity table, so the checks that follow hold for
  // both.
  Check::that(book == *world.entities().get(kTome)->book, "the event carries the stored book");
  Check::equal(support::describe(book.inscription), std::string("Signed and sealed"), "inscription");
  Check::equal(support::describe(book.second_inscription), std::string("Scribe One"), "second inscription");
  Check::that(book.value_a == 2U && !book.value_b && !book.value_c && book.value_d == 40U, "the four values");
  Check::that(book.flag == true, "the flag of the first page");
  Check::equal(page_texts(book), std::vector<std::string>{"0:first"}, "pages");
  Check::that(book.pages[0].value_a == 0xFFFFFFFF && book.pages[0].flag_a, "page values copied");

  // A page at the next index grows the book to two pages.
  ev = send(world, ge::BookPageDataResponse{page_response(1, "second")});
  Check::equal(ev.size(), std::size_t{1}, "one event");
  // std::get throws if the event is of another kind, and the runner reports that as a failure of
  // the scenario.
  const BookData& grown = *std::get<events::EntityBookUpdated>(ev[0]).book;
  Check::equal(page_texts(grown), std::vector<std::string>{"0:first", "1:second"}, "pages after the page response");
  Check::equal(support::describe(grown.inscription), std::string("Signed and sealed"), "the inscription stays");

  // A new whole-book response replaces everything.
  response.pages.clear();
  // The other fields of the response keep their earlier values. Only the pages and the first text
  // are taken away, so only what derives from them is expected to vanish.
  response.first_text.reset();
  ev = send(world, ge::BookDataResponse{response});
  const BookData& replaced = *world.entities().get(kTome)->book;
  // The flag is taken from the first page, so a book without pages has none.
  Check::that(replaced.pages.empty() && !replaced.inscription && !replaced.flag, "an empty book");
}

void page_for_an_object_without_a_book_starts_one() {
  WorldState world = world_with_tome();
  // The first page to arrive has index 2. It keeps that index: it is not renumbered to 0, and no
  // blank pages are made for 0 and 1.
  const WorldEvents ev = send(world, ge::BookPageDataResponse{page_response(2, "hello")});
  Check::equal(ev.size(), std::size_t{1}, "one event");
  const BookData& book = *world.entities().get(kTome)->book;
  Check::equal(page_texts(book), std::vector<std::string>{"2:hello"}, "pages");
  Check::that(!book.inscription && !book.second_inscription && !book.value_a && !book.value_d, "no book values");
}

void page_responses_merge_by_index() {
  BookData book;
  // An index below zero is dropped before anything is stored, so the book still equals a newly
  // made one.
  book.apply_page_response(page_response(-1, "ignored"));
  Check::that(book == BookData{}, "a negative index leaves an empty book empty");

  book.apply_page_response(page_response(3, "three"));
  // Page 1 arrives after page 3 but has to end up before it, so appending alone would fail the
  // next check.
  book.apply_page_response(page_response(1, "hello"));
  Check::equal(page_texts(book), std::vector<std::string>{"1:hello", "3:three"}, "a missing index is inserted sorted");

  book.apply_page_response(page_response(3, "THREE"));
  Check::equal(page_texts(book), std::vector<std::string>{"1:hello", "3:THREE"}, "the same index is replaced");

  const BookData before = book;
  book.apply_page_response(page_response(-5, "ignored"));
  Check::that(book == before, "a negative index changes nothing");
  // The conversion refuses a negative index too, giving an empty result instead of a page.
  Check::that(!world::book::BookPage::from_protocol(-1, page("x")), "no page at a negative index");
}

void book_responses_for_unknown_objects_are_declined() {
  WorldState world = world_with_tome();
  protocol::BookDataResponseEventData response;
  response.guid = Guid{0x80000999};
  Check::that(send(world, ge::BookDataResponse{response}).empty(), "a book for an unknown object");
  // Built for the tome first and then redirected, so the guid is the only thing that sets it apart
  // from a page that would be accepted.
  auto page_for_unknown = page_response(0, "x");
  page_for_unknown.guid = Guid{0x80000999};
  Check::that(send(world, ge::BookPageDataResponse{page_for_unknown}).empty(), "a page for an unknown object");
  // The tome is the object a misdirected response could have landed on, so it is checked as well
  // as the empty event lists.
  Check::that(!world.entities().get(kTome)->book, "the stored tome has no book");
}

}  // namespace

// Each name starts with "book/", which groups these scenarios into one subsystem in the summary
// and the XML report.
void register_book_scenarios(std::vector<Scenario>& out) {
  out.push_back({"book/book_response_replaces_the_book_and_reports_it", book_response_replaces_the_book_and_reports_it});
  out.push_back({"book/page_for_an_object_without_a_book_starts_one", page_for_an_object_without_a_book_starts_one});
  out.push_back({"book/page_responses_merge_by_index", page_responses_merge_by_index});
  out.push_back({"book/book_responses_for_unknown_objects_are_declined",
                 book_responses_for_unknown_objects_are_declined});
}

}  // namespace sorrelwick::scenarios

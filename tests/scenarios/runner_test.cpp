// SPDX-License-Identifier: MIT
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "sorrelwick/scenarios/runner.hpp"

namespace sorrelwick::scenarios {
namespace {

TEST(Runner, ReportsInListOrderWhateverFinishesFirst) {
  std::vector<Scenario> list;
  for (int i = 0; i < 6; ++i) {
    // The sleep falls from 30 ms for s/0 to 5 ms for s/5, so with four workers s/3 (15 ms) should
    // finish before s/0.
    list.push_back({fmt::format("s/{}", i), [i] {
                      // Earlier scenarios take longer, so they finish last.
                      std::this_thread::sleep_for(std::chrono::milliseconds(5 * (6 - i)));
                      // A failed check and an ordinary exception must both end as failed results,
                      // without stopping the other scenarios.
                      if (i == 2) Check::fail("two is wrong");
                      if (i == 4) throw std::runtime_error("four threw");
                    }});
  }
  std::vector<const Scenario*> selected;
  // These pointers refer to elements of list, so list must not grow from here on: a reallocation
  // would leave them dangling.
  for (const auto& s : list) selected.push_back(&s);

  std::vector<std::string> order;
  std::vector<std::size_t> counts;
  std::vector<std::string> finished;
  // Both callbacks append to plain vectors without a lock, so this test relies on the runner never
  // calling them concurrently.
  const auto results = run_scenarios(
      selected, 4, [&](const ScenarioResult& r) { order.push_back(r.name); },
      [&](std::size_t n, const ScenarioResult& r) {
        counts.push_back(n);
        finished.push_back(r.name);
      });
  EXPECT_EQ(order, (std::vector<std::string>{"s/0", "s/1", "s/2", "s/3", "s/4", "s/5"}));
  // The progress callback follows completion (whatever order that was): once per scenario,
  // counting 1..6.
  EXPECT_EQ(counts, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6}));
  // Sorting removes the timing from the completion order. It gives list order only while the
  // numbers have one digit, since "s/10" sorts before "s/2".
  std::sort(finished.begin(), finished.end());
  EXPECT_EQ(finished, order);
  ASSERT_EQ(results.size(), 6u);
  EXPECT_FALSE(results[2].passed);
  // The prefix stops before the line number, so moving the failing check doesn't break the test.
  EXPECT_TRUE(results[2].message.starts_with("two is wrong (runner_test.cpp:")) << results[2].message;
  EXPECT_FALSE(results[4].passed);
  EXPECT_EQ(results[4].message, "four threw");
  for (int i : {0, 1, 3, 5}) EXPECT_TRUE(results[static_cast<std::size_t>(i)].passed) << i;
}

TEST(Runner, RunsScenariosConcurrently) {
  // Two scenarios that each wait for the other to start can only pass side by side.
  std::atomic<int> started{0};
  auto rendezvous = [&] {
    // Each scenario counts itself before waiting; if it waited first, neither could ever see 2.
    started.fetch_add(1);
    // The deadline turns a runner that works serially into a failed check instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (started.load() < 2) {
      Check::that(std::chrono::steady_clock::now() < deadline, "the other scenario never started");
      std::this_thread::yield();
    }
  };
  const std::vector<Scenario> list = {{"a", rendezvous}, {"b", rendezvous}};
  const auto results = run_scenarios({&list[0], &list[1]}, 2, nullptr);
  EXPECT_TRUE(results[0].passed && results[1].passed);
}

TEST(Runner, GlobMatchesAcrossSlashes) {
  EXPECT_TRUE(glob_match("archive/*", "archive/empty_writer_is_28_bytes"));
  EXPECT_TRUE(glob_match("*bytes", "archive/empty_writer_is_28_bytes"));
  EXPECT_TRUE(glob_match("*/empty_*", "archive/empty_writer_is_28_bytes"));
  EXPECT_TRUE(glob_match("archive/empty_writer_is_2?_bytes", "archive/empty_writer_is_28_bytes"));
  // A pattern must cover the whole name, so a bare prefix doesn't match.
  EXPECT_FALSE(glob_match("archive", "archive/empty_writer_is_28_bytes"));
  EXPECT_FALSE(glob_match("world/*", "archive/empty_writer_is_28_bytes"));
}

TEST(Registry, NamesAreUniqueSortedAndWellFormed) {
  const auto& all = all_scenarios();
  ASSERT_FALSE(all.empty());
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_NE(all[i].name.find('/'), std::string::npos) << all[i].name;
    EXPECT_EQ(all[i].name.find_first_of(" *?[]\t\n"), std::string::npos) << all[i].name;
    if (i > 0) {
      // Strict order between neighbours proves both sorting and uniqueness, as equal names would
      // fail it.
      EXPECT_LT(all[i - 1].name, all[i].name);
    }
  }
}

}  // namespace
}  // namespace sorrelwick::scenarios

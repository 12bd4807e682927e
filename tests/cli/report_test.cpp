// SPDX-License-Identifier: MIT
// The scenario runner's reports: the JUnit XML document and the per-subsystem summary.

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sorrelwick/scenarios/runner.hpp"

namespace sorrelwick::scenarios {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// Checks the text and totals the scenario runner reports, using small hand-built result lists
// instead of running scenarios. One mixed list goes through junit_xml, format_subsystem_summary
// and summarize_by_subsystem, so the three views are held to the same grouping and sums. Each
// result carries its own duration, while the elapsed time of the whole run is a separate argument.
ScenarioResult pass(std::string name, std::chrono::nanoseconds took) { return {std::move(name), true, took, {}}; }

ScenarioResult fail(std::string name, std::chrono::nanoseconds took, std::string message) {
  return {std::move(name), false, took, std::move(message)};
}

// Out of name order on purpose, with a name that has no subsystem part and a failure whose text
// needs every kind of escaping.
std::vector<ScenarioResult> mixed_results() {
  // The durations add up to 4.0 ms (1 + 2.5 + 0.5 + 0), not the 3 ms the tests pass as elapsed
  // time, so a report that confuses the two fails.
  return {pass("world/b", milliseconds(1)), fail("archive/x", microseconds(2500), "expected <1> & got \"2\"\nat 'x'"),
          pass("world/a", microseconds(500)), pass("solo", {})};
}

TEST(SubsystemOf, IsTheNameUpToTheFirstSlash) {
  EXPECT_EQ(subsystem_of("world/containment/nested"), "world");
  EXPECT_EQ(subsystem_of("solo"), "solo");
  // A slash at the very start leaves an empty subsystem, whereas a name without a slash is its own
  // subsystem.
  EXPECT_EQ(subsystem_of("/leading"), "");
}

TEST(JunitXml, OneSuitePerSubsystemInNameOrderWithEscapedFailures) {
  // The failure text appears both as an attribute and as element content. The newline must be a
  // character reference, since XML parsers turn a raw one in an attribute into a space.
  const std::string message = "expected &lt;1&gt; &amp; got &quot;2&quot;&#10;at &apos;x&apos;";
  // Suites are sorted, but cases keep their input order: world/b stays ahead of world/a. The
  // outermost time is the 3 ms argument, while a suite's time is the sum of its cases.
  EXPECT_EQ(junit_xml(mixed_results(), milliseconds(3)),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<testsuites name=\"sorrelwick\" tests=\"4\" failures=\"1\" errors=\"0\" time=\"0.003000\">\n"
            "  <testsuite name=\"archive\" tests=\"1\" failures=\"1\" errors=\"0\" skipped=\"0\" time=\"0.002500\">\n"
            "    <testcase name=\"archive/x\" classname=\"archive\" time=\"0.002500\">\n"
            "      <failure message=\"" + message + "\">" + message + "</failure>\n"
            "    </testcase>\n"
            "  </testsuite>\n"
            "  <testsuite name=\"solo\" tests=\"1\" failures=\"0\" errors=\"0\" skipped=\"0\" time=\"0.000000\">\n"
            "    <testcase name=\"solo\" classname=\"solo\" time=\"0.000000\"/>\n"
            "  </testsuite>\n"
            "  <testsuite name=\"world\" tests=\"2\" failures=\"0\" errors=\"0\" skipped=\"0\" time=\"0.001500\">\n"
            "    <testcase name=\"world/b\" classname=\"world\" time=\"0.001000\"/>\n"
            "    <testcase name=\"world/a\" classname=\"world\" time=\"0.000500\"/>\n"
            "  </testsuite>\n"
            "</testsuites>\n");
}

TEST(JunitXml, NoResultsIsAnEmptyReport) {
  EXPECT_EQ(junit_xml({}, {}),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<testsuites name=\"sorrelwick\" tests=\"0\" failures=\"0\" errors=\"0\" time=\"0.000000\">\n"
            "</testsuites>\n");
}

TEST(SubsystemSummary, OneAlignedLinePerSubsystemThenTheTotal) {
  EXPECT_EQ(format_subsystem_summary(mixed_results(), milliseconds(3)),
            "  archive  0/1  2.5 ms\n"
            "  solo     1/1  0.0 ms\n"
            "  world    2/2  1.5 ms\n"
            "  total    3/4  4.0 ms (3.0 ms wall clock)\n");
}

TEST(SubsystemSummary, CountsAndTimesAddUpPerSubsystem) {
  const auto groups = summarize_by_subsystem(mixed_results());
  // Stops here on a wrong group count, because the indexing below would run past the end.
  ASSERT_EQ(groups.size(), 3U);
  EXPECT_EQ(groups[2].subsystem, "world");
  EXPECT_EQ(groups[2].passed, 2U);
  EXPECT_EQ(groups[2].total, 2U);
  EXPECT_EQ(groups[2].duration, microseconds(1500));
  EXPECT_EQ(groups[0].passed, 0U);
}

}  // namespace
}  // namespace sorrelwick::scenarios

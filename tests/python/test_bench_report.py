# SPDX-License-Identifier: MIT
"""scripts/bench_report.py: which figures the table marks as fallen against the last recorded run."""

import importlib.util
import json
import subprocess
import sys

import pytest

from conftest import SOURCE_ROOT

SCRIPT = SOURCE_ROOT / "scripts" / "bench_report.py"
_spec = importlib.util.spec_from_file_location("bench_report", SCRIPT)
bench_report = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(bench_report)

REGRESSIONS = [
    # (ours, recorded, metric, unit, marked)
    (0.0006, 0.000005, "allocs_per_msg", "allocs", False),  # one allocation more in a long run
    (0.009, 0.0, "allocs_per_msg", "allocs", False),
    (0.85, 0.84, "allocs_per_msg", "allocs", False),  # within the floor
    (0.5, 0.2, "allocs_per_msg", "allocs", True),
    (0.03, 0.01, "allocs_per_msg", "allocs", True),  # small, but past the floor and 200% worse
    (0.2, 0.5, "allocs_per_msg", "allocs", False),  # fewer allocations
    (0.0006, 0.000005, "time", "time", True),  # the floor is for allocation counts only
    (1.0e6, 2.0e6, "items_per_second", "msg/s", True),
    (1.9e6, 2.0e6, "items_per_second", "msg/s", False),
]


@pytest.mark.parametrize("ours,recorded,metric,unit,marked", REGRESSIONS)
def test_regression_is_marked_past_the_threshold_and_the_allocation_floor(ours, recorded, metric, unit, marked):
    fell = bench_report.regression(ours, recorded, metric, unit)
    assert (fell is not None and fell > bench_report.REGRESSION) == marked


def test_the_table_marks_an_allocation_rise_only_past_the_floor(tmp_path):
    results = tmp_path / "results.json"
    results.write_text(json.dumps({"context": {}, "benchmarks": [
        {"name": "routing/position", "run_name": "routing/position", "run_type": "iteration", "cpu_time": 150.0,
         "time_unit": "ns", "items_per_second": 6.5e6, "allocs_per_msg": 0.0006},
        {"name": "routing/mixed", "run_name": "routing/mixed", "run_type": "iteration", "cpu_time": 400.0,
         "time_unit": "ns", "items_per_second": 2.5e6, "allocs_per_msg": 0.9},
    ]}))
    recorded = tmp_path / "recorded.json"
    recorded.write_text(json.dumps({"routing/position allocs_per_msg": 0.000005,
                                    "routing/mixed allocs_per_msg": 0.5}))
    table = subprocess.run([sys.executable, str(SCRIPT), str(results), "sorrelwick_bench", "--recorded", str(recorded)],
                           check=True, capture_output=True, text=True).stdout
    rows = {line.split("|")[1].strip() + " " + line.split("|")[2].strip(): line
            for line in table.splitlines() if line.startswith("| `routing/")}
    assert "fell" not in rows["`routing/position` heap allocations per position message"]
    assert "**fell 80%**" in rows["`routing/mixed` heap allocations per message of the mixed stream (creates included)"]
    assert json.loads(recorded.read_text())["routing/position allocs_per_msg"] == 0.0006

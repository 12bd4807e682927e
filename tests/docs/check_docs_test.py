#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The document checker must notice a shown figure that the program does not print.

    check_docs_test.py SOURCE_DIR CHECKER_COMMAND...

Each case changes one figure in a copy of a document (a size in a table, a byte count in a
summary line, a coordinate printed by the Python example or by an example bot, a value in a snippet cut from an
example) and runs the checker on the copy: it must fail once, and its diff must show the
changed line.
"""

import os
import re
import subprocess
import sys
import tempfile

# (document, what, a regex whose group 1 is the figure in the first line it matches)
CASES = [
    ("README.md", "a size in the `dat list` table", r"^    0x0E000004 +0x0000000E +\d+ +(\d+) no$"),
    ("README.md", "the byte count of `archive build`", r"^    assets\.swa: \d+ records \((\d+) bytes\)"),
    ("README.md", "a ratio in the `archive list` table", r"^    legacy/portal +0x0E000018 .* (\d+\.\d)%$"),
    ("README.md", "a coordinate printed by the Python example", r"^    Grey Wolf \{'x': (\d+\.\d)"),
    ("README.md", "a scenario count of the runner", r"^    (\d+) passed, 0 failed$"),
    ("README.md", "a distance printed by a Python example bot", r"^    target: Mud Rat \(0x80000A02\) at (\d+\.\d) m$"),
    ("docs/host-guide.md", "a pose printed by the poses example", r"^    after a 0\.5 s step +runtime x = (\d+\.\d+)"),
    ("docs/host-guide.md", "a value in a snippet cut from an example", r"^out\.push_back\(msg::PrivateUpdatePropertyInt\{.*\.value = (\d+)"),
]


def doctor(text: str, pattern: str) -> tuple[str, str]:
    """The text with the figure in the first line matching `pattern` changed (a digit put in
    front of it), and that line as shown."""
    lines = text.split("\n")
    for i, line in enumerate(lines):
        m = re.match(pattern, line)
        if m:
            start, end = m.span(1)
            lines[i] = line[:start] + "1" + line[start:]
            return "\n".join(lines), lines[i].removeprefix("    ")
    raise SystemExit(f"check_docs_test: no line matches {pattern!r}; update the case")


def main() -> int:
    source, checker = sys.argv[1], sys.argv[2:]
    failures = 0
    with tempfile.TemporaryDirectory() as scratch:
        for doc, what, pattern in CASES:
            if "Python" in what and "--python" not in checker:
                print(f"check_docs_test: {what}: not checked (no Python package in this build)")
                continue
            with open(os.path.join(source, doc), encoding="utf-8") as f:
                doctored, line = doctor(f.read(), pattern)
            copy = os.path.join(scratch, os.path.basename(doc))
            with open(copy, "w", encoding="utf-8") as f:
                f.write(doctored)
            result = subprocess.run(checker + [copy], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            name = re.escape(os.path.basename(doc))
            reports = re.findall(rf"^{name}:\d+: .*$", result.stdout, re.M)
            shows_it = f"-{line}" in result.stdout or f"+{line}" in result.stdout
            if result.returncode != 1 or len(reports) != 1 or not shows_it:
                failures += 1
                print(f"check_docs_test: with {what} changed ({line!r}) the checker should fail once, showing it;"
                      f" it exited with {result.returncode}:\n{result.stdout}")
            else:
                print(f"check_docs_test: {what} changed: {reports[0]}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

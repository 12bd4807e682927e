#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Doxygen input filter for the Markdown documents: gives a heading the id a link inside the same
document uses for it (GitHub's: "## Determinism" is #determinism), as "{#determinism}", so that
Doxygen resolves the link as GitHub does. Code blocks are left as they are.

    heading_ids.py FILE   (prints the filtered document)
"""

import re
import sys


def slug(title):
    text = re.sub(r"[^\w\- ]", "", title.strip().lower())
    return text.replace(" ", "-")


def main(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    wanted = set(re.findall(r"\]\(#([\w\-]+)\)", "\n".join(lines)))
    fenced = False
    out = []
    for line in lines:
        if line.startswith("```"):
            fenced = not fenced
        heading = None if fenced else re.match(r"^(#{1,6}) (.+?)\s*$", line)
        if heading and slug(heading.group(2)) in wanted and "{#" not in line:
            line = f"{line} {{#{slug(heading.group(2))}}}"
        out.append(line)
    sys.stdout.write("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1])

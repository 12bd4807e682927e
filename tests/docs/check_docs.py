#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the commands a document shows and compares what they print with what it shows.

    check_docs.py DOC --exe SORRELWICK --build BUILD_DIR --source SOURCE_DIR --sample-data DIR
                  [--python PYTHON --pythonpath PATH]

What is checked, in document order:

- An indented code block whose first line starts with `$ ` is a shell session: each `$ ` line
  is a command, the lines up to the next `$ ` line are its output (stdout and stderr together,
  as a terminal shows them). A line `...` in the output stands for any number of lines. A
  command must exit with 0 unless the output it shows ends in an error line (`sorrelwick: `).
  A command `python3 ...` runs with the interpreter of the Python package (--python), and not
  at all in a build without the package.
- A fenced code block after `<!-- check: python -->` is a Python program; its output is the
  next indented block.
- A fenced block after `<!-- check: excerpt FILE -->` must be cut from FILE (relative to the
  source tree): its lines, leading blanks aside, appear one after another in FILE.

Directives (HTML comments, invisible in the rendered page) on their own line before a block:

- `<!-- check: file NAME -->`: the next code block is the content of NAME (or, for a session
  `$ cat NAME`, what it shows). Every such file is written before the first command runs, so a
  command may use a file the document shows later.
- `<!-- check: setup COMMAND -->`: COMMAND runs at that point, unseen (it must succeed).
- `<!-- check: vary REGEX -->`: in the next session, text matching REGEX (a run time, say) is
  left out of the comparison on both sides.
- `<!-- check: skip REASON -->`: the next session is not run (say why).

Commands run with bash in a scratch directory that holds a copy of the sample data files, links
to the source tree's folders (so `tests/data/...` resolves), `build/release` pointing at the
build tree, and `sorrelwick` first on PATH. Exit status 1 when anything differs, with the
document's line and a diff for each difference.
"""

from __future__ import annotations

import argparse
import difflib
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field

DIRECTIVE = re.compile(r"^<!-- check: (\w+)\s*(.*?)\s*-->$")
ELLIPSIS = "..."
TIMEOUT = 120


@dataclass
class Block:
    line: int  # 1-based line of the block's first line in the document
    fenced: bool
    info: str  # the fence's info string (`python`, `json`, ...)
    lines: list[str]
    directives: list[tuple[str, str]] = field(default_factory=list)


def parse(text: str) -> list[Block]:
    """The document's code blocks, each with the directives written just before it."""
    blocks: list[Block] = []
    pending: list[tuple[str, str]] = []
    lines = text.split("\n")
    i = 0
    previous_blank = True
    while i < len(lines):
        line = lines[i]
        directive = DIRECTIVE.match(line.strip())
        if directive:
            pending.append((directive.group(1), directive.group(2)))
            i += 1
            continue
        fence = re.match(r"^(\s*)(```+)(.*)$", line)
        if fence:
            indent, marks, info = fence.groups()
            body = []
            i += 1
            while i < len(lines) and not lines[i].strip().startswith(marks):
                body.append(lines[i][len(indent):] if lines[i].startswith(indent) else lines[i])
                i += 1
            blocks.append(Block(i - len(body), True, info.strip(), body, pending))
            pending = []
            i += 1
            previous_blank = False
            continue
        if line.startswith("    ") and previous_blank:
            start = i
            body = []
            while i < len(lines) and (lines[i].startswith("    ") or lines[i].strip() == ""):
                body.append(lines[i][4:])
                i += 1
            while body and body[-1].strip() == "":
                body.pop()
            blocks.append(Block(start + 1, False, "", body, pending))
            pending = []
            previous_blank = True
            continue
        previous_blank = line.strip() == ""
        i += 1
    return blocks


def matches(shown: list[str], printed: list[str]) -> bool:
    """Whether the printed lines are the shown ones, each `...` standing for any run of lines."""
    if not shown:
        return not printed
    if shown[0] == ELLIPSIS:
        return any(matches(shown[1:], printed[k:]) for k in range(len(printed) + 1))
    return bool(printed) and shown[0] == printed[0] and matches(shown[1:], printed[1:])


@dataclass
class Checker:
    doc: str
    scratch: str
    env: dict[str, str]
    python: str | None
    source: str
    failures: int = 0
    checked: int = 0

    def fail(self, line: int, what: str, detail: str = "") -> None:
        self.failures += 1
        print(f"{self.doc}:{line}: {what}")
        if detail:
            print(detail.rstrip("\n"))

    def run(self, command: list[str] | str, shell: bool) -> subprocess.CompletedProcess:
        return subprocess.run(command, shell=shell, executable="/bin/bash" if shell else None, cwd=self.scratch,
                              env=self.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=TIMEOUT)

    def compare(self, line: int, what: str, shown: list[str], printed: str, vary: list[str]) -> None:
        self.checked += 1
        out = printed.split("\n")
        if out and out[-1] == "":
            out.pop()
        shown_cmp, out_cmp = list(shown), list(out)
        for pattern in vary:
            shown_cmp = [re.sub(pattern, "…", s) for s in shown_cmp]
            out_cmp = [re.sub(pattern, "…", s) for s in out_cmp]
        if not matches(shown_cmp, out_cmp):
            diff = difflib.unified_diff(shown, out, "shown", "printed", lineterm="")
            self.fail(line, f"{what} prints otherwise than shown", "\n".join(diff))

    def session(self, block: Block, vary: list[str]) -> None:
        i = 0
        while i < len(block.lines):
            line = block.lines[i]
            if not line.startswith("$ "):
                i += 1
                continue
            command = line[2:]
            start = i
            i += 1
            shown = []
            while i < len(block.lines) and not block.lines[i].startswith("$ "):
                shown.append(block.lines[i])
                i += 1
            while shown and shown[-1].strip() == "":  # the blank line before the next command
                shown.pop()
            if command.startswith("python3 "):
                # The interpreter the package is built for, which `python3` on PATH may not be.
                if self.python is None:
                    print(f"{self.doc}: `{command}` at line {block.line + start} is not run (no Python package in "
                          "this build)")
                    continue
                result = self.run(shlex.quote(self.python) + command[len("python3"):], shell=True)
            else:
                result = self.run(command, shell=True)
            printed = result.stdout.decode("utf-8", "replace")
            shows_error = bool(shown) and shown[-1].startswith("sorrelwick: ")
            at = block.line + start
            if result.returncode != 0 and not shows_error:
                self.fail(at, f"`{command}` exited with {result.returncode}", printed)
                continue
            if result.returncode == 0 and shows_error:
                self.fail(at, f"`{command}` succeeded, but the document shows an error")
                continue
            self.compare(at, f"`{command}`", shown, printed, vary)

    def python_program(self, block: Block, output: Block | None) -> None:
        if output is None or output.fenced:
            self.fail(block.line, "a Python program without its output (an indented block after it)")
            return
        if self.python is None:
            print(f"{self.doc}: the Python program at line {block.line} is not run (no Python package in this build)")
            return
        result = self.run([self.python, "-c", "\n".join(block.lines)], shell=False)
        printed = result.stdout.decode("utf-8", "replace")
        if result.returncode != 0:
            self.fail(block.line, f"the Python program exited with {result.returncode}", printed)
            return
        self.compare(output.line, "the Python program", output.lines, printed, [])

    def excerpt(self, block: Block, path: str) -> None:
        self.checked += 1
        try:
            with open(os.path.join(self.source, path), encoding="utf-8") as f:
                source_lines = [s.strip() for s in f.read().split("\n")]
        except OSError as error:
            self.fail(block.line, f"cannot read {path}: {error}")
            return
        wanted = [s.strip() for s in block.lines]
        n = len(wanted)
        if not any(source_lines[k:k + n] == wanted for k in range(len(source_lines) - n + 1)):
            best = max(range(len(source_lines)),
                       key=lambda k: difflib.SequenceMatcher(None, source_lines[k:k + n], wanted).ratio())
            diff = difflib.unified_diff(source_lines[best:best + n], wanted, path, "shown", lineterm="")
            self.fail(block.line, f"the snippet is not cut from {path}", "\n".join(diff))


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("doc")
    parser.add_argument("--exe", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--sample-data", required=True)
    parser.add_argument("--python")
    parser.add_argument("--pythonpath")
    args = parser.parse_args()
    args.source = os.path.abspath(args.source)

    with open(args.doc, encoding="utf-8") as f:
        blocks = parse(f.read())
    name = os.path.basename(args.doc)
    scratch = tempfile.mkdtemp(prefix="docs-check-")
    try:
        for entry in os.listdir(args.source):
            if entry not in ("build",) and not entry.startswith("."):
                os.symlink(os.path.join(args.source, entry), os.path.join(scratch, entry))
        os.makedirs(os.path.join(scratch, "build"))
        os.symlink(os.path.abspath(args.build), os.path.join(scratch, "build", "release"))
        for entry in os.listdir(args.sample_data):
            shutil.copy(os.path.join(args.sample_data, entry), scratch)
        bin_dir = os.path.join(scratch, ".bin")
        os.makedirs(bin_dir)
        os.symlink(os.path.abspath(args.exe), os.path.join(bin_dir, "sorrelwick"))
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""), LC_ALL="C.UTF-8")
        if args.pythonpath:
            env["PYTHONPATH"] = args.pythonpath
        env["PYTHONDONTWRITEBYTECODE"] = "1"
        checker = Checker(name, scratch, env, args.python if args.pythonpath else None, args.source)

        for block in blocks:
            for kind, value in block.directives:
                if kind == "file":
                    content = block.lines
                    if not block.fenced and content and content[0] == f"$ cat {value}":
                        content = content[1:]
                        ends = [k for k, s in enumerate(content) if s.startswith("$ ")]
                        content = content[:ends[0]] if ends else content
                        while content and content[-1].strip() == "":
                            content.pop()
                    with open(os.path.join(scratch, value), "w", encoding="utf-8") as f:
                        f.write("\n".join(content) + "\n")
        for index, block in enumerate(blocks):
            vary, skip, python = [], False, False
            for kind, value in block.directives:
                if kind == "setup":
                    result = checker.run(value, shell=True)
                    if result.returncode != 0:
                        checker.fail(block.line, f"setup `{value}` failed", result.stdout.decode("utf-8", "replace"))
                elif kind == "vary":
                    vary.append(value)
                elif kind == "skip":
                    skip = True
                elif kind == "python":
                    python = True
                elif kind == "excerpt":
                    checker.excerpt(block, value)
                elif kind != "file":
                    checker.fail(block.line, f"unknown directive `{kind}`")
            if python:
                checker.python_program(block, blocks[index + 1] if index + 1 < len(blocks) else None)
            elif not block.fenced and block.lines and block.lines[0].startswith("$ ") and not skip:
                checker.session(block, vary)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    if checker.failures:
        print(f"{name}: {checker.failures} shown output(s) differ from what the program prints")
        return 1
    print(f"{name}: {checker.checked} shown outputs and snippets match")
    return 0


if __name__ == "__main__":
    sys.exit(main())

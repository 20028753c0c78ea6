#!/usr/bin/env python3
"""Fails on Linux-only calls, flags and paths in code that must also build and run on macOS.

The portable core and every unit test are built on macOS too (clang, Apple's libc++, no
/proc). What only Linux has may appear only where Linux alone is built:

- src/os/linux/ and src/platform/gtk/ (the Linux side of the os layer and the GTK backend);
- tests/unit/platform/gtk/ (the GTK backend's tests, built where the backend is);
- a test file that declares itself Linux-only with a comment line of its own, before its
  first #include:  // Linux only: <why>  (and is then built on Linux alone).

Checked: the C, C++ and Objective-C++ sources (.c .cc .cpp .h .hpp .m .mm) under src/,
tests/, bench/ and fuzz/. Comments are left out, so a comment may name what it avoids;
string literals are read, so a path such as "/proc/self/fd" in a command is caught.

Usage: tools/portability_check.py [repository root]
Prints each finding as path:line: name: why, and exits 1 when there is any."""

import os
import re
import sys

# Each Linux-only name: the pattern that finds it, and what to do instead.
LINUX_ONLY = [
    ("SOCK_NONBLOCK", r"\bSOCK_NONBLOCK\b", "no such socket() flag on macOS; fcntl(O_NONBLOCK)"),
    ("SOCK_CLOEXEC", r"\bSOCK_CLOEXEC\b", "no such socket() flag on macOS; os/posix.h"),
    ("accept4", r"\baccept4\b", "Linux only; accept, then the flags (os/posix.h)"),
    ("pipe2", r"\bpipe2\b", "Linux only; os/posix.h"),
    ("dup3", r"\bdup3\b", "Linux only; dup2, then fcntl"),
    ("MSG_NOSIGNAL", r"\bMSG_NOSIGNAL\b", "Linux only; SO_NOSIGPIPE on macOS (os/posix.h)"),
    ("O_PATH", r"\bO_PATH\b", "Linux only"),
    ("O_TMPFILE", r"\bO_TMPFILE\b", "Linux only"),
    ("epoll", r"\bepoll\w*", "Linux only; poll"),
    ("eventfd", r"\beventfd\w*", "Linux only; a pipe"),
    ("signalfd", r"\bsignalfd\w*", "Linux only"),
    ("timerfd", r"\btimerfd\w*", "Linux only"),
    ("inotify", r"\binotify\w*", "Linux only"),
    ("memfd_create", r"\bmemfd_create\b", "Linux only"),
    ("prctl", r"\bprctl\b", "Linux only"),
    ("getrandom", r"\bgetrandom\b", "Linux only; os/secure_random.h"),
    ("malloc_trim", r"\b(?:malloc_trim|mallopt)\b", "glibc only; malloc_zone_pressure_relief"),
    ("gettid", r"\bgettid\b", "Linux only"),
    ("sched_getaffinity", r"\bsched_[gs]etaffinity\b", "Linux only"),
    ("/proc", r"/proc\b", "macOS has no /proc"),
    ("/sys", r"\"/sys/", "macOS has no /sys"),
    ("jthread", r"\bjthread\b", "Apple's libc++ (before LLVM 20) hides it; std::thread and join"),
    ("stop_token", r"\b(?:stop_token|stop_source|stop_callback)\b",
     "Apple's libc++ (before LLVM 20) hides it"),
]

SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp", ".m", ".mm")
SEARCHED = ("src", "tests", "bench", "fuzz")
LINUX_DIRECTORIES = ("src/os/linux/", "src/platform/gtk/", "tests/unit/platform/gtk/")
DECLARATION = re.compile(r"^\s*//\s*Linux only:\s*\S")

# Comments, and the literals a comment marker may sit in, which are kept.
TOKENS = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def without_comments(text):
    """The text with every comment blanked out (line breaks kept, so lines still count)."""

    def blank(match):
        token = match.group(0)
        if token.startswith(("//", "/*")):
            return re.sub(r"[^\n]", " ", token)
        return token

    return TOKENS.sub(blank, text)


def declares_linux_only(text):
    """A `// Linux only: <why>` line before the first #include."""
    for line in text.splitlines():
        if line.lstrip().startswith("#include"):
            return False
        if DECLARATION.match(line):
            return True
    return False


def findings_in(relative_path, text):
    """(line, name, why) for each Linux-only use in one file's text."""
    if relative_path.startswith(LINUX_DIRECTORIES) or declares_linux_only(text):
        return []
    found = []
    for number, line in enumerate(without_comments(text).splitlines(), start=1):
        for name, pattern, why in LINUX_ONLY:
            if re.search(pattern, line):
                found.append((number, name, why))
    return found


def sources(root):
    for top in SEARCHED:
        for directory, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    path = os.path.join(directory, name)
                    yield os.path.relpath(path, root).replace(os.sep, "/"), path


def main(argv):
    if len(argv) > 2:
        sys.exit(__doc__)
    root = argv[1] if len(argv) == 2 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if not os.path.isdir(os.path.join(root, "src")):
        sys.exit(f"portability check: {root} has no src/ directory")
    failures = 0
    checked = 0
    for relative, path in sources(root):
        checked += 1
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for line, name, why in findings_in(relative, text):
            print(f"{relative}:{line}: {name}: {why}")
            failures += 1
    if failures:
        print(f"portability check: {failures} Linux-only use(s) in code macOS builds too "
              "(see tools/portability_check.py for where they may be)", file=sys.stderr)
        return 1
    print(f"portability check: {checked} files, nothing Linux-only outside the Linux code")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

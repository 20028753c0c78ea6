#!/usr/bin/env python3
"""What tools/portability_check.py catches and lets pass, on small source trees of its own.

Usage: portability_check_test.py <repository root>"""

import os
import subprocess
import sys
import tempfile
import unittest

ROOT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
CHECK = os.path.join(ROOT, "tools", "portability_check.py")

# One use of each Linux-only name, as code would write it, and the name the check reports.
USES = [
    ("SOCK_NONBLOCK", "int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);"),
    ("SOCK_CLOEXEC", "int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);"),
    ("accept4", "int c = ::accept4(fd, nullptr, nullptr, 0);"),
    ("pipe2", "::pipe2(ends, O_CLOEXEC);"),
    ("dup3", "::dup3(a, b, O_CLOEXEC);"),
    ("MSG_NOSIGNAL", "::send(fd, data, size, MSG_NOSIGNAL);"),
    ("O_PATH", "int d = ::open(path, O_PATH | O_DIRECTORY);"),
    ("O_TMPFILE", "int t = ::open(dir, O_TMPFILE | O_RDWR, 0600);"),
    ("epoll", "#include <sys/epoll.h>"),
    ("epoll", "int e = epoll_create1(0);"),
    ("eventfd", "int wake = eventfd(0, 0);"),
    ("signalfd", "int s = signalfd(-1, &mask, 0);"),
    ("timerfd", "int t = timerfd_create(CLOCK_MONOTONIC, 0);"),
    ("inotify", "int w = inotify_init1(0);"),
    ("memfd_create", "int m = memfd_create(\"x\", 0);"),
    ("prctl", "::prctl(PR_SET_PDEATHSIG, SIGTERM);"),
    ("prctl", "#include <sys/prctl.h>"),
    ("getrandom", "::getrandom(buffer, size, 0);"),
    ("gettid", "auto id = gettid();"),
    ("sched_getaffinity", "sched_getaffinity(0, sizeof set, &set);"),
    ("/proc", "std::ifstream stat(\"/proc/self/stat\");"),
    ("/proc", "run(\"ls /proc/$$/fd\");"),
    ("/sys", "std::ifstream f(\"/sys/class/net\");"),
    ("jthread", "std::jthread worker([] {});"),
    ("stop_token", "void run(std::stop_token stop);"),
    ("malloc_trim", "malloc_trim(0);"),
    ("malloc_trim", "mallopt(M_ARENA_MAX, 2);"),
]

# Code that only looks like it: comments naming what they avoid, longer identifiers, and
# the portable forms.
CLEAN = """// No pipe2 or accept4 on macOS, and no /proc: see os/posix.h.
/* SOCK_CLOEXEC is set with fcntl instead;
   std::jthread would need -fexperimental-library. */
#include <sys/socket.h>
#include <sys/proc_info.h>
int my_pipe2_count = 0;
int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
int flags = ::fcntl(fd, F_SETFL, O_NONBLOCK);
std::thread worker([] {});
const char* url = "http://example.test/process";  // a // inside a string is no comment
const char* dir = "/dev/fd/";
"""


def run_check(files):
    """Runs the check on a tree holding `files` (relative path -> text); (status, output)."""
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "src"))
        for relative, text in files.items():
            path = os.path.join(root, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True,
                              timeout=60)
        return done.returncode, done.stdout + done.stderr


class PortabilityCheck(unittest.TestCase):
    def test_each_linux_only_use_is_reported_with_its_place(self):
        text = "#include <x.h>\n" + "".join(code + "\n" for _, code in USES)
        for where in ("src/kernel/a.cpp", "tests/unit/os/a_test.cpp", "bench/a_bench.cpp",
                      "src/platform/cocoa/a.mm", "fuzz/a.h"):
            with self.subTest(where=where):
                status, output = run_check({where: text})
                self.assertEqual(status, 1, output)
                for line, (name, _) in enumerate(USES, start=2):
                    self.assertIn(f"{where}:{line}: {name}:", output)

    def test_clean_code_passes(self):
        status, output = run_check({"src/kernel/clean.cpp": CLEAN, "tests/unit/a_test.cpp": CLEAN})
        self.assertEqual(status, 0, output)

    def test_the_linux_code_may_use_them(self):
        uses = "\n".join(code for _, code in USES) + "\n"
        for where in ("src/os/linux/posix.cpp", "src/platform/gtk/window.cpp",
                      "tests/unit/platform/gtk/window_test.cpp"):
            with self.subTest(where=where):
                status, output = run_check({where: uses})
                self.assertEqual(status, 0, output)

    def test_a_test_that_declares_itself_linux_only_may_use_them(self):
        declared = "// Linux only: reads /proc.\n#include <fstream>\n" + USES[20][1] + "\n"
        status, output = run_check({"tests/unit/os/proc_test.cpp": declared})
        self.assertEqual(status, 0, output)

    def test_the_declaration_counts_only_before_the_first_include(self):
        late = "#include <fstream>\n// Linux only: reads /proc.\n" + USES[20][1] + "\n"
        status, output = run_check({"tests/unit/os/proc_test.cpp": late})
        self.assertEqual(status, 1, output)
        self.assertIn("tests/unit/os/proc_test.cpp:3: /proc:", output)

    def test_other_files_are_not_read(self):
        status, output = run_check({"src/notes.txt": "epoll and /proc\n",
                                    "tests/e2e/harness.py": "open('/proc/self/stat')\n",
                                    "docs/linux.cpp": "int fd = eventfd(0, 0);\n"})
        self.assertEqual(status, 0, output)


if __name__ == "__main__":
    unittest.main()

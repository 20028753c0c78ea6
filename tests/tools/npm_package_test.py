#!/usr/bin/env python3
"""bench/npm_package.py, which hands the benches a package fetched at run time: a tarball
that is not the pinned one is refused and deleted before anything of it is read, and only
the package's own regular files come out of one that is (no network: the tarballs are made
here and put where a fetch would have put them).

Usage: npm_package_test.py <repository root>"""

import io
import os
import shutil
import sys
import tarfile
import tempfile
import unittest

ROOT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "bench"))

import npm_package  # noqa: E402

NAME, VERSION = "some-app", "1.2.3"


def tarball(members):
    """The bytes of a .tgz with `members`: (name, bytes) for a file, (name, None) for a
    symbolic link to /etc/passwd."""
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w:gz") as tar:
        for name, data in members:
            info = tarfile.TarInfo(name)
            if data is None:
                info.type, info.linkname = tarfile.SYMTYPE, "/etc/passwd"
                tar.addfile(info)
            else:
                info.size = len(data)
                tar.addfile(info, io.BytesIO(data))
    return out.getvalue()


class NpmPackageTest(unittest.TestCase):
    def setUp(self):
        self.cache = tempfile.mkdtemp(prefix="npm-package-test-")
        self.addCleanup(shutil.rmtree, self.cache)
        self.path = npm_package.tarball_path(NAME, VERSION, self.cache)

    def cache_tarball(self, data):
        with open(self.path, "wb") as f:
            f.write(data)

    def test_a_tarball_that_is_not_the_pinned_one_is_refused_and_deleted(self):
        pinned = tarball([("package/index.html", b"<p>pinned</p>")])
        self.cache_tarball(tarball([("package/index.html", b"<p>changed</p>")]))
        with self.assertRaisesRegex(npm_package.PackageError, "not some-app@1.2.3 as pinned"):
            npm_package.files(NAME, VERSION, npm_package.integrity_of(pinned), self.cache)
        self.assertFalse(os.path.exists(self.path))

    def test_the_pinned_tarball_gives_its_regular_files_only(self):
        data = tarball([
            ("package/index.html", b"<p>app</p>"),
            ("package/lib/app.js", b"run()"),
            ("package/link.js", None),             # a link: left out
            ("package/../escape.js", b"x"),        # outside the package: left out
            ("package/lib//twice.js", b"x"),       # an empty part: left out
            ("package", b"no path inside"),        # the top folder's name alone: left out
        ])
        self.cache_tarball(data)
        found = npm_package.files(NAME, VERSION, npm_package.integrity_of(data), self.cache)
        self.assertEqual(found, {"index.html": b"<p>app</p>", "lib/app.js": b"run()"})

    def test_without_npm_and_without_the_tarball_it_says_what_to_run(self):
        which = shutil.which
        shutil.which = lambda name: None
        try:
            with self.assertRaisesRegex(npm_package.PackageError, r"tools/setup.sh --bench"):
                npm_package.files(NAME, VERSION, "sha512-x", self.cache)
        finally:
            shutil.which = which


if __name__ == "__main__":
    unittest.main()

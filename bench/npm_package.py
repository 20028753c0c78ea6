"""A package of the npm registry, fetched at run time and checked before anything reads it.

`files(name, version, integrity, cache_dir)` gives the package's files (their bytes, by
path inside the package), from `<cache_dir>/<name>-<version>.tgz`. When that tarball is not
there yet, `npm pack <name>@<version>` fetches it (npm runs no script of the package for
that). Either way the tarball's SHA-512 must be the pinned `integrity` (the registry's
"sha512-<base64>" form) before it is opened: a tarball that differs is deleted and nothing of
it is read. The files are read into memory straight from the checked tarball; nothing is
unpacked onto the disk.
"""
import base64
import hashlib
import os
import shutil
import subprocess
import tarfile


class PackageError(Exception):
    """The package could not be fetched, or is not the one pinned."""


def integrity_of(data):
    """The npm registry's integrity string of `data`: "sha512-" + base64 of its SHA-512."""
    return "sha512-" + base64.b64encode(hashlib.sha512(data).digest()).decode("ascii")


def tarball_path(name, version, cache_dir):
    # npm names a scoped package's tarball without the "@" and with "-" for "/".
    return os.path.join(cache_dir, f"{name.lstrip('@').replace('/', '-')}-{version}.tgz")


def fetch(name, version, cache_dir):
    """Puts the package's tarball into `cache_dir` with `npm pack`, unless it is there."""
    path = tarball_path(name, version, cache_dir)
    if os.path.exists(path):
        return path
    npm = shutil.which("npm")
    if not npm:
        raise PackageError(f"npm is missing, and {path} is not there yet: run "
                           f"tools/setup.sh --bench (it installs npm when it is missing)")
    os.makedirs(cache_dir, exist_ok=True)
    done = subprocess.run([npm, "pack", f"{name}@{version}", "--ignore-scripts",
                           "--pack-destination", cache_dir],
                          capture_output=True, text=True)
    if done.returncode != 0 or not os.path.exists(path):
        raise PackageError(f"npm pack {name}@{version} failed (exit status "
                           f"{done.returncode}): {done.stderr.strip()[-1000:]}")
    return path


def files(name, version, integrity, cache_dir):
    """{path inside the package: bytes} of every regular file of the checked tarball."""
    path = fetch(name, version, cache_dir)
    with open(path, "rb") as f:
        data = f.read()
    actual = integrity_of(data)
    if actual != integrity:
        os.remove(path)
        raise PackageError(f"{path} is not {name}@{version} as pinned (its integrity is "
                           f"{actual}, not {integrity}): deleted, nothing of it was read")
    return read_members(path)


def read_members(path):
    """The regular files of an npm tarball by their path under its top folder ("package/"
    as npm makes it); links and anything outside that folder are left out."""
    found = {}
    with tarfile.open(path, "r:gz") as tar:
        for member in tar.getmembers():
            _, _, inside = member.name.partition("/")
            parts = inside.split("/")
            if not member.isfile() or not inside or ".." in parts or "" in parts:
                continue
            found[inside] = tar.extractfile(member).read()
    return found

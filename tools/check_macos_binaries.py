#!/usr/bin/env python3
"""Checks that dovra.app runs on the oldest macOS it declares, on any Mac:

- every Mach-O file in the bundle (the executable, anything in Contents/Frameworks) was built
  for that macOS or an older one: its LC_BUILD_VERSION "minos" (or LC_VERSION_MIN_MACOSX
  "version", from older linkers) is not newer than the deployment target, for each of its
  architectures;
- every library it loads is the system's (/usr/lib/, /System/Library/) or a copy inside the
  bundle, never a path into Homebrew or anywhere else on the machine that built it, and no
  run-path search (LC_RPATH) leads outside the bundle.

Reads `otool -l` and `otool -L` (Xcode's command line tools), so it runs on a Mac:
  tools/check_macos_binaries.py build/release/dovra.app [minimum macOS]
The minimum is the bundle's own LSMinimumSystemVersion unless given.
The reading of otool's output is plain Python, tested on Linux with canned output
(tests/tools/check_macos_binaries_test.py)."""

import os
import plistlib
import re
import subprocess
import sys

SYSTEM_PREFIXES = ("/usr/lib/", "/System/Library/")
MACHO_MAGICS = {
    b"\xfe\xed\xfa\xce", b"\xce\xfa\xed\xfe",  # 32-bit
    b"\xfe\xed\xfa\xcf", b"\xcf\xfa\xed\xfe",  # 64-bit
    b"\xca\xfe\xba\xbe", b"\xbe\xba\xfe\xca",  # universal (fat)
}


def version_tuple(text):
    return tuple(int(part) for part in text.split("."))


def minimum_versions(otool_l):
    """(architecture or None, command, version) for each minimum-macOS load command in the
    text of `otool -l`, which prints one "(architecture X)" header per slice of a universal
    file."""
    found = []
    architecture = None
    command = None
    for line in otool_l.splitlines():
        header = re.search(r"\(architecture (\S+)\):$", line)
        if header:
            architecture = header.group(1)
            continue
        words = line.split()
        if len(words) == 2 and words[0] == "cmd":
            command = words[1]
        elif command == "LC_BUILD_VERSION" and len(words) == 2 and words[0] == "minos":
            found.append((architecture, command, words[1]))
        elif command == "LC_VERSION_MIN_MACOSX" and len(words) == 2 and words[0] == "version":
            found.append((architecture, command, words[1]))
    return found


def run_paths(otool_l):
    """The LC_RPATH entries in the text of `otool -l`."""
    paths = []
    command = None
    for line in otool_l.splitlines():
        words = line.split()
        if len(words) == 2 and words[0] == "cmd":
            command = words[1]
        elif command == "LC_RPATH" and words and words[0] == "path":
            paths.append(re.sub(r"\s+\(offset \d+\)$", "", line.strip()[len("path "):]))
    return paths


def linked_libraries(otool_big_l):
    """The install names in the text of `otool -L` (a library's own name comes first)."""
    names = []
    for line in otool_big_l.splitlines():
        if not line.startswith(("\t", " ")):
            continue  # "file:" or "file (architecture X):"
        names.append(re.sub(r"\s+\(compatibility version .*\)$", "", line.strip()))
    return names


def problems(label, otool_l, otool_big_l, minimum, in_bundle):
    """What is wrong with one Mach-O file, given otool's output for it. `in_bundle(name)`
    says whether an install name starting with @executable_path, @loader_path or @rpath
    names a file inside the bundle."""
    found = []
    versions = minimum_versions(otool_l)
    if not versions:
        found.append(f"{label}: declares no minimum macOS (no LC_BUILD_VERSION or "
                     "LC_VERSION_MIN_MACOSX)")
    for architecture, command, version in versions:
        if version_tuple(version) > version_tuple(minimum):
            where = f" ({architecture})" if architecture else ""
            found.append(f"{label}{where}: built for macOS {version} ({command}), newer than "
                         f"the deployment target {minimum}")
    for path in run_paths(otool_l):
        if not path.startswith(("@executable_path/", "@loader_path/")):
            found.append(f"{label}: searches {path} for libraries (LC_RPATH outside the bundle)")
    for name in linked_libraries(otool_big_l):
        if name.startswith(SYSTEM_PREFIXES):
            continue
        if name.startswith(("@executable_path/", "@loader_path/", "@rpath/")):
            if not in_bundle(name):
                found.append(f"{label}: loads {name}, which is not in the bundle")
            continue
        kind = "Homebrew" if re.match(r"/(opt/homebrew|usr/local)/", name) else "this machine"
        found.append(f"{label}: loads {name} from {kind}, which other Macs lack")
    return found


def is_macho(path):
    try:
        with open(path, "rb") as f:
            return f.read(4) in MACHO_MAGICS
    except OSError:
        return False


def bundle_files(bundle):
    for directory, _, files in os.walk(os.path.join(bundle, "Contents")):
        for name in sorted(files):
            path = os.path.join(directory, name)
            if not os.path.islink(path) and is_macho(path):
                yield path


def otool(*arguments):
    try:
        done = subprocess.run(["otool", *arguments], capture_output=True, text=True, timeout=120)
    except FileNotFoundError:
        sys.exit("check_macos_binaries: otool not found (Xcode's command line tools, on a Mac)")
    except subprocess.TimeoutExpired:
        sys.exit(f"check_macos_binaries: otool {' '.join(arguments)} took over 120 s")
    if done.returncode != 0:
        sys.exit(f"check_macos_binaries: otool {' '.join(arguments)} failed: {done.stderr}")
    return done.stdout


def main(argv):
    if len(argv) not in (2, 3):
        sys.exit(__doc__)
    bundle = argv[1]
    if len(argv) == 3:
        minimum = argv[2]
    else:
        try:
            with open(os.path.join(bundle, "Contents", "Info.plist"), "rb") as f:
                minimum = str(plistlib.load(f).get("LSMinimumSystemVersion", ""))
        except (OSError, plistlib.InvalidFileException) as error:
            sys.exit(f"check_macos_binaries: cannot read the bundle's Info.plist: {error}")
    if not re.fullmatch(r"\d+(\.\d+)*", minimum):
        sys.exit(f"check_macos_binaries: {minimum!r} is not a macOS version")
    executable_dir = os.path.join(bundle, "Contents", "MacOS")
    frameworks = os.path.join(bundle, "Contents", "Frameworks")

    def in_bundle_for(path):
        bases = {"@executable_path": executable_dir, "@loader_path": os.path.dirname(path),
                 "@rpath": frameworks}

        def in_bundle(name):
            prefix, _, rest = name.partition("/")
            target = os.path.realpath(os.path.join(bases[prefix], rest))
            inside = target.startswith(os.path.realpath(bundle) + os.sep)
            return inside and os.path.exists(target)

        return in_bundle

    files = list(bundle_files(bundle))
    if not files:
        sys.exit(f"check_macos_binaries: no Mach-O file in {bundle}")
    found = []
    for path in files:
        label = os.path.relpath(path, bundle)
        found += problems(label, otool("-l", path), otool("-L", path), minimum,
                          in_bundle_for(path))
    for problem in found:
        print("check_macos_binaries:", problem, file=sys.stderr)
    if found:
        return 1
    print(f"check_macos_binaries: {len(files)} Mach-O file(s) run on macOS {minimum} and load "
          "only the system's libraries and the bundle's")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

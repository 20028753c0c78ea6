#!/usr/bin/env bash
# Builds the Debian package from the `release` preset and checks it as a user's machine
# would see it:
#   1. it builds (only the program and its web process module, then cpack);
#   2. its desktop entry, AppStream metadata and the package itself pass
#      desktop-file-validate, appstreamcli and lintian;
#   3. unpacked into a throw-away root it holds exactly packaging/linux/expected_files.txt,
#      the program finds its web process module there, and it depends on the libraries the
#      program and the module link;
#   4. after the postinst's cache refresh, the freedesktop lookup names dovra's desktop
#      entry as the handler of dovra: links.
# Needs the packages tools/setup.sh installs. Prints the package's path at the end.
set -euo pipefail
cd "$(dirname "$0")/../.."

readonly desktop_id=io.dovraapp.desktop
readonly expected_list=packaging/linux/expected_files.txt

step() { echo "== check_package: $*"; }
fail() {
  echo "check_package: FAILED: $*" >&2
  exit 1
}

missing=()
for tool in cmake cpack dpkg-deb dpkg-shlibdeps lintian desktop-file-validate appstreamcli \
            update-desktop-database xdg-mime strings; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
((${#missing[@]} == 0)) || fail "missing tools: ${missing[*]} (run tools/setup.sh)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ---- 1. The package builds.
step "building the release preset's program and module"
cmake --preset release >/dev/null || fail "the release preset does not configure"
cmake --build --preset release -j "$(nproc)" --target dovra dovra_bridge_module ||
  fail "the release preset's program and module do not build"
step "making the package with cpack"
rm -f build/release/*.deb
(cd build/release && cpack -G DEB) || fail "cpack could not make the package"
debs=(build/release/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "expected one .deb in build/release, found: ${debs[*]}"
deb=${debs[0]}
echo "package: $deb"

root=$work/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb could not unpack $deb"
applications=$root/usr/share/applications

# ---- 2. Validators.
step "desktop-file-validate on the installed desktop entry"
desktop-file-validate "$applications/$desktop_id.desktop" ||
  fail "desktop-file-validate found problems in $desktop_id.desktop"

# --pedantic: its hints are few and cheap to keep at none, so any of them fails the check.
step "appstreamcli validate --no-net --pedantic on the installed metadata"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/$desktop_id.metainfo.xml" ||
  fail "appstreamcli found problems in $desktop_id.metainfo.xml"
# The whole tree: the metadata's launchable names a desktop entry the package installs.
step "appstreamcli validate-tree --no-net --pedantic on the installed tree"
appstreamcli validate-tree --no-net --pedantic "$root" ||
  fail "appstreamcli found problems in the installed tree (metadata, desktop entry, icons)"

step "lintian on the package"
lintian --display-level '>=pedantic' --fail-on error,warning "$deb" ||
  fail "lintian reported errors or warnings on $deb (see above)"

# ---- 3. What the package installs and needs.
step "comparing the unpacked files with $expected_list"
(cd "$root" && find . -mindepth 1 \( -type f -o -type l \) | sed 's|^\.||' | LC_ALL=C sort) \
  >"$work/files.txt"
grep -v '^#' "$expected_list" >"$work/expected.txt"
diff -u "$work/expected.txt" "$work/files.txt" ||
  fail "the package's files differ from $expected_list (- expected, + packaged)"

# The program looks its module up by a path relative to its own directory, compiled in; the
# package must put the module at that path.
step "the installed program finds its web process module"
found=0
while IFS= read -r directory; do
  if [[ -f $root/usr/bin/$directory/libdovra-bridge.so ]]; then
    echo "usr/bin/$directory/libdovra-bridge.so is in the package"
    found=1
  fi
done < <(strings -n 6 "$root/usr/bin/dovra" | grep -E '^[^/].*/web-extensions$' | sort -u)
((found)) || fail "the program's module directory holds no libdovra-bridge.so in the package"

step "the package depends on the libraries the program and its module link"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# The package names of a dependency field, without versions or alternatives' bars.
package_names() { sed 's/^shlibs:Depends=//; s/([^)]*)//g; s/[|,]/ /g' <<<"$1"; }
declare -A depended
for package in $(package_names "$depends"); do depended[$package]=1; done
# dpkg-shlibdeps run on each file by itself, for what each needs on its own.
mkdir -p "$work/shlibdeps/debian"
printf 'Source: dovra\n\nPackage: dovra\nArchitecture: any\n' >"$work/shlibdeps/debian/control"
# WebKit's sandbox for the web content runs these programs; nothing links them.
needed=(libwebkit2gtk-4.1-0 libgtk-3-0 bubblewrap xdg-dbus-proxy)
for elf in usr/bin/dovra usr/lib/dovra/web-extensions/libdovra-bridge.so; do
  line=$(cd "$work/shlibdeps" && dpkg-shlibdeps -O "$root/$elf" 2>/dev/null) ||
    fail "dpkg-shlibdeps could not work out what $elf needs"
  read -ra names <<<"$(package_names "$line")"
  ((${#names[@]})) || fail "dpkg-shlibdeps found nothing $elf needs"
  echo "$elf needs: ${names[*]}"
  needed+=("${names[@]}")
done
for package in "${needed[@]}"; do
  [[ -n ${depended[$package]:-} ]] || fail "Depends lacks $package"
done
echo "Depends names every package the program and its module need"

step "the maintainer scripts"
dpkg-deb -e "$deb" "$work/control" || fail "dpkg-deb could not unpack the control files"
# Each is run with the cache tools missing, then with stand-ins that log their arguments and
# fail: neither may fail the install or removal, and the stand-ins must be asked to refresh
# the applications directory. (The real tools would change this machine's caches.)
mkdir -p "$work/no-tools" "$work/failing-tools"
for tool in update-desktop-database gtk-update-icon-cache; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\nexit 1\n' "$tool" "$work/tool-calls" \
    >"$work/failing-tools/$tool"
  chmod +x "$work/failing-tools/$tool"
done
for run in "postinst configure" "postrm remove"; do
  read -r script action <<<"$run"
  [[ -x $work/control/$script ]] || fail "$script is missing or not executable"
  sh -n "$work/control/$script" || fail "$script is not a valid shell script"
  PATH=$work/no-tools /bin/sh "$work/control/$script" "$action" ||
    fail "'$script $action' fails when the cache tools are missing"
  rm -f "$work/tool-calls"
  PATH=$work/failing-tools /bin/sh "$work/control/$script" "$action" ||
    fail "'$script $action' fails when a cache tool fails"
  grep -qFx "update-desktop-database -q /usr/share/applications" "$work/tool-calls" ||
    fail "'$script $action' does not refresh the applications directory's MIME cache"
  echo "$script $action: refreshes the caches, and goes on without the tools"
done

# ---- 4. The dovra: link handler, looked up as desktops do.
step "xdg-mime names $desktop_id.desktop as the handler of dovra: links"
update-desktop-database -q "$applications"   # as the postinst does
# GLib-based desktops read the cache alone; xdg-mime below finds the handler in it first (and
# would fall back to reading each entry's MimeType= without it), so the cache is checked too.
grep -qFx "x-scheme-handler/dovra=$desktop_id.desktop;" "$applications/mimeinfo.cache" ||
  fail "update-desktop-database's mimeinfo.cache does not name $desktop_id.desktop for dovra: links"
mkdir -p "$work/home" "$work/data" "$work/config" "$work/config-dirs" "$work/runtime"
# X-Generic makes xdg-mime use its own freedesktop lookup (mimeapps.list, then the
# applications directories' mimeinfo.cache) instead of asking a desktop's tool, and without
# probing the session bus or the X display for one. Only the throw-away root's data is seen.
handler=$(env -u DISPLAY -u WAYLAND_DISPLAY -u DESKTOP_SESSION -u KDE_FULL_SESSION \
              -u GNOME_DESKTOP_SESSION_ID -u MATE_DESKTOP_SESSION_ID -u XDG_MENU_PREFIX \
              XDG_CURRENT_DESKTOP=X-Generic HOME="$work/home" XDG_DATA_HOME="$work/data" \
              XDG_CONFIG_HOME="$work/config" XDG_CONFIG_DIRS="$work/config-dirs" \
              XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_DIRS="$root/usr/share" \
              xdg-mime query default x-scheme-handler/dovra) ||
  fail "xdg-mime could not answer"
[[ $handler == "$desktop_id.desktop" ]] ||
  fail "xdg-mime names '$handler' as the handler of dovra: links, not $desktop_id.desktop"
echo "handler: $handler"

step "all checks passed: $deb"

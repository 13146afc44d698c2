#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from the build tree, installs it as an operator would
# (apt-get install ./zarvik-board_*.deb), runs the installed program through the given test
# program, and purges the package again, checking that nothing of it stays behind.
# Exit 77 (skipped) when it may not change the machine; the package never stays installed.
# Beside it, the source package of debian/ is built (dpkg-buildpackage -S, in a copy of the
# source tree) and checked with lintian, and the two are held to one make-up.
#   install-and-run.sh BUILD_DIR TEST_PROGRAM SOURCE_DIR
set -uo pipefail
build=$1
tests=$2
source=$3
package=zarvik-board

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*" >&2; failed=1; }
failed=0

[ "$(id -u)" -eq 0 ] || skip "installing a package needs root (run the tests as root, as CI does)"
for tool in apt-get dpkg dpkg-deb cpack flock readelf desktop-file-validate lintian \
    dpkg-buildpackage dpkg-parsechangelog dh git; do
    command -v "$tool" >/dev/null || skip "$tool is missing (scripts/setup installs it)"
done

# One installation at a time on this machine, whichever build tree it comes from.
mkdir -p /run/lock
exec 9>/run/lock/zarvik-board-package-test.lock
flock -w 900 9 || { echo "FAILED: another package test holds the lock" >&2; exit 1; }

if dpkg-query -W "$package" >/dev/null 2>&1; then
    skip "$package is known to dpkg already ($(dpkg-query -W -f='${Status}' "$package")): " \
        "the test leaves that installation alone"
fi

work=$(mktemp -d)
installed_list="$work/installed-files"
purge() {
    if dpkg-query -W "$package" >/dev/null 2>&1; then
        dpkg --purge "$package" >"$work/purge.log" 2>&1 || cat "$work/purge.log" >&2
    fi
}
on_exit() {
    purge
    rm -rf "$work"
}
trap on_exit EXIT
trap 'exit 1' INT TERM

echo "== building the package"
(cd "$build" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; echo "FAILED: cpack" >&2; exit 1; }
debs=("$work"/out/${package}_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAILED: no single package built" >&2; exit 1; }
deb=${debs[0]}

echo "== what the package holds"
mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"
while read -r path; do
    case "$path" in
    /usr/bin/* | /usr/share/*) ;;
    *) fail "a file outside /usr/bin and /usr/share: $path" ;;
    esac
done < <(cd "$work/root" && find . -mindepth 1 -not -type d | sed 's/^\.//')
# Programs in it: the board alone, no test or benchmark.
programs=$(cd "$work/root" && find . -type f -exec sh -c 'head -c4 "$1" | grep -q ELF && echo "${1#.}"' _ {} \;)
[ "$programs" = "/usr/bin/zarvik-board" ] || fail "programs in the package: $programs"
# The installed program must not look for libraries in the build tree.
if readelf -d "$work/root/usr/bin/zarvik-board" | grep -E 'RPATH|RUNPATH'; then
    fail "the program carries a library path"
fi
if grep -rlF "$build" "$work/root" >/dev/null; then
    fail "files name the build tree: $(grep -rlF "$build" "$work/root" | tr '\n' ' ')"
fi

# What Debian asks of every package's documentation, the manual page, and the guide as a page.
for doc in /usr/share/doc/$package/copyright /usr/share/doc/$package/changelog.gz \
    /usr/share/man/man1/$package.1.gz /usr/share/doc/$package/operator-guide.ru.html; do
    [ -s "$work/root$doc" ] || fail "the package has no $doc"
done

echo "== the licence"
# GPL-3.0-or-later: the licence's text at the top of the tree, as Debian ships it, and the
# package's copyright in Debian's machine-readable form naming it.
if [ -f /usr/share/common-licenses/GPL-3 ]; then
    cmp -s "$source/LICENSE" /usr/share/common-licenses/GPL-3 || fail "LICENSE is not the GPL-3 text"
fi
copyright=$work/root/usr/share/doc/$package/copyright
cmp -s "$copyright" "$source/packaging/copyright" || fail "the package's copyright is not packaging/copyright"
# debhelper installs debian/copyright: the same file, kept as a copy (lintian wants no link).
cmp -s "$source/debian/copyright" "$source/packaging/copyright" ||
    fail "debian/copyright and packaging/copyright differ"
head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright is not in the machine-readable form"
[ "$(sed -n 's/^License: //p' "$copyright" | sort -u)" = "GPL-3+" ] ||
    fail "the copyright names licences other than GPL-3+: $(grep '^License:' "$copyright" | tr '\n' ' ')"
grep -qF '/usr/share/common-licenses/GPL-3' "$copyright" || fail "the copyright does not point to the licence's text"

echo "== the documents link only to what the package holds"
for page in "$work"/root/usr/share/doc/$package/*.html; do
    for target in $(grep -o 'href="[^"#:]*' "$page" | sed 's/^href="//' | sort -u); do
        [ -e "$(dirname "$page")/$target" ] || fail "$(basename "$page") links to $target, which the package lacks"
    done
done

echo "== the desktop entry offers itself for result lists, but takes no file type over"
grep -q '^MimeType=.*application/xml;' "$work/root/usr/share/applications/$package.desktop" ||
    fail "the desktop entry does not offer to open XML result lists"
if (cd "$work/root" && find . -name 'mimeapps.list' -o -name 'defaults.list' | grep -q .); then
    fail "the package makes itself a default application"
fi

echo "== one make-up for both packages"
field() { dpkg-deb -f "$deb" "$1"; }
control=$source/debian/control
# Relations written in debian/control, without what debhelper fills in.
relations() {
    sed -n "/^Package: $package/,\$p" "$control" |
        sed -n "/^$1:/,/^[^ ]/p" | sed -e "s/^$1://" -e '/^[A-Z][A-Za-z-]*:/d' |
        tr ',' '\n' | sed 's/^ *//; s/ *$//' | grep -v '^\$' | grep -v '^$' | sort
}
[ "$(relations Recommends)" = "$(field Recommends | tr ',' '\n' | sed 's/^ *//' | sort)" ] ||
    fail "Recommends differ: debian/control has $(relations Recommends | tr '\n' ' '), the package $(field Recommends)"
for wanted in $(relations Depends); do
    field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qx "$wanted" ||
        fail "the package does not depend on $wanted, as debian/control says"
done
for wanted in qt6-translations-l10n fonts-dejavu-extra; do
    relations Recommends | grep -qx "$wanted" || fail "$wanted is not recommended"
done
[ "$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)" = "$(field Version)" ] ||
    fail "debian/changelog is at $(dpkg-parsechangelog -l "$source/debian/changelog" -S Version), the package at $(field Version)"
description=$(field Description)
grep -qF "$(sed -n "/^Package: $package/,\$p" "$control" | sed -n 's/^Description: //p')" <<<"$description" ||
    fail "the package's summary is not debian/control's"
for named in "IOF XML result list" "web browsers"; do
    grep -qF "$named" <<<"$description" || fail "the description does not name $named"
done

echo "== lintian"
# Errors and warnings fail; notes for information do not. Of the pedantic tags, those of the
# hardening that dpkg-buildflags gives fail too.
if ! lintian --pedantic --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1; then
    cat "$work/lintian.log" >&2
    fail "lintian finds errors or warnings"
fi
if grep -E 'hardening-' "$work/lintian.log"; then
    fail "lintian finds the program not hardened"
fi

echo "== the source package"
# A copy of what the tree holds (not its build folders), as a distribution would unpack it.
tree=$work/src/$package-$(field Version)
mkdir -p "$tree"
(cd "$source" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 tar -cf - --ignore-failed-read) | tar -xf - -C "$tree" ||
    fail "the source tree could not be copied"
if (cd "$tree" && dpkg-buildpackage -S -us -uc -d) >"$work/source.log" 2>&1; then
    dsc=("$work"/src/${package}_*.dsc)
    if ! lintian --fail-on error,warning "${dsc[0]}" >"$work/lintian-source.log" 2>&1; then
        cat "$work/lintian-source.log" >&2
        fail "lintian finds errors or warnings in the source package"
    fi
else
    cat "$work/source.log" >&2
    fail "dpkg-buildpackage -S"
fi

echo "== installing with apt-get"
if ! DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    -o DPkg::Lock::Timeout=600 "$deb" >"$work/apt.log" 2>&1; then
    cat "$work/apt.log" >&2
    echo "FAILED: apt-get install" >&2
    exit 1
fi
dpkg -L "$package" >"$installed_list"

desktop_entry=/usr/share/applications/zarvik-board.desktop
desktop-file-validate "$desktop_entry" || fail "the desktop entry is not valid"
# The entry's command must reach the installed program through PATH, with the file after it.
exec_line=$(sed -n 's/^Exec=//p' "$desktop_entry")
command_name=${exec_line%% *}
[ "$(command -v "$command_name")" = /usr/bin/zarvik-board ] ||
    fail "the desktop entry starts \"$command_name\", which is not the installed program"
[ "${exec_line#* }" = "%f" ] || fail "the desktop entry does not pass the file: $exec_line"
# The MIME database learns .vkd once the package is in (shared-mime-info's trigger).
if [ -f /usr/share/mime/globs2 ]; then
    grep -q ':text/x-vkd:\*\.vkd$' /usr/share/mime/globs2 || fail "*.vkd is not text/x-vkd"
fi

echo "== running the installed program"
"$tests" --gtest_color=no || fail "the installed program"

echo "== purging"
dpkg --purge "$package" >"$work/purge.log" 2>&1 || { cat "$work/purge.log" >&2; fail "dpkg --purge"; }
if dpkg-query -W "$package" >/dev/null 2>&1; then
    fail "dpkg still knows $package: $(dpkg-query -W -f='${Status}' "$package")"
fi
while read -r path; do
    [ -d "$path" ] && continue
    [ -e "$path" ] && fail "left behind: $path"
done <"$installed_list"
[ -e /usr/share/doc/$package ] && fail "left behind: /usr/share/doc/$package"
if [ -f /usr/share/mime/globs2 ] && grep -q 'text/x-vkd' /usr/share/mime/globs2; then
    fail "the MIME database still knows text/x-vkd"
fi

[ "$failed" -eq 0 ] && echo "package installed, ran and went again cleanly"
exit "$failed"

#!/usr/bin/env bash
# The .deb that `cmake --build build --target package` makes: its files, its
# control fields with the Depends of the real shared libraries, and programs
# that work when unpacked. Skipped while the package has not been made, or is
# older than the build's velvane-cli.
#
#   package-test.sh DEB VERSION APP_ID VELVANE_CLI SAMPLE_PICTURE
set -uo pipefail
source "$(dirname "$0")/options.sh"
deb=$1 version=$2 app_id=$3 cli=$4 sample=$5

if [[ ! -f "$deb" || "$deb" -ot "$cli" ]]; then
    echo "skipped: $(basename "$deb") is missing or older than velvane-cli;" \
        "make it with: cmake --build build --target package"
    exit "$SKIPPED"
fi
skip_without dpkg-deb

failures=0
fail() {
    echo "$*"
    failures=$((failures + 1))
}

expected_files="\
./usr/bin/velvane
./usr/bin/velvane-cli
./usr/share/applications/velvane.desktop
./usr/share/bash-completion/completions/velvane-cli
./usr/share/doc/velvane/README.md
./usr/share/doc/velvane/copyright
./usr/share/icons/hicolor/128x128/apps/velvane.png
./usr/share/icons/hicolor/16x16/apps/velvane.png
./usr/share/icons/hicolor/256x256/apps/velvane.png
./usr/share/icons/hicolor/32x32/apps/velvane.png
./usr/share/icons/hicolor/48x48/apps/velvane.png
./usr/share/icons/hicolor/64x64/apps/velvane.png
./usr/share/icons/hicolor/scalable/apps/velvane.svg
./usr/share/man/man1/velvane-cli.1.gz
./usr/share/man/man1/velvane.1.gz
./usr/share/metainfo/$app_id.metainfo.xml"

listing=$(dpkg-deb -c "$deb") || exit 1
files=$(awk '$6 !~ /\/$/ { print $6 }' <<<"$listing" | LC_ALL=C sort)
if [[ "$files" != "$(LC_ALL=C sort <<<"$expected_files")" ]]; then
    fail "the package's files differ from the expected ones:"
    diff <(LC_ALL=C sort <<<"$expected_files") <(echo "$files")
fi
awk '$2 != "root/root" { print "not owned by root:", $6; bad = 1 } END { exit bad }' \
    <<<"$listing" || failures=$((failures + 1))

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == velvane ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version), not $version"
[[ $(field Section) == graphics ]] || fail "Section: $(field Section)"
[[ -n $(field Maintainer) ]] || fail "no Maintainer"
[[ $(field Homepage) == https://* ]] || fail "Homepage: $(field Homepage)"
[[ $(field Description) == *Counter-Strike* ]] || fail "Description: $(field Description)"
[[ $(field Recommends) == *qt6-wayland* ]] || fail "Recommends lacks qt6-wayland: $(field Recommends)"

# Each library the programs load is a dependency with a minimum version.
depends=$(field Depends)
IFS=',' read -ra entries <<<"$depends"
for package in libc6 libstdc++6 libgcc-s1 libqt6core6 libqt6gui6 libqt6widgets6 \
    libjpeg62-turbo libpng16-16 libgif7 zlib1g; do
    found=false
    for entry in "${entries[@]}"; do
        [[ ${entry# } == "$package (>= "*")" ]] && found=true
    done
    $found || fail "Depends lacks '$package (>= ...)': $depends"
done

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked" || exit 1
for program in velvane velvane-cli; do
    [[ $(file -b "$unpacked/usr/bin/$program") == *", stripped"* ]] ||
        fail "$program is not stripped"
done
out=$("$unpacked/usr/bin/velvane-cli" --version)
[[ "$out" == "velvane-cli $version" ]] || fail "velvane-cli --version: $out"
mkdir "$unpacked/tiles"
written=$("$unpacked/usr/bin/velvane-cli" "$sample" "$unpacked/tiles" | wc -l)
tiles=$(find "$unpacked/tiles" -name '800_[1-3]_[a-d]_loading.tga' | wc -l)
((written == 12 && tiles == 12)) || fail "the unpacked velvane-cli wrote $written/$tiles tiles"

# The metadata, the desktop entry and the icons as installed, checked together.
if command -v appstreamcli >/dev/null; then
    appstreamcli validate-tree --no-net "$unpacked" || fail "appstreamcli validate-tree failed"
fi

((failures == 0))

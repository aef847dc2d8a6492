#!/usr/bin/env bash
# check_package.sh ZIP VERSION: checks the release zip as a user gets it:
#   - one folder, kelzu-tools-VERSION-windows, holding exactly 64-bit/ and
#     32-bit/ with pellwyn.p, tamsery.p and vestral.p each,
#     kelzu-tools-guide.html, INSTALL.txt and SHA256SUMS;
#   - SHA256SUMS lists the eight other files and `sha256sum -c` agrees;
#   - each .p carries a version resource naming VERSION and its tool, and
#     passes check_plugins.sh for its kind (x86-64 in 64-bit/, i386 in
#     32-bit/; its exports and imports unchanged);
#   - the guide is well-formed and names VERSION; so does INSTALL.txt, which
#     also has its sections: which Layout (which folder fits which Layout,
#     how to tell, a file of the wrong kind refused), where to keep the
#     files, adding, the version, updating, removing, when Add Plugins
#     refuses a file, and checking the files.
# Prints one line per problem and exits non-zero if there is any.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 2 ] || { echo "usage: check_package.sh ZIP VERSION" >&2; exit 2; }
zip=$1 version=$2
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump} # reads both kinds
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
fail() { echo "FAIL $*"; failed=$((failed + 1)); }

top="kelzu-tools-$version-windows"
[ "$(basename "$zip")" = "$top.zip" ] || fail "the zip is named $(basename "$zip"), not $top.zip"
unzip -q "$zip" -d "$work" || { echo "FAIL cannot unzip $zip"; exit 1; }

expected=$(printf '%s\n' 32-bit/pellwyn.p 32-bit/tamsery.p 32-bit/vestral.p 64-bit/pellwyn.p 64-bit/tamsery.p \
  64-bit/vestral.p INSTALL.txt SHA256SUMS kelzu-tools-guide.html | LC_ALL=C sort)
listed=$(unzip -Z1 "$zip" | sed -n "s|^$top/||p" | grep -v '/$' | grep -v '^$' | LC_ALL=C sort)
[ "$(unzip -Z1 "$zip" | grep -vc "^$top/")" -eq 0 ] || fail "files outside $top/"
[ "$listed" = "$expected" ] || fail "the zip holds [$(tr '\n' ' ' <<<"$listed")], not [$(tr '\n' ' ' <<<"$expected")]"

cd "$work/$top" || exit 1
summed=$(sed -E 's/^[0-9a-f]{64}  //' SHA256SUMS | LC_ALL=C sort)
[ "$summed" = "$(grep -vx SHA256SUMS <<<"$expected")" ] || fail "SHA256SUMS lists [$(tr '\n' ' ' <<<"$summed")]"
sha256sum --quiet -c SHA256SUMS || fail "sha256sum -c SHA256SUMS"

# The version resource: a resource of type 16 (RT_VERSION) in objdump's
# listing, and its strings (UTF-16) naming the version and the tool.
for tool in {32-bit,64-bit}/{pellwyn:Pellwyn,tamsery:Tamsery,vestral:Vestral++}; do
  file=${tool%%:*}.p name=${tool#*:}
  dump=$("$objdump" -p "$file")
  grep -q 'Type Table' <<<"$dump" && grep -qE 'Entry: ID: 0x0*10,' <<<"$dump" ||
    fail "$file: objdump -p shows no version resource"
  text=$(strings -el -n 3 "$file")
  for key in FileVersion ProductVersion; do
    [ "$(grep -A1 -x "$key" <<<"$text" | sed -n 2p)" = "$version" ] || fail "$file: $key is not $version"
  done
  grep -A1 -x FileDescription <<<"$text" | sed -n 2p | grep -qF "$name" || fail "$file: the file description does not name $name"
done
for kind in 32 64; do
  options=() objdump_kind=i686-w64-mingw32-objdump
  [ $kind = 64 ] && options=(--64) objdump_kind=x86_64-w64-mingw32-objdump
  files=("$kind-bit/pellwyn.p" "$kind-bit/tamsery.p" "$kind-bit/vestral.p")
  OBJDUMP=$objdump_kind bash "$here/check_plugins.sh" "${options[@]}" "${files[@]}" >/dev/null ||
    fail "check_plugins.sh: $(OBJDUMP=$objdump_kind bash "$here/check_plugins.sh" "${options[@]}" "${files[@]}" | grep FAIL | tr '\n' ' ')"
done

xmllint --noout kelzu-tools-guide.html || fail "kelzu-tools-guide.html is not well-formed"
grep -qF "version $version" kelzu-tools-guide.html || fail "the guide does not name version $version"
grep -qF "version $version" INSTALL.txt || fail "INSTALL.txt does not name version $version"
note=$(tr -d '\r' <INSTALL.txt) # written with Windows line ends
for section in "Which Layout" "Where to keep the files" "Adding the tools to Layout" "Which version you have" \
  "Updating the tools" "Removing the tools" "If Add Plugins refuses a file" "Checking the files"; do
  grep -qx "$section" <<<"$note" || fail "INSTALL.txt has no section \"$section\""
done
for words in "the folder 64-bit holds them for the 64-bit Layout" "the folder 32-bit for the 32-bit Layout" \
  "The tools are the same in both" "About box" "Program Files (x86)" "Add Plugins refuses a file of the wrong kind" \
  "stays where it is" "SHA256SUMS" "the whole zip" "Properties"; do
  tr '\n' ' ' <<<"$note" | tr -s ' ' | grep -qF "$words" || fail "INSTALL.txt does not say \"$words\""
done

if [ $failed -eq 0 ]; then
  echo "ok   $zip: $(wc -l <<<"$expected") files, checksums, version resources, exports and imports"
fi
[ $failed -eq 0 ]

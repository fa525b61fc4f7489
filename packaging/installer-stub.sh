#!/bin/sh
# Per-user installer of Quenmar. The program's files follow this script as a gzip'd tar archive.
#
#   installer.run            says what it will do and asks first
#   installer.run --quiet    installs without asking (what the program's own update runs)
#
# Each version gets a folder of its own, ~/.local/opt/quenmar/<version>/, and
# ~/.local/opt/quenmar/current names the one in use. ~/.local/bin/quenmar and the menu entry go
# through "current", so one rename switches both: a crash before it leaves the old version in
# use, a crash after it the new one. The previous version stays until the new one has started.
set -eu

version='@VERSION@'
identifier='@IDENTIFIER@'
payload_line='@PAYLOAD_LINE@'

quiet=no
for arg in "$@"; do
    case "$arg" in
        --quiet) quiet=yes ;;
        -h|--help)
            echo "usage: $0 [--quiet]"
            exit 0 ;;
        *) echo "unknown argument: $arg" >&2; exit 2 ;;
    esac
done

say() { [ "$quiet" = yes ] || printf '%s\n' "$*"; }
fail() { printf 'quenmar installer: %s\n' "$*" >&2; exit 1; }

[ -n "${HOME:-}" ] && [ "${HOME#/}" != "$HOME" ] || fail "HOME is not set to an absolute path"
base="$HOME/.local"
opt="$base/opt/quenmar"
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
[ "${apps#/}" != "$apps" ] || apps="$HOME/.local/share/applications"
link="$base/bin/quenmar"
entry="$apps/$identifier.desktop"
target="$opt/$version"
self="$0"
case "$self" in /*) ;; *) self="$PWD/$self" ;; esac

previous=''
if [ -L "$opt/current" ]; then previous="$(readlink "$opt/current")"; fi

if [ "$quiet" != yes ]; then
    echo "This installs Quenmar $version for $(id -un) only:"
    echo "  program files   $target/"
    echo "  command         $link"
    echo "  menu entry      $entry"
    if [ -n "$previous" ] && [ "$previous" != "$version" ]; then
        echo "Quenmar $previous is replaced; its files are removed once $version has started."
    fi
    echo "Then it starts Quenmar $version. Your settings and login are kept."
    printf 'Continue? [y/N] '
    answer=''
    read -r answer || true
    case "$answer" in y|Y|yes|YES) ;; *) echo "Nothing was changed."; exit 1 ;; esac
fi

mkdir -p "$opt" "$base/bin" "$apps"
# What an earlier run left half done, before its own switch, goes first.
for stale in "$opt"/.unpack-* "$opt"/.link-* "$base/bin"/.quenmar-* "$apps"/.quenmar-*; do
    [ -e "$stale" ] || [ -L "$stale" ] || continue
    rm -rf "$stale"
done

if [ "$previous" = "$version" ] && [ -x "$target/bin/quenmar" ]; then
    say "Quenmar $version is already installed."
else
    unpack="$(mktemp -d "$opt/.unpack-$version.XXXXXX")"
    trap 'rm -rf "$unpack"' EXIT
    tail -n "+$payload_line" "$self" | tar -xzf - -C "$unpack" --no-same-owner
    [ -x "$unpack/bin/quenmar" ] || fail "the archive holds no program"
    # The menu entry of this folder starts the program through the link, with its own icon.
    sed -i -e "s|^Exec=.*|Exec=\"$link\"|" \
        -e "s|^Icon=.*|Icon=$target/share/icons/hicolor/256x256/apps/$identifier.png|" \
        "$unpack/share/applications/$identifier.desktop"
    chmod 755 "$unpack"
    rm -rf "$target"
    mv -T "$unpack" "$target"
    trap - EXIT
fi

# relink NAME TARGET: points NAME at TARGET through a new link renamed over it.
relink() {
    [ "$(readlink "$1" 2>/dev/null || true)" = "$2" ] && return 0
    tmp="$(dirname "$1")/.$3-$$"
    ln -sfn "$2" "$tmp"
    mv -Tf "$tmp" "$1"
}
relink "$link" "$opt/current/bin/quenmar" quenmar
relink "$entry" "$opt/current/share/applications/$identifier.desktop" quenmar
# The switch itself.
ln -sfn "$version" "$opt/.link-$$"
mv -Tf "$opt/.link-$$" "$opt/current"
say "Installed Quenmar $version."

# Started from the link, as the menu starts it; a closed terminal does not end it.
trap '' HUP
"$link" </dev/null &
pid=$!
# Started: still running after a few seconds. One that ends at once with a failure gives the
# previous version back.
waited=0
while [ "$waited" -lt 30 ]; do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
    waited=$((waited + 1))
done
if ! kill -0 "$pid" 2>/dev/null; then
    code=0
    wait "$pid" || code=$?
    if [ "$code" -ne 0 ] && [ -n "$previous" ] && [ "$previous" != "$version" ] &&
        [ -x "$opt/$previous/bin/quenmar" ]; then
        ln -sfn "$previous" "$opt/.link-$$"
        mv -Tf "$opt/.link-$$" "$opt/current"
        "$link" </dev/null &
        fail "Quenmar $version ended with code $code at its start; Quenmar $previous is back"
    fi
fi
for old in "$opt"/*; do
    [ -d "$old" ] && [ ! -L "$old" ] || continue
    [ "$(basename "$old")" = "$version" ] || rm -rf "$old"
done
exit 0

#!/bin/sh
# Per-user installer of Quenmar. The program's files follow this script as a gzip'd tar archive.
#
#   installer.run            says what it will do and asks first
#   installer.run --quiet    installs without asking (what the program's own update runs)
#
# Each version gets a folder of its own, ~/.local/opt/quenmar/<version>/, and
# ~/.local/opt/quenmar/current names the one in use. ~/.local/bin/quenmar and the menu entry go
# through "current", so one rename switches both: a crash before it leaves the old version in
# use, a crash after it the new one. The previous version stays until the new one has shown its
# window (it writes the file named in QUENMAR_INSTALL_MARKER once its page has loaded); one that
# ends, hangs or shows nothing within a minute is replaced by the previous one, started again.
# One installation at a time: the install folder is locked while this runs, and a second
# installer waits for the first to end.
set -eu

version='@VERSION@'
identifier='@IDENTIFIER@'
payload_line='@PAYLOAD_LINE@'
# How long the new version has to show its window, and a second installer waits for the first.
shown_wait=60
lock_wait=150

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
        echo "Quenmar $previous is replaced; its files are removed once $version has shown its window."
    fi
    echo "Then it starts Quenmar $version. Your settings and login are kept."
    printf 'Continue? [y/N] '
    answer=''
    read -r answer || true
    case "$answer" in y|Y|yes|YES) ;; *) echo "Nothing was changed."; exit 1 ;; esac
fi

mkdir -p "$opt" "$base/bin" "$apps"
# The lock is the install folder itself, held on descriptor 9 until this script ends.
exec 9<"$opt"
if ! flock -n 9; then
    say "Another installation of Quenmar is running; waiting for it to end ..."
    flock -w "$lock_wait" 9 ||
        fail "another installation of Quenmar into $opt is still running; nothing was changed"
fi
# What is installed now, after the one before has ended.
previous=''
if [ -L "$opt/current" ]; then previous="$(readlink "$opt/current")"; fi
# What an earlier run left half done, before its own switch, goes first.
for stale in "$opt"/.unpack-* "$opt"/.link-* "$opt"/.shown-* "$base/bin"/.quenmar-* \
    "$apps"/.quenmar-*; do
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

# switch_to VERSION: points "current" at VERSION's folder.
switch_to() {
    ln -sfn "$1" "$opt/.link-$$"
    mv -Tf "$opt/.link-$$" "$opt/current"
}
switch_to "$version"
say "Installed Quenmar $version."

# remove_others: every version folder but this one's.
remove_others() {
    for old in "$opt"/*; do
        [ -d "$old" ] && [ ! -L "$old" ] || continue
        [ "$(basename "$old")" = "$version" ] || rm -rf "$old"
    done
}

# Started from the link, as the menu starts it; a closed terminal does not end it. The program
# gets neither the lock nor descriptor 3 (the updater hands this script over as that).
trap '' HUP
if [ -z "$previous" ] || [ "$previous" = "$version" ] || [ ! -x "$opt/$previous/bin/quenmar" ]
then
    # Nothing to go back to.
    "$link" </dev/null 3<&- 9<&- &
    remove_others
    exit 0
fi

shown="$(mktemp -d "$opt/.shown-XXXXXX")"
trap 'rm -rf "$shown"' EXIT
QUENMAR_INSTALL_MARKER="$shown/window" "$link" </dev/null 3<&- 9<&- &
pid=$!
deadline=$(($(date +%s) + shown_wait))
while :; do
    if [ -e "$shown/window" ]; then
        rm -rf "$shown"
        trap - EXIT
        remove_others
        exit 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    [ "$(date +%s)" -lt "$deadline" ] || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    why="showed no window within $shown_wait seconds"
    kill "$pid" 2>/dev/null || true
    waited=0
    while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 50 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
else
    code=0
    wait "$pid" || code=$?
    why="ended with code $code before it showed its window"
fi
# The previous version comes back and starts again; the new one's files go.
switch_to "$previous"
rm -rf "$target"
"$link" </dev/null 3<&- 9<&- &
fail "Quenmar $version $why; Quenmar $previous is back"

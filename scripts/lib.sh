# Shared by the run and test commands: installs what a fresh Debian 12 machine lacks and builds.
# Sourced, not run.

REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${QUENMAR_BUILD_DIR:-$REPO/build}"

DEBIAN_PACKAGES=(
  g++ cmake make pkg-config
  qt6-base-dev qt6-webengine-dev qt6-webengine-dev-tools qt6-webchannel-dev libqt6opengl6-dev
  nlohmann-json3-dev libfmt-dev libsodium-dev libsecret-1-dev libbrotli-dev libmpg123-dev libpulse-dev libxcb1-dev libfontconfig-dev
  libgtest-dev libgmock-dev clang-format-19 clang-tidy-19
  espeak-ng lame fonts-noto-cjk fonts-noto-color-emoji
  xvfb xauth dbus-x11 gnome-keyring libsecret-tools chromium python3-dbus python3-gi openbox xdotool x11-utils
  dpkg-dev fakeroot lintian desktop-file-utils appstream minisign
)

# For the test command only: a Wayland compositor and Qt's Wayland platform, and the real desktops
# the desktop tests start headless (tests/desktop/peers.mjs), installed without their
# recommendations: the notification servers and shells themselves, not a whole desktop.
TEST_DEBIAN_PACKAGES_NO_RECOMMENDS=(
  weston xwayland qt6-wayland
  dunst xfce4-notifyd xfwm4
  gnome-shell gjs
  kwin-x11 plasma-workspace plasma-desktop
)

say() { printf '==> %s\n' "$*" >&2; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing_debian_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || printf '%s\n' "$p"
  done
}

install_debian_packages() {
  local missing bare=()
  mapfile -t missing < <(missing_debian_packages "${DEBIAN_PACKAGES[@]}")
  if [ "${PREPARE_FOR_TESTS:-0}" = 1 ]; then
    mapfile -t bare < <(missing_debian_packages "${TEST_DEBIAN_PACKAGES_NO_RECOMMENDS[@]}")
  fi
  if [ ${#missing[@]} -gt 0 ] || [ ${#bare[@]} -gt 0 ]; then
    as_root apt-get update -qq
  fi
  if [ ${#missing[@]} -gt 0 ]; then
    say "installing Debian packages: ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  fi
  if [ ${#bare[@]} -gt 0 ]; then
    say "installing Debian packages without their recommendations: ${bare[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${bare[@]}"
  fi
}

require_node() {
  if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    say "Node.js 20.19 or newer with npm is required (node and npm on PATH)"
    exit 1
  fi
  local v
  v="$(node -p 'process.versions.node')"
  if ! node -e 'const [a,b]=process.versions.node.split(".").map(Number); process.exit(a>20||(a===20&&b>=19)?0:1)'; then
    say "Node.js $v is too old: 20.19 or newer is required"
    exit 1
  fi
}

install_npm_packages() {
  local dir
  for dir in "$REPO/web" "$REPO/tests"; do
    if [ ! -d "$dir/node_modules" ] || [ "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]; then
      say "installing npm packages in ${dir#$REPO/}"
      (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    fi
  done
}

build_host() {
  say "building the host"
  cmake -S "$REPO" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  cmake --build "$BUILD" -j"$(nproc)"
}

prepare() {
  install_debian_packages
  require_node
  install_npm_packages
  build_host "$@"
}

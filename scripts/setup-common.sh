# Shared set-up of scripts/test and scripts/play: installs the Debian
# packages the build needs, when they are missing. Sourced, not run.

# Packages needed to build and test; every one is checked before anything
# is installed, so a machine that has them all is left untouched.
ENGINE_PACKAGES=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev
  libbenchmark-dev zlib1g-dev libjpeg-dev libpng-dev libgif-dev
  clang libclang-rt-14-dev liblua5.4-dev python3 nodejs libcairo2-dev libsdl2-dev
  xvfb x11-apps xdotool)

engine_missing_packages() {
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      printf '%s\n' "$package"
    fi
  done
}

# Installs what is missing of the given packages: directly as root, through
# sudo when it is there, or else prints the one command needed and fails.
engine_install_packages() {
  local missing
  mapfile -t missing < <(engine_missing_packages "$@")
  [ "${#missing[@]}" -eq 0 ] && return 0
  echo "installing missing packages: ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get update -q &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  elif command -v sudo >/dev/null 2>&1; then
    sudo DEBIAN_FRONTEND=noninteractive apt-get update -q &&
      sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  else
    echo "missing packages; install them with:" >&2
    echo "  apt-get install -y ${missing[*]}" >&2
    return 1
  fi
}

engine_jobs() { nproc 2>/dev/null || echo 4; }

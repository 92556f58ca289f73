# Shared by the project's commands: where things are, the packages they need, the build.
# Sourced, not run.

TALVEX_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Build folders; override them to build elsewhere.
TALVEX_BUILD_DIR="${TALVEX_BUILD_DIR:-$TALVEX_ROOT/build}"
TALVEX_SANITIZE_BUILD_DIR="${TALVEX_SANITIZE_BUILD_DIR:-$TALVEX_ROOT/build-asan}"

# Debian 12 packages: the toolchain, the framework with its headers, desktop application and
# Python bindings, the test and benchmark libraries; graphviz (the tool's DOT parser, and its
# programs for the layered test drawings and the tool's tests), cairo for the pictures,
# fontconfig and a font for their labels.
TALVEX_PACKAGES=(cmake ninja-build g++ zlib1g-dev libtulip-dev tulip libtulip-python-5.4
                 python3 libgtest-dev libbenchmark-dev pkg-config graphviz libgraphviz-dev
                 libcairo2-dev libfontconfig-dev fonts-dejavu-core)

talvex_missing_packages() {
  local package
  for package in "${TALVEX_PACKAGES[@]}"; do
    if [ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" != "install ok installed" ]; then
      echo "$package"
    fi
  done
}

# Installs what is missing, and nothing when all is there.
talvex_install_packages() {
  local missing
  missing=($(talvex_missing_packages))
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "error: packages missing (${missing[*]}); run as root or install sudo" >&2
      return 1
    fi
    as_root=(sudo)
  fi
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
}

# talvex_configure DIR [CMAKE ARGUMENTS...]
talvex_configure() {
  local dir="$1"
  shift
  cmake -S "$TALVEX_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
}

#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the simulator need, and nothing when
# they are all present. Shared by ./run and ./test.
set -euo pipefail

PACKAGES=(
  # tool chain
  build-essential cmake pkg-config clang ccache
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # simulator shell (and the fonts of the bezel picture and the dialogs)
  qt6-base-dev qt6-qpa-plugins libgl-dev fonts-dejavu-core fonts-dejavu-extra
  # database generator
  nlohmann-json3-dev
  # independent references and viewers used by the tests
  geographiclib-tools python3 python3-pil
  # window tests and ./run on a machine without a display
  xvfb xauth xdotool strace
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

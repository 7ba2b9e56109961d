#!/usr/bin/env bash
# Installs the Debian packages the project needs, skipping those present.
set -euo pipefail
PKGS=(build-essential cmake pkg-config clang libclang-rt-14-dev
      libgtest-dev libgmock-dev libbenchmark-dev
      libvorbisidec-dev libvorbis-dev libogg-dev
      espeak-ng libespeak-ng-dev libsndfile1-dev libsoxr-dev
      nlohmann-json3-dev libcli11-dev libexpat1-dev python3 time)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "deps.sh: missing packages (${missing[*]}); run as root or install sudo" >&2
      exit 1
    fi
    SUDO=(sudo)
  fi
  echo "installing: ${missing[*]}" >&2
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    "${missing[@]}" </dev/null
fi

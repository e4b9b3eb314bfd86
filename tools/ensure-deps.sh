#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the game need, only when some are missing.
# Quiet when everything is present. Sourced or run by ./run and ./test.
set -euo pipefail
pkgs=(
  cmake g++ pkg-config ninja-build
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev
  libcurl4-openssl-dev libjsoncpp-dev libcpp-httplib-dev libsqlite3-dev libpq-dev postgresql libpugixml-dev libboost-dev
  libsodium-dev
  libcairo2-dev libpango1.0-dev libvorbis-dev fonts-wqy-microhei
  openjdk-17-jdk-headless xvfb wrk nginx-light libssl-dev curl python3
  clang libclang-rt-14-dev clang-format
  chromium
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing missing packages: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq >/dev/null || true
"${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null

#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build and test the engine.
# The Debian packages are listed one a line in scripts/deps/*.txt, a file per
# concern ("#" starts a comment).
set -euo pipefail
cd "$(dirname "$0")"
need=()
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v g++ >/dev/null 2>&1 || need+=(g++)
command -v make >/dev/null 2>&1 || need+=(make)
for pkg in $(sed -e 's/#.*//' deps/*.txt | tr -s ' \t' '\n\n' | sort -u); do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "ok installed" || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  # env carries the setting through sudo, which drops the caller's environment.
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
fi

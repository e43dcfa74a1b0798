#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit tests (GoogleTest programs
# under Wine) and the end-to-end scenarios (the real Setup.exe under Wine, with real msiexec,
# wixl-built MSIs and windows on a private X server).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"
"$root/tools/build.sh"
cd "$root/build"
jobs=$(( $(nproc) > 8 ? 8 : $(nproc) ))
ctest --output-on-failure -j "$jobs" "$@"

#!/usr/bin/env bash
# Makes the pictures of docs/images/: each window of Setup.exe, shown for real under Wine on a
# private X server, cut to the window, and a sheet of the progress window in every language.
# Running it again gives the same windows and texts. Names given take only those pictures:
# tools/screenshots.sh installer-wait progress-languages
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"
"$root/tools/build.sh" >/dev/null
echo "Taking the pictures into docs/images/ ..."
python3 "$root/tools/screenshots.py" "$root/docs/images" "$@"

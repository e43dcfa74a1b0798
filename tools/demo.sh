#!/usr/bin/env bash
# Builds Setup.exe and runs it under Wine on the two example setup folders of examples/:
# "basic" skips a Windows Installer upgrade the machine does not need, installs a runtime
# program and the product's MSI and ends with 0; "failing" installs
# the MSI, then its add-in fails, the MSI is rolled back and the run ends with 1603.
# "mistakes" holds the mistakes people make in setup.ini: the checker names each of them,
# and Setup.exe ends with 1603. Each folder is explained by SetupCheck.exe before it runs.
# Prints each run's real exit code and its log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"
"$root/tools/build.sh" >/dev/null

build="$root/build"
export WINEPREFIX="$build/wine/demo"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d"
export TMPDIR="$build/wine/tmp"
mkdir -p "$TMPDIR"
if [ ! -f "$WINEPREFIX/.setup-ready" ]; then
    echo "Making the demo's Wine prefix in $WINEPREFIX (once) ..."
    rm -rf "$WINEPREFIX"
    wineboot -i </dev/null >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.setup-ready"
fi

winpath() { printf 'Z:%s' "$(realpath "$1" | tr '/' '\\')"; }
user=$(id -un)
temp="$WINEPREFIX/drive_c/users/$user/Temp"
suite_code="{A3C1E5F7-2B4D-4F6A-8C1E-3A5B7C9D1E2F}"

run_example() {
    local name=$1
    local folder="$build/demo/$name"
    rm -rf "$folder"
    mkdir -p "$folder"
    cp "$build/bin/Setup.exe" "$root/examples/$name/setup.ini" "$folder/"
    (cd "$root/examples/packages" && wixl -o "$folder/VantrelSuite.msi" VantrelSuite.wxs)
    cp "$root/examples/packages/suite-readme.txt" "$folder/"
    # The runtime and the add-in installers are stood in for by the project's test package
    # program: it writes down its command line and exits with the code that /exit: gives.
    cp "$build/testbin/TestPackage.exe" "$folder/runtime-setup.exe"
    cp "$build/testbin/TestPackage.exe" "$folder/addin-setup.exe"
    cp "$build/testbin/TestPackage.exe" "$folder/msi45-upgrade.exe"

    # Each example starts on a machine without the demo product.
    wine msiexec /x "$suite_code" /qn </dev/null >/dev/null 2>&1 || true
    rm -f "$temp/vantrel-demo-$name.log"

    echo "=== examples/$name: SetupCheck.exe explains the folder first"
    wine "$build/bin/SetupCheck.exe" "$(winpath "$folder/setup.ini")" </dev/null 2>/dev/null | tr -d '\r' \
        && echo "checker exit code: 0" || echo "checker exit code: $?"
    echo
    echo "=== examples/$name: Setup.exe in $folder"
    SETUP_LAUNCH_COMMAND="\"$(winpath "$folder/Setup.exe")\"" \
    SETUP_LAUNCH_RESULT="$(winpath "$folder/exit-code.txt")" \
        wine "$build/testbin/Launch.exe" </dev/null >/dev/null 2>&1 || true
    echo "exit code: $(cat "$folder/exit-code.txt")"
    echo "log ($temp/vantrel-demo-$name.log):"
    iconv -f UTF-16LE -t UTF-8 "$temp/vantrel-demo-$name.log" | tr -d '\r'
    if [ -e "$WINEPREFIX/drive_c/Program Files (x86)/Vantrel Demo Suite/readme.txt" ]; then
        echo "the demo product is installed"
    else
        echo "the demo product is not installed"
    fi
    echo
}

run_example basic
run_example failing
run_example mistakes
wineserver -k || true

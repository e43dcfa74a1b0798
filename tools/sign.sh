#!/usr/bin/env bash
# Signs built programs with Authenticode (SHA-256), in place:
#   tools/sign.sh build/bin/Setup.exe build/bin/SetupCheck.exe
#
# The certificate and its key come from the environment only, never from a file of the build:
#   SETUP_SIGN_PKCS12         a PKCS#12 file (.pfx, .p12) holding the certificate, its chain and key
#   SETUP_SIGN_CERT           or: the PEM certificate (the signer first, then its intermediates) ...
#   SETUP_SIGN_KEY            ... and the PEM private key
#   SETUP_SIGN_PASSWORD       the password of the PKCS#12 file or of the key, when it has one
#   SETUP_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamp server; without it the signature has no time
#                             stamp and stops being valid when the certificate expires
#
# The password reaches osslsigncode through a pipe on its standard input, so it is in no command
# line (which any user of the machine can read in the process list), in no file, and not in the
# environment of osslsigncode. A file is replaced only when its signing succeeded: a time stamp
# that cannot be had fails the signing instead of leaving an unstamped program.
set -euo pipefail

fail() {
  echo "sign.sh: $*" >&2
  exit 1
}

# Taken into the script and out of the environment that the signing tool inherits.
password=${SETUP_SIGN_PASSWORD-}
unset SETUP_SIGN_PASSWORD

[ $# -gt 0 ] || fail "usage: sign.sh FILE... (the certificate and key from SETUP_SIGN_* variables)"
command -v osslsigncode >/dev/null || fail "osslsigncode is missing (bash tools/install-deps.sh)"

pkcs12=${SETUP_SIGN_PKCS12-}
cert=${SETUP_SIGN_CERT-}
key=${SETUP_SIGN_KEY-}
if [ -n "$pkcs12" ]; then
  [ -z "$cert$key" ] || fail "set either SETUP_SIGN_PKCS12 or SETUP_SIGN_CERT with SETUP_SIGN_KEY, not both"
  [ -f "$pkcs12" ] || fail "SETUP_SIGN_PKCS12: no file $pkcs12"
  credentials=(-pkcs12 "$pkcs12")
elif [ -n "$cert" ] || [ -n "$key" ]; then
  [ -n "$cert" ] && [ -n "$key" ] || fail "SETUP_SIGN_CERT and SETUP_SIGN_KEY go together"
  [ -f "$cert" ] || fail "SETUP_SIGN_CERT: no file $cert"
  [ -f "$key" ] || fail "SETUP_SIGN_KEY: no file $key"
  credentials=(-certs "$cert" -key "$key")
else
  fail "nothing to sign with: set SETUP_SIGN_PKCS12, or SETUP_SIGN_CERT and SETUP_SIGN_KEY"
fi

options=(-h sha256)
if [ -n "${SETUP_SIGN_TIMESTAMP_URL-}" ]; then
  options+=(-ts "$SETUP_SIGN_TIMESTAMP_URL")
fi

for file in "$@"; do
  [ -f "$file" ] || fail "no file $file"
done

work=
cleanup() {
  if [ -n "$work" ]; then rm -rf -- "$work"; fi
}
trap cleanup EXIT

for file in "$@"; do
  # The signed copy is made beside the file, so that the final move is a rename on one file
  # system and a failed signing leaves the file as it was.
  work=$(mktemp -d "$(dirname -- "$file")/.sign.XXXXXX")
  signed=$work/$(basename -- "$file")
  status=0
  # The tool runs in a session of its own, without a terminal: a key that needs a password
  # it was not given fails at once instead of asking on the terminal (a build would hang).
  if [ -n "$password" ]; then
    # printf is the shell's own: the password is in no process's arguments.
    output=$(printf '%s' "$password" | setsid -w osslsigncode sign "${credentials[@]}" \
             -readpass - "${options[@]}" -in "$file" -out "$signed" 2>&1) || status=$?
  else
    output=$(setsid -w osslsigncode sign "${credentials[@]}" "${options[@]}" \
             -in "$file" -out "$signed" </dev/null 2>&1) || status=$?
  fi
  if [ "$status" -ne 0 ] || [ ! -s "$signed" ]; then
    printf '%s\n' "$output" >&2
    fail "signing $file failed; the file is left as it was"
  fi
  chmod --reference="$file" -- "$signed"
  mv -f -- "$signed" "$file"
  rm -rf -- "$work"
  work=
  if [ -n "${SETUP_SIGN_TIMESTAMP_URL-}" ]; then
    echo "Signed $file (SHA-256, time stamp from $SETUP_SIGN_TIMESTAMP_URL)"
  else
    echo "Signed $file (SHA-256, no time stamp)"
  fi
done

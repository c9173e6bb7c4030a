#!/usr/bin/env bash
# An installer with both keys and a release whose options were changed in the
# database (`qor-settings set`) after its publisher signed and countersigned
# them: each is refused before any fetch (release_refusal.bash).
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/release_refusal.bash"
refuse_each \
  "version|settings_set PsVersion 9.9.9" \
  "address|settings_set PsVersionNewURL http://127.0.0.1:$package_port/file/QorSetup.zip?x" \
  "must|settings_set PsVersionMust 0" \
  "digest|settings_set PsVersionSHA256 ${digest^^}" \
  "size|settings_set PsVersionSize 1" \
  "serial|settings_set PsVersionSerial 99" \
  "expiry|settings_set PsVersionExpires 2099-01-01T00:00:00Z"
echo ok

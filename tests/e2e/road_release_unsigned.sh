#!/usr/bin/env bash
# An installer with both keys and a release its publisher did not sign and
# countersign: no signature, a signature by another key or by the online
# timestamp key alone; a timestamp that is missing or by the release key; or
# a timestamp that expired long ago. Each is refused before any fetch
# (release_refusal.bash).
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/release_refusal.bash"
refuse_each \
  "expired|settings_set PsVersionExpires 2020-01-01T00:00:00Z; sign_release" \
  "no signature|settings_set PsVersionSignature ''" \
  "no timestamp|settings_set PsVersionTimestamp ''" \
  "another key|sign_release $work/other.key" \
  "the timestamp key alone|sign_release $timestamp_key" \
  "a timestamp by the release key|sign_release $release_key $release_key"
echo ok

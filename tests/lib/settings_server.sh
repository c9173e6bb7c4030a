# Starts and stops real qor-settings servers for scenario scripts (sourced).
#
#   start_settings_server DIR [KEYS [PORT PASSWORD]]
#                                a server on 127.0.0.1 with its database DIR/options.db, answering the
#                                installer's keys and the comma-separated KEYS, on a port it chose and
#                                with a password of its own unless PORT and PASSWORD are given;
#                                sets settings_port, settings_pid, settings_db, settings_password and
#                                settings_json (the installer's settings resource pointing at it)
#   settings_set KEY VALUE       stores an option in that database
#   settings_get KEY             prints its value (nothing when there is none)
#   stop_settings_server         SIGTERM, then waits
. "$(dirname "${BASH_SOURCE[0]}")/wait_for_port.bash"
qor_native_build=${QOR_NATIVE_BUILD_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build/native}
qor_settings="$qor_native_build/qor-settings"
settings_pid=

start_settings_server() {
  local dir=$1 readable=${2:-} port=${3:-0}
  mkdir -p "$dir"
  settings_db="$dir/options.db"
  settings_password=${4:-pw-$RANDOM$RANDOM}
  printf 'password = %s\nreadable = %s\n' "$settings_password" "$readable" >"$dir/qor-settings.conf"
  chmod 600 "$dir/qor-settings.conf"
  "$qor_settings" serve --listen "127.0.0.1:$port" --db "$settings_db" --config "$dir/qor-settings.conf" \
    >"$dir/server.out" 2>"$dir/server.err" &
  settings_pid=$!
  settings_port=$(wait_for_port "$dir/server.out" "$settings_pid") || { cat "$dir/server.err" >&2; return 1; }
  settings_json="$dir/settings.json"
  settings_json_for "$settings_port" "$settings_password" >"$settings_json"
}

# The installer's settings resource for a server on 127.0.0.1 (receive time-out
# optional, in ms; the release and timestamp public key files optional, none:
# the installer refuses every release).
settings_json_for() {
  local port=$1 password=$2 receive=${3:-30000} key= timestamp_key=
  [ -n "${4:-}" ] && key=$(awk '{ printf "%s\\n", $0 }' "$4")
  [ -n "${5:-}" ] && timestamp_key=$(awk '{ printf "%s\\n", $0 }' "$5")
  cat <<JSON
{"host": "127.0.0.1", "port": $port, "protocol": "http", "context": "datasnap/", "user": "system",
 "password": "$password", "connectTimeoutMs": 15000, "sendTimeoutMs": 15000, "receiveTimeoutMs": $receive,
 "urlInfoAbout": "https://www.zomo.example/", "releasePublicKey": "$key", "timestampPublicKey": "$timestamp_key"}
JSON
}

settings_set() { "$qor_settings" set "$1" "$2" --db "$settings_db" >/dev/null; }
# The stored value, empty when there is none.
settings_get() { "$qor_settings" get "$1" --db "$settings_db" 2>/dev/null || true; }

stop_settings_server() {
  if [ -n "$settings_pid" ] && kill -0 "$settings_pid" 2>/dev/null; then
    kill -TERM "$settings_pid"
    wait "$settings_pid" 2>/dev/null || true
  fi
  settings_pid=
}

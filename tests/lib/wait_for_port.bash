# wait_for_port FILE PID [SECONDS]: a server started in the background with
# its output in FILE prints the port it listens on as its first line; prints
# that port once it is there. Fails (returns 1) when the process PID ends
# first, or after SECONDS (10).
wait_for_port() {
  local file=$1 pid=$2 deadline=$((SECONDS + ${3:-10})) port
  while :; do
    port=$(head -n1 "$file" 2>/dev/null || true)
    if [ -n "$port" ]; then
      echo "$port"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || return 1
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.02
  done
}

#!/usr/bin/env bash
# What a node's loss costs the program on a three-node RabbitMQ cluster with every queue a quorum queue (outbox,
# inbox, success, failure and dsn declared quorum beforehand; the delayed and parking queues are quorum by default).
# Three nodes k1..k3@localhost (heartbeat 10 s) join in a cluster inside a private network namespace, each with its
# data under a temporary directory that goes at the end; the program runs under a loop that starts it again a second
# after it ends, with "rabbitmq-address" listing the three nodes, and delivers to smtp-sink on 127.0.0.11 (d1.test,
# named by dnsmasq on 127.0.0.80). A publisher puts RATE records a second into the outbox, with confirms, through a
# node the scenario leaves alone (it moves to the next one when its own fails). For each scenario it reports records
# published (confirmed) and lost (confirmed, never delivered), duplicates, the longest gap between deliveries, the
# time from each node's return to the next delivery, and what any queue holds at the end:
#   leader   the node holding the outbox's leader killed (SIGKILL) for 20 s, the program on another node
#   own      the program's own node killed for 20 s, twice (the second time the node it moved to)
#   cut      a silent cut (CUT seconds, 30 by default) between the program and its node: the program reaches its
#            first node through a proxy here that, during the cut, forwards nothing, closes nothing and drops new
#            connections' SYN (as a DROP rule would); the cluster is left whole
#   hung     the same cut, but the proxy accepts new connections and never answers them (a node that hangs; not
#            in the default run)
#   cluster  the whole cluster stopped (rabbitmqctl stop on each node at once) for 20 s and started again
#   bench/rabbitmq/cluster-nodeloss.sh [PROGRAM [SCENARIO...]]
# PROGRAM is the built kestrom (build/test/src/application/kestrom); RATE (100) sets the publisher's pace;
# KESTROM_CLUSTER_LOGS names a directory that keeps the program's log of each scenario. A
# measurement, not a test: it needs root (the namespace) and takes about ten minutes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
if [ -z "${KESTROM_CLUSTER_NS:-}" ]; then
    exec env KESTROM_CLUSTER_NS=1 unshare -n -- "$0" "$@"
fi
program=$(realpath "${1:-build/test/src/application/kestrom}")
shift || true
scenarios=("$@")
[ ${#scenarios[@]} -gt 0 ] || scenarios=(leader own cut cluster)
rate=${RATE:-100}
cut=${CUT:-30}
helper="/usr/bin/python3 $here/cluster-nodeloss.py"
sbin=$(ls -d /usr/lib/rabbitmq/lib/rabbitmq_server-*/sbin | sort -V | tail -n 1)
epmd=$(command -v epmd || ls /usr/lib/erlang/erts-*/bin/epmd | tail -n 1)
dir=$(mktemp -d /tmp/kestrom-cluster-XXXXXX)
pids=()

cleanup() {
    touch "$dir/stop" 2>/dev/null || true
    [ -s "$dir/program.pid" ] && kill -KILL "$(cat "$dir/program.pid")" 2>/dev/null || true
    for n in 1 2 3; do [ -s "$dir/k$n/beam.pid" ] && kill -KILL "$(cat "$dir/k$n/beam.pid")" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT

amqp() { echo $((5600 + $1)); }
export HOME="$dir/home" RABBITMQ_CONF_ENV_FILE=/dev/null ERL_EPMD_ADDRESS=127.0.0.1
export RABBITMQ_CTL_ERL_ARGS="+S 1:1 +sbwt none +sbwtdcpu none +sbwtdio none"
export RABBITMQ_SERVER_ADDITIONAL_ERL_ARGS="+sbwt none +sbwtdcpu none +sbwtdio none"
ctl() { local n=$1; shift; "$sbin/rabbitmqctl" -q -n "k$n@localhost" "$@"; }
answers() { (exec 3<>"/dev/tcp/127.0.0.1/$(amqp "$1")") 2>/dev/null; }
stamp() { date +%s.%N; }

start_node() {
    local n=$1 d="$dir/k$1"
    mkdir -p "$d/mnesia" "$d/log"
    echo "[]." > "$d/enabled_plugins"
    cat > "$d/rabbitmq.conf" <<CONF
listeners.tcp.1 = 127.0.0.1:$(amqp "$n")
heartbeat = 10
distribution.listener.interface = 127.0.0.1
log.file.level = warning
log.console = false
CONF
    rm -f "$d/beam.pid"
    RABBITMQ_NODENAME="k$n@localhost" RABBITMQ_NODE_IP_ADDRESS=127.0.0.1 RABBITMQ_NODE_PORT=$(amqp "$n") \
        RABBITMQ_DIST_PORT=$((25600 + n)) RABBITMQ_MNESIA_BASE="$d/mnesia" RABBITMQ_LOG_BASE="$d/log" \
        RABBITMQ_PID_FILE="$d/beam.pid" RABBITMQ_CONFIG_FILE="$d/rabbitmq.conf" \
        RABBITMQ_ENABLED_PLUGINS_FILE="$d/enabled_plugins" RABBITMQ_ADVANCED_CONFIG_FILE="$d/advanced.config" \
        setsid "$sbin/rabbitmq-server" </dev/null >>"$d/log/server.out" 2>&1 &
    pids+=($!)
}
# until its AMQP listener answers
await_node() {
    local n=$1 deadline=$((SECONDS + 300))
    until [ -s "$dir/k$n/beam.pid" ] && answers "$n"; do
        [ "$SECONDS" -lt "$deadline" ] || { echo "node k$n did not start" >&2; tail "$dir/k$n/log/server.out" >&2; exit 1; }
        sleep 0.1
    done
}
kill_node() { kill -KILL "$(cat "$dir/k$1/beam.pid")"; rm -f "$dir/k$1/beam.pid"; }

ip link set lo up
for address in 127.0.0.2 127.0.0.3 127.0.0.4 127.0.0.5 127.0.0.11 127.0.0.80; do ip addr add "$address/8" dev lo; done
mkdir -p "$dir/home" "$dir/sink" "$dir/dns"
head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n' > "$dir/home/.erlang.cookie"
chmod 400 "$dir/home/.erlang.cookie"
"$source_dir/tests/fixtures/e2e-dns" "$dir/dns" >/dev/null
/usr/sbin/dnsmasq --keep-in-foreground --user=root --pid-file= "--conf-file=$dir/dns/dnsmasq.conf" \
    >"$dir/dns/dnsmasq.out" 2>&1 &
pids+=($!)
/usr/sbin/smtp-sink -u root -h mx1.test -d "$dir/sink/%H%M%S." 127.0.0.11:25 256 >"$dir/sink.log" 2>&1 &
pids+=($!)
"$epmd" -port 4369 >"$dir/epmd.log" 2>&1 &
pids+=($!)

for n in 1 2 3; do start_node "$n"; done
for n in 1 2 3; do await_node "$n"; ctl "$n" await_startup >/dev/null; done
for n in 2 3; do
    ctl "$n" stop_app >/dev/null
    ctl "$n" join_cluster k1@localhost >/dev/null
    ctl "$n" start_app >/dev/null
done
echo "cluster: $(ctl 1 cluster_status --formatter json | /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["running_nodes"])')"

# shellcheck disable=SC2054 # the commas are those of a list setting
options=(--ignore-global-config --application-log=stderr "--database=sqlite://$dir/settings.sqlite"
    "--lock=$dir/kestrom.pid" --server-id=1 "--storage-address=dir://$dir/store" --loopback
    --rabbitmq-persistent=true --rabbitmq-durable=true --rabbitmq-outbox=outbox --rabbitmq-inbox=inbox
    --rabbitmq-success=success --rabbitmq-failure=failure --rabbitmq-dsn=dsn
    --smtp-default-ips=127.0.0.2,127.0.0.3,127.0.0.4,127.0.0.5 --dns-nameserver=127.0.0.80 --dns-timeout=1
    --dns-attempts=2 --smtp-ip=127.0.0.1 --smtp-port=2525 --smtp-secure-port= --www-ip=127.0.0.1 --www-port=8485
    "--www-dir=$dir/www/")
for log in send received download www; do options+=("--$log-log=$dir/$log.log" "--$log-bin-log=$dir/$log.bin"); done
export ASAN_OPTIONS=detect_leaks=0
# the settings' tables, made by a start that ends at the broker check
"$program" "${options[@]}" --rabbitmq-address=amqp://127.0.0.1:9/ --cluster-address=amqp://127.0.0.1:9/ \
    >"$dir/tables.log" 2>&1 || true

url() { echo "amqp://guest:guest@127.0.0.1:$1/"; }
# the queues of a run, made anew through node N (a quorum queue's first leader is the node that declares it)
fresh_queues() {
    local n=$1
    for q in outbox inbox success failure dsn; do ctl "$n" delete_queue "$q" >/dev/null 2>&1 || true; done
    /usr/bin/python3 "$source_dir/tests/fixtures/e2e-amqp.py" quorum "$(url "$(amqp "$n")")" outbox inbox success \
        failure dsn
}
leader_of() { ctl "$1" list_queues name leader --formatter json | /usr/bin/python3 -c \
    'import json,sys; print([q["leader"] for q in json.load(sys.stdin) if q["name"]=="outbox"][0].split("@")[0][1:])'; }
start_loop() {
    local addresses=$1
    rm -f "$dir/stop" "$dir/ends" "$dir/program.log"
    (
        while [ ! -e "$dir/stop" ]; do
            "$program" "${options[@]}" "--rabbitmq-address=$addresses" >>"$dir/program.log" 2>&1 &
            echo $! > "$dir/program.pid"
            status=0
            wait $! || status=$?
            echo "$(stamp) $status" >> "$dir/ends"
            [ -e "$dir/stop" ] || sleep 1
        done
    ) &
    loop=$!
}
stop_loop() {
    touch "$dir/stop"
    kill -TERM "$(cat "$dir/program.pid")" 2>/dev/null || true
    wait "$loop" 2>/dev/null || true
}
# the node (1..3) the running program is connected to, by its connections' peer port
program_node() {
    local pid port
    pid=$(cat "$dir/program.pid")
    port=$(ss -tnpH state established | grep "pid=$pid," | awk '{print $4}' | grep -oE ':5[67]0[1-3]$' |
        sort | uniq -c | sort -rn | head -n 1 | awk '{print $2}' | tr -d :)
    # the cut's proxy (57NN) stands for node NN
    [ -n "$port" ] && echo $((port % 100))
}
delivered() { ls "$dir/sink" | wc -l; }
wait_program_node() {
    local deadline=$((SECONDS + 60)) node=""
    until node=$(program_node) && [ -n "$node" ]; do
        [ "$SECONDS" -lt "$deadline" ] || { echo "the program did not connect" >&2; tail "$dir/program.log" >&2; exit 1; }
        sleep 0.2
    done
    echo "$node"
}
# until every confirmed record has been delivered and the publisher is done, bounded
drain() {
    local deadline=$((SECONDS + $1))
    while [ "$SECONDS" -lt "$deadline" ]; do
        if ! kill -0 "$publisher" 2>/dev/null &&
            $helper analyse "$dir/published" "$dir/sink" "$dir/events" | grep -q '"lost": 0,'; then
            break
        fi
        sleep 2
    done
    sleep 5
}
report() {
    local name=$1 live=$2
    stop_loop
    echo "--- $name"
    echo "program ends: $(wc -l < "$dir/ends")"
    echo "queues at the end (name, ready, unacknowledged), through k$live:"
    ctl "$live" list_queues name messages_ready messages_unacknowledged | grep -vE '^(success|failure)\s' |
        awk -F '\t' '$2 != 0 || $3 != 0 || $1 == "outbox"' || true
    ctl "$live" list_queues name messages | grep -E '^(success|failure)\s' || true
    $helper analyse "$dir/published" "$dir/sink" "$dir/events"
    cat "$dir/events"
    echo "program exits: $(awk '{print $2}' "$dir/ends" | sort | uniq -c | tr '\n' ' ')"
    if [ -n "${KESTROM_CLUSTER_LOGS:-}" ]; then
        mkdir -p "$KESTROM_CLUSTER_LOGS"
        cp "$dir/program.log" "$KESTROM_CLUSTER_LOGS/$scenario.log"
    fi
}
begin() {
    local publish_ports=$1 count=$2
    rm -rf "$dir/sink"/* "$dir/published" "$dir/events"
    : > "$dir/published"
    : > "$dir/events"
    $helper publish "$publish_ports" "$rate" "$count" "$dir/published" &
    publisher=$!
    pids+=("$publisher")
}
event() { echo "$1 $(stamp) ${2:-}" >> "$dir/events"; }

scenario_leader() {
    # outbox leader on k1, the program on k2
    fresh_queues 1
    local leader
    leader=$(leader_of 1)
    start_loop "$(url 5602),$(url 5603),$(url 5601)"
    wait_program_node >/dev/null
    echo "outbox leader: k$leader, program on k$(program_node)"
    begin "5603,5602" $((rate * 60))
    sleep 15
    event kill "k$leader"
    kill_node "$leader"
    sleep 20
    event start "k$leader"
    start_node "$leader"
    await_node "$leader"
    event back "k$leader"
    echo "outbox leader after: k$(leader_of 2)"
    drain 240
    report "leader: the outbox's leader node killed for 20 s, the program on another node" 2
}

scenario_own() {
    fresh_queues 3
    start_loop "$(url 5601),$(url 5602),$(url 5603)"
    begin "5603,5602,5601" $((rate * 90))
    local round node
    for round in 1 2; do
        node=$(wait_program_node)
        sleep 15
        echo "round $round: program on k$node, outbox leader k$(leader_of 3)"
        event kill "k$node"
        kill_node "$node"
        sleep 20
        event start "k$node"
        start_node "$node"
        await_node "$node"
        event back "k$node"
    done
    drain 240
    report "own: the program's own node killed for 20 s, twice" 3
}

# cut_with MODE NAME: the cut, with new connections dropped ("drop") or accepted and left unanswered ("hold")
cut_with() {
    fresh_queues 2
    rm -f "$dir/cut"
    $helper proxy 5701 5601 "$dir/cut" "$1" &
    local proxy=$!
    pids+=("$proxy")
    sleep 0.5
    start_loop "$(url 5701),$(url 5602),$(url 5603)"
    wait_program_node >/dev/null
    begin "5603,5602" $((rate * (cut + 40)))
    sleep 15
    event cut k1
    touch "$dir/cut"
    sleep "$cut"
    rm -f "$dir/cut"
    event back k1
    drain 240
    kill -KILL "$proxy" 2>/dev/null || true
    report "$2" 2
}
scenario_cut() { cut_with drop "cut: $cut s silent cut between the program and its node, new connections dropped"; }
scenario_hung() { cut_with hold "hung: $cut s silent cut, new connections accepted and never answered"; }

scenario_cluster() {
    fresh_queues 1
    start_loop "$(url 5601),$(url 5602),$(url 5603)"
    wait_program_node >/dev/null
    begin "5601,5602,5603" $((rate * 70))
    sleep 15
    event stop all
    for n in 1 2 3; do ctl "$n" stop >/dev/null & done
    for n in 1 2 3; do
        while [ -s "$dir/k$n/beam.pid" ] && kill -0 "$(cat "$dir/k$n/beam.pid")" 2>/dev/null; do sleep 0.1; done
    done
    event stopped all
    sleep 20
    event start all
    for n in 1 2 3; do start_node "$n"; done
    for n in 1 2 3; do await_node "$n"; done
    event back all
    drain 300
    report "cluster: the whole cluster stopped for 20 s and started again" 1
}

for scenario in "${scenarios[@]}"; do
    echo "=== $scenario ($(date -u +%T))"
    "scenario_$scenario"
done

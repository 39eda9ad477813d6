# A one-node Slurm cluster on loopback for tests, in a private folder: munge,
# slurmctld and slurmd started by the test and stopped by it. Source this file:
#
#   . tests/cluster/slurm_cluster.sh
#   cluster_up "$dir" || exit 1      # exports SLURM_CONF
#   sbatch --wait --array=0-3 ...
#   cluster_down "$dir"
#
# Nothing is written outside the folder. Runs as root or as any user (then
# every daemon and job run as that user).

# The commands a cluster needs; prints the missing ones.
cluster_missing() {
  local c missing=""
  for c in munged slurmctld slurmd sbatch squeue sinfo scontrol; do
    command -v "$c" >/dev/null 2>&1 || [ -x "/usr/sbin/$c" ] || missing="$missing $c"
  done
  echo "${missing# }"
}

# Whether TCP port $1 is free on this machine (nothing listens on it).
_cluster_port_free() {
  local hex
  hex=$(printf ':%04X ' "$1")
  ! grep -qi "$hex" /proc/net/tcp /proc/net/tcp6 2>/dev/null
}

# Two free ports, from a random start so that tests running side by side
# rarely meet.
_cluster_ports() {
  local port=$((20000 + (RANDOM * 32768 + RANDOM) % 30000)) found=()
  while [ ${#found[@]} -lt 2 ]; do
    _cluster_port_free "$port" && found+=("$port")
    port=$((port + 1))
  done
  echo "${found[@]}"
}

# Whether the process in pid file $1 still runs (a zombie counts as ended).
_cluster_running() {
  local pid state
  pid=$(cat "$1" 2>/dev/null) || return 1
  [ -n "$pid" ] || return 1
  state=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -c1) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

_cluster_log_tail() {
  local f
  for f in "$1"/log/*.log "$1"/munge/log; do
    [ -f "$f" ] && { echo "--- $f"; tail -n 15 "$f"; }
  done >&2
}

_cluster_path() {
  PATH="$PATH:/usr/sbin:/sbin"
  export PATH
}

# cluster_up DIR: writes the key and configuration under DIR, starts the
# daemons and waits until the node is idle. Exports SLURM_CONF.
cluster_up() {
  local dir=$1 user cpus ports ctld_port d_port i state
  _cluster_path
  user=$(id -un)
  cpus=$(nproc)
  mkdir -p "$dir"/munge "$dir"/munge-key "$dir"/spool/ctld "$dir"/spool/d "$dir"/log || return 1
  # munged wants its socket's folders open to all and its key private.
  chmod 755 "$dir" "$dir/munge"
  chmod 700 "$dir/munge-key"
  head -c 128 /dev/urandom >"$dir/munge-key/munge.key"
  chmod 600 "$dir/munge-key/munge.key"
  munged --key-file="$dir/munge-key/munge.key" --socket="$dir/munge/sock" \
    --pid-file="$dir/munge/pid" --seed-file="$dir/munge/seed" --log-file="$dir/munge/log" ||
    { _cluster_log_tail "$dir"; return 1; }

  for attempt in 1 2 3; do
    read -r ctld_port d_port <<<"$(_cluster_ports)"
    cat >"$dir/slurm.conf" <<CONF
ClusterName=qsxtest
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$d_port
SlurmUser=$user
SlurmdUser=$user
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/sock
StateSaveLocation=$dir/spool/ctld
SlurmdSpoolDir=$dir/spool/d
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
SlurmctldDebug=info
SlurmdDebug=info
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SwitchType=switch/none
MpiDefault=none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SchedulerParameters=sched_interval=1
MessageTimeout=10
InactiveLimit=0
KillWait=5
NodeName=localhost NodeHostname=localhost NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=1000 State=UNKNOWN
PartitionName=test Nodes=localhost Default=YES MaxTime=INFINITE State=UP
CONF
    # Processes are tracked through /proc and tasks are not bound (linuxproc,
    # task/none), so the cluster needs no cgroups: in a container without
    # /sys/fs/cgroup too. slurmd loads a cgroup plugin all the same; the v1
    # plugin starts without touching a cgroup until asked for one, which
    # nothing here does.
    printf 'CgroupPlugin=cgroup/v1\nCgroupMountpoint=%s\n' "$dir/cgroup" >"$dir/cgroup.conf"
    export SLURM_CONF="$dir/slurm.conf"
    slurmctld -f "$SLURM_CONF" && slurmd -f "$SLURM_CONF" -N localhost || {
      _cluster_log_tail "$dir"
      return 1
    }
    # Up when the node reports idle; a port taken between the look and the
    # start shows as a daemon that ended.
    for i in $(seq 1 100); do
      state=$(sinfo -h -o %t 2>/dev/null)
      [ "$state" = idle ] && return 0
      if ! _cluster_running "$dir/slurmctld.pid" || ! _cluster_running "$dir/slurmd.pid"; then
        break
      fi
      sleep 0.2
    done
    echo "cluster_up: node not idle (state '${state:-none}'), attempt $attempt" >&2
    _cluster_log_tail "$dir"
    _cluster_stop_slurm "$dir"
  done
  return 1
}

_cluster_stop_slurm() {
  local dir=$1 f i
  # A client asks a controller that is gone for MessageTimeout seconds: ask only a running one.
  if ! _cluster_running "$dir/slurmctld.pid"; then
    for f in "$dir/slurmd.pid"; do
      _cluster_running "$f" && kill -9 "$(cat "$f")" 2>/dev/null
    done
    rm -f "$dir/slurmctld.pid" "$dir/slurmd.pid"
    return 0
  fi
  # Jobs still running are cancelled first, so that no job process outlives the cluster.
  scancel -u "$(id -un)" >/dev/null 2>&1
  for i in $(seq 1 50); do
    [ -z "$(squeue -h -u "$(id -un)" 2>/dev/null)" ] && break
    sleep 0.1
  done
  scontrol shutdown >/dev/null 2>&1
  for i in $(seq 1 50); do
    _cluster_running "$dir/slurmctld.pid" || _cluster_running "$dir/slurmd.pid" || break
    sleep 0.1
  done
  # What did not stop by itself is ended.
  for f in "$dir/slurmctld.pid" "$dir/slurmd.pid"; do
    _cluster_running "$f" && kill -9 "$(cat "$f")" 2>/dev/null
  done
  rm -f "$dir/slurmctld.pid" "$dir/slurmd.pid"
}

# cluster_down DIR: stops every daemon cluster_up started.
cluster_down() {
  local dir=$1 i
  _cluster_path
  [ -f "$dir/slurm.conf" ] && SLURM_CONF="$dir/slurm.conf" _cluster_stop_slurm "$dir"
  if _cluster_running "$dir/munge/pid"; then
    kill "$(cat "$dir/munge/pid")" 2>/dev/null
    for i in $(seq 1 50); do
      _cluster_running "$dir/munge/pid" || break
      sleep 0.1
    done
  fi
  return 0
}

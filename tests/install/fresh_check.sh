#!/usr/bin/env bash
# The README's set-up on a new Debian 12 (bookworm) root, as a new user meets
# it: debootstrap makes the root, the checkout is copied in, and the commands
# of the README run inside it exactly as written, as root, each timed. Then
# the package `make deb` wrote is installed with apt-get on a second new root,
# where it must bring the fonts and draw slide 10 of the example show as the
# build tree does.
#
#   bash tests/install/fresh_check.sh        (as root; `make fresh-check`)
#
# The roots are what a container gives: a root that is a mount point, /proc,
# /sys (without cgroups), /dev with its own /dev/pts and /dev/shm, and a
# policy-rc.d that keeps the packages' daemons from starting at installation
# (nothing boots them). The
# egress of this machine trusts its own certificate authorities: they are
# copied into the roots (NODE_EXTRA_CA_CERTS for npm).
#
# Settings, in the environment:
#   FRESH_CACHE  kept between runs: the debootstrap tarball, the downloaded
#                packages, npm's cache (/var/cache/qsx-fresh-check)
#   FRESH_WORK   where the roots and the logs of a run go (a new folder
#                under /var/tmp); the roots are removed at the end
#   FRESH_CPUS   the CPUs the README's steps run on, as taskset takes them
#                (all by default); `nproc` inside counts only these
#   FRESH_KEEP   1: keep the roots
#   FRESH_MIRROR the Debian mirror (the first one this machine's apt uses)
set -euo pipefail

src=$(cd "$(dirname "$0")/../.." && pwd)
cache=${FRESH_CACHE:-/var/cache/qsx-fresh-check}
suite=bookworm
tarball=$cache/debootstrap-$suite-amd64.tar.gz

say() { printf '%s\n' "$*"; }
die() {
  say "fresh-check: $*" >&2
  exit 1
}

# The mirror apt uses on this machine (deb822 sources first, then one-line).
host_mirror() {
  local uri
  uri=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1)
  [ -n "$uri" ] || uri=$(sed -n 's/^deb \(\[[^]]*\] \)\?\([^ ]*\) .*/\2/p' /etc/apt/sources.list \
                         /etc/apt/sources.list.d/*.list 2>/dev/null | head -n 1)
  echo "${uri:-http://deb.debian.org/debian}"
}

# Seconds since $1 (date +%s.%N), to a tenth.
since() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }'; }

if [ "${1:-}" != --inside ]; then
  [ "$(id -u)" = 0 ] || die "run as root (debootstrap, chroot and mounts need it)"
  for c in debootstrap chroot unshare taskset git tar cmp; do
    command -v "$c" >/dev/null || die "needs $c"
  done
  # A mount namespace of its own: every mount of the run goes with it.
  exec unshare --mount --propagation private -- bash "$0" --inside "$@"
fi

mirror=${FRESH_MIRROR:-$(host_mirror)}
work=${FRESH_WORK:-$(mktemp -d /var/tmp/qsx-fresh-check.XXXXXX)}
mkdir -p "$cache/archives/partial" "$cache/npm" "$work/logs"
roots=()

# Ends what still runs inside a root (by its process id), then removes the
# roots unless they are to be kept.
cleanup() {
  local root pid link
  for root in "${roots[@]}"; do
    for link in /proc/[0-9]*/root; do
      pid=${link#/proc/}
      pid=${pid%/root}
      [ "$(readlink "$link" 2>/dev/null)" = "$root" ] && kill -9 "$pid" 2>/dev/null
    done
  done
  for root in "${roots[@]}"; do
    for m in dev/shm dev/pts dev sys proc var/cache/apt/archives root/.npm ""; do
      umount -l "$root/$m" 2>/dev/null || true
    done
    [ "${FRESH_KEEP:-0}" = 1 ] || rm -rf --one-file-system "$root"
  done
}
trap cleanup EXIT

# Times one step: prints it, runs it with its output in a log, prints the
# time and the last line (or the last lines when it failed).
step() {
  local name=$1 log
  shift
  log="$work/logs/$(printf '%02d' $((${#timings[@]} + 1)))-${name//[^A-Za-z0-9]/_}.log"
  say "== $name"
  local start status=0 pid
  start=$(date +%s.%N)
  # In the background so that -e holds inside it (it does not in a test's
  # context); mounts it makes stay in this namespace.
  "$@" >"$log" 2>&1 </dev/null &
  pid=$!
  wait "$pid" || status=$?
  local took
  took=$(since "$start")
  timings+=("$(printf '%8s s  %s' "$took" "$name")")
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    say "== $name: FAILED (exit status $status) after $took s; the whole output: $log"
    report
    exit 1
  fi
  say "   $(grep -v '^[[:space:]]*$' "$log" | tail -n 1 | cut -c1-400)"
  say "   ($took s)"
}
timings=()
report() {
  say ""
  say "fresh-check step times (${cpus_note}):"
  printf '%s\n' "${timings[@]}"
}

# A new root from the cached tarball, set up as a container would be.
new_root() {
  local root=$1
  debootstrap --unpack-tarball="$tarball" "$suite" "$root" "$mirror"
  # This machine's apt sources (the same mirror and suites), and its trust in
  # a dated snapshot, whose Release files are past their Valid-Until.
  if compgen -G '/etc/apt/sources.list.d/*.sources' >/dev/null; then
    rm -f "$root/etc/apt/sources.list"
    cp /etc/apt/sources.list.d/*.sources "$root/etc/apt/sources.list.d/"
  fi
  printf 'Acquire::Check-Valid-Until "false";\n' >"$root/etc/apt/apt.conf.d/99fresh-check-snapshot"
  # Daemons are not started by package installations: nothing would stop them.
  printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
  chmod 755 "$root/usr/sbin/policy-rc.d"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n' >"$root/etc/hosts"
  # The certificate authorities this machine's egress needs; ca-certificates
  # takes them in when it is installed, Node through NODE_EXTRA_CA_CERTS.
  mkdir -p "$root/usr/local/share/ca-certificates"
  cat /dev/null >"$root/etc/fresh-check-ca.pem"
  if compgen -G '/usr/local/share/ca-certificates/*.crt' >/dev/null; then
    cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
    cat /usr/local/share/ca-certificates/*.crt >"$root/etc/fresh-check-ca.pem"
  fi
  [ -x "$root/usr/sbin/update-ca-certificates" ] && chroot "$root" update-ca-certificates >/dev/null
  # The root is a mount point of its own, as a container's and a machine's
  # are: `unshare -m` inside (the full-disk test) needs one.
  mount --bind "$root" "$root"
  mount -t proc proc "$root/proc"
  mount -t sysfs sysfs "$root/sys"
  mount --bind /dev "$root/dev"
  mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$root/dev/pts"
  mount -t tmpfs -o mode=1777 shm "$root/dev/shm"
  mount --bind "$cache/archives" "$root/var/cache/apt/archives"
  mkdir -p "$root/root/.npm"
  mount --bind "$cache/npm" "$root/root/.npm"
}

# Runs a command line in a root as root would at a login shell, in the folder
# $2, on the chosen CPUs.
in_root() {
  local root=$1 dir=$2 line=$3 pin=()
  [ -n "${FRESH_CPUS:-}" ] && pin=(taskset -c "$FRESH_CPUS")
  "${pin[@]}" chroot "$root" /usr/bin/env -i HOME=/root USER=root LOGNAME=root SHELL=/bin/bash \
    TERM=dumb PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    NODE_EXTRA_CA_CERTS=/etc/fresh-check-ca.pem \
    /bin/bash -c "cd '$dir' && $line"
}

# The README's commands for a new machine: the block at its top, then
# `make demo` and `make test` as its set-up lists them, and `make deb`.
readme_steps() {
  local readme=$src/README.md
  awk '/^```sh$/ { inside = 1; next } inside && /^```$/ { exit } inside && NF { print }' "$readme"
  for target in demo test deb; do
    grep -m 1 -E "^make $target( |$)" "$readme" | sed 's/[[:space:]]*#.*//' ||
      die "the README lists no 'make $target'"
  done
}

if [ -n "${FRESH_CPUS:-}" ]; then
  cpus_note="CPUs $FRESH_CPUS: $(taskset -c "$FRESH_CPUS" nproc) cores"
else
  cpus_note="$(nproc) cores"
fi
say "fresh-check: Debian $suite from $mirror, the checkout $src, $cpus_note, in $work"

if [ ! -s "$tarball" ]; then
  step "debootstrap: download $suite into the cache" \
    debootstrap --make-tarball="$tarball.part" "$suite" "$work/tarball" "$mirror"
  mv "$tarball.part" "$tarball"
  rm -rf "$work/tarball"
fi

root=$work/root
roots+=("$root")
step "debootstrap: a new $suite root" new_root "$root"
[ -z "$(ls -A "$root/sys/fs/cgroup" 2>/dev/null)" ] && say "   (no cgroups in the root)"

# The checkout as it stands: tracked and untracked files, not what git ignores.
mkdir -p "$root/root/qsx"
(cd "$src" && git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
  tar --null -T - -cf -) | tar -C "$root/root/qsx" -xf -
say "== copied the checkout into /root/qsx ($(du -sh "$root/root/qsx" | cut -f1))"

mapfile -t steps < <(readme_steps)
[ "${#steps[@]}" -ge 4 ] || die "found no set-up commands in README.md"
for line in "${steps[@]}"; do
  step "$line" in_root "$root" /root/qsx "$line"
done

# The package on a second new root, installed as a user would install it.
deb=$(cd "$root/root/qsx/build" && ls qsx_*.deb)
shown=$root/root/slide-10.png
step "the build tree's slide 10" in_root "$root" /root/qsx \
  "build/qsx render examples/tour.qsx -p 10 -o /root/slide-10.png"
other=$work/package-root
roots+=("$other")
step "debootstrap: a second new $suite root" new_root "$other"
cp "$root/root/qsx/build/$deb" "$root/root/qsx/examples/tour.qsx" "$other/root/"
step "apt-get update && apt-get install -y ./$deb" in_root "$other" /root \
  "apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y ./$deb"
step "the fonts came with it" in_root "$other" /root \
  "dpkg -s fonts-liberation2 fonts-dejavu-core >/dev/null && echo fonts-liberation2 and fonts-dejavu-core are installed"
step "the package's slide 10" in_root "$other" /root \
  "qsx render tour.qsx -p 10 -o slide-10.png"
step "the package's slide 10 equals the build tree's" \
  bash -c "cmp '$shown' '$other/root/slide-10.png' && echo 'slide 10: the same bytes'"

report
say "fresh-check: passed (logs in $work/logs)"

#!/usr/bin/env bash
# Runs the link checker's DNS cases where no query can leave the machine: a private mount and
# network namespace whose /etc/resolv.conf names a DNS server this script starts on 127.0.0.1.
#   dns_namespace.sh CORE_TESTS DNSSERVER_PY
set -euo pipefail
tests=$1
server=$2
if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null || ! command -v ip >/dev/null; then
  echo "needs root, unshare and ip for a private namespace; skipped"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'nameserver 127.0.0.1\noptions timeout:1 attempts:1\n' > "$work/resolv.conf"
export CORVANA_TEST_DNS_LOG=$work/queries.log
exec unshare --mount --net bash -c '
  set -e
  ip link set lo up
  mount --bind "$1/resolv.conf" /etc/resolv.conf
  python3 "$2" "$CORVANA_TEST_DNS_LOG" >/dev/null 2>&1 &
  server=$!
  trap "kill $server" EXIT
  for _ in $(seq 600); do [ -e "$CORVANA_TEST_DNS_LOG" ] && break; sleep 0.1; done
  CORVANA_TEST_DNS=1 "$3" --gtest_filter="LinkCheckDns.*"
' dns "$work" "$server" "$tests"

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# pg_cluster.sh COMMAND [ARG]... -- runs COMMAND with PENDULIX_TEST_PG set to the URL of a
# throwaway PostgreSQL cluster: made with Debian's initdb in a temporary folder, owned by an
# ordinary user (root hands it to "nobody"), reachable only through a socket in that folder,
# and removed when COMMAND ends. Its exit status is COMMAND's. Without PostgreSQL's programs
# COMMAND runs without the variable, and says so.
set -u
bin=${PG_BIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)}
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
  echo "pg_cluster.sh: no PostgreSQL server programs (Debian package postgresql): running without" >&2
  exec "$@"
fi
as=()
owner=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  owner=nobody
  as=(runuser -u "$owner" --)
fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/pendulix-pg-XXXXXX")
chmod 755 "$dir"
[ "$(id -u)" -eq 0 ] && chown "$owner" "$dir"
stop() {
  "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1
  rm -rf "$dir"
}
trap stop EXIT
if ! "${as[@]}" "$bin/initdb" -D "$dir/data" -U "$owner" --auth=trust -E UTF8 >"$dir/initdb.log" 2>&1; then
  cat "$dir/initdb.log" >&2
  echo "pg_cluster.sh: initdb failed" >&2
  exit 1
fi
if ! "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
     -o "-c listen_addresses= -c unix_socket_directories=$dir -c fsync=off -c max_connections=300" start >/dev/null; then
  cat "$dir/server.log" >&2
  echo "pg_cluster.sh: the cluster did not start" >&2
  exit 1
fi
export PENDULIX_TEST_PG="postgresql:///postgres?host=$dir&user=$owner"
echo "pg_cluster.sh: PostgreSQL at $PENDULIX_TEST_PG" >&2
"$@"

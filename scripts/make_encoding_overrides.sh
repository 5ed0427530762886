#!/usr/bin/env bash
# Writes platform/encodingoverrides.inc: the two-byte gb18030 and Big5 sequences that Qt's
# converter decodes otherwise than the Encoding Standard's indexes say, found by the
# conformance runner against the suites beside the repository (or the folder given as $1).
# Run it again only when Qt's converter or the standard changes; the file is committed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake --build "$root/build" --target bench_conformance --parallel 2 >/dev/null
"$root/build/bench/bench_conformance" --overrides "$@" >"$root/platform/encodingoverrides.inc.new"
mv "$root/platform/encodingoverrides.inc.new" "$root/platform/encodingoverrides.inc"

#!/usr/bin/env bash
# Installs what is missing, builds, and starts Corvana.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" build
"$root/scripts/build.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<MSG
Corvana is built ($root/build/corvana), but there is no graphical display to show it on
(DISPLAY and WAYLAND_DISPLAY are empty). Run this command from a desktop session, or
give it a virtual display and look at it through VNC or a screenshot, for example:
  apt-get install xvfb && xvfb-run -a $root/build/corvana
MSG
  exit 1
fi
exec "$root/build/corvana"

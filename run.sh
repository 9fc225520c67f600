#!/usr/bin/env bash
# Sets up this machine (packages, build) when needed and starts the program
# with the given arguments, for example: ./run.sh, ./run.sh dataview, ./run.sh -c -l
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/scripts/build.sh" "$root/build" >&2
exec "$root/build/src/tevdevice" "$@"

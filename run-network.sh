#!/usr/bin/env bash
# Builds both units and co-simulates the network: Brackwell (low voltage) and
# Quenmoor (medium voltage) coupled name to name at every communication step.
# Standard output carries the CSV of the interface (time, i_im, i_re, v_im,
# v_re) and nothing else: the package installer's and the build's output,
# and every message, go to standard error. Options after the script's name go
# to fmu_run (e.g. --stop 5).
set -euo pipefail
cd "$(dirname "$0")"
bash .ci/install-deps >&2
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
cmake --build build -j "$(nproc 2>/dev/null || echo 4)" >&2
if [ "$#" -eq 0 ]; then set -- --stop 1 --step 0.1; fi
exec build/host/fmu_run build/fmu/Brackwell.fmu build/fmu/Quenmoor.fmu "$@"

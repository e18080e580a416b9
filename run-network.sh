#!/usr/bin/env bash
# Builds both units and co-simulates the network: Brackwell (low voltage) and
# Quenmoor (medium voltage) coupled name to name at every communication step.
# The CSV of the interface (time, i_im, i_re, v_im, v_re) goes to standard
# output; options after the script's name go to fmu_run (e.g. --stop 5).
set -euo pipefail
cd "$(dirname "$0")"
bash .ci/install-deps
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 4)" >/dev/null
if [ "$#" -eq 0 ]; then set -- --stop 1 --step 0.1; fi
exec build/host/fmu_run build/fmu/Brackwell.fmu build/fmu/Quenmoor.fmu "$@"

#!/usr/bin/env bash
# The library lists the OpenCL library as a load-time dependency and calls
# nothing through that link: a NEEDED entry of the expected name, and no
# undefined OpenCL entry point.
# Usage: check_opencl_needed.sh <library> <readelf> <nm> <expected NEEDED name>
set -euo pipefail
lib="$1" readelf="$2" nm="$3" name="$4"
if ! "$readelf" -d "$lib" | grep -q "(NEEDED) *Shared library: \[$name\]"; then
  echo "$lib does not list $name as NEEDED:"
  "$readelf" -d "$lib" | grep NEEDED
  exit 1
fi
called="$("$nm" -D --undefined-only "$lib" | awk '{print $NF}' | grep -E '^cl[A-Z]' || true)"
if [ -n "$called" ]; then
  echo "$lib calls OpenCL entry points through the link:"
  echo "$called"
  exit 1
fi
echo "$lib: NEEDED $name, no OpenCL entry point called through it"

#!/usr/bin/env bash
# How many compile jobs this machine can take: one per core, but no more than one per 2 GiB of
# available memory (a translation unit with Qt, OpenCV and JSON headers takes well over 1 GiB).
cores=$(nproc)
mem_kb=$(awk '/MemAvailable/ {print $2}' /proc/meminfo 2>/dev/null || echo 4194304)
by_mem=$(( mem_kb / 2097152 ))
[ "$by_mem" -ge 1 ] || by_mem=1
echo $(( cores < by_mem ? cores : by_mem ))

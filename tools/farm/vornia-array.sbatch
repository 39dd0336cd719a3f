#!/bin/bash
#SBATCH --job-name=vornia
#SBATCH --ntasks=1
# One array index per take: index i processes line i+1 of TAKE_LIST (a take id per line) of PROJECT.
#   sbatch --array=0-N vornia-array.sbatch PROJECT TAKE_LIST
# vornia-submit builds the lists and the arrays. VORNIA_CLI names the command-line tool when it is not
# on PATH. The tool is exec'd, so a cancel (SIGTERM) reaches it directly and it aborts its run in order;
# its exit status is the job's (0 completed, 1 failed or aborted, 2 refused).
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: sbatch --array=0-N $0 PROJECT TAKE_LIST" >&2
    exit 2
fi
project=$1
list=$2
index=${SLURM_ARRAY_TASK_ID:?this script runs as an array job}
take=$(sed -n "$((index + 1))p" "$list")
if [ -z "$take" ]; then
    echo "vornia-array: no take at index $index of $list" >&2
    exit 2
fi
exec "${VORNIA_CLI:-vornia-cli}" take process "$project" "$take"

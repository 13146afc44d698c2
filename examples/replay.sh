#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Replays an event into a results file as if the timing program were writing it live: first the
# group and Settings lines, then the result lines one at a time.
#
# Every write happens under an exclusive flock on the target. The board reads under a shared
# flock and skips a poll while the file is locked, so it never sees half a line; it picks up
# the new lines at its next poll.
set -euo pipefail

usage() {
    cat <<EOF
Usage: ${0##*/} [-i SECONDS] [-n COUNT] SOURCE.vkd TARGET.vkd

Writes the group and Settings lines of SOURCE to TARGET (replacing what TARGET held), then
appends the result lines of SOURCE one at a time, in the order SOURCE has them.

  -i SECONDS  pause between two result lines (default 5; fractions such as 0.5 are fine)
  -n COUNT    write the first COUNT result lines at once, before the pauses begin (default 0)
  -h          show this help
EOF
}

interval=5
head_start=0
while getopts ':i:n:h' opt; do
    case $opt in
    i) interval=$OPTARG ;;
    n) head_start=$OPTARG ;;
    h)
        usage
        exit 0
        ;;
    :)
        echo "${0##*/}: option -$OPTARG needs a value" >&2
        usage >&2
        exit 2
        ;;
    *)
        echo "${0##*/}: unknown option -$OPTARG" >&2
        usage >&2
        exit 2
        ;;
    esac
done
shift $((OPTIND - 1))

if [[ $# -ne 2 ]]; then
    usage >&2
    exit 2
fi
source_file=$1
target_file=$2

if ! [[ $interval =~ ^[0-9]+([.][0-9]+)?$ ]]; then
    echo "${0##*/}: -i wants a number of seconds, not '$interval'" >&2
    exit 2
fi
if ! [[ $head_start =~ ^[0-9]+$ ]]; then
    echo "${0##*/}: -n wants a whole number, not '$head_start'" >&2
    exit 2
fi
if [[ ! -f $source_file || ! -r $source_file ]]; then
    echo "${0##*/}: cannot read '$source_file'" >&2
    exit 1
fi
# Replaying a file into itself would empty it before it is read.
if [[ -e $target_file && $source_file -ef $target_file ]]; then
    echo "${0##*/}: source and target are the same file" >&2
    exit 2
fi
if ! command -v flock >/dev/null; then
    echo "${0##*/}: flock (util-linux) is not installed" >&2
    exit 1
fi

# Field 0 "0" marks a group or Settings line; everything else is a result line.
header_lines=()
result_lines=()
while IFS= read -r line || [[ -n $line ]]; do
    if [[ $line == 0 || $line == 0$'\t'* ]]; then
        header_lines+=("$line")
    else
        result_lines+=("$line")
    fi
done <"$source_file"

# Opened for appending, so opening it never truncates a file the board may be reading; the
# truncation below happens only once the lock is held.
exec {target_fd}>>"$target_file"

# Waits at most 10 s for a reader to let go; the board holds its shared lock only for a read.
lock() { flock -x -w 10 "$target_fd"; }
unlock() { flock -u "$target_fd"; }

lock
: >"$target_file"
if [[ ${#header_lines[@]} -gt 0 ]]; then
    printf '%s\n' "${header_lines[@]}" >&"$target_fd"
fi
unlock
echo "${#header_lines[@]} group and Settings lines written to $target_file" >&2

total=${#result_lines[@]}
for ((i = 0; i < total; i++)); do
    if ((i >= head_start)); then
        sleep "$interval"
    fi
    lock
    printf '%s\n' "${result_lines[i]}" >&"$target_fd"
    unlock
    printf '%d/%d  %s\n' $((i + 1)) "$total" "${result_lines[i]%%$'\t'*}" >&2
done

exec {target_fd}>&-

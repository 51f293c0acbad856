#!/usr/bin/env bash
# Runs every fuzz target for SECONDS seconds, each on its kept corpus (tests/fuzz/corpus/NAME,
# read only), the seeds the tests leave behind and its own working corpus in build/fuzz, with
# its dictionary. Prints each target's executions per second, and per second of the CPU time
# it got (the figure that does not depend on what else the machine runs). With --merge, the kept
# corpus is replaced afterwards by the fewest of its inputs and the run's finds that reach the
# same code (for a long local campaign); counting only which branches run, not how often, keeps
# it small.
#   tests/fuzz/run-fuzzers.sh SECONDS [--merge]
set -uo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-30}
merge=${2:-}
status=0
# A smaller quarantine than the default 256 MiB: freed memory is used again while it is still
# mapped, instead of every input touching fresh pages. A use after free within one input is
# still found. Options given by the caller come after, and win.
export ASAN_OPTIONS="quarantine_size_mb=64${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
TIMEFORMAT='%U %S'
for target in build/fuzz/fuzz/fuzz_*; do
    name=$(basename "$target")
    short=${name#fuzz_}
    work=build/fuzz/corpus/$name
    kept=tests/fuzz/corpus/$short
    mkdir -p "$work" "$kept"
    [ -d "build/default/fuzz-seeds/$short" ] && cp -n "build/default/fuzz-seeds/$short"/* "$work"/ 2>/dev/null
    case $short in
        mail_search|message_store|recovered_copies|index_record|mail_headers) dictionary=mail ;;
        address_book|address_book_search|address_book_walk) dictionary=address_book ;;
        *) dictionary=$short ;;
    esac
    options=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="build/fuzz/$name-")
    # Inputs of at most 8 KiB, like the kept corpus: the seeds the tests leave can be whole
    # images, which are cut. The undelete's file systems need their images whole. A setting is
    # read back up to 260 bytes: 1 KiB tells as much about it as 8 would. A mailbox of 2 KiB
    # holds an index and several mails; at 8 KiB every input lists scores of cuts, and the
    # target reached no more branches in 30 s at half the speed.
    case $short in
        undelete) ;;
        settings_store) options+=(-max_len=1024) ;;
        message_store) options+=(-max_len=2048) ;;
        # A store database of three tables takes a few 4 KiB pages.
        store_database) options+=(-max_len=32768) ;;
        *) options+=(-max_len=8192) ;;
    esac
    [ -f "tests/fuzz/dictionaries/$dictionary.dict" ] && options+=(-dict="tests/fuzz/dictionaries/$dictionary.dict")
    if ! { time "$target" "${options[@]}" "$work" "$kept" >"build/fuzz/$name.log" 2>&1; } \
        2>"build/fuzz/$name.cpu"; then
        echo "FAILED: $name (log: build/fuzz/$name.log)"
        tail -30 "build/fuzz/$name.log"
        status=1
        continue
    fi
    rate=$(grep -o 'average_exec_per_sec: *[0-9]*' "build/fuzz/$name.log" | grep -o '[0-9]*$')
    units=$(grep -o 'number_of_executed_units: *[0-9]*' "build/fuzz/$name.log" | grep -o '[0-9]*$')
    cpu=$(awk '{ print $1 + $2 }' "build/fuzz/$name.cpu")
    perCpu=$(awk -v u="${units:-0}" -v c="$cpu" 'BEGIN { if (c > 0) printf "%d", u / c; else print "?" }')
    echo "$name: ${rate:-?} executions per second for $seconds s ($perCpu per CPU second)"
    if [ "$merge" = --merge ]; then
        merged=build/fuzz/merged/$short
        rm -rf "$merged" && mkdir -p "$merged"
        if "$target" -merge=1 -use_counters=0 "$merged" "$kept" "$work" >>"build/fuzz/$name.log" 2>&1 &&
            compgen -G "$merged/*" >/dev/null; then
            rm -f "$kept"/* && cp "$merged"/* "$kept"/
        else
            status=1
        fi
    fi
done
exit $status

#!/bin/sh
# Builds the libFuzzer targets of fuzz/ (clang++, AddressSanitizer and UndefinedBehaviorSanitizer, in
# build/fuzz) and runs each one for SECONDS seconds (default 180) on the corpus kept in fuzz/corpus/.
# New inputs that reach new code go to build/fuzz/corpus/TARGET (the kept corpus is only read); an
# input that crashes a target or breaks a round trip is saved as build/fuzz/artifacts/TARGET-* and
# the script stops with an error. Rerun one with: build/fuzz/fuzz/TARGET build/fuzz/artifacts/TARGET-...
#
#     tools/fuzz.sh [SECONDS] [TARGET...]
set -eu
cd "$(dirname "$0")/.."

seconds=${1:-180}
[ $# -gt 0 ] && shift
targets=${*:-fuzz_index fuzz_settings fuzz_conf fuzz_confvalue fuzz_exportname fuzz_pem fuzz_jws fuzz_publication}
build=build/fuzz

cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
    -DTESSARO_FUZZ=ON -DTESSARO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target fuzzers -j "${JOBS:-2}"

mkdir -p "$build/artifacts"
for target in $targets; do
    case "$target" in
        fuzz_index) dictionary=fuzz/dictionaries/index.dict ;;
        fuzz_settings | fuzz_conf) dictionary=fuzz/dictionaries/conf.dict ;;
        *) dictionary= ;;
    esac
    mkdir -p "$build/corpus/$target"
    echo "== $target: $seconds s"
    # One job; -timeout catches an input that hangs; leaks are not looked for (Qt keeps caches).
    ASAN_OPTIONS=detect_leaks=0 "$build/fuzz/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" ${dictionary:+-dict=$dictionary} \
        "$build/corpus/$target" "fuzz/corpus/$target" 2>"$build/$target.log" || {
        tail -n 60 "$build/$target.log"
        echo "$target failed: see $build/$target.log and $build/artifacts/"
        exit 1
    }
    grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$build/$target.log" | tr '\n' ' '
    echo
done
echo "Fuzzing: every target ran $seconds s without a crash or a broken round trip."

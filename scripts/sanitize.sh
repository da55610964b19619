#!/usr/bin/env bash
# The sanitizer and fuzz jobs, each in its own clang tree with JUCE compiled in the same mode:
#   asan  the test suite under AddressSanitizer + UndefinedBehaviorSanitizer (+ LeakSanitizer),
#         all tests but the real-host ones (they load plug-in bundles, which this tree does not
#         build), in build-asan/
#   tsan  the threaded tests under ThreadSanitizer, in build-tsan/
#   fuzz  each libFuzzer target (state block, preset file) for VELTMOOR_FUZZ_SECONDS (60), from
#         the committed corpus in tests/fuzz/corpus; any crash, leak, timeout or out-of-memory fails
#
#   scripts/sanitize.sh [asan] [tsan] [fuzz]      (no argument: all three)
#
# A fuzz failure leaves the input in build-asan/fuzz/<target>/ (crash-*, leak-*, timeout-*,
# oom-*); replay it with `build-asan/tests/fuzz/<target> <file>`, and once it is mended add it
# to tests/fuzz/corpus/regressions/ so that the replay test keeps it mended.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

root="$VELTMOOR_ROOT"
asan_build="${VELTMOOR_ASAN_BUILD:-$root/build-asan}"
tsan_build="${VELTMOOR_TSAN_BUILD:-$root/build-tsan}"
fuzz_seconds="${VELTMOOR_FUZZ_SECONDS:-60}"
jobs="$VELTMOOR_JOBS"

selected=("$@")
[ ${#selected[@]} -gt 0 ] || selected=(asan tsan fuzz)
wants() { [[ " ${selected[*]} " == *" $1 "* ]]; }

# Sanitizer runtime settings. Reports stop the run at the first error, with stacks.
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/stress/tsan.supp"
symbolizer="$(command -v llvm-symbolizer-14 || true)"
[ -z "$symbolizer" ] && [ -x /usr/lib/llvm-14/bin/llvm-symbolizer ] && symbolizer=/usr/lib/llvm-14/bin/llvm-symbolizer
if [ -n "$symbolizer" ]; then
    export ASAN_SYMBOLIZER_PATH="$symbolizer" TSAN_SYMBOLIZER_PATH="$symbolizer"
fi

passed=0
failed=0
record() { # name, status
    if [ "$2" -eq 0 ]; then
        passed=$((passed + 1)); echo "sanitize: $1 passed"
    else
        failed=$((failed + 1)); echo "sanitize: $1 FAILED"
    fi
}

configure_and_build() { # tree, sanitizer, targets...
    local tree="$1" sanitizer="$2"
    shift 2
    mkdir -p "$tree/home"
    HOME="$tree/home" cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
        -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld \
        -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld \
        -DVELTMOOR_SANITIZER="$sanitizer" >"$tree/configure.log" \
        || { cat "$tree/configure.log"; return 1; }
    HOME="$tree/home" cmake --build "$tree" --parallel "$jobs" --target "$@"
}

timed() { # label, command...
    local label="$1" start status=0
    shift
    start=$(date +%s)
    "$@" || status=$?
    echo "sanitize: $label took $(( $(date +%s) - start )) s"
    return $status
}

run_ctest() { # tree, ctest arguments...
    local tree="$1" home status=0
    shift
    home="$(mktemp -d)"
    (cd "$tree" && HOME="$home" ctest --output-on-failure --parallel "$jobs" "$@") || status=$?
    rm -rf "$home"
    return $status
}

if wants asan || wants fuzz; then
    status=0
    timed "asan build" configure_and_build "$asan_build" address veltmoor_sanitizer_tests || status=$?
    record "asan build" $status
    asan_built=$status
fi

if wants asan && [ "$asan_built" -eq 0 ]; then
    status=0
    timed "asan tests" run_ctest "$asan_build" -E "$(cat "$asan_build/sanitizer-skipped-tests.txt")" || status=$?
    record "asan tests" $status
fi

if wants tsan; then
    status=0
    timed "tsan build" configure_and_build "$tsan_build" thread veltmoor_thread_tests || status=$?
    record "tsan build" $status

    if [ $status -eq 0 ]; then
        # The threaded stress tests, the host callback and latency report tests, and the preset
        # box's tests that restore on a host thread. The host-thread stress test must be there
        # and enabled (a disabled test has another name).
        tsan_tests='^(ThreadedStress\.|HostCallbacks\.|LatencyReport\.|PresetBox\.(AStateRestoredOnAHostThread|ThePresetShownBeforeARestore|AFailedLoadBinds)|Restores/PresetBoxRestore\..*_HostThread)'
        status=0
        listed="$(cd "$tsan_build" && HOME="$tsan_build/home" ctest -N -R '^ThreadedStress\.HostThreadStateCallsBesideThem$')" || true
        if [[ "$listed" != *"Total Tests: 1"* ]]; then
            echo "sanitize: ThreadedStress.HostThreadStateCallsBesideThem is missing or disabled"
            status=1
        fi
        [ $status -ne 0 ] || timed "tsan tests" run_ctest "$tsan_build" -R "$tsan_tests" || status=$?
        record "tsan tests" $status
    fi
fi

# The two fuzzers run side by side, one core each. New inputs go to the tree's own corpus
# folder; the committed seeds are only read.
run_fuzzer() { # target
    local dir="$asan_build/fuzz/$1" home status=0
    mkdir -p "$dir/corpus"
    home="$(mktemp -d)"
    HOME="$home" "$asan_build/tests/fuzz/$1" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$dir/" "$dir/corpus" "$root/tests/fuzz/corpus" \
        >"$dir/fuzz.log" 2>&1 || status=$?
    rm -rf "$home"
    return $status
}

if wants fuzz && [ "$asan_built" -eq 0 ]; then
    fuzzers=(state_block_fuzzer preset_file_fuzzer)
    pids=()
    for fuzzer in "${fuzzers[@]}"; do
        run_fuzzer "$fuzzer" &
        pids+=($!)
    done
    for i in "${!fuzzers[@]}"; do
        status=0
        wait "${pids[$i]}" || status=$?
        log="$asan_build/fuzz/${fuzzers[$i]}/fuzz.log"
        [ $status -eq 0 ] || tail -n 60 "$log"
        echo "sanitize: ${fuzzers[$i]}: $(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}') executions" \
             "(limit ${fuzz_seconds} s), $(ls "$asan_build/fuzz/${fuzzers[$i]}/corpus" | wc -l) inputs in the tree's corpus"
        record "fuzz ${fuzzers[$i]}" $status
    done
fi

echo "sanitize: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

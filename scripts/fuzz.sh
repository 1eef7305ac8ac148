#!/usr/bin/env bash
# Fuzzes one target with libFuzzer for a while.
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
# TARGET is a name under fuzz/corpus (registry_hive, url, ...). The clang
# build lives in build/fuzz. New inputs libFuzzer finds go to
# build/fuzz/corpus/TARGET (the committed seeds stay as they are); a crash or
# a broken property leaves its input in build/fuzz/artifacts/TARGET/.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ $# -lt 2 ]; then
    echo "usage: $0 TARGET SECONDS [libFuzzer options...]" >&2
    echo "targets: $(ls "$root/fuzz/corpus" | tr '\n' ' ')" >&2
    exit 2
fi
target="${1%_fuzzer}"
seconds="$2"
shift 2
if [ ! -d "$root/fuzz/corpus/$target" ]; then
    echo "no fuzz target $target; targets: $(ls "$root/fuzz/corpus" | tr '\n' ' ')" >&2
    exit 2
fi

# libFuzzer comes with Debian's clang; the test command itself never needs it.
for pkg in clang libclang-rt-14-dev; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
        echo "fuzzing needs the Debian packages clang and libclang-rt-14-dev: apt-get install clang libclang-rt-14-dev" >&2
        exit 1
    fi
done

build="$root/build/fuzz"
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DVOPA_FUZZ=ON -DVOPA_BUILD_TESTS=OFF -DVOPA_BUILD_BENCHMARKS=OFF >/dev/null
fi
cmake --build "$build" --target "${target}_fuzzer" -j "$(nproc)"

corpus="$build/corpus/$target"
artifacts="$build/artifacts/$target"
mkdir -p "$corpus" "$artifacts"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# An input that takes over 10 s or 2 GB is a finding too (outside input must
# never cost that much).
exec "$build/fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$artifacts/" "$@" "$corpus" "$root/fuzz/corpus/$target"

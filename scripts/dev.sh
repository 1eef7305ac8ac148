#!/usr/bin/env bash
# Installs what is missing, builds, and either starts the client or runs every test.
#   scripts/dev.sh run    build (release) and start the client
#   scripts/dev.sh test   build with sanitizers and run all tests
#   scripts/dev.sh demo   build (release) and try the client on this machine against its test peers
#                         (VOPA_DEMO_CLIENT names a client already built instead)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing_packages() {
    local wanted missing=()
    wanted="$(grep -v -e '^#' -e '^[[:space:]]*$' "$root/scripts/debian-packages.txt")"
    for pkg in $wanted; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    export DEBIAN_FRONTEND=noninteractive
    if [ -z "$(ls -A /var/lib/apt/lists 2>/dev/null | grep -v -e lock -e partial)" ] ||
       ! apt-cache show "${missing[@]}" >/dev/null 2>&1; then
        as_root apt-get -o DPkg::Lock::Timeout=900 update -qq
    fi
    as_root apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

configure() {
    local dir="$1"; shift
    local launcher=()
    if command -v ccache >/dev/null; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S "$root" -B "$dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
}

case "${1:-}" in
    run)
        install_missing_packages
        configure "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DVOPA_BUILD_TESTS=OFF
        cmake --build "$root/build/release" --target vopa-client -j "$jobs"
        exec "$root/build/release/app/vopa-client" "${@:2}"
        ;;
    test)
        install_missing_packages
        # Benchmarks are measured in release builds; nothing here runs them.
        # Line tables (-g1) are all the sanitizers' reports need, and they
        # build and link faster than full debug information.
        configure "$root/build/test" -DCMAKE_BUILD_TYPE=Debug -DVOPA_SANITIZE=ON -DVOPA_BUILD_TESTS=ON \
            -DVOPA_BUILD_BENCHMARKS=OFF -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1
        cmake --build "$root/build/test" -j "$jobs"
        CMAKE_BUILD_PARALLEL_LEVEL="$jobs" cmake --build "$root/build/test" --target thread_sanitizer_build
        cd "$root/build/test"
        export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
        # -noreset: without it the shared server resets whenever its last client
        # leaves, and a test connecting during the reset is refused.
        xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest --output-on-failure -j "$jobs" --timeout 300
        ;;
    demo)
        install_missing_packages
        client="${VOPA_DEMO_CLIENT:-}"
        if [ -z "$client" ]; then
            configure "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DVOPA_BUILD_TESTS=OFF
            cmake --build "$root/build/release" --target vopa-client -j "$jobs"
            client="$root/build/release/app/vopa-client"
        fi
        exec "$root/scripts/demo.sh" "$client" "${@:2}"
        ;;
    *)
        echo "usage: $0 run|test|demo" >&2
        exit 2
        ;;
esac

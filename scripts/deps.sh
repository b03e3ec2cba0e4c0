# Sourced by the scripts: installs what a fresh machine lacks, with apt-get,
# or says plainly what is missing.
# Usage: koh_need PACKAGE:CHECK ... where CHECK is a command name or a path.
koh_need() {
    local missing=()
    for item in "$@"; do
        local pkg=${item%%:*} check=${item#*:}
        if [[ $check == /* ]]; then [[ -e $check ]] && continue
        else command -v "$check" >/dev/null 2>&1 && continue
        fi
        missing+=("$pkg")
    done
    [[ ${#missing[@]} -eq 0 ]] && return 0
    local sudo=""
    if [[ $(id -u) -ne 0 ]]; then
        if command -v sudo >/dev/null 2>&1; then sudo=sudo
        else
            echo "Missing packages: ${missing[*]} (install them with apt-get as root)" >&2
            return 1
        fi
    fi
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get install -y -q "${missing[@]}" >/dev/null 2>&1 ||
        { $sudo apt-get update -q >/dev/null 2>&1 && $sudo apt-get install -y -q "${missing[@]}" >/dev/null; } ||
        { echo "Could not install: ${missing[*]}" >&2; return 1; }
}

KOH_BUILD_PACKAGES=(cmake:cmake ninja-build:ninja g++:g++ libc-bin:gencat openjdk-17-jdk-headless:javac)
KOH_TEST_PACKAGES=(libgtest-dev:/usr/include/gtest/gtest.h libgmock-dev:/usr/include/gmock/gmock.h
    valgrind:/usr/share/doc/valgrind/html/manual.html
    libbenchmark-dev:/usr/include/benchmark/benchmark.h clang:clang zip:zip unzip:unzip python3:python3
    curl:curl lighttpd:lighttpd nginx:/usr/sbin/nginx fcgiwrap:/usr/sbin/fcgiwrap chromium:chromium
    clang-format:clang-format clang-tidy:run-clang-tidy)

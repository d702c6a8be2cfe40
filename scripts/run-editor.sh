#!/usr/bin/env bash
# Sets the machine up, builds the editor and the muxer, and starts the editor in
# the build directory (where it finds DivXMux.exe).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIRVO_SANITIZE=OFF -DKIRVO_TESTS=OFF >/dev/null
cmake --build build --target kirvo DivXMux.exe
cd build
exec ./kirvo

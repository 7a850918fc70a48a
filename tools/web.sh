#!/usr/bin/env bash
# The game in a web browser: installs what is missing, compiles the game with Emscripten into build-web/ (the page
# index.html, quorvane.js, quorvane.wasm and quorvane.data: scenes, fonts) and, with --serve, starts the reward
# stand-in server serving that folder at / with its API on the same origin, and prints the address to open.
# Bullet, SQLite, SDL2 and Dear ImGui are compiled from Debian's own source packages once, into build-web/deps/.
# Usage: bash tools/web.sh [--serve] [--port N]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
serve=false
port=8080
while [ $# -gt 0 ]; do
    case "$1" in
        (--serve) serve=true ;;
        (--port) port="${2:?--port needs a number}"; shift ;;
        (*) echo "usage: bash tools/web.sh [--serve] [--port N]" >&2; exit 2 ;;
    esac
    shift
done
jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
packages=(emscripten dpkg-dev tcl fonts-dejavu-core nlohmann-json3-dev rapidjson-dev libcli11-dev libstb-dev cmake ninja-build)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# emcc runs its JavaScript tools on the node on PATH; one that is not Debian's needs Debian's module folder.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"

out="$root/build-web"
deps="$out/deps"
src="$deps/src"
prefix="$deps/prefix"
mkdir -p "$src" "$prefix/lib" "$prefix/include"

# Debian's source packages need a deb-src entry: one that mirrors the machine's own Debian sources.
need_sources() {
    if ! apt-get source --print-uris -qq "$1" >/dev/null 2>&1; then
        if [ -f /etc/apt/sources.list.d/debian.sources ]; then
            sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
                $SUDO tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
        elif [ -f /etc/apt/sources.list ]; then
            grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
                $SUDO tee /etc/apt/sources.list.d/debian-src.list >/dev/null
        fi
        $SUDO apt-get update -qq
    fi
}

# The unpacked source folder of a Debian source package, fetched once.
source_dir() {
    local pkg="$1" dir
    dir=$(find "$src" -maxdepth 1 -type d -name "$2-*" | head -n1)
    if [ -z "$dir" ]; then
        need_sources "$pkg"
        (cd "$src" && apt-get source -qq "$pkg" >/dev/null 2>&1) || { echo "apt-get source $pkg failed" >&2; exit 1; }
        dir=$(find "$src" -maxdepth 1 -type d -name "$2-*" | head -n1)
    fi
    echo "$dir"
}

deps_flags="-O2 -fexceptions"
# The header-only libraries, from Debian's packages.
for h in nlohmann rapidjson CLI stb; do ln -sfn "/usr/include/$h" "$prefix/include/$h"; done

if [ ! -f "$prefix/lib/libBulletDynamics.a" ]; then
    echo "web deps: bullet"
    dir=$(source_dir bullet bullet)
    emcmake cmake -S "$dir" -B "$deps/bullet" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_BULLET2_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF \
        -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF -DBUILD_PYBULLET=OFF -DINSTALL_LIBS=ON \
        -DUSE_GLUT=OFF -DUSE_GRAPHICAL_BENCHMARK=OFF -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF \
        "-DCMAKE_CXX_FLAGS=$deps_flags" >"$deps/bullet.log"
    cmake --build "$deps/bullet" -j "$jobs" --target LinearMath BulletCollision BulletDynamics >>"$deps/bullet.log"
    mkdir -p "$prefix/include/bullet"
    (cd "$dir/src" && find . -name '*.h' -exec cp --parents {} "$prefix/include/bullet/" \;)
    find "$deps/bullet" -name 'libLinearMath.a' -o -name 'libBulletCollision.a' -o -name 'libBulletDynamics.a' |
        xargs -I{} cp {} "$prefix/lib/"
fi

if [ ! -f "$prefix/lib/libsqlite3.a" ]; then
    echo "web deps: sqlite3"
    dir=$(source_dir sqlite3 sqlite3)
    mkdir -p "$deps/sqlite"
    # The amalgamation is generated from the source tree (by tclsh), then compiled as one file.
    (cd "$deps/sqlite" && "$dir/configure" --disable-tcl >/dev/null && make sqlite3.c >/dev/null)
    emcc -O2 -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -c "$deps/sqlite/sqlite3.c" -o "$deps/sqlite/sqlite3.o"
    emar rcs "$prefix/lib/libsqlite3.a" "$deps/sqlite/sqlite3.o"
    cp "$deps/sqlite/sqlite3.h" "$prefix/include/"
fi

if [ ! -f "$prefix/lib/libSDL2.a" ]; then
    echo "web deps: SDL2"
    dir=$(source_dir libsdl2 libsdl2)
    emcmake cmake -S "$dir" -B "$deps/sdl2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF >"$deps/sdl2.log"
    cmake --build "$deps/sdl2" -j "$jobs" >>"$deps/sdl2.log"
    cmake --install "$deps/sdl2" >>"$deps/sdl2.log"
fi

if [ ! -f "$prefix/lib/libimgui.a" ]; then
    echo "web deps: imgui"
    dir=$(source_dir imgui imgui)
    mkdir -p "$deps/imgui" "$prefix/include/imgui/backends"
    objs=()
    for f in imgui.cpp imgui_draw.cpp imgui_tables.cpp imgui_widgets.cpp backends/imgui_impl_sdl.cpp \
             backends/imgui_impl_opengl3.cpp; do
        o="$deps/imgui/$(basename "$f" .cpp).o"
        em++ $deps_flags -DIMGUI_IMPL_OPENGL_ES3 -I"$dir" -I"$prefix/include/SDL2" -c "$dir/$f" -o "$o"
        objs+=("$o")
    done
    emar rcs "$prefix/lib/libimgui.a" "${objs[@]}"
    cp "$dir"/*.h "$prefix/include/imgui/"
    cp "$dir"/backends/imgui_impl_sdl.h "$dir"/backends/imgui_impl_opengl3.h "$prefix/include/imgui/backends/"
fi

# The game, through the same CMakeLists with the web options.
emcmake cmake -S . -B "$out/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=OFF \
    -DQV_WEB_DEPS="$prefix" -DQV_WEB_OUT="$out" >"$out/cmake.log" || { cat "$out/cmake.log"; exit 1; }
cmake --build "$out/cmake" -j "$jobs" --target quorvane-web
echo "web build: $out/index.html"

if $serve; then
    [ -x build/bin/quorvane-reward-server ] || bash tools/setup.sh
    echo "serving $out on http://127.0.0.1:$port/ (Ctrl-C stops)"
    exec build/bin/quorvane-reward-server --port "$port" --accounts tools/data/accounts.json --latest-version 1.0 \
        --serve-dir "$out"
fi

# shellcheck shell=bash disable=SC2154  # $root, $jobs, $logs, the totals: set by test.sh
# The install stage: the installed package and the consumers built against it.
# Sourced by scripts/test.sh, whose helpers (say, fail, run_logged,
# configure_and_build, run_ctest, ...) and settings ($root, $jobs, $logs) it uses.

stage_install() {
  say "install: cmake --install, examples/consumer against the installed package"
  [ -f build/CMakeCache.txt ] || configure_and_build release release -DHC_BUILD_BENCH=OFF
  [ -f build/libhostcrypt.so ] || run_logged "$logs/install-build.log" cmake --build build -j "$jobs" ||
    fail "install: building build/"
  local tmp prefix
  make_temp_dir tmp install
  prefix="$tmp/prefix"
  run_logged "$logs/install.log" cmake --install build --prefix "$prefix" ||
    fail "install: cmake --install build --prefix $prefix"
  local libdir
  libdir=$(dirname "$(find "$prefix" -name 'libhostcrypt.so' | head -n 1)")
  [ -n "$libdir" ] && [ -f "$libdir/libhostcrypt.a" ] && [ -f "$prefix/include/hostcrypt/hostcrypt.h" ] &&
    [ -f "$libdir/pkgconfig/hostcrypt.pc" ] && [ -f "$libdir/cmake/hostcrypt/hostcryptConfig.cmake" ] ||
    fail "install: the prefix lacks the library, headers, CMake package or hostcrypt.pc"

  local variant
  for variant in shared static; do
    local dir="$tmp/consumer-$variant" static=OFF
    [ "$variant" = static ] && static=ON
    run_logged "$logs/install-consumer-$variant.log" cmake -S examples/consumer -B "$dir" \
      -DCMAKE_PREFIX_PATH="$prefix" -DCONSUMER_STATIC=$static ||
      fail "install: configuring examples/consumer ($variant) against $prefix"
    run_logged "$logs/install-consumer-$variant-build.log" cmake --build "$dir" ||
      fail "install: building examples/consumer ($variant)"
    "$dir/consumer" || fail "install: examples/consumer ($variant) did not compute SHA-256(\"abc\")"
  done

  # The pkg-config build line of the README.
  local pc_flags
  pc_flags=$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs hostcrypt) ||
    fail "install: pkg-config does not find hostcrypt"
  echo "cc examples/consumer/main.c $pc_flags"
  # shellcheck disable=SC2086
  cc -std=c99 -Wall -Wextra -Werror -pedantic examples/consumer/main.c $pc_flags \
    -o "$tmp/consumer-pkgconfig" || fail "install: the pkg-config build of examples/consumer"
  LD_LIBRARY_PATH="$libdir" "$tmp/consumer-pkgconfig" ||
    fail "install: the pkg-config build of examples/consumer did not compute SHA-256(\"abc\")"
  # The README's static pkg-config line: nothing of hostcrypt is loaded at run time.
  local pc_static
  pc_static=$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags hostcrypt)
  # shellcheck disable=SC2046,SC2086
  cc examples/consumer/main.c $pc_static "$libdir/libhostcrypt.a" -lmbedx509 -lmbedcrypto \
    $(pkg-config --libs libcrypto) -lstdc++ -lm -pthread -o "$tmp/consumer-static-pc" ||
    fail "install: the static pkg-config build of examples/consumer"
  if objdump -p "$tmp/consumer-static-pc" | grep -q 'NEEDED.*libhostcrypt'; then
    fail "install: the static consumer still needs libhostcrypt.so"
  fi
  "$tmp/consumer-static-pc" || fail "install: the static pkg-config consumer failed"
  summary+=("install: package, find_package (shared, static) and pkg-config (shared, static) consumers ok")
}

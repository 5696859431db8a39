#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a normal build
# (build/) and once with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/). The second run keeps its temporary files on a tmpfs.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install_deps.sh
jobs=$(nproc)
run_variant() {
  local dir=$1; shift
  mkdir -p "$dir"
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" > "$dir/configure.log" 2>&1 || { cat "$dir/configure.log"; return 1; }
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600)
}

# A tmpfs lists a folder newest first, a disk file system mostly by a hash of
# the names: running the tests on both shows any test that leans on the order
# a file system happens to list in. When the temporary folder is no tmpfs,
# root mounts one; otherwise /dev/shm serves when it has room enough.
tmpfs_dir=""
tmpfs_mounted=0
release_tmpfs() {
  [ -n "$tmpfs_dir" ] || return 0
  if [ "$tmpfs_mounted" -eq 1 ]; then
    umount "$tmpfs_dir" 2> /dev/null || umount -l "$tmpfs_dir"
    rmdir "$tmpfs_dir"
  else
    rm -rf "$tmpfs_dir"
  fi
}
trap release_tmpfs EXIT
temporary_folder_on_tmpfs() {
  local usual=${TMPDIR:-/tmp}
  if [ "$(stat -f -c %T "$usual")" = tmpfs ]; then
    echo "The temporary folder $usual is a tmpfs."
    return 0
  fi
  if [ "$(id -u)" -eq 0 ]; then
    tmpfs_dir=$(mktemp -d)
    if mount -t tmpfs -o size=2g,mode=1777 vexa_tests "$tmpfs_dir" 2> /dev/null; then
      tmpfs_mounted=1
      export TMPDIR=$tmpfs_dir
      echo "Temporary folder: a tmpfs mounted on $tmpfs_dir."
      return 0
    fi
    rmdir "$tmpfs_dir"
    tmpfs_dir=""
  fi
  # A container's /dev/shm is often 64 MB, less than the tests may need at
  # once (the sanitizer build's launcher alone is 10 MB, and some tests copy
  # it): it is taken only with 1 GB free.
  if [ -d /dev/shm ] && [ "$(stat -f -c %T /dev/shm)" = tmpfs ] &&
    [ "$(df -Pk /dev/shm | awk 'NR == 2 { print $4 }')" -ge 1048576 ] &&
    tmpfs_dir=$(mktemp -d /dev/shm/vexa_tests.XXXXXX); then
    # Open to all like /tmp: tests that drop root's rights still reach it.
    chmod 1777 "$tmpfs_dir"
    export TMPDIR=$tmpfs_dir
    echo "Temporary folder: $tmpfs_dir (/dev/shm is a tmpfs)."
    return 0
  fi
  echo "No tmpfs for the temporary folder (mounting one needs root, and /dev/shm is none or has less than 1 GB" \
    "free): it stays at $usual."
}

echo "== normal build =="
run_variant build
echo "== AddressSanitizer + UndefinedBehaviorSanitizer build =="
export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
temporary_folder_on_tmpfs
run_variant build-asan -DVEXA_SANITIZE=ON -DVEXA_BENCH=OFF

#!/bin/sh
# The program's plugin interface: BINARY exports exactly the functions of LIST, unmangled. What the C++
# runtime, libc and the sanitizers place into every dynamic symbol table (versioned names, the standard
# library's instantiations, their own hooks) is not ours and is left out.
set -eu
binary=$1 list=$2
expected=$(grep -o 'KS_[A-Za-z]*' "$list" | sort -u)
actual=$(nm -D --defined-only "$binary" | awk '{print $3}' | grep -v '@' |
  grep -Ev '^(_ZN?K?St|_ZNKSt|_ZNSt|_ZTV|_ZTI|_ZTS|_ZTT|__asan_|__ubsan_|__lsan_|__sanitizer_|_edata|_end|__bss_start|_IO_stdin_used)' |
  sort -u)
if [ "$expected" != "$actual" ]; then
  echo "expected:"; echo "$expected"; echo "exported:"; echo "$actual"
  exit 1
fi
[ "$(echo "$actual" | wc -l)" -eq 31 ] || { echo "not 31 functions"; exit 1; }

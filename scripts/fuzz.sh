#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (FUZZ_SECONDS, 30 by default) from the corpus kept in fuzz/corpus.
set -euo pipefail
. "$(dirname "$0")/common.sh"

install_packages clang libclang-rt-14-dev
fuzz_build=${FUZZ_BUILD_DIR:-$ROOT/build-fuzz}
log "building the fuzzers in $fuzz_build"
(cd "$ROOT" && cmake --preset fuzzing -B "$fuzz_build" >/dev/null)
cmake --build "$fuzz_build" -j"$(nproc)"

work=$(mktemp -d "${TMPDIR:-/tmp}/cardrecode-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0
for target in StrToInt:str_to_int ParamBuffer:param_buffer InputCheck:input_check; do
  name=${target%%:*}Fuzzer corpus=${target##*:}
  mkdir -p "$work/$corpus"
  # New inputs go to a scratch corpus; the kept one stays small.
  if "$fuzz_build/fuzz/$name" -max_total_time="${FUZZ_SECONDS:-30}" -print_final_stats=1 \
      -artifact_prefix="$work/" "$work/$corpus" "$ROOT/fuzz/corpus/$corpus" >"$work/$name.log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$name.log" | grep -o '[0-9]*$')
    log "$name: $runs inputs, no failure"
  else
    status=1
    log "$name FAILED:"
    tail -40 "$work/$name.log" >&2
    for artifact in "$work"/crash-* "$work"/leak-* "$work"/timeout-*; do
      [ -e "$artifact" ] && { log "input: $artifact"; od -c "$artifact" | head -5 >&2; }
    done
  fi
done
exit $status

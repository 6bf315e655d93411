#!/usr/bin/env bash
# Builds the libFuzzer targets of the picture readers, the KeyValues reader,
# the layout reader and the kept sets' manifest with clang, AddressSanitizer
# and UndefinedBehaviorSanitizer in build-fuzz, then runs each target in turn
# for SECONDS (default 20), starting from the seeds in fuzz/corpus/<reader>.
# Fails when a target finds a crash, a sanitizer report, a leak, a hang or an
# out-of-memory; the input is kept in build-fuzz/fuzz-runs/<reader>/.
#
#   bash scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-20}"
build=build-fuzz
readers=(bmp tga jpeg png gif keyvalues layout manifest)

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is missing (run scripts/install-deps.sh)" >&2
  exit 1
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DVELVANE_FUZZ=ON \
  -DVELVANE_GUI=OFF -DVELVANE_TESTS=OFF -DVELVANE_BENCH=OFF >/dev/null
targets=()
for reader in "${readers[@]}"; do targets+=("fuzz_$reader"); done
cmake --build "$build" --parallel "${VELVANE_JOBS:-2}" --target "${targets[@]}"

# Largest input worth trying per reader: a few kilobytes hold every structure
# of a picture file; JPEG gets more room for its tables and scans.
max_len() {
  case "$1" in
    jpeg) echo 16384 ;;
    *) echo 4096 ;;
  esac
}

failed=()
# Inputs that once crashed a reader are replayed first: a regression shows
# even when the short run below does not find it again.
for reader in "${readers[@]}"; do
  crashers=(tests/data/readers/crashers/"$reader"/*)
  [[ -e ${crashers[0]} ]] || continue
  if ! "$build/fuzz/fuzz_$reader" -rss_limit_mb=2048 -timeout=20 "${crashers[@]}" \
      >"$build/replay-$reader.log" 2>&1; then
    echo "fuzz: a former crash of $reader is back; see $build/replay-$reader.log" >&2
    failed+=("$reader")
  fi
done

for reader in "${readers[@]}"; do
  run="$build/fuzz-runs/$reader"
  mkdir -p "$run/corpus" "$run/artifacts"
  echo "fuzz: $reader for ${seconds}s"
  # New inputs go to the run's own corpus; the seeds stay as committed.
  if ! "$build/fuzz/fuzz_$reader" "$run/corpus" "fuzz/corpus/$reader" \
      -max_total_time="$seconds" -max_len="$(max_len "$reader")" \
      -rss_limit_mb=2048 -timeout=20 -print_final_stats=1 \
      -artifact_prefix="$run/artifacts/" >"$run/log" 2>&1; then
    echo "fuzz: $reader found a problem; see $run/log and $run/artifacts/" >&2
    grep -m1 -E "ERROR|SUMMARY|==[0-9]+==" "$run/log" >&2 || true
    failed+=("$reader")
  else
    grep -E "stat::number_of_executed_units|stat::new_units_added" "$run/log" | tr '\n' ' ' || true
    echo
  fi
done

if ((${#failed[@]} != 0)); then
  echo "fuzz: problems found by ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: no problems found"

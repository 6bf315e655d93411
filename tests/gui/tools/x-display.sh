# Sourced first by the screenshot scripts, with their own arguments: sets
# $build (the build dir), $source_dir and $docs, and runs the calling script
# again on a virtual X display when it is not on one yet.
build=$(cd "${1:?usage: $(basename "$0") <build dir>}" && pwd)
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
docs=$source_dir/docs
mkdir -p "$docs"

if [[ -z "${VELVANE_IN_XVFB:-}" ]]; then
  VELVANE_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$build"
fi

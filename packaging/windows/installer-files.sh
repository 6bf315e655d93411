#!/usr/bin/env bash
# Writes the NSIS include of an installer's files to standard output: the
# macros InstallFiles (every file of STAGE) and RemoveFiles (each by name,
# then its folders when empty), so that an uninstaller deletes by name,
# never by wildcard.
#
#   bash packaging/windows/installer-files.sh STAGE > files.nsh
set -euo pipefail
stage=$1
echo '!macro InstallFiles'
(cd "$stage" && find . -mindepth 1 -type d | sort) | while read -r dir; do
  dir=${dir#./}
  echo "  CreateDirectory \"\$INSTDIR\\${dir//\//\\}\""
done
(cd "$stage" && find . -type f | sort) | while read -r file; do
  file=${file#./}
  echo "  File \"/oname=\$INSTDIR\\${file//\//\\}\" \"$stage/$file\""
done
echo '!macroend'
echo '!macro RemoveFiles'
(cd "$stage" && find . -type f | sort) | while read -r file; do
  file=${file#./}
  echo "  Delete \"\$INSTDIR\\${file//\//\\}\""
done
(cd "$stage" && find . -mindepth 1 -type d | sort -r) | while read -r dir; do
  dir=${dir#./}
  echo "  RMDir \"\$INSTDIR\\${dir//\//\\}\""
done
echo '!macroend'

#!/usr/bin/env bash
# Runs a command as a new user of its own: registry, home, documents,
# temporary and runtime folders in a fresh folder that goes when the
# command ends, so that two runs of one build (or two tests at once) never
# share a single-instance lock or a file.
# usage: OwnUser.sh <command> [arguments...]
set -u
root=$(mktemp -d "${TMPDIR:-/tmp}/kestrelon-user-XXXXXX") || exit 1
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/registry" "$root/home" "$root/tmp" "$root/run"
export KESTRELON_REGISTRY_DIR="$root/registry" HOME="$root/home" XDG_DOCUMENTS_DIR="$root/home/Documents" \
  TMPDIR="$root/tmp" XDG_RUNTIME_DIR="$root/run" XDG_CONFIG_HOME="$root/home/.config"
"$@"

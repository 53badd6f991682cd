#!/usr/bin/env bash
# Proves the release's apt repository with apt in fresh Debian 12 and 13
# roots, as tests/release/repository.sh says.
#
# usage: tests/release/apt.sh [--check]   (the interface: packaging/lib.sh)
# The mode alone: the row's field is release.sh's.
mode=()
[[ ${1:-} != --* ]] || mode=("$1")
exec "$(dirname "$0")/repository.sh" "${mode[@]}" apt-bookworm apt-trixie

#!/usr/bin/env bash
# Proves the release's pacman repository with pacman in an empty root, as
# tests/release/repository.sh says.
#
# usage: tests/release/pacman.sh [--check]   (the interface: packaging/lib.sh)
# The mode alone: the row's field is release.sh's.
mode=()
[[ ${1:-} != --* ]] || mode=("$1")
exec "$(dirname "$0")/repository.sh" "${mode[@]}" pacman

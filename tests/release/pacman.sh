#!/usr/bin/env bash
# Proves the release's pacman repository with pacman in an empty root, as
# tests/release/repository.sh says.
#
# usage: tests/release/pacman.sh [--check]   (the interface: packaging/lib.sh)
exec "$(dirname "$0")/repository.sh" "$@" pacman

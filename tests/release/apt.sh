#!/usr/bin/env bash
# Proves the release's apt repository with apt in fresh Debian 12 and 13
# roots, as tests/release/repository.sh says.
#
# usage: tests/release/apt.sh [--check]   (the interface: packaging/lib.sh)
exec "$(dirname "$0")/repository.sh" "$@" apt-bookworm apt-trixie

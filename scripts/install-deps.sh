#!/usr/bin/env bash
# Installs the Debian packages that both builds (64-bit and 32-bit x86), their tests and the
# Python tools of scripts/ (numpy, matplotlib) need.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO dpkg --add-architecture i386
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  g++ g++-multilib cmake make python3 python3-numpy python3-matplotlib \
  libblas-dev liblapack-dev googletest libgtest-dev libbenchmark-dev \
  libblas-dev:i386 liblapack-dev:i386 libgfortran5:i386 \
  libmumps-seq-dev libmumps-seq-5.5:i386 \
  qemu-user >/dev/null

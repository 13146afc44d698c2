#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Compresses as Debian does (best, no name or time inside): gzip-doc.sh IN OUT.gz
set -eu
gzip -9n -c "$1" >"$2.tmp"
mv "$2.tmp" "$2"

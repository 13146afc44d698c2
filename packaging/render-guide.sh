#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# A document as one HTML page: render-guide.sh MARKDOWN_PY DOC.md OUT.html LANG TITLE
# Links to the other documents (name.md) lead to their pages (name.html), installed beside it.
set -eu
{
    printf '%s\n' '<!DOCTYPE html>' "<html lang=\"$4\">" '<head>' '<meta charset="utf-8">' \
        "<title>$5</title>" '</head>' '<body>'
    "$1" -x tables -x fenced_code -e utf-8 "$2" |
        sed -E 's/href="([A-Za-z0-9_.-]+)\.md(#[^"]*)?"/href="\1.html\2"/g'
    printf '%s\n' '</body>' '</html>'
} >"$3.tmp"
mv "$3.tmp" "$3"

#!/bin/sh
# The operator's guide as one HTML page: render-guide.sh MARKDOWN_PY GUIDE.md OUT.html
set -eu
{
    printf '%s\n' '<!DOCTYPE html>' '<html lang="ru">' '<head>' '<meta charset="utf-8">' \
        '<title>Табло результатов Zarvik: руководство оператора</title>' '</head>' '<body>'
    "$1" -x tables -x fenced_code -e utf-8 "$2"
    printf '%s\n' '</body>' '</html>'
} >"$3.tmp"
mv "$3.tmp" "$3"

#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Sends results as SportOrg's live sending does: one POST per result, gzip-packed JSON, at a
steady rate. Prints, for each result, its number and the time (ms since the epoch) it was sent.

usage: sportorg_sender.py URL COUNT PER_SECOND
"""
import gzip
import json
import sys
import time
import urllib.request


def person(i):
    return {
        "id": f"r{i:04d}", "ref_id": f"r{i:04d}", "bib": 1000 + i,
        "group_name": "М21" if i % 2 == 0 else "Ж21",
        "name": f"Участник {i:04d}", "organization": f"Клуб {i:04d}",
        "card_number": 0, "national_code": None, "world_code": None,
        "out_of_competition": False,
        # Each starts a second after the one before and runs the same: the latest sent is the
        # latest finisher.
        "start": 36000 + i, "year": 0, "result_ms": 240000, "result_status": "OK",
    }


def main():
    url, count, rate = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
    begin = time.monotonic()
    for i in range(count):
        delay = begin + i / rate - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        body = gzip.compress(json.dumps({"persons": [person(i)]}).encode("utf-8"))
        request = urllib.request.Request(url, data=body, headers={
            "Content-Type": "application/json", "Content-Encoding": "gzip",
            "User-Agent": "sender"})
        sent = int(time.time() * 1000)
        with urllib.request.urlopen(request, timeout=10) as reply:
            answer = reply.read()
        if answer != b'{"response":"OK"}':
            print(f"refused {i} {answer!r}", flush=True)
            return 1
        print(f"{i} {sent}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())

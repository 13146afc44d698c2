#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs a command on a machine whose name server takes every question and answers none, as a
venue network's does when its way out is down.

    unshare -rmn quiet_name_server.py COMMAND...

Made for a user, mount and network namespace of its own (unshare -rmn), where it may do what only
the machine's administrator could outside: it brings up the namespace's loopback, listens for
name questions on 127.0.0.1:53 and never answers them, mounts a resolv.conf that names that
server over /etc/resolv.conf, and runs COMMAND, giving back its exit status. Nothing outside the
namespace is changed.
"""

import fcntl
import socket
import struct
import subprocess
import sys
import tempfile

SIOCGIFFLAGS, SIOCSIFFLAGS, IFF_UP = 0x8913, 0x8914, 0x1

control = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
request = struct.pack("16sH14x", b"lo", 0)
flags = struct.unpack("16sH14x", fcntl.ioctl(control, SIOCGIFFLAGS, request))[1]
fcntl.ioctl(control, SIOCSIFFLAGS, struct.pack("16sH14x", b"lo", flags | IFF_UP))

# Questions are queued to this socket and never read: no answer, and no refusal either.
quiet = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
quiet.bind(("127.0.0.1", 53))

with tempfile.NamedTemporaryFile("w", suffix=".conf") as conf:
    conf.write("nameserver 127.0.0.1\noptions timeout:30 attempts:1\n")
    conf.flush()
    subprocess.run(["mount", "--bind", conf.name, "/etc/resolv.conf"], check=True)
    sys.exit(subprocess.run(sys.argv[1:]).returncode)

#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A small web server for the tests of results addresses, from Python's standard library.

    results_server.py ANSWERS.json LOG [CERTIFICATE KEY]

Answers every GET from the table in ANSWERS.json, read again at each request so that a test may
change it while the server runs. Keys are a request's path with its query ("/meos?get=class");
each value says how to answer:

    {"file": PATH}          the file's bytes, with an ETag and Last-Modified made from its size
                            and time; If-None-Match / If-Modified-Since that match get a 304
    {"body": TEXT}          TEXT (UTF-8), with "etag": TAG to give and honour an ETag
    {"status": N}           that status (with "body" if given)
    {"redirect": TARGET}    a 302 to TARGET
    {"hang": SECONDS}       the head is not sent for that long
    {"cut": N}              the body's full length is announced, N bytes are sent, then the
                            connection is closed
    {"chunked": true}       the body is sent in chunks of 7 bytes
    {"close": true}         no length: the body ends where the connection closes
    {"length": N}           N announced as the body's length, whatever the body is
    {"say-close": true}     the answer says "Connection: close", and the connection is left open
                            all the same, to show whether a client would use it again
    {"drop": true}          the answer says nothing of closing, and the connection is closed
                            after it all the same, as a server whose connections time out
    {"idle-408": true}      after the answer, a 408 that no request asked for, and a close: as
                            a server tells of its idle bound; logged to LOG.connections as
                            "CONNECTION 408" once it is sent

Otherwise a connection is kept for the next request, as HTTP/1.1 has it. A path not in the table
is a 404. Each request is logged as one line to LOG:
"PATH STATUS [if-none-match] [if-modified-since] [authorization]", and as one line to
LOG.connections: "CONNECTION PATH [authorization]", the connections numbered from 1 in the order
they were accepted. The port listened on is printed as the first line of the standard output.
With a certificate and its key (PEM files) it speaks HTTPS.
"""

import email.utils
import json
import os
import socketserver
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, HTTPServer

ANSWERS, LOG = sys.argv[1], sys.argv[2]


CONNECTIONS = {"accepted": 0}
CONNECTIONS_LOCK = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        super().setup()
        with CONNECTIONS_LOCK:
            CONNECTIONS["accepted"] += 1
            self.connection_number = CONNECTIONS["accepted"]

    def log_message(self, *args):
        pass

    def note(self, status):
        extra = [name.lower() for name in ("If-None-Match", "If-Modified-Since", "Authorization")
                 if self.headers.get(name)]
        # A Host header that is not the plain host and port the request went to is logged.
        if "@" in self.headers.get("Host", ""):
            extra.append("host-with-user")
        with open(LOG, "a", encoding="utf-8") as log:
            log.write(" ".join([self.path, str(status)] + extra) + "\n")
        with open(LOG + ".connections", "a", encoding="utf-8") as log:
            sent = ["authorization"] if self.headers.get("Authorization") else []
            log.write(" ".join([str(self.connection_number), self.path] + sent) + "\n")

    def send(self, status, body=b"", headers=None, cut=None, chunked=False, close=False,
             length=None, say_close=False, drop=False):
        self.note(status)
        self.send_response(status)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        elif not close:
            self.send_header("Content-Length", str(len(body) if length is None else length))
        # A body that ends where the connection does, or is cut short, ends it.
        if say_close or close or cut is not None:
            self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = close or cut is not None or drop
        if status == 304:
            self.wfile.flush()
            return
        if chunked:
            for at in range(0, len(body), 7):
                piece = body[at:at + 7]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
        else:
            self.wfile.write(body[:cut] if cut is not None else body)
        self.wfile.flush()

    def do_GET(self):
        with open(ANSWERS, encoding="utf-8") as f:
            answers = json.load(f)
        answer = answers.get(self.path)
        if answer is None:
            return self.send(404, b"not here")
        if "hang" in answer:
            time.sleep(answer["hang"])
        if "redirect" in answer:
            return self.send(302, headers={"Location": answer["redirect"]})
        headers = {}
        if "file" in answer:
            info = os.stat(answer["file"])
            with open(answer["file"], "rb") as f:
                body = f.read()
            tag = '"%x-%x"' % (info.st_size, info.st_mtime_ns)
            modified = email.utils.formatdate(info.st_mtime, usegmt=True)
            headers = {"ETag": tag, "Last-Modified": modified}
            if self.headers.get("If-None-Match") == tag:
                return self.send(304, headers=headers)
        else:
            body = answer.get("body", "").encode("utf-8")
            if "etag" in answer:
                headers["ETag"] = answer["etag"]
                if self.headers.get("If-None-Match") == answer["etag"]:
                    return self.send(304, headers=headers)
        self.send(answer.get("status", 200), body, headers, answer.get("cut"),
                  answer.get("chunked", False), answer.get("close", False), answer.get("length"),
                  answer.get("say-close", False), answer.get("drop", False))
        if answer.get("idle-408"):
            time.sleep(0.05)
            self.wfile.write(b"HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\n"
                             b"Connection: close\r\n\r\n")
            self.wfile.flush()
            self.close_connection = True
            with open(LOG + ".connections", "a", encoding="utf-8") as log:
                log.write("%d 408\n" % self.connection_number)


class Server(socketserver.ThreadingMixIn, HTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client that gave up on an answer and closed is what some tests do; anything else is
        # told.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


server = Server(("127.0.0.1", 0), Handler)
if len(sys.argv) > 4:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[3], sys.argv[4])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()

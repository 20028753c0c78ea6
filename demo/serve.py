#!/usr/bin/env python3
"""Serves the demo front end (demo/www) on loopback for the demo build of dovra.

  /                      the demo page (www/index.html)
  /<file>                the other files of www/
  /auth/v1/authorize     the stand-in sign-in provider (www/provider.html); the demo
                         build's sign-in host suffix is "localhost", so the page reaches
                         it as http://localhost:<port>/auth/v1/authorize
  /demo-config.json      where the provider is and which dovra binary plays a sign-in
                         return, for the page to show

Python 3 standard library only. Logs one line per request on stderr; ends cleanly on
SIGINT or SIGTERM.

Usage: serve.py [--port 18472] [--dovra PATH]
"""
import argparse
import http.server
import json
import mimetypes
import os
import signal
import sys
import threading
import urllib.parse

HOST = "127.0.0.1"
DEFAULT_PORT = 18472
WWW_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "www")
PROVIDER_PATH = "/auth/v1/authorize"
PROVIDER_PAGE = "provider.html"


def demo_config(port, dovra_binary):
    """What /demo-config.json says: the stand-in provider's URL (on "localhost", the sign-in
    host suffix of the demo build) and the binary that plays a sign-in return."""
    return {
        "providerUrl": f"http://localhost:{port}{PROVIDER_PATH}?provider=demo",
        "dovraBinary": dovra_binary,
    }


def www_file(request_path):
    """The file of www/ that answers `request_path`, or None. Only files inside www/ are
    ever served, whatever the path says."""
    path = urllib.parse.unquote(urllib.parse.urlsplit(request_path).path)
    if path == PROVIDER_PATH:
        path = "/" + PROVIDER_PAGE
    elif path == "/":
        path = "/index.html"
    root = os.path.realpath(WWW_DIR)
    candidate = os.path.realpath(os.path.join(root, path.lstrip("/")))
    if not candidate.startswith(root + os.sep) or not os.path.isfile(candidate):
        return None
    return candidate


def content_type(path):
    kind = mimetypes.guess_type(path)[0] or "application/octet-stream"
    textual = kind.startswith("text/") or kind.endswith("javascript")
    return kind + "; charset=utf-8" if textual else kind


def make_handler(config_body):
    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, format, *args):
            sys.stderr.write(f"demo server: {format % args}\n")

        def send(self, status, body, kind):
            self.send_response(status)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)

        def do_GET(self):
            if urllib.parse.urlsplit(self.path).path == "/demo-config.json":
                return self.send(200, config_body, "application/json")
            file = www_file(self.path)
            if file is None:
                return self.send(404, b"not found\n", "text/plain; charset=utf-8")
            with open(file, "rb") as f:
                self.send(200, f.read(), content_type(file))

        do_HEAD = do_GET

    return Handler


def main():
    parser = argparse.ArgumentParser(description="Serves the dovra demo front end on loopback.")
    parser.add_argument("--port", type=int, default=DEFAULT_PORT)
    parser.add_argument("--dovra", default="dovra", help="the dovra binary the page names")
    options = parser.parse_args()

    config = json.dumps(demo_config(options.port, options.dovra)).encode("utf-8")
    server = http.server.ThreadingHTTPServer((HOST, options.port), make_handler(config))
    server.daemon_threads = True

    # shutdown() waits for serve_forever to return, so it is called from another thread.
    def stop(signum, frame):
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    sys.stderr.write(f"demo server: serving {WWW_DIR} on http://{HOST}:{options.port}/\n")
    server.serve_forever()
    server.server_close()
    sys.stderr.write("demo server: stopped\n")


if __name__ == "__main__":
    main()

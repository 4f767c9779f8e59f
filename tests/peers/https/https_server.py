"""A small web server for the web page tests, on 127.0.0.1 only.

It makes a throw-away CA (ca.pem, and other-ca.pem) and a server
certificate for the name "localhost" in --dir, then serves the files below --dir/pages over HTTPS and,
on a second port, over plain HTTP. The request path picks the file (the query
is left out); every request is logged to --dir/requests.log as
"https <path and query>" or "http <path and query>".

Special paths:
  /stall/...          answers nothing for a minute (for time-outs)
  /redirect-http/...  redirects to the same path on the plain HTTP port
  /redirect-loop/...  redirects to itself, for ever
  a page P with a file P.location beside it: redirects to the address that
                      file holds
  anything missing    404

The two port numbers go to --dir/ports ("https http"), then "READY" is
printed. The server ends when its standard input closes.
"""

import argparse
import http.server
import os
import socketserver
import sys
import threading
import time

# The test CA and the server certificate for "localhost" are made as the SMTP
# tests make theirs.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "smtp"))
from smtp_server import make_certificates  # noqa: E402


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def make_handler(folder, scheme, ports):
    log_lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.0"

        def log_message(self, *args):
            pass

        def do_GET(self):
            with log_lock:
                with open(os.path.join(folder, "requests.log"), "a") as f:
                    f.write(scheme + " " + self.path + "\n")
            path = self.path.split("?", 1)[0]
            if path.startswith("/stall/"):
                time.sleep(60)
                return
            if path.startswith("/redirect-http/"):
                self.send_response(302)
                self.send_header("Location", "http://127.0.0.1:%d%s" % (ports["http"], path))
                self.end_headers()
                return
            if path.startswith("/redirect-loop/"):
                self.send_response(302)
                self.send_header("Location", path)
                self.end_headers()
                return
            name = os.path.normpath(path.lstrip("/"))
            file = os.path.join(folder, "pages", name)
            if not name.startswith("..") and os.path.isfile(file + ".location"):
                with open(file + ".location") as f:
                    location = f.read().strip()
                self.send_response(302)
                self.send_header("Location", location)
                self.end_headers()
                return
            if name.startswith("..") or not os.path.isfile(file):
                self.send_error(404)
                return
            with open(file, "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    args = parser.parse_args()
    folder = args.dir
    os.makedirs(os.path.join(folder, "pages"), exist_ok=True)
    context = make_certificates(folder)
    ports = {}
    secure = Server(("127.0.0.1", 0), make_handler(folder, "https", ports))
    secure.socket = context.wrap_socket(secure.socket, server_side=True)
    plain = Server(("127.0.0.1", 0), make_handler(folder, "http", ports))
    ports["https"] = secure.server_address[1]
    ports["http"] = plain.server_address[1]
    for server in (secure, plain):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    with open(os.path.join(folder, "ports.tmp"), "w") as f:
        f.write("%d %d\n" % (ports["https"], ports["http"]))
    os.rename(os.path.join(folder, "ports.tmp"), os.path.join(folder, "ports"))
    print("READY", flush=True)
    sys.stdin.read()
    secure.shutdown()
    plain.shutdown()


if __name__ == "__main__":
    main()

# The end-to-end tests' loopback HTTP server, one port per SERVER argument, run by lib.sh's
# serve. Usage: server.py PORTS_FILE LOG_FILE LIFE SERVER...
#   PORTS_FILE  gets the ports, one line, written whole
#   LOG_FILE    gets a line for each request as it comes in: "METHOD TARGET", the target as
#               it arrived; after "NAME " where the server is named
#   LIFE        seconds after which the server ends by itself
#   SERVER      "[NAME:]ROUTE, ROUTE, ...": the first route that fits a request answers it.
#               ROUTE is "[METHOD ]PATH=ANSWER"; a PATH ending in "*" fits every path it
#               begins, "*" alone every path. ANSWER is "STATUS [LOCATION]", "STATUS after
#               SECONDS", or "silent": no answer, the connection held for a minute.
#               "plain" is a port that answers every connection with a plain-text 400 before
#               anything is asked, so a TLS handshake fails; each logged "TLS".
import http.server
import os
import re
import socket
import sys
import threading

ports_file, log_file, life = sys.argv[1], sys.argv[2], float(sys.argv[3])
ending = threading.Event()
log_lock = threading.Lock()


def log(line):
    with log_lock, open(log_file, "ab") as f:
        f.write(line.encode("latin-1") + b"\n")


def parse_route(text):
    fits, answer = text.strip().split("=", 1)
    method, _, path = fits.rpartition(" ")
    m = re.fullmatch(r"(\d+)(?: after (\d+(?:\.\d+)?))?(?: (\S+))?", answer)
    if answer == "silent":
        return method, path, None, None, 60
    if not m:
        sys.exit("server.py: cannot read the answer " + answer)
    return method, path, int(m[1]), m[3], float(m[2] or 0)


def handler(name, routes):
    class Handler(http.server.BaseHTTPRequestHandler):
        def answer(self):
            log((name + " " if name else "") + self.command + " " + self.path)
            for method, path, status, location, delay in routes:
                if method and method != self.command:
                    continue
                if path == "*" or path == self.path or (
                        path.endswith("*") and self.path.startswith(path[:-1])):
                    break
            else:
                status, location, delay = 404, None, 0
            ending.wait(delay)
            if status is None:
                return
            self.send_response(status)
            if location:
                self.send_header("Location", location)
            self.send_header("Content-Length", "0")
            self.end_headers()

        do_HEAD = answer
        do_GET = answer

        def log_message(self, *args):
            pass

    return Handler


def refuse_tls(plain):
    while True:
        conn, _ = plain.accept()
        log("TLS")
        conn.sendall(b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n")
        conn.close()


ports = []
for spec in sys.argv[4:]:
    if spec == "plain":
        plain = socket.socket()
        plain.bind(("127.0.0.1", 0))
        plain.listen(16)
        threading.Thread(target=refuse_tls, args=(plain,), daemon=True).start()
        ports.append(plain.getsockname()[1])
        continue
    m = re.fullmatch(r"([a-z]+):(.*)", spec)
    name, routes = (m[1], m[2]) if m else ("", spec)
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), handler(name, [parse_route(r) for r in routes.split(",")]))
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    ports.append(server.server_address[1])
with open(ports_file + ".tmp", "w") as f:
    f.write(" ".join(map(str, ports)) + "\n")
os.rename(ports_file + ".tmp", ports_file)
ending.wait(life)
ending.set()

"""Test servers on loopback: a replaying HTTP server, scripted hostile ones
(a trickling server, a SOCKS4 server that refuses), nginx, tinyproxy, danted.

Each listens on an address from lease_loopback_address() (port 80 unless
told otherwise) and writes its configuration and logs into a folder of the
test's. stop() ends it; the fixtures stop what they started.
"""

import socket
import subprocess
import threading
import time
from pathlib import Path

from . import processes

START_TIMEOUT = 15


def _wait_for_port(address: str, port: int, process=None, log=None):
    deadline = time.monotonic() + START_TIMEOUT
    while time.monotonic() < deadline:
        if process is not None and process.poll() is not None:
            raise RuntimeError(f"server ended at start (exit {process.returncode}); see {log}")
        try:
            with socket.create_connection((address, port), timeout=0.5):
                return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError(f"nothing listens on {address}:{port} after {START_TIMEOUT} s; see {log}")


class ReplayServer:
    """Answers every connection with canned bytes and keeps the request bytes.

    A request ends at the blank line after its head plus Content-Length bytes
    of body, or when the client stops sending (half-close or 5 s of silence).
    `requests` holds the raw bytes of each request in arrival order.
    hold=True keeps each connection open after the reply, silent, until stop():
    with an empty reply, a server (or proxy) that accepts and never answers.
    """

    def __init__(self, address: str, reply: bytes, port: int = 80, hold: bool = False):
        self.address, self.port, self.reply, self.hold = address, port, reply, hold
        self.requests = []
        self._held = []
        self._listener = socket.create_server((address, port), reuse_port=False)
        self._listener.settimeout(0.2)
        self._running = True
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    @staticmethod
    def _complete(data: bytes) -> bool:
        head, separator, body = data.partition(b"\r\n\r\n")
        if not separator:
            return False
        for line in head.split(b"\r\n")[1:]:
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                try:
                    return len(body) >= int(value.strip())
                except ValueError:
                    return True
        return True

    def _read_request(self, connection) -> bytes:
        data = b""
        connection.settimeout(5)
        while not self._complete(data):
            try:
                chunk = connection.recv(65536)
            except OSError:
                break
            if not chunk:
                break
            data += chunk
        return data

    def _serve(self):
        while self._running:
            try:
                connection, _ = self._listener.accept()
            except OSError:
                continue
            self.requests.append(self._read_request(connection))
            try:
                connection.sendall(self.reply)
            except OSError:
                pass
            if self.hold:
                self._held.append(connection)
            else:
                connection.close()

    def stop(self):
        self._running = False
        self._thread.join(timeout=5)
        self._listener.close()
        for connection in self._held:
            connection.close()


class ScriptedServer:
    """Runs script(connection, server) for each connection on a thread of its own.

    server.running turns false at stop(), which a script that holds its
    connection or sends slowly watches; stop() then closes what is still open.
    `requests` holds what each script recorded as its request.
    """

    def __init__(self, address: str, script, port: int = 80):
        self.address, self.port, self.script = address, port, script
        self.requests = []
        self.running = True
        self._connections = []
        self._threads = []
        self._listener = socket.create_server((address, port), reuse_port=False)
        self._listener.settimeout(0.2)
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self):
        while self.running:
            try:
                connection, _ = self._listener.accept()
            except OSError:
                continue
            self._connections.append(connection)
            thread = threading.Thread(target=self._run, args=(connection,), daemon=True)
            self._threads.append(thread)
            thread.start()

    def _run(self, connection):
        try:
            self.script(connection, self)
        except OSError:
            pass

    def hold(self):
        while self.running:
            time.sleep(0.05)

    def stop(self):
        self.running = False
        self._thread.join(timeout=5)
        for thread in self._threads:
            thread.join(timeout=5)
        self._listener.close()
        for connection in self._connections:
            connection.close()


def read_http_request(connection, timeout: float = 5) -> bytes:
    """The request's head (to its empty line) and any body bytes that came with it."""
    data = b""
    connection.settimeout(timeout)
    while b"\r\n\r\n" not in data:
        chunk = connection.recv(65536)
        if not chunk:
            break
        data += chunk
    return data


def trickling_server(address: str, head: bytes, interval: float, port: int = 80) -> ScriptedServer:
    """Sends HEAD at once, then one body byte per INTERVAL seconds, as long as it runs."""
    def script(connection, server):
        server.requests.append(read_http_request(connection))
        connection.sendall(head)
        while server.running:
            connection.sendall(b"t")
            time.sleep(interval)
    return ScriptedServer(address, script, port)


def routing_server(address: str, routes: dict, port: int = 80) -> ScriptedServer:
    """Answers each request with the bytes ROUTES holds for its path (a 404 for
    any other) and closes; `requests` holds each request's head."""
    def script(connection, server):
        request = read_http_request(connection)
        server.requests.append(request)
        path = request.split(b" ")[1].decode() if request.count(b" ") >= 2 else ""
        connection.sendall(routes.get(path, b"HTTP/1.0 404 Not Found\r\n\r\n"))
        connection.shutdown(socket.SHUT_RDWR)
        connection.close()
    return ScriptedServer(address, script, port)


def socks4_refusing_server(address: str, code: int, port: int = 80) -> ScriptedServer:
    """A SOCKS4 server that answers each CONNECT with reply CODE and keeps the connection open."""
    def script(connection, server):
        request = b""
        connection.settimeout(5)
        while len(request) < 9 or not request.endswith(b"\0"):
            chunk = connection.recv(512)
            if not chunk:
                return
            request += chunk
        server.requests.append(request)
        connection.sendall(bytes([0, code]) + b"\0" * 6)
        server.hold()
    return ScriptedServer(address, script, port)


class ProcessServer:
    """A server program started in the foreground of its own session."""

    def __init__(self, command, address: str, port: int, folder: Path):
        self.address, self.port, self.folder = address, port, folder
        self.log = folder / "server.log"
        with open(self.log, "ab") as output:
            self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=output, stderr=output,
                                            start_new_session=True)
        self._kept = processes.keep_process(self.process)
        try:
            _wait_for_port(address, port, self.process, self.log)
        except RuntimeError:
            self.stop()
            raise

    def stop(self):
        processes.end_process(self.process)
        processes.forget(self._kept)


def start_nginx(address: str, root: Path, folder: Path, port: int = 80, server_config: str = "",
                listen_options: str = "", http_config: str = "") -> ProcessServer:
    """nginx serving ROOT; server_config adds directives inside its server block,
    http_config inside its http block (a log_format, say)."""
    folder.mkdir(parents=True, exist_ok=True)
    config = folder / "nginx.conf"
    config.write_text(f"""
daemon off;
master_process off;
worker_processes 1;
pid {folder}/nginx.pid;
error_log {folder}/error.log info;
events {{ worker_connections 64; }}
http {{
    access_log {folder}/access.log;
    client_body_temp_path {folder}/body;
    proxy_temp_path {folder}/proxy;
    fastcgi_temp_path {folder}/fastcgi;
    uwsgi_temp_path {folder}/uwsgi;
    scgi_temp_path {folder}/scgi;
    default_type application/octet-stream;
    {http_config}
    server {{
        listen {address}:{port} {listen_options};
        root {root};
        {server_config}
    }}
}}
""")
    return ProcessServer(["nginx", "-c", str(config), "-p", str(folder)], address, port, folder)


def start_nginx_self_signed(address: str, root: Path, folder: Path, port: int = 443) -> ProcessServer:
    """nginx serving ROOT over TLS with a self-signed certificate made here, which no system trusts."""
    folder.mkdir(parents=True, exist_ok=True)
    key, cert = folder / "tls-key.pem", folder / "tls-cert.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", str(key), "-out",
                    str(cert), "-days", "2", "-subj", f"/CN={address}", "-addext", f"subjectAltName=IP:{address}"],
                   check=True, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    return start_nginx(address, root, folder, port, listen_options="ssl",
                       server_config=f"ssl_certificate {cert};\n        ssl_certificate_key {key};")


def start_tinyproxy(address: str, folder: Path, port: int = 80, basic_auth=None, connect_ports=()) -> ProcessServer:
    """An HTTP proxy; basic_auth=(user, password) makes it demand Basic credentials;
    connect_ports lists the only ports that CONNECT may open."""
    folder.mkdir(parents=True, exist_ok=True)
    config = folder / "tinyproxy.conf"
    lines = [f"Port {port}", f"Listen {address}", "Timeout 60", "MaxClients 20", "Allow 127.0.0.0/8",
             f"LogFile \"{folder}/tinyproxy.log\"", "LogLevel Info", "DisableViaHeader Yes"]
    if basic_auth:
        lines.append(f"BasicAuth {basic_auth[0]} {basic_auth[1]}")
    lines += [f"ConnectPort {port}" for port in connect_ports]
    config.write_text("\n".join(lines) + "\n")
    return ProcessServer(["tinyproxy", "-d", "-c", str(config)], address, port, folder)


def start_danted(address: str, folder: Path, port: int = 80) -> ProcessServer:
    """A SOCKS server (v4 and v5) that connects to loopback addresses only; its
    log has a line for each connection it opens, naming the target."""
    folder.mkdir(parents=True, exist_ok=True)
    config = folder / "danted.conf"
    config.write_text(f"""
logoutput: {folder}/danted.log
internal: {address} port = {port}
external: 127.0.0.1
clientmethod: none
socksmethod: none
user.privileged: root
user.unprivileged: nobody
client pass {{ from: 127.0.0.0/8 to: 0.0.0.0/0 }}
socks pass {{
    from: 127.0.0.0/8 to: 127.0.0.0/8
    protocol: tcp
    log: connect
}}
""")
    return ProcessServer(["danted", "-f", str(config), "-N", "1", "-p", str(folder / "danted.pid")],
                         address, port, folder)

"""The TLS test bed: a test CA and its certificates, made with openssl in a
folder of the test's; the prefix's trust in that CA; TLS servers on
https://localhost:PORT/.

Wine's WININET refuses a certificate issued for an IP address even with an
IP subject alternative name, so the servers that should be trusted are named
"localhost" and told apart by their ports on 127.0.0.1 (lease_loopback_port).

    make_pki(folder) -> Pki: .ca (the trusted CA), .trusted (for "localhost",
        issued by .ca), .untrusted (for "localhost", issued by a CA that no
        store holds), .wrong_name (for OTHER_NAME, issued by .ca); each an
        Identity with .cert and .key (PEM) and, for the CAs, .der
    trusted_root(prefix, pki) -> context manager: the CA in the prefix's
        LocalMachine "Root" store while it lasts, taken out after
    start_nginx_tls(port, root, folder, identity) -> ProcessServer on
        127.0.0.1:PORT over TLS (access.log, and credentials.log of the
        Authorization and Proxy-Authorization each request carried)
    cut_short_server(port, identity, body, sent, close_notify) -> ScriptedServer
        that declares len(body) and sends only SENT bytes of it
    TlsServers(folder, pki): what the tls_servers fixture gives; .nginx(root,
        identity=None), .cut_short(...), .plain_listener(), .tinyproxy(
        connect_ports, basic_auth=None), .danted(); servers have .port and
        .url(path) -> "https://localhost:PORT/path"
"""

import contextlib
import socket
import ssl
import subprocess
from dataclasses import dataclass
from pathlib import Path

from .net import lease_loopback_address, lease_loopback_port
from .paths import helper
from .servers import ReplayServer, ScriptedServer, read_http_request, start_danted, start_nginx, start_tinyproxy

HOST = "localhost"
ADDRESS = "127.0.0.1"
OTHER_NAME = "other.example.test"


@dataclass
class Identity:
    cert: Path
    key: Path

    @property
    def der(self) -> Path:
        return self.cert.with_suffix(".der")


@dataclass
class Pki:
    ca: Identity
    trusted: Identity
    untrusted_ca: Identity
    untrusted: Identity
    wrong_name: Identity


def _openssl(*args, stdin_text=None):
    subprocess.run(["openssl", *map(str, args)], check=True, input=stdin_text, text=True, capture_output=True,
                   timeout=60)


def _make_ca(folder: Path, name: str, subject: str) -> Identity:
    ca = Identity(folder / f"{name}.pem", folder / f"{name}-key.pem")
    _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca.key, "-out", ca.cert, "-days", "3",
             "-subj", subject, "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign", "-addext", "subjectKeyIdentifier=hash")
    _openssl("x509", "-in", ca.cert, "-outform", "DER", "-out", ca.der)
    return ca


def _issue(folder: Path, name: str, ca: Identity, host: str) -> Identity:
    server = Identity(folder / f"{name}.pem", folder / f"{name}-key.pem")
    request = folder / f"{name}.csr"
    extensions = folder / f"{name}.ext"
    extensions.write_text("basicConstraints=critical,CA:FALSE\n"
                          "keyUsage=critical,digitalSignature,keyEncipherment\n"
                          "extendedKeyUsage=serverAuth\n"
                          f"subjectAltName=DNS:{host}\n"
                          "authorityKeyIdentifier=keyid\n")
    _openssl("req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", server.key, "-out", request,
             "-subj", f"/CN={host}")
    _openssl("x509", "-req", "-in", request, "-CA", ca.cert, "-CAkey", ca.key, "-CAcreateserial",
             "-days", "2", "-extfile", extensions, "-out", server.cert)
    return server


def make_pki(folder: Path) -> Pki:
    folder.mkdir(parents=True, exist_ok=True)
    ca = _make_ca(folder, "ca", "/O=Vexa Test Bed/CN=Vexa Test Root CA")
    stranger = _make_ca(folder, "stranger-ca", "/O=Nobody Trusts/CN=Stranger Root CA")
    return Pki(ca=ca, trusted=_issue(folder, "localhost", ca, HOST),
               untrusted_ca=stranger, untrusted=_issue(folder, "stranger-localhost", stranger, HOST),
               wrong_name=_issue(folder, "other-name", ca, OTHER_NAME))


def root_store(prefix, mode: str, certificate: Path) -> int:
    """Runs the root_store helper in PREFIX; its exit code (0 done or present, 1 absent)."""
    completed = prefix.run(str(helper("root_store")), mode, prefix.to_windows(certificate), timeout=60)
    if completed.returncode not in (0, 1):
        raise RuntimeError(f"root_store {mode} ended with {completed.returncode}: {completed.stdout}")
    return completed.returncode


@contextlib.contextmanager
def trusted_root(prefix, pki: Pki):
    """The test CA in the prefix's LocalMachine Root store while the block runs."""
    if root_store(prefix, "add", pki.ca.der) != 0 or root_store(prefix, "has", pki.ca.der) != 0:
        raise RuntimeError("the test CA did not go into the prefix's Root store")
    try:
        yield pki.ca
    finally:
        root_store(prefix, "remove", pki.ca.der)


# What each request showed of its credentials: a Proxy-Authorization here is
# one that a proxy passed on, or that a client sent inside the tunnel.
HEADER_LOG_FORMAT = "log_format credentials '$request|auth=$http_authorization|proxy=$http_proxy_authorization';"


def start_nginx_tls(port: int, root: Path, folder: Path, identity: Identity):
    """nginx serving ROOT over TLS on 127.0.0.1:PORT with IDENTITY's certificate;
    folder/access.log as always, folder/credentials.log in HEADER_LOG_FORMAT."""
    folder.mkdir(parents=True, exist_ok=True)
    server_config = (f"ssl_certificate {identity.cert};\n        ssl_certificate_key {identity.key};\n"
                     f"        access_log {folder}/access.log;\n"
                     f"        access_log {folder}/credentials.log credentials;")
    return start_nginx(ADDRESS, root, folder, port, listen_options="ssl", server_config=server_config,
                       http_config=HEADER_LOG_FORMAT)


def server_context(identity: Identity) -> ssl.SSLContext:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(identity.cert, identity.key)
    return context


def cut_short_server(port: int, identity: Identity, body: bytes, sent: int, close_notify: bool) -> ScriptedServer:
    """A TLS server on 127.0.0.1:PORT whose reply declares len(BODY) bytes and
    ends after SENT of them: with close_notify, or by closing the socket under
    the TLS session (no close_notify, as a cut line would)."""
    context = server_context(identity)
    head = b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\nContent-Type: application/octet-stream\r\n\r\n" % len(body)

    def script(connection, server):
        connection.settimeout(10)
        try:
            tls = context.wrap_socket(connection, server_side=True)
        except (ssl.SSLError, OSError):
            return  # a client that refused the handshake: nothing to record
        server.requests.append(read_http_request(tls))
        tls.sendall(head + body[:sent])
        stream = tls
        if close_notify:
            with contextlib.suppress(ssl.SSLError, OSError):
                stream = tls.unwrap()
        # SSLSocket.shutdown drops the session without a word, so without
        # close_notify the peer sees the TCP stream end mid-record.
        with contextlib.suppress(OSError):
            stream.shutdown(socket.SHUT_RDWR)
        stream.close()
        tls.close()

    return ScriptedServer(ADDRESS, script, port)


def reply_server(port: int, identity: Identity, reply: bytes, close_notify: bool = True) -> ScriptedServer:
    """A TLS server on 127.0.0.1:PORT that answers every request with REPLY and
    ends the session with close_notify (or, without, by closing the socket).
    As web servers do, it closes after its close_notify without waiting for
    the client's."""
    context = server_context(identity)

    def script(connection, server):
        connection.settimeout(10)
        try:
            tls = context.wrap_socket(connection, server_side=True)
        except (ssl.SSLError, OSError):
            return
        server.requests.append(read_http_request(tls))
        tls.sendall(reply)
        if close_notify:
            tls.setblocking(False)
            with contextlib.suppress(ssl.SSLError, OSError):
                tls.unwrap()   # sends close_notify, then would wait for the client's
        with contextlib.suppress(OSError):
            connection.shutdown(socket.SHUT_RDWR)
        connection.close()

    return ScriptedServer(ADDRESS, script, port)


class TlsServers:
    """Starts the TLS test bed's servers and proxies; stop_all() ends them and
    gives back their ports and addresses. Each server has a port of its own
    on 127.0.0.1 (.port, .url(path)); proxies take a loopback address each."""

    def __init__(self, folder: Path, pki: Pki):
        self.folder, self.pki = folder, pki
        self._started = []

    def _keep(self, item):
        self._started.append(item)
        return item

    def _port(self) -> int:
        lease, port = lease_loopback_port(ADDRESS)
        self._keep(lease)
        return port

    def _address(self) -> str:
        return self._keep(lease_loopback_address()).address

    @staticmethod
    def _named(server, port: int):
        server.port = port
        server.url = lambda path: f"https://{HOST}:{port}/{path.lstrip('/')}"
        return server

    def nginx(self, root: Path, identity: Identity = None):
        """nginx over TLS serving ROOT, with the trusted certificate unless told otherwise."""
        port = self._port()
        server = start_nginx_tls(port, root, self.folder / f"nginx-{port}", identity or self.pki.trusted)
        return self._named(self._keep(server), port)

    def cut_short(self, body: bytes, sent: int, close_notify: bool):
        port = self._port()
        return self._named(self._keep(cut_short_server(port, self.pki.trusted, body, sent, close_notify)), port)

    def reply(self, reply: bytes, close_notify: bool = True):
        port = self._port()
        return self._named(self._keep(reply_server(port, self.pki.trusted, reply, close_notify)), port)

    def plain_listener(self):
        """A TCP listener on a port of its own that answers nothing and keeps
        what each connection sent (.requests): one that any connection shows on."""
        port = self._port()
        return self._named(self._keep(ReplayServer(ADDRESS, b"", port=port)), port)

    def tinyproxy(self, connect_ports, basic_auth=None):
        address = self._address()
        return self._keep(start_tinyproxy(address, self.folder / f"tinyproxy-{address}", basic_auth=basic_auth,
                                          connect_ports=connect_ports))

    def danted(self):
        address = self._address()
        return self._keep(start_danted(address, self.folder / f"danted-{address}"))

    def stop_all(self):
        for item in reversed(self._started):
            (item.release if hasattr(item, "release") else item.stop)()
        self._started = []

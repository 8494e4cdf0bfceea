#!/usr/bin/env python3
"""Proves which host names and addresses a server certificate is accepted for by a client that, like
today's browsers, matches names against subjectAltName only and never falls back to the common name.

openssl s_server serves the certificate and key on a free port of 127.0.0.1; for each NAME a TLS
handshake is made with Python's ssl module, the CA certificate as the only trust anchor, the name as
server_hostname (an IP address is matched against the IP address entries). One line per name on
standard output: "NAME accepted", or "NAME refused" followed by the client's reason on standard error.

usage: tls_names.py OPENSSL CA_CERT CERT KEY NAME...
"""
import socket
import ssl
import subprocess
import sys


def serve(openssl, cert, key):
    server = subprocess.Popen(
        [openssl, "s_server", "-accept", "127.0.0.1:0", "-cert", cert, "-key", key, "-www"],
        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    # s_server says "ACCEPT 127.0.0.1:PORT" once it listens on the port the system chose.
    for line in server.stdout:
        if line.startswith("ACCEPT "):
            return server, int(line.rsplit(":", 1)[1])
    server.wait()
    sys.exit("openssl s_server did not start")


def handshake(port, ca_cert, name):
    context = ssl.create_default_context(ssl.Purpose.SERVER_AUTH, cafile=ca_cert)
    context.hostname_checks_common_name = False
    context.check_hostname = True
    context.verify_mode = ssl.CERT_REQUIRED
    with socket.create_connection(("127.0.0.1", port), timeout=30) as raw:
        with context.wrap_socket(raw, server_hostname=name):
            pass


def main():
    openssl, ca_cert, cert, key, *names = sys.argv[1:]
    server, port = serve(openssl, cert, key)
    try:
        for name in names:
            try:
                handshake(port, ca_cert, name)
                print(name, "accepted", flush=True)
            except (ssl.SSLError, ssl.CertificateError) as error:
                print(name, "refused", flush=True)
                print(name, error, file=sys.stderr, flush=True)
    finally:
        server.kill()
        server.wait()


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Orders one certificate from tessaro-acme over http-01 with a small ACME client of its own, for an
identifier of either type (RFC 8738 "ip" as well as "dns"), and writes the certificate chain it gets.

Usage: acme_order.py DIRECTORY_URL CA_BUNDLE HTTP01_PORT TYPE VALUE CHAIN_FILE [--pause] [--tls-alpn PORT]

The certificate's key goes to CHAIN_FILE.key.
The http-01 answer is served on HTTP01_PORT of the address itself for an "ip" identifier, of 127.0.0.1
for a "dns" one. Prints, one line each: "challenges TYPE..." (those the authorization offers),
"host HOST" (the Host header of the validation request), then "status STATUS" of the order at its end.
With --pause it prints "ready ORDER_URL" once the order is ready and waits for a line on standard input before it
finalizes, then "finalized" and waits for another line before it looks at the order again (the server
may be stopped and started in between).
With --tls-alpn it proves the identifier by tls-alpn-01 on PORT instead, and prints "sni NAME" (the
server name the validation asked for) in place of the host line.
"""
import datetime
import hashlib
import ipaddress
import os
import socket
import ssl
import sys
import tempfile
import threading
import time

import requests
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec

from acme_refusals import Client, b64, serve_http01


def wait_for(client, order_url, finished, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            order = client.post(order_url, None).json()
            if order.get("status") in finished:
                return order
        except (requests.RequestException, ValueError, KeyError):
            pass  # the server is being started again
        time.sleep(0.2)
    return {"status": "timeout"}


def serve_tls_alpn(address, port, name, key_authorization, server_names):
    """Answers tls-alpn-01 on address:port: a certificate naming `name` alone with the critical
    acmeIdentifier extension, over ALPN acme-tls/1; records the server name each handshake asked for."""
    key = ec.generate_private_key(ec.SECP256R1())
    digest = hashlib.sha256(key_authorization.encode()).digest()
    now = datetime.datetime.now(datetime.timezone.utc)
    certificate = (x509.CertificateBuilder()
                   .subject_name(x509.Name([]))
                   .issuer_name(x509.Name([]))
                   .public_key(key.public_key())
                   .serial_number(x509.random_serial_number())
                   .not_valid_before(now - datetime.timedelta(minutes=5))
                   .not_valid_after(now + datetime.timedelta(days=1))
                   .add_extension(x509.SubjectAlternativeName([name]), critical=True)
                   .add_extension(x509.UnrecognizedExtension(x509.ObjectIdentifier("1.3.6.1.5.5.7.1.31"),
                                                             b"\x04\x20" + digest), critical=True)
                   .sign(key, hashes.SHA256()))
    folder = tempfile.mkdtemp()
    cert_file, key_file = os.path.join(folder, "alpn.pem"), os.path.join(folder, "alpn.key")
    with open(cert_file, "wb") as out:
        out.write(certificate.public_bytes(serialization.Encoding.PEM))
    with open(key_file, "wb") as out:
        out.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                    serialization.NoEncryption()))
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert_file, key_file)
    context.set_alpn_protocols(["acme-tls/1"])
    context.sni_callback = lambda connection, server_name, context: server_names.append(server_name)
    listener = socket.create_server((address, port))

    def accept():
        while True:
            connection, _ = listener.accept()
            try:
                with context.wrap_socket(connection, server_side=True):
                    pass
            except (ssl.SSLError, OSError):
                pass

    threading.Thread(target=accept, daemon=True).start()


def main():
    directory, bundle, port, kind, value, chain_file = sys.argv[1:7]
    options = sys.argv[7:]
    pause = "--pause" in options
    alpn_port = int(options[options.index("--tls-alpn") + 1]) if "--tls-alpn" in options else None
    port = int(port)
    answers = {}
    hosts = []

    server = serve_http01(value if kind == "ip" else "127.0.0.1", port, answers, hosts)

    client = Client(directory, bundle)
    client.register()
    answer = client.post(client.directory["newOrder"], {"identifiers": [{"type": kind, "value": value}]})
    if answer.status_code != 201:
        print("refused", answer.json().get("type"), answer.json().get("detail"))
        return
    order_url = answer.headers["Location"]
    order = answer.json()
    authorization = client.post(order["authorizations"][0], None).json()
    print("challenges", " ".join(sorted(each["type"] for each in authorization["challenges"])))
    name = x509.IPAddress(ipaddress.ip_address(value)) if kind == "ip" else x509.DNSName(value)
    server_names = []
    challenge = next(each for each in authorization["challenges"]
                     if each["type"] == ("tls-alpn-01" if alpn_port else "http-01"))
    key_authorization = challenge["token"] + "." + client.thumbprint()
    if alpn_port:
        serve_tls_alpn(value if kind == "ip" else "127.0.0.1", alpn_port, name, key_authorization, server_names)
    else:
        answers[challenge["token"]] = key_authorization
    client.post(challenge["url"], {})
    order = wait_for(client, order_url, ("ready", "invalid"), 30)
    if alpn_port:
        print("sni", server_names[0] if server_names else "none")
    else:
        print("host", hosts[0] if hosts else "none")
    if order["status"] != "ready":
        print("status", order["status"], order.get("error"))
        return

    key = ec.generate_private_key(ec.SECP256R1())
    csr = (x509.CertificateSigningRequestBuilder()
           .subject_name(x509.Name([]))
           .add_extension(x509.SubjectAlternativeName([name]), critical=False)
           .sign(key, hashes.SHA256()))
    if pause:
        print("ready", order_url, flush=True)
        sys.stdin.readline()
    try:
        client.post(order["finalize"], {"csr": b64(csr.public_bytes(serialization.Encoding.DER))})
    except requests.RequestException:
        pass  # the server stopped before it answered
    if pause:
        print("finalized", flush=True)
        sys.stdin.readline()
    order = wait_for(client, order_url, ("valid", "invalid"), 60)
    if order["status"] == "valid":
        with open(chain_file, "w") as chain:
            chain.write(client.post(order["certificate"], None).text)
        with open(chain_file + ".key", "wb") as key_file:
            key_file.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                             serialization.NoEncryption()))
    print("status", order["status"], order.get("error", ""))
    server.shutdown()


if __name__ == "__main__":
    main()

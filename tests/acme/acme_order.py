#!/usr/bin/env python3
"""Orders one certificate from tessaro-acme over http-01 with a small ACME client of its own, for an
identifier of either type (RFC 8738 "ip" as well as "dns"), and writes the certificate chain it gets.

Usage: acme_order.py DIRECTORY_URL CA_BUNDLE HTTP01_PORT TYPE VALUE CHAIN_FILE [--pause]

The certificate's key goes to CHAIN_FILE.key.
The http-01 answer is served on HTTP01_PORT of the address itself for an "ip" identifier, of 127.0.0.1
for a "dns" one. Prints, one line each: "challenges TYPE..." (those the authorization offers),
"host HOST" (the Host header of the validation request), then "status STATUS" of the order at its end.
With --pause it prints "ready ORDER_URL" once the order is ready and waits for a line on standard input before it
finalizes, then "finalized" and waits for another line before it looks at the order again (the server
may be stopped and started in between).
"""
import http.server
import ipaddress
import sys
import threading
import time

import requests
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec

from acme_refusals import Client, b64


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


def main():
    directory, bundle, port, kind, value, chain_file = sys.argv[1:7]
    pause = "--pause" in sys.argv[7:]
    port = int(port)
    answers = {}
    hosts = []

    class Answers(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            hosts.append(self.headers.get("Host", ""))
            body = answers.get(self.path.rsplit("/", 1)[-1], "").encode()
            self.send_response(200 if body else 404)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer((value if kind == "ip" else "127.0.0.1", port), Answers)
    threading.Thread(target=server.serve_forever, daemon=True).start()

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
    challenge = next(each for each in authorization["challenges"] if each["type"] == "http-01")
    answers[challenge["token"]] = challenge["token"] + "." + client.thumbprint()
    client.post(challenge["url"], {})
    order = wait_for(client, order_url, ("ready", "invalid"), 30)
    print("host", hosts[0] if hosts else "none")
    if order["status"] != "ready":
        print("status", order["status"], order.get("error"))
        return

    key = ec.generate_private_key(ec.SECP256R1())
    name = x509.IPAddress(ipaddress.ip_address(value)) if kind == "ip" else x509.DNSName(value)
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

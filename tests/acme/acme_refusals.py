#!/usr/bin/env python3
"""Requests that tessaro-acme must refuse, sent by a small ACME client of its own.

Usage: acme_refusals.py DIRECTORY_URL CA_BUNDLE HTTP01_PORT ALLOWED_NAME OUTSIDE_NAME
Prints one line per case: the case's name and the problem type the server answered.
"""
import base64
import http.server
import json
import socket
import ssl
import sys
import threading
import time
import urllib.parse

import requests
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, utils
from cryptography.x509.oid import NameOID


def b64(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


class Client:
    def __init__(self, directory, bundle):
        self.session = requests.Session()
        self.session.verify = bundle
        # Only the bundle given: no proxy or CA bundle from the environment.
        self.session.trust_env = False
        self.directory = self.session.get(directory).json()
        self.key = ec.generate_private_key(ec.SECP256R1())
        self.kid = None

    def jwk(self):
        numbers = self.key.public_key().public_numbers()
        return {"crv": "P-256", "kty": "EC", "x": b64(numbers.x.to_bytes(32, "big")),
                "y": b64(numbers.y.to_bytes(32, "big"))}

    def thumbprint(self):
        canonical = json.dumps(self.jwk(), sort_keys=True, separators=(",", ":")).encode()
        digest = hashes.Hash(hashes.SHA256())
        digest.update(canonical)
        return b64(digest.finalize())

    def nonce(self):
        return self.session.head(self.directory["newNonce"]).headers["Replay-Nonce"]

    def jws(self, url, payload, nonce=None, alg="ES256", signed_url=None):
        header = {"alg": alg, "nonce": nonce or self.nonce(), "url": signed_url or url}
        if self.kid:
            header["kid"] = self.kid
        else:
            header["jwk"] = self.jwk()
        protected = b64(json.dumps(header).encode())
        body = "" if payload is None else b64(json.dumps(payload).encode())
        if alg == "none":
            signature = ""
        else:
            der = self.key.sign(f"{protected}.{body}".encode(), ec.ECDSA(hashes.SHA256()))
            r, s = utils.decode_dss_signature(der)
            signature = b64(r.to_bytes(32, "big") + s.to_bytes(32, "big"))
        return {"protected": protected, "payload": body, "signature": signature}

    def post(self, url, payload, raw=None, **options):
        data = raw if raw is not None else json.dumps(self.jws(url, payload, **options))
        return self.session.post(url, data=data, headers={"Content-Type": "application/jose+json"})

    def register(self):
        answer = self.post(self.directory["newAccount"], {"termsOfServiceAgreed": True})
        self.kid = answer.headers["Location"]


def problem(answer):
    try:
        return answer.json().get("type", "none")
    except ValueError:
        return "status-%d" % answer.status_code


def huge_body(url, bundle):
    address = urllib.parse.urlsplit(url)
    context = ssl.create_default_context(cafile=bundle)
    with socket.create_connection((address.hostname, address.port), timeout=20) as raw:
        with context.wrap_socket(raw, server_hostname=address.hostname) as connection:
            head = (f"POST {address.path} HTTP/1.1\r\nHost: {address.netloc}\r\n"
                    f"Content-Type: application/jose+json\r\nContent-Length: {100 << 20}\r\n\r\n")
            answer = b""
            try:
                connection.sendall(head.encode() + b"x" * (256 << 10))
                while b"\r\n\r\n" not in answer or not answer.rstrip().endswith(b"}"):
                    received = connection.recv(65536)
                    if not received:
                        break
                    answer += received
            except socket.timeout:
                return "no-answer"
            except OSError as error:
                return "connection-" + type(error).__name__
    status = answer.split(b" ", 2)[1].decode() if answer.startswith(b"HTTP/1.1 ") else "none"
    body = answer.partition(b"\r\n\r\n")[2]
    try:
        return json.loads(body)["type"] if status == "413" else "status-" + status
    except ValueError:
        return "status-" + status


def serve_http01(address, port, answers, hosts=None):
    """Serves http-01 answers (`answers`: token to key authorization, filled in later) on address:port
    until shutdown(); notes the Host header of each request in `hosts` when given."""

    class Answers(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            if hosts is not None:
                hosts.append(self.headers.get("Host", ""))
            body = answers.get(self.path.rsplit("/", 1)[-1], "").encode()
            self.send_response(200 if body else 404)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer((address, port), Answers)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    directory, bundle, port, allowed, outside = sys.argv[1:6]
    port = int(port)
    answers = {}
    server = serve_http01("127.0.0.1", port, answers)

    client = Client(directory, bundle)
    # alg none, before any account exists.
    print("alg-none", problem(client.post(client.directory["newAccount"], {"termsOfServiceAgreed": True}, alg="none")))
    # A nonce used twice.
    nonce = client.nonce()
    client.post(client.directory["newAccount"], {"onlyReturnExisting": True}, nonce=nonce)
    print("replayed-nonce", problem(client.post(client.directory["newAccount"], {"onlyReturnExisting": True}, nonce=nonce)))
    client.register()
    # A JWS whose url is another resource's.
    print("other-url", problem(client.post(client.directory["newOrder"], {"identifiers": [{"type": "dns", "value": allowed}]},
                                           signed_url=client.directory["newAccount"])))
    # A name outside the allowed ones.
    print("outside-name", problem(client.post(client.directory["newOrder"], {"identifiers": [{"type": "dns", "value": outside}]})))
    # A body over 64 KiB.
    print("large-body", problem(client.post(client.directory["newOrder"], None, raw="x" * (64 * 1024 + 1))))
    # Requests one after another on one connection, over 80 KiB in all: each is answered for itself.
    codes, answer = set(), None
    for _ in range(12):
        answer = client.post(client.directory["newOrder"], None, raw="x" * 10240)
        codes.add(answer.status_code)
    print("one-connection", problem(answer) if codes == {400} else "status-" + ",".join(map(str, sorted(codes))))
    # A body of 100 MiB by its length, of which 256 KiB are sent: the answer comes without the rest.
    print("huge-body", huge_body(client.directory["newOrder"], bundle))

    # A CSR naming more than the order, once the order is ready.
    order = client.post(client.directory["newOrder"], {"identifiers": [{"type": "dns", "value": allowed}]})
    order_url = order.headers["Location"]
    order = order.json()
    authorization = client.post(order["authorizations"][0], None).json()
    challenge = next(each for each in authorization["challenges"] if each["type"] == "http-01")
    answers[challenge["token"]] = challenge["token"] + "." + client.thumbprint()
    # A name that answers at once: the server answers once it has validated it.
    print("challenge-answer", client.post(challenge["url"], {}).json()["status"])
    for _ in range(100):
        if client.post(order_url, None).json()["status"] != "pending":
            break
        time.sleep(0.1)
    request_key = ec.generate_private_key(ec.SECP256R1())
    names = [x509.DNSName(allowed), x509.DNSName("more." + allowed)]
    csr = (x509.CertificateSigningRequestBuilder()
           .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, allowed)]))
           .add_extension(x509.SubjectAlternativeName(names), critical=False)
           .sign(request_key, hashes.SHA256()))
    print("csr-more-names", problem(client.post(order["finalize"], {"csr": b64(csr.public_bytes(serialization.Encoding.DER))})))

    # The kid of a deactivated account.
    client.post(client.kid, {"status": "deactivated"})
    print("deactivated-kid", problem(client.post(client.directory["newOrder"], {"identifiers": [{"type": "dns", "value": allowed}]})))
    server.shutdown()


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The ACME table of `make bench`: tessaro-acme against pebble, with the same client (lego) and the same
challenge (http-01), side by side in one run, on Tessaro CAs of 10k and 100k index lines.

Rows: one certificate (new order to certificate: `lego run` from spawn to exit, the account registered
beforehand), pairs run alternately after one warm-up pair, medians; and twenty clients at once (each its
own account and name, http-01 through one shared web server), timed until the last exits, with each
server's peak resident memory (VmHWM) read just before it is stopped.

On the first size, the hostile-network rows: requests per second of GET /directory and HEAD /new-nonce
with 100 and 500 clients at once, and the answer time of a normal client (curl) alone and while 1,000 idle
TLS connections are held.

Everything runs on 127.0.0.1: pebble-challtestsrv answers every A query with 127.0.0.1 for both servers.
"""

import argparse
import asyncio
import datetime
import json
import os
import platform
import shutil
import signal
import socket
import ssl
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "acme"))
import hostile_clients as hostile  # noqa: E402

DOMAIN = "bench.test"
PASSWORD = "acme bench secret"
GOALS = {10000: 1.5, 100000: 2.0}
SKIPPED = 77  # a peer is missing: nothing measured
LEGO_WAIT = 2.0  # a lego run under this never waited lego's 5 s for a server without Retry-After
FLOOD_CLIENTS = (100, 500)  # clients at once in the hostile rows
IDLE_CONNECTIONS = 1000
ANSWER_BOUND = 1.0  # a normal client's answer while idle connections are held


def say(text):
    print(text, file=sys.stderr, flush=True)


def fail(text):
    raise SystemExit("acme_bench: " + text)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, process, seconds=60):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if process.poll() is not None:
            return False
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.2):
                return True
        except OSError:
            time.sleep(0.05)
    return False


def run(arguments, **kwargs):
    return subprocess.run(arguments, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, **kwargs)


def checked(arguments, **kwargs):
    done = run(arguments, **kwargs)
    if done.returncode != 0:
        fail("%s failed:\n%s" % (" ".join(arguments), done.stdout.decode(errors="replace")[-3000:]))
    return done.stdout


def stop(process):
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def peak_memory_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def package_version(name):
    done = run(["dpkg-query", "-W", "-f=${Version}", name])
    return done.stdout.decode().strip() if done.returncode == 0 else "unknown"


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def processor():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown"


def seconds_text(value):
    return "%.2f s" % value if value >= 1 else "%.0f ms" % (value * 1000)


def lines_text(lines):
    return "%dk" % (lines // 1000) if lines % 1000 == 0 else str(lines)


class Peers:
    """pebble-challtestsrv (DNS), the test port every http-01 validation connects to, and the temp folder."""

    def __init__(self, folder):
        self.folder = folder
        self.dns_port = free_port()
        self.dns_management = free_port()
        self.http01_port = free_port()
        self.tlsalpn01_port = free_port()
        self.dns = subprocess.Popen(
            ["pebble-challtestsrv", "-defaultIPv4", "127.0.0.1", "-defaultIPv6", "",
             "-dns01", "127.0.0.1:%d" % self.dns_port, "-http01", "", "-https01", "", "-tlsalpn01", "",
             "-management", "127.0.0.1:%d" % self.dns_management],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not wait_for_port(self.dns_management, self.dns):
            fail("pebble-challtestsrv did not start")
        self.web = None

    def client_environment(self, trust):
        environment = dict(os.environ)
        for proxy in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
            environment.pop(proxy, None)
        environment["NO_PROXY"] = "*"
        environment["LEGO_CA_CERTIFICATES"] = trust
        environment["HOME"] = self.folder
        return environment

    def start_web(self, webroot):
        """One small web server on the test port serves every client's http-01 answer (webroot mode)."""
        os.makedirs(webroot, exist_ok=True)
        self.web = subprocess.Popen(
            [sys.executable, "-m", "http.server", str(self.http01_port), "--bind", "127.0.0.1",
             "--directory", webroot], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not wait_for_port(self.http01_port, self.web):
            fail("the web server for the webroot did not start")

    def stop_web(self):
        stop(self.web)
        self.web = None

    def close(self):
        self.stop_web()
        stop(self.dns)


class Pebble:
    name = "pebble"

    def __init__(self, peers, openssl):
        self.peers = peers
        folder = os.path.join(peers.folder, "pebble")
        os.makedirs(folder, exist_ok=True)
        # Debian's package ships no test certificates: a root and a localhost certificate made here, the
        # root trusted by lego for pebble's HTTPS.
        self.trust = os.path.join(folder, "root.pem")
        key = os.path.join(folder, "root.key")
        checked([openssl, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                 "-keyout", key, "-out", self.trust, "-days", "2", "-subj", "/CN=pebble bench root"])
        server_key = os.path.join(folder, "localhost.key")
        server_request = os.path.join(folder, "localhost.csr")
        self.certificate = os.path.join(folder, "localhost.pem")
        checked([openssl, "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                 server_key, "-out", server_request, "-subj", "/CN=localhost"])
        extensions = os.path.join(folder, "localhost.ext")
        with open(extensions, "w") as f:
            f.write("subjectAltName = DNS:localhost, IP:127.0.0.1\nextendedKeyUsage = serverAuth\n")
        checked([openssl, "x509", "-req", "-in", server_request, "-CA", self.trust, "-CAkey", key,
                 "-CAcreateserial", "-days", "2", "-extfile", extensions, "-out", self.certificate])
        self.port = free_port()
        self.management = free_port()
        self.config = os.path.join(folder, "pebble-config.json")
        with open(self.config, "w") as f:
            json.dump({"pebble": {
                "listenAddress": "127.0.0.1:%d" % self.port,
                "managementListenAddress": "127.0.0.1:%d" % self.management,
                "certificate": self.certificate, "privateKey": server_key,
                "httpPort": peers.http01_port, "tlsPort": peers.tlsalpn01_port,
                "ocspResponderURL": "", "externalAccountBindingRequired": False}}, f)
        self.directory = "https://localhost:%d/dir" % self.port
        self.paths = ("/dir", "/nonce-plz")
        self.process = None

    def start(self):
        environment = dict(os.environ)
        # Both servers validate for real; pebble only skips its made-up validation delay. Its random
        # refusal of 5 % of nonces is off, so that its side never pays for a retry the other never makes.
        environment["PEBBLE_VA_NOSLEEP"] = "1"
        environment["PEBBLE_WFE_NONCEREJECT"] = "0"
        environment.pop("PEBBLE_VA_ALWAYS_VALID", None)
        self.process = subprocess.Popen(
            ["pebble", "-config", self.config, "-dnsserver", "127.0.0.1:%d" % self.peers.dns_port],
            env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not wait_for_port(self.port, self.process):
            fail("pebble did not start")

    def issuing_root(self):
        """The root pebble issues under (made at its start), to verify what it issued."""
        context = ssl.create_default_context(cafile=self.trust)
        with urllib.request.urlopen("https://localhost:%d/roots/0" % self.management, context=context,
                                    timeout=10) as answer:
            return answer.read()

    def stop(self):
        memory = peak_memory_kib(self.process.pid)
        stop(self.process)
        return memory


class Tessaro:
    name = "tessaro-acme"

    def __init__(self, peers, build, lines, openssl):
        self.peers = peers
        self.acme = os.path.join(build, "src", "acme", "tessaro-acme")
        self.cli = os.path.join(build, "src", "cli", "tessaro-cli")
        for program in (self.acme, self.cli):
            if not os.access(program, os.X_OK):
                fail("%s is missing: build it first (make bench-build)" % program)
        self.workdir = os.path.join(peers.folder, "ca-%d" % lines)
        # The password file lies outside the working folder.
        self.password_file = os.path.join(peers.folder, "password-%d" % lines)
        with open(self.password_file, "w") as f:
            f.write(PASSWORD + "\n")
        os.chmod(self.password_file, 0o600)
        checked([self.cli, "--workdir", self.workdir, "--password-file", self.password_file, "init", "--subject",
                 "/CN=Bench Root CA"])
        self.trust = os.path.join(self.workdir, "cacert.pem")
        self.pad(lines)
        self.port = free_port()
        self.directory = "https://localhost:%d/directory" % self.port
        self.paths = ("/directory", "/acme/new-nonce")
        self.process = None

    def pad(self, lines):
        """index.txt padded with unique, well-formed lines, as tessaro_bench pads its CAs."""
        index = os.path.join(self.workdir, "index.txt")
        with open(index, "rb") as f:
            present = sum(1 for line in f if line.strip())
        padding = lines - present
        chunk = []
        for i in range(max(padding, 0)):
            serial = 0x10000000 + i
            if i % 100 == 50:
                subject = "CN=Zo\\xC3\\xAB M\\xC3\\xBCller %07d" % i
            else:
                subject = "CN=host%07d.example.com" % i
            chunk.append("V\t351231235959Z\t\t%08X\tunknown\t/C=GB/O=Company Name/OU=Department Name/%s\n"
                         % (serial, subject))
        with open(index, "a") as f:
            f.write("".join(chunk))
        # The serials OpenSSL gives next stay above every padded one.
        with open(os.path.join(self.workdir, "serial.txt"), "w") as f:
            f.write("%08X\n" % (0x10000000 + max(padding, 0) + 0x1000))

    def start(self):
        environment = dict(os.environ)
        self.process = subprocess.Popen(
            [self.acme, "--workdir", self.workdir, "--password-file", self.password_file,
             "--listen", "127.0.0.1:%d" % self.port, "--allow", DOMAIN,
             "--http01-port", str(self.peers.http01_port), "--tlsalpn01-port", str(self.peers.tlsalpn01_port),
             "--resolver", "127.0.0.1:%d" % self.peers.dns_port],
            env=environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        said = self.process.stdout.readline().decode().strip()
        if said != self.directory:
            stop(self.process)
            fail("tessaro-acme did not start: %s %s" % (said, self.process.stderr.read().decode(errors="replace")))
        self.process.stdout.close()

    def issuing_root(self):
        with open(self.trust, "rb") as f:
            return f.read()

    def stop(self):
        memory = peak_memory_kib(self.process.pid)
        stop(self.process)
        self.process.stderr.close()
        return memory


class Client:
    """lego against one server: one account per path, one certificate per name."""

    def __init__(self, peers, server, openssl, tag):
        self.peers = peers
        self.server = server
        self.openssl = openssl
        self.tag = tag
        self.environment = peers.client_environment(server.trust)
        self.count = 0

    def arguments(self, account, name, challenge):
        return ["lego", "--server", self.server.directory, "--email", "%s@%s" % (account, DOMAIN), "--accept-tos",
                "--path", os.path.join(self.peers.folder, "lego-%s-%s" % (self.tag, account)),
                "--domains", name] + challenge + ["run"]

    def next_name(self, account):
        self.count += 1
        return "%s-%s-%d.%s" % (self.tag, account, self.count, DOMAIN)

    def standalone(self):
        return ["--http", "--http.port", ":%d" % self.peers.http01_port]

    def certificate_file(self, account, name):
        return os.path.join(self.peers.folder, "lego-%s-%s" % (self.tag, account), "certificates", name + ".crt")

    def one(self, account="single"):
        """One certificate, spawn to exit."""
        name = self.next_name(account)
        arguments = self.arguments(account, name, self.standalone())
        start = time.perf_counter()
        done = run(arguments, env=self.environment)
        elapsed = time.perf_counter() - start
        if done.returncode != 0:
            fail("lego against %s failed:\n%s" % (self.server.name, done.stdout.decode(errors="replace")[-3000:]))
        self.verify(account, name)
        return elapsed

    def many(self, count, webroot):
        """`count` clients started together, each its own account and name; time until the last exits."""
        names = [(("many%d" % i), self.next_name("many%d" % i)) for i in range(count)]
        start = time.perf_counter()
        running = [subprocess.Popen(self.arguments(account, name, ["--http", "--http.webroot", webroot]),
                                    env=self.environment, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
                   for account, name in names]
        outputs = [process.communicate()[0] for process in running]
        elapsed = time.perf_counter() - start
        for process, output in zip(running, outputs):
            if process.returncode != 0:
                fail("one of %d lego clients against %s failed:\n%s"
                     % (count, self.server.name, output.decode(errors="replace")[-3000:]))
        for account, name in names:
            self.verify(account, name)
        return elapsed

    def verify(self, account, name):
        """What lego received is a certificate for the name under the server's root."""
        certificate = self.certificate_file(account, name)
        root = os.path.join(self.peers.folder, "root-%s.pem" % self.tag)
        if not os.path.exists(root):
            with open(root, "wb") as f:
                f.write(self.server.issuing_root())
        checked([self.openssl, "verify", "-CAfile", root, "-untrusted", certificate, certificate])
        text = checked([self.openssl, "x509", "-in", certificate, "-noout", "-ext", "subjectAltName"])
        if ("DNS:" + name).encode() not in text:
            fail("the certificate from %s does not name %s" % (self.server.name, name))


class QuickClient:
    """A small ACME client of this benchmark that looks again every 5 ms, where lego sleeps as the server's
    Retry-After says (or 5 s without one): new order to certificate, timed in the client, so the figure is
    the servers' own work and their answers' round trips. The account is registered beforehand."""

    def __init__(self, peers, server, openssl, tag):
        import requests
        from cryptography.hazmat.primitives.asymmetric import ec

        self.peers = peers
        self.server = server
        self.openssl = openssl
        self.tag = tag
        self.count = 0
        self.session = requests.Session()
        self.session.trust_env = False  # no proxy, and only the server's root
        self.session.verify = server.trust
        self.key = ec.generate_private_key(ec.SECP256R1())
        self.kid = None
        self.nonce = None
        self.directory = self.session.get(server.directory).json()
        self.answers = {}
        self.post(self.directory["newAccount"], {"termsOfServiceAgreed": True})
        self.kid = self.location

    @staticmethod
    def b64(data):
        import base64

        return base64.urlsafe_b64encode(data).rstrip(b"=").decode()

    def jwk(self):
        numbers = self.key.public_key().public_numbers()
        return {"crv": "P-256", "kty": "EC", "x": self.b64(numbers.x.to_bytes(32, "big")),
                "y": self.b64(numbers.y.to_bytes(32, "big"))}

    def thumbprint(self):
        import hashlib

        canonical = json.dumps(self.jwk(), sort_keys=True, separators=(",", ":")).encode()
        return self.b64(hashlib.sha256(canonical).digest())

    def post(self, url, payload):
        from cryptography.hazmat.primitives import hashes
        from cryptography.hazmat.primitives.asymmetric import ec, utils

        for _ in range(5):
            if self.nonce is None:
                self.nonce = self.session.head(self.directory["newNonce"]).headers["Replay-Nonce"]
            header = {"alg": "ES256", "nonce": self.nonce, "url": url}
            if self.kid:
                header["kid"] = self.kid
            else:
                header["jwk"] = self.jwk()
            protected = self.b64(json.dumps(header).encode())
            body = "" if payload is None else self.b64(json.dumps(payload).encode())
            r, s = utils.decode_dss_signature(
                self.key.sign(("%s.%s" % (protected, body)).encode(), ec.ECDSA(hashes.SHA256())))
            signature = self.b64(r.to_bytes(32, "big") + s.to_bytes(32, "big"))
            answer = self.session.post(url, data=json.dumps(
                {"protected": protected, "payload": body, "signature": signature}),
                headers={"Content-Type": "application/jose+json"})
            self.nonce = answer.headers.get("Replay-Nonce")
            if answer.status_code == 400 and "badNonce" in answer.text:
                continue
            if answer.status_code >= 400:
                fail("%s answered %d: %s" % (self.server.name, answer.status_code, answer.text[:500]))
            self.location = answer.headers.get("Location")
            return answer
        fail("%s refused five nonces in a row" % self.server.name)

    def poll(self, url, until):
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            state = self.post(url, None).json()
            if state["status"] in until:
                return state
            if state["status"] == "invalid":
                fail("%s: %s" % (self.server.name, json.dumps(state)[:1000]))
            time.sleep(0.005)
        fail("%s took over a minute" % self.server.name)

    def one(self):
        from cryptography import x509
        from cryptography.hazmat.primitives import hashes, serialization
        from cryptography.hazmat.primitives.asymmetric import ec
        from cryptography.x509.oid import NameOID

        self.count += 1
        name = "%s-quick-%d.%s" % (self.tag, self.count, DOMAIN)
        request_key = ec.generate_private_key(ec.SECP256R1())
        csr = (x509.CertificateSigningRequestBuilder()
               .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, name)]))
               .add_extension(x509.SubjectAlternativeName([x509.DNSName(name)]), critical=False)
               .sign(request_key, hashes.SHA256()))
        start = time.perf_counter()
        answer = self.post(self.directory["newOrder"], {"identifiers": [{"type": "dns", "value": name}]})
        order_url = self.location
        order = answer.json()
        for authorization_url in order["authorizations"]:
            authorization = self.post(authorization_url, None).json()
            challenge = next(each for each in authorization["challenges"] if each["type"] == "http-01")
            self.answers[challenge["token"]] = challenge["token"] + "." + self.thumbprint()
            self.post(challenge["url"], {})
            self.poll(authorization_url, ("valid",))
        order = self.post(order["finalize"], {"csr": self.b64(csr.public_bytes(serialization.Encoding.DER))}).json()
        if order["status"] != "valid":
            order = self.poll(order_url, ("valid",))
        chain = self.post(order["certificate"], None).content
        elapsed = time.perf_counter() - start
        certificate = os.path.join(self.peers.folder, "quick-%s-%d.pem" % (self.tag, self.count))
        with open(certificate, "wb") as f:
            f.write(chain)
        root = os.path.join(self.peers.folder, "root-%s.pem" % self.tag)
        if not os.path.exists(root):
            with open(root, "wb") as f:
                f.write(self.server.issuing_root())
        checked([self.openssl, "verify", "-CAfile", root, "-untrusted", certificate, certificate])
        return elapsed


class Answers:
    """The http-01 answers of the quick clients, served on the test port from this process."""

    def __init__(self, peers, clients):
        import http.server
        import threading

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                token = self.path.rsplit("/", 1)[-1]
                body = b""
                for client in clients:
                    if token in client.answers:
                        body = client.answers[token].encode()
                self.send_response(200 if body else 404)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", peers.http01_port), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def hostile_figures(server, rounds):
    """The hostile-network rows for one server: requests per second with FLOOD_CLIENTS clients at once
    (one warm-up round, then the median of `rounds`), and a normal client's answer times alone and while
    IDLE_CONNECTIONS idle TLS connections are held."""
    target = hostile.Server(server.port, server.trust, server.process.pid, directory=server.paths[0],
                            new_nonce=server.paths[1])

    async def measure():
        figures = {}
        for clients in FLOOD_CLIENTS:
            rates = []
            for number in range(rounds + 1):
                answered, took, failures = await hostile.flood_round(target, clients)
                if answered != 2 * clients:
                    fail("%s answered %d of %d requests of %d clients at once (%s)"
                         % (server.name, answered, 2 * clients, clients, failures))
                if number > 0:
                    rates.append(answered / took)
            figures[clients] = statistics.median(rates)
            say("  %s, %d clients at once: %.0f requests/s" % (server.name, clients, figures[clients]))

        async def answers(count=20):
            times = []
            for _ in range(count):
                times.append(await hostile.Probe(target).ask())
                await asyncio.sleep(0.1)
            if None in times:
                fail("%s did not answer the directory to curl" % server.name)
            return times

        figures["alone"] = await answers()
        idle = hostile.IdleTls(target, IDLE_CONNECTIONS).start()
        await idle.established(120)
        if idle.opened < IDLE_CONNECTIONS:
            say("  %s held %d of %d idle connections" % (server.name, idle.opened, IDLE_CONNECTIONS))
        figures["idle"] = await answers()
        figures["held"] = idle.opened - idle.dropped
        await idle.stop()
        say("  %s, a normal client alone: %s; while %d idle connections are held: %s (worst %s)" % (
            server.name, seconds_text(statistics.median(figures["alone"])), figures["held"],
            seconds_text(statistics.median(figures["idle"])), seconds_text(max(figures["idle"]))))
        return figures

    return asyncio.run(measure())


def alternate(sides, pairs, label):
    """One warm-up pair, then `pairs` pairs, the sides alternately; every time of each side."""
    times = {0: [], 1: []}
    for pair in range(pairs + 1):
        order = (0, 1) if pair % 2 == 0 else (1, 0)
        for index in order:
            elapsed = sides[index].one()
            if pair > 0:  # the first pair warms up
                times[index].append(elapsed)
        if pair > 0:
            say("  %s, pair %d/%d: tessaro-acme %s, pebble %s" % (
                label, pair, pairs, seconds_text(times[0][-1]), seconds_text(times[1][-1])))
    return times


def measure_size(peers, build, openssl, lines, pairs, clients, rows, hostile_rows):
    say("CA of %d lines: making it" % lines)
    tessaro = Tessaro(peers, build, lines, openssl)
    pebble = Pebble(peers, openssl)
    result = {"lines": lines, "single": None, "quick": None, "many": None, "hostile": None}
    try:
        tessaro.start()
        pebble.start()
        sides = [Client(peers, tessaro, openssl, "t%d" % lines), Client(peers, pebble, openssl, "p%d" % lines)]
        if "lego" in rows:
            # The accounts are registered before anything is timed (lego registers on its first run).
            for side in sides:
                side.one()
            times = alternate(sides, pairs, "lego")
            result["single"] = (statistics.median(times[0]), statistics.median(times[1]))
            result["single_all"] = (times[0], times[1])
        if "quick" in rows:
            quick_sides = [QuickClient(peers, tessaro, openssl, "t%d" % lines),
                           QuickClient(peers, pebble, openssl, "p%d" % lines)]
            answers = Answers(peers, quick_sides)
            try:
                times = alternate(quick_sides, pairs, "quick client")
            finally:
                answers.close()
            result["quick"] = (statistics.median(times[0]), statistics.median(times[1]))
            result["quick_all"] = (times[0], times[1])
        if "clients" in rows and clients > 0:
            webroot = os.path.join(peers.folder, "webroot")
            peers.start_web(webroot)
            try:
                many = []
                for side in sides:
                    side.many(clients, webroot)  # registers the accounts, warms up
                    many.append(side.many(clients, webroot))
                    say("  %d clients at once against %s: %s" % (clients, side.server.name, seconds_text(many[-1])))
                result["many"] = tuple(many)
            finally:
                peers.stop_web()
        # The peaks of the rows above; the hostile rows' connections come after.
        result["memory"] = (peak_memory_kib(tessaro.process.pid), peak_memory_kib(pebble.process.pid))
        if hostile_rows:
            say("Hostile network, CA of %d lines" % lines)
            result["hostile"] = (hostile_figures(tessaro, pairs), hostile_figures(pebble, pairs))
        tessaro.stop()
        pebble.stop()
    finally:
        stop(tessaro.process)
        stop(pebble.process)
    return result


def ratio_text(a, b):
    return "%.2f" % (a / b) if b else "-"


def table(results, clients):
    rows = ["| Row | Lines | tessaro-acme | pebble | Ratio | Bound | Holds |",
            "|---|---:|---:|---:|---:|---:|---|"]

    def add(label, result, figures, bound_text, bound):
        tessaro, pebble = figures
        holds = "-" if bound is None else ("yes" if tessaro / pebble <= bound else "no")
        rows.append("| %s | %s | %s | %s | %s | %s | %s |" % (
            label, lines_text(result["lines"]), seconds_text(tessaro), seconds_text(pebble),
            ratio_text(tessaro, pebble), bound_text, holds))

    for result in results:
        if result["single"]:
            bound = GOALS.get(result["lines"])
            add("One certificate: lego run, http-01", result, result["single"],
                "%.1f" % bound if bound else "none", bound)
    for result in results:
        # lego looks at the authorization at once, then after the Retry-After or 5 s: pebble sends
        # none, so its runs are either fast (validated before that first look) or 5 s longer.
        fast = [t for t in result.get("single_all", ([], []))[1] if t < LEGO_WAIT]
        if fast:
            bound = GOALS.get(result["lines"])
            tessaro = result["single"][0]
            pebble = statistics.median(fast)
            rows.append("| One certificate: lego, pebble's runs without lego's 5 s wait only | %s | %s | %s (%d of %d) "
                        "| %s | %s | %s |" % (
                            lines_text(result["lines"]), seconds_text(tessaro), seconds_text(pebble), len(fast),
                            len(result["single_all"][1]), ratio_text(tessaro, pebble),
                            "(%.1f)" % bound if bound else "none",
                            "-" if bound is None else ("yes" if tessaro / pebble <= bound else "no")))
    for result in results:
        if result["quick"]:
            add("One certificate: a client that looks again every 5 ms", result, result["quick"], "none", None)
    for result in results:
        if result["many"]:
            bound = GOALS.get(result["lines"])
            add("%d lego clients at once, until the last exits" % clients, result, result["many"],
                "(%.1f)" % bound if bound else "none", bound)
    for result in results:
        if not result["hostile"]:
            continue
        tessaro, pebble = result["hostile"]
        for clients in FLOOD_CLIENTS:
            rows.append("| GET /directory and HEAD /new-nonce, %d clients at once (requests/s) | %s | %.0f/s | %.0f/s "
                        "| %s | none | - |" % (clients, lines_text(result["lines"]), tessaro[clients], pebble[clients],
                                             ratio_text(tessaro[clients], pebble[clients])))
        rows.append("| A normal client's answer (curl, GET /directory), alone (median of 20) | %s | %s | %s | %s "
                    "| none | - |" % (lines_text(result["lines"]), seconds_text(statistics.median(tessaro["alone"])),
                                     seconds_text(statistics.median(pebble["alone"])),
                                     ratio_text(statistics.median(tessaro["alone"]),
                                                statistics.median(pebble["alone"]))))
        rows.append("| The same while %s idle TLS connections are held (median; worst of 20) | %s | %s; %s | %s; %s "
                    "| %s | worst < %.0f s | %s |" % (
                        "{:,}".format(IDLE_CONNECTIONS), lines_text(result["lines"]),
                        seconds_text(statistics.median(tessaro["idle"])), seconds_text(max(tessaro["idle"])),
                        seconds_text(statistics.median(pebble["idle"])), seconds_text(max(pebble["idle"])),
                        ratio_text(statistics.median(tessaro["idle"]), statistics.median(pebble["idle"])),
                        ANSWER_BOUND, "yes" if max(tessaro["idle"]) < ANSWER_BOUND else "no"))
    for result in results:
        tessaro, pebble = result["memory"]
        rows.append("| Peak memory of the server (VmHWM) | %s | %.1f MiB | %.1f MiB | %s | none | - |" % (
            lines_text(result["lines"]), tessaro / 1024, pebble / 1024, ratio_text(tessaro, pebble)))
    return "\n".join(rows)


def report(args, results, machine, openssl):
    lines = []
    add = lines.append
    add("# ACME server speed: tessaro-acme against pebble")
    add("")
    add("Written by `make bench` (bench/acme_bench.py); how the figures are made is below and in bench/notes.md.")
    add("")
    add("- Date: %s" % machine["date"])
    add("- Machine: %s, %d processors, %s" % (machine["processor"], os.cpu_count() or 0, machine["system"]))
    add("- Load average (1, 5, 15 min): %s before the run, %s after it" % (machine["load_before"],
                                                                          machine["load_after"]))
    add("- OpenSSL: %s" % machine["openssl"])
    add("- lego %s, pebble %s (Debian packages)" % (machine["lego"], machine["pebble"]))
    add("- Tessaro: %s, tessaro-acme and tessaro-cli of %s" % (machine["tessaro"], args.build))
    add("- Pairs: %d measured after one warm-up pair" % args.pairs
        + ("; %d clients at once" % args.clients if "many" in machine["rows"] else ""))
    add("")
    add(table(results, args.clients))
    add("")
    add("Goals: one certificate with lego within 1.5 times pebble's time at 10k lines and 2 times at 100k. "
        "After it answers the challenge, lego looks at the authorization at once, and then again after "
        "the server's Retry-After, or after 5 s when there is none (0.5 to 1.5 times that, at random). pebble "
        "sends none, so its runs are either fast, when its validation ended before that first look, or about "
        "5 s longer; the row of pebble's runs without that wait compares with the fast ones alone, against "
        "the same bound (in brackets). The client that looks again every 5 ms waits for neither: its row is "
        "the servers' own work and has no bound. The rows of clients at once have no bound of their own; "
        "they are read against the single certificate's bound at that size, in brackets. Memory has no "
        "bound. Of the hostile-network rows, a normal client's worst answer while 1,000 idle connections are "
        "held is bound to 1 s (the bound of tests/acme/acme_hostile.py for every attack); the rates have none.")
    add("")
    for result in results:
        bound = GOALS.get(result["lines"])
        if bound is None or not result["single"]:
            continue
        tessaro, pebble = result["single"]
        fast = len([t for t in result["single_all"][1] if t < LEGO_WAIT])
        add("- %s lines: one certificate %.2f times pebble's time, bound %.1f: %s (pebble's runs without "
            "lego's 5 s wait: %d of %d)." % (lines_text(result["lines"]), tessaro / pebble, bound,
                                             "holds" if tessaro / pebble <= bound else "missed", fast,
                                             len(result["single_all"][1])))
    add("")
    add("Every run, one by one (seconds, tessaro-acme then pebble):")
    add("")
    for result in results:
        for index, name in ((0, "tessaro-acme"), (1, "pebble")):
            for key, label in (("single_all", "lego"), ("quick_all", "the client that looks every 5 ms")):
                if key in result:
                    add("- %s lines, %s, %s: %s" % (lines_text(result["lines"]), name, label,
                                                    ", ".join("%.3f" % t for t in result[key][index])))
    add("")
    add("## How the figures are made")
    add("")
    add(HOW)
    return "\n".join(lines) + "\n"


HOW = """\
- **The CA.** `tessaro-cli init` makes a Tessaro working folder (its password file lies outside it);
  its `index.txt` is then padded with unique, well-formed lines to the size, as `tessaro_bench` pads its
  CAs (serials from hexadecimal 10000000 on, one subject in a hundred with escaped UTF-8 letters), and
  `serial.txt` is set above every padded serial. tessaro-acme serves it (release build) with `--allow`
  for the test names, `--resolver` at pebble-challtestsrv and `--http01-port` at the test port.
- **pebble** is Debian's package with a configuration written into a temporary folder: its `httpPort`
  is the same test port, `-dnsserver` the same pebble-challtestsrv, `PEBBLE_VA_NOSLEEP=1` (no made-up
  delay before it validates), `PEBBLE_VA_ALWAYS_VALID` unset (it validates for real, as tessaro-acme
  does), and `PEBBLE_WFE_NONCEREJECT=0` (its random refusal of 5 % of nonces would cost its side
  retries the other side never makes). Its HTTPS certificate comes from a root made for the run, which
  lego trusts (`LEGO_CA_CERTIFICATES`); for tessaro-acme lego trusts the Tessaro root.
- **pebble-challtestsrv** answers every A query with 127.0.0.1, so both servers' validations reach the
  client on 127.0.0.1.
- **One certificate.** The same client, lego, with its own http-01 listener (`--http --http.port`) on
  the test port: `lego --server URL --email ... --accept-tos --path DIR --domains NAME --http
  --http.port :PORT run`, from spawn to exit (new order, authorization, challenge, validation,
  finalization, download). The account is registered by a first run before anything is timed, and
  every run asks for a new name, so neither server reuses an authorization. The two servers run
  alternately (tessaro-acme first in one pair, pebble first in the next), after one warm-up pair; the
  table gives medians. Every certificate is verified afterwards, outside the time, with `openssl
  verify` against the issuing root (the Tessaro root; pebble's root from its management port), and
  must name what was asked.
- **The client that looks again every 5 ms** is a small ACME client of the benchmark itself (Python,
  `python3-requests` and `python3-cryptography`, an ES256 account key registered beforehand, a P-256
  request made before the time starts): new order, the authorization, the http-01 answer served from
  the benchmark's own process on the test port, the challenge, the authorization polled every 5 ms
  until valid, the finalization, the order polled every 5 ms until valid (when the finalization's answer
  is not valid already), the certificate. Timed in the client from the new order to the certificate's
  last byte, and verified afterwards as lego's are.
- **Clients at once.** The same number of lego clients started together, each with its own account
  and name, in webroot mode with one small shared web server (`python3 -m http.server`) on the test
  port; timed from the first spawn until the last exits; every one must succeed. One such round
  registers the accounts and warms up, the next is timed.
- **Peak memory** is `VmHWM` of the server process, read from `/proc/PID/status` after all the runs of
  that size above it (each size has its own tessaro-acme and its own pebble), before the hostile rows.
- **Hostile network** (first size only; the clients of tests/acme/hostile_clients.py, the same as the
  test's, on one asyncio loop). Clients at once: each opens a new TLS connection (no session resumption),
  asks GET for the directory, then HEAD for a new nonce on the same connection, and closes; all start
  together; a round's rate is its answered requests over the time until the last one's answer. One
  warm-up round, then as many rounds as pairs; the table gives the median rate, and every request must
  be answered. A normal client's answer is curl's `time_total` for GET of the directory on a new
  connection (its own process, not the benchmark's loop), twenty times, 0.1 s apart, alone and then while
  1,000 connections that finished their TLS handshake and send nothing are held (the benchmark raises its
  own limit of open files; the servers raise theirs). Bound: the worst answer under 1 s, as for any of
  the attacks of tests/acme/acme_hostile.py.
- Everything runs on 127.0.0.1; the machine may be shared, so the load average is given above."""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/bench", help="the build folder (default build/bench)")
    parser.add_argument("--sizes", default="10000,100000", help="index lines, comma separated")
    parser.add_argument("--pairs", type=int, default=7, help="measured pairs per size (default 7)")
    parser.add_argument("--clients", type=int, default=20, help="clients at once (default 20; 0: none)")
    parser.add_argument("--rows", default="lego,quick,clients,hostile",
                        help="which rows: lego, quick, clients, hostile, comma separated (default all)")
    parser.add_argument("--output", help="write the report (Markdown) to this file")
    args = parser.parse_args()
    rows = set(row for row in args.rows.split(",") if row)
    if not rows <= {"lego", "quick", "clients", "hostile"}:
        fail("--rows takes lego, quick, clients and hostile")
    sizes = [int(size) for size in args.sizes.split(",") if size]
    if args.pairs < 1 or not sizes:
        fail("give at least one size and one pair")
    for program in ("lego", "pebble", "pebble-challtestsrv", "openssl", "curl"):
        if shutil.which(program) is None:
            say("acme_bench: %s is not installed (tools/install-deps.sh)" % program)
            sys.exit(SKIPPED)
    openssl = shutil.which("openssl")
    machine = {
        "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
        "processor": processor(),
        "system": "%s %s" % (platform.system(), platform.release()),
        "load_before": load_average(),
        "openssl": checked([openssl, "version"]).decode().strip(),
        "lego": package_version("lego"),
        "pebble": package_version("pebble"),
    }
    cli = os.path.join(args.build, "src", "cli", "tessaro-cli")
    machine["rows"] = "many" if "clients" in rows and args.clients > 0 else ""
    machine["tessaro"] = run([cli, "--version"]).stdout.decode().strip() if os.access(cli, os.X_OK) else "?"
    build_shown = args.build
    args.build = os.path.abspath(args.build)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    with tempfile.TemporaryDirectory(prefix="tessaro-acme-bench-") as folder:
        peers = Peers(folder)
        try:
            hostile.raise_descriptor_limit()
            results = [measure_size(peers, args.build, openssl, lines, args.pairs, args.clients, rows,
                                    "hostile" in rows and lines == sizes[0]) for lines in sizes]
        finally:
            peers.close()
    machine["load_after"] = load_average()
    print(table(results, args.clients))
    if args.output:
        with open(args.output, "w") as f:
            args.build = build_shown
            f.write(report(args, results, machine, openssl))
        say("Written: %s" % args.output)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""tessaro-acme on a hostile network, on 127.0.0.1: each attack that once stopped it, at ten times the
size that did, while curl asks for the directory every 0.2 s and lego obtains a certificate.

Usage: acme_hostile.py TESSARO_ACME TESSARO_CLI [--sanitized] [--quick] [--only PHASE,...]

Throughout each attack the directory must be answered in under 1 s (every answer must come, nine in
ten within the bound: the machine may be shared) and lego must succeed; once the
attack ends the server must answer at once (under 1 s), and its descriptors and resident memory come
back within 10 % of their count before it. The flood of 500 clients, five rounds, must answer every
request, no round at less than half the first one's rate, and its memory come back within 10 % of its
level after the first round. With twenty challenges whose DNS never answers, the directory is answered
in under 0.1 s. Meanwhile, connections that stall are closed at their bounds: 10 s for a TLS handshake,
60 s waiting for a request, 30 s for a request to arrive whole. A second server, limited to 1,024
descriptors, is then given more idle TLS connections than it can hold: it gives up the oldest, keeps
serving and does not spin.

--sanitized says the server is built with AddressSanitizer, which makes its own work three to five
times slower and keeps memory of its own: the times allowed are three times longer, and the memory
allowed back includes what the sanitizer keeps of the peak (the shadow of the heap's span, an eighth of
it, and its allocator's own regions: a quarter of the growth to the peak is allowed) and its quarantine. bench/acme_bench.py measures a release build against the bounds themselves.
--quick runs the attacks at a tenth of their size and skips the bounds of 30 and 60 s; --only runs some
of the phases: bounds, silent, half, stalled, slowloris, flood, dns, descriptors.

Prints every figure, then the checks that failed; exits 1 when one did, 77 when a peer is missing.
"""
import asyncio
import os
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import hostile_clients as hostile  # noqa: E402
from dead_dns import start_dns  # noqa: E402

SKIPPED = 77
PASSWORD = "hostile network secret"
DOMAIN = "flood.test"
# AddressSanitizer neither fills the server's allocations nor holds freed ones back for long, so that
# its figures under load are the program's rather than the sanitizer's.
SANITIZER = "detect_leaks=0:max_malloc_fill_size=0:quarantine_size_mb=2"
QUARANTINE_KIB = 2048


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def seconds(value):
    return "none" if value is None else "%.3f s" % value


class Judge:
    """The checks: each printed as it is made, the failed ones kept."""

    def __init__(self, sanitized):
        self.sanitized = sanitized
        self.slower = 3 if sanitized else 1
        self.failures = []

    def say(self, text):
        print(text, flush=True)

    def check(self, holds, text):
        self.say(("  ok    " if holds else "  FAIL  ") + text)
        if not holds:
            self.failures.append(text)

    def answered_within(self, name, times, bound):
        """Every answer of a probe came; nine in ten in time, as the machine may be shared and stall any
        process now and then (the worst is shown, and bench/acme_bench.py judges it)."""
        answered = sorted(t for t in times if t is not None)
        ninth = answered[max(0, (len(answered) * 9 + 9) // 10 - 1)] if answered else None
        self.check(answered and len(answered) == len(times) and ninth < bound * self.slower,
                   "%s: every answer of the directory came, nine in ten in under %.1f s%s (%d asked: median "
                   "%s, nine in ten %s, worst %s)"
                   % (name, bound, " (x%d)" % self.slower if self.sanitized else "", len(times),
                      seconds(answered[len(answered) // 2] if answered else None), seconds(ninth),
                      seconds(answered[-1] if answered else None)))

    def memory_back(self, name, before, after, peak, what="before"):
        allowed = before * 1.1 + ((peak - before) / 4 + QUARANTINE_KIB if self.sanitized else 0)
        self.check(after <= allowed, "%s: resident memory back within 10 %% of its level %s (%d KiB, %d after, "
                   "%d at most; %d allowed)" % (name, what, before, after, peak, allowed))


class Acme:
    """tessaro-acme on one CA folder, started with at most `descriptors` open files."""

    def __init__(self, program, workdir, password_file, dns_port, http01_port, descriptors):
        self.port = free_port()
        self.bundle = os.path.join(workdir, "cacert.pem")
        self.directory = "https://localhost:%d/directory" % self.port

        def limited():
            resource.setrlimit(resource.RLIMIT_NOFILE, (descriptors, descriptors))

        self.process = subprocess.Popen(
            [program, "--workdir", workdir, "--password-file", password_file, "--listen",
             "127.0.0.1:%d" % self.port, "--allow", DOMAIN, "--http01-port", str(http01_port),
             "--resolver", "127.0.0.1:%d" % dns_port],
            stdout=subprocess.PIPE, env=dict(os.environ, ASAN_OPTIONS=SANITIZER), preexec_fn=limited)
        said = self.process.stdout.readline().decode().strip()
        if said != self.directory:
            raise SystemExit("tessaro-acme did not start: %r" % said)
        self.server = hostile.Server(self.port, self.bundle, self.process.pid)

    def processor_seconds(self):
        with open("/proc/%d/stat" % self.process.pid) as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            return self.process.wait(30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            return self.process.wait()


class Lego:
    """lego with its own http-01 answer on the port validation connects to, one name per run."""

    def __init__(self, folder, http01_port):
        self.folder = folder
        self.http01_port = http01_port
        self.count = 0
        self.environment = dict(os.environ, HOME=folder, NO_PROXY="*")
        for proxy in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
            self.environment.pop(proxy, None)

    async def obtain(self, acme):
        self.count += 1
        name = "lego-%d.%s" % (self.count, DOMAIN)
        environment = dict(self.environment, LEGO_CA_CERTIFICATES=acme.bundle)
        start = time.monotonic()
        process = await asyncio.create_subprocess_exec(
            "lego", "--server", acme.directory, "--email", "hostile@%s" % DOMAIN, "--accept-tos",
            "--path", os.path.join(self.folder, "lego"), "--domains", name, "--http", "--http.port",
            ":%d" % self.http01_port, "run", env=environment, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        said, _ = await process.communicate()
        if process.returncode != 0:
            print(said.decode(errors="replace")[-2000:], flush=True)
        return process.returncode == 0, time.monotonic() - start


class Peaks:
    """The most descriptors and resident memory of the server while it runs."""

    def __init__(self, server):
        self.server = server
        self.descriptors = server.descriptors()
        self.memory = server.resident_kib()
        self.task = asyncio.ensure_future(self._sample())

    async def _sample(self):
        while True:
            self.descriptors = max(self.descriptors, self.server.descriptors())
            self.memory = max(self.memory, self.server.resident_kib())
            await asyncio.sleep(0.1)

    def stop(self):
        self.task.cancel()


async def settle(server, before, seconds_at_most=15):
    """Waits until the server's descriptors are back within 10 % of `before` (or at most 2 more)."""
    deadline = time.monotonic() + seconds_at_most
    while time.monotonic() < deadline:
        if server.descriptors() <= max(before * 1.1, before + 2):
            return True
        await asyncio.sleep(0.1)
    return False


async def under_attack(judge, acme, lego, name, attack, hold=4.0, quiet=False):
    """Runs `attack` while curl asks for the directory and lego obtains a certificate; then checks that
    the server answers at once and gives back its descriptors and memory. With `quiet`, also that the
    server does not spin while the attack's connections are held and nobody else asks anything."""
    server = acme.server
    descriptors, memory = server.descriptors(), server.resident_kib()
    judge.say("%s: %d descriptors, %d KiB before" % (name, descriptors, memory))
    peaks = Peaks(server)
    attack.start()
    await asyncio.sleep(1.0)
    probe = hostile.Probe(server).start()
    obtained, took = await lego.obtain(acme)
    await asyncio.sleep(max(0.0, hold - took))
    await probe.stop()
    if quiet:
        # Once each of its connections is open (or was refused), and a second more.
        await attack.established(60)
        await asyncio.sleep(1.0)
        start = acme.processor_seconds()
        await asyncio.sleep(2.0)
        busy = (acme.processor_seconds() - start) / 2.0
    await attack.stop()
    after = await hostile.timed_directory(server, 30)
    settled = await settle(server, descriptors)
    await asyncio.sleep(1.0)
    peaks.stop()
    judge.say("  %d connections opened, %d of them dropped by the server; at most %d descriptors, %d KiB"
              % (attack.opened, attack.dropped, peaks.descriptors, peaks.memory))
    judge.answered_within(name, probe.times, 1.0)
    judge.check(obtained, "%s: lego obtained a certificate (%.1f s)" % (name, took))
    if quiet:
        judge.check(busy < 0.1, "%s: the server idles while they are held (%.0f %% of a processor)"
                    % (name, busy * 100))
    judge.check(after is not None and after < judge.slower,
                "%s: answered at once after it (%s)" % (name, seconds(after)))
    judge.check(settled, "%s: descriptors back within 10 %% (%d before, %d after)"
                % (name, descriptors, server.descriptors()))
    judge.memory_back(name, memory, server.resident_kib(), peaks.memory)


async def flood(judge, acme, lego, clients, rounds):
    server = acme.server
    peaks = Peaks(server)
    probe = hostile.Probe(server).start()
    obtaining = asyncio.ensure_future(lego.obtain(acme))
    rates, first_memory = [], None
    for number in range(rounds):
        answered, took, failures = await hostile.flood_round(server, clients)
        rates.append(answered / took)
        judge.say("  round %d: %d of %d answered in %.2f s, %.0f requests/s, %d KiB, %d descriptors%s"
                  % (number + 1, answered, 2 * clients, took, rates[-1], server.resident_kib(), server.descriptors(),
                     "; failed: %s" % failures if failures else ""))
        judge.check(answered == 2 * clients, "flood round %d: every request answered" % (number + 1))
        if first_memory is None:
            first_memory = server.resident_kib()
    obtained, took = await obtaining
    await probe.stop()
    await asyncio.sleep(1.0)
    peaks.stop()
    judge.check(min(rates) >= rates[0] / 2, "flood: no round under half the first round's rate (%s requests/s)"
                % ", ".join("%.0f" % rate for rate in rates))
    judge.answered_within("flood", probe.times, 1.0)
    judge.check(obtained, "flood: lego obtained a certificate (%.1f s)" % took)
    judge.memory_back("flood", first_memory, server.resident_kib(), peaks.memory, "after the first round")


def dead_challenges(acme, count):
    """`count` accounts, each with an order for a name whose DNS never answers; returns each client with
    the URL of its http-01 challenge and of its authorization."""
    from acme_refusals import Client

    prepared = []
    lock = threading.Lock()

    def prepare(number):
        client = Client(acme.directory, acme.bundle)
        client.register()
        order = client.post(client.directory["newOrder"],
                            {"identifiers": [{"type": "dns", "value": "%d.dead.%s" % (number, DOMAIN)}]}).json()
        authorization = order["authorizations"][0]
        challenge = next(each for each in client.post(authorization, None).json()["challenges"]
                         if each["type"] == "http-01")
        with lock:
            prepared.append((client, challenge["url"], authorization))

    threads = [threading.Thread(target=prepare, args=(number,)) for number in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return prepared


def outcome(client, authorization):
    """The status of an authorization once its validation has ended, and the type of its problem."""
    for _ in range(100):
        status = client.post(authorization, None).json()
        if status["status"] != "pending":
            return status["status"], status["challenges"][0].get("error", {}).get("type", "")
        time.sleep(0.2)
    return "pending", ""


async def dead_dns(judge, acme, count, dns):
    loop = asyncio.get_running_loop()
    prepared = await loop.run_in_executor(None, dead_challenges, acme, count)
    unanswered = dns.unanswered
    probe = hostile.Probe(acme.server, interval=0.05).start()
    await asyncio.sleep(0.5)
    await asyncio.gather(*(loop.run_in_executor(None, client.post, url, {}) for client, url, _ in prepared))
    await asyncio.sleep(3.0)
    await probe.stop()
    outcomes = await asyncio.gather(*(loop.run_in_executor(None, outcome, client, authorization)
                                      for client, _, authorization in prepared))
    judge.say("  the DNS server left %d queries unanswered" % (dns.unanswered - unanswered))
    judge.answered_within("%d challenges whose DNS never answers" % count, probe.times, 0.1)
    judge.check(all(each == ("invalid", "urn:ietf:params:acme:error:dns") for each in outcomes),
                "%d challenges whose DNS never answers: each ends invalid with a dns problem (%s)"
                % (count, sorted(set(map(str, outcomes)))))


async def closing_bounds(judge, server, quick):
    """Connections that stall, each on its own: when the server closes them."""

    async def after_answer():
        reader, writer = await server.open_tls()
        writer.write(server.request("GET", hostile.DIRECTORY, keep_alive=True))
        await hostile.read_answer(reader, "GET")
        start = time.monotonic()
        try:
            while await reader.read(65536):
                pass
        finally:
            writer.transport.abort()
        return time.monotonic() - start

    body = ("POST /acme/new-order HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/jose+json\r\n"
            "Content-Length: 1000\r\n\r\n").encode()
    cases = [
        ("a TCP connection that sends nothing", 10, hostile.closed_after(server.open_tcp)),
        ("a handshake stopped after 11 bytes of its ClientHello", 10,
         hostile.closed_after(server.open_tcp, server.hello[:11])),
    ]
    if not quick:
        cases += [
            ("a TLS connection that sends no request", 60, hostile.closed_after(server.open_tls)),
            ("a kept-alive connection after its answer", 60, after_answer()),
            ("a header sent a byte a second", 30,
             hostile.closed_after(server.open_tls, server.request("GET", hostile.DIRECTORY), pause=1.0)),
            ("a body sent a byte a second", 30, hostile.closed_after(server.open_tls, body + b"x" * 999, pause=1.0)),
        ]
    results = await asyncio.gather(*(case for _, _, case in cases), return_exceptions=True)
    for (name, bound, _), result in zip(cases, results):
        holds = isinstance(result, float) and bound - 0.5 <= result <= bound + 5
        judge.check(holds, "%s is closed after %d s (%s)"
                     % (name, bound, seconds(result) if not isinstance(result, BaseException) else repr(result)))


async def run(arguments, folder, judge):
    quick = "--quick" in arguments
    only = set(arguments[arguments.index("--only") + 1].split(",")) if "--only" in arguments else None
    size = (lambda n: n // 10) if quick else (lambda n: n)

    def wanted(phase):
        return only is None or phase in only

    workdir = os.path.join(folder, "ca")
    password_file = os.path.join(folder, "password")
    with open(password_file, "w") as f:
        f.write(PASSWORD + "\n")
    os.chmod(password_file, 0o600)
    done = subprocess.run([arguments[1], "--workdir", workdir, "--password-file", password_file, "init",
                           "--subject", "/CN=Hostile Test Root CA"],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
    if done.returncode != 0:
        raise SystemExit("tessaro-cli init failed: %s" % done.stdout.decode(errors="replace"))
    hostile.raise_descriptor_limit()
    dns_port, http01_port = free_port(), free_port()
    dns_transport, dns = await start_dns(dns_port)
    lego = Lego(folder, http01_port)

    acme = Acme(arguments[0], workdir, password_file, dns_port, http01_port, 8192)
    try:
        server = acme.server
        judge.say("tessaro-acme at %s: %s for the directory, %d descriptors, %d KiB"
                  % (acme.directory, seconds(await hostile.timed_directory(server)), server.descriptors(),
                     server.resident_kib()))
        obtained, took = await lego.obtain(acme)
        judge.check(obtained, "lego obtains a certificate before any attack (%.1f s)" % took)
        bounds = None
        if wanted("bounds"):
            bounds = asyncio.ensure_future(closing_bounds(judge, server, quick))
            await asyncio.sleep(1.0)
        if wanted("silent"):
            for hold in (0.5, 3.0):
                await under_attack(judge, acme, lego, "%d silent connections closed after %.1f s" % (size(300), hold),
                                   hostile.SilentConnections(server, size(300), hold))
        if wanted("half"):
            await under_attack(judge, acme, lego, "%d half ClientHellos, opened again when dropped" % size(400),
                               hostile.HalfHellos(server, size(400)))
        if wanted("stalled"):
            await under_attack(judge, acme, lego, "%d handshakes that never finish" % size(2000),
                               hostile.StalledHandshakes(server, size(2000)))
        if wanted("slowloris"):
            await under_attack(judge, acme, lego, "%d slowloris connections" % size(200),
                               hostile.Slowloris(server, size(200)))
        if wanted("flood"):
            judge.say("a flood of %d clients at once, GET /directory and HEAD /new-nonce each, 5 rounds"
                      % size(500))
            await flood(judge, acme, lego, size(500), 5)
        if wanted("dns"):
            judge.say("20 challenges whose DNS never answers")
            await dead_dns(judge, acme, 20, dns)
        if bounds:
            await bounds
    finally:
        judge.check(acme.stop() == 0, "SIGTERM stops the server with status 0")

    if wanted("descriptors"):
        acme = Acme(arguments[0], workdir, password_file, dns_port, http01_port, 1024)
        try:
            # What a first client costs once (Qt's TLS backend, OpenSSL's tables) is not counted.
            obtained, took = await lego.obtain(acme)
            judge.check(obtained, "lego obtains a certificate from a server limited to 1,024 descriptors")
            await under_attack(judge, acme, lego, "%d idle TLS connections against 1,024 descriptors" % size(1100),
                               hostile.IdleTls(acme.server, size(1100)), hold=3.0, quiet=True)
        finally:
            judge.check(acme.stop() == 0, "SIGTERM stops the server with status 0")
    dns_transport.close()


def main():
    arguments = sys.argv[1:]
    if len(arguments) < 2:
        raise SystemExit(__doc__)
    for program in ("lego", "curl"):
        if shutil.which(program) is None:
            print("%s is not installed (tools/install-deps.sh --test)" % program)
            sys.exit(SKIPPED)
    judge = Judge("--sanitized" in arguments)
    with tempfile.TemporaryDirectory(prefix="tessaro-acme-hostile-") as folder:
        asyncio.run(run(arguments, folder, judge))
    if judge.failures:
        print("\n%d checks failed:\n%s" % (len(judge.failures), "\n".join(judge.failures)))
        sys.exit(1)
    print("\nEvery check held.")


if __name__ == "__main__":
    main()

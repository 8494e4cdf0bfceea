#!/usr/bin/env python3
"""The OCSP table: Tessaro's responder (PublicationService, served alone by publication_bench_server)
against `openssl ocsp -index index.txt -port P -rsigner ... -CA ...`, on the same CA database, with the
same load client, side by side in one run, at 100k and 1M index lines.

The CA is made with the system openssl (RSA 2048, as Tessaro makes one), its delegated responder
certificate with a P-256 key (OCSPSigning, id-pkix-ocsp-nocheck); index.txt is written by a synthetic
generator as bench/SyntheticCa.cpp pads it: unique serials from hexadecimal 10000000 on, one line in ten
revoked. The requests ask, with a nonce, about serials spread over the whole database, revoked ones and
serials never issued among them.

The load client opens one connection per request (POST /ocsp, Connection: close), as both servers take
it, with CLIENTS requests in flight; each server is measured alternately after a warm-up. Rows: answers
per second, median and p99 latency, the server's CPU time per answer (from /proc, independent of how
fast the client is), the time to read the database at start (for openssl, from its start until it says it
waits for clients), Tessaro's status lookup alone (a stat() of index.txt and a hash lookup), the time of
Tessaro's first answer after a line is added to index.txt as OpenSSL adds one (it reads the lines that
changed first) and the peak resident memory. Every answer
is checked to be a successful OCSP response. Everything runs on 127.0.0.1 (openssl ocsp listens on every
address: its -port takes no address).
"""

import argparse
import asyncio
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

OPENSSL = shutil.which("openssl") or "openssl"
SKIPPED = 77


def say(text):
    print(text, file=sys.stderr, flush=True)


def run(folder, *arguments, stdin=None):
    subprocess.run([OPENSSL, *arguments], cwd=folder, check=True, input=stdin, capture_output=True)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def make_ca(folder):
    os.makedirs(os.path.join(folder, "private"), exist_ok=True)
    run(folder, "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", "private/cakey.pem")
    run(folder, "req", "-x509", "-new", "-key", "private/cakey.pem", "-subj", "/CN=Bench Root CA", "-days", "3650",
        "-addext", "subjectKeyIdentifier=hash", "-out", "cacert.pem")
    with open(os.path.join(folder, "ocsp.ext"), "w") as ext:
        ext.write("keyUsage = critical, digitalSignature\nextendedKeyUsage = OCSPSigning\nnoCheck = ignored\n")
    run(folder, "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-subj",
        "/CN=Bench OCSP responder", "-keyout", "private/ocsp-key.pem", "-out", "ocsp.csr")
    run(folder, "x509", "-req", "-in", "ocsp.csr", "-CA", "cacert.pem", "-CAkey", "private/cakey.pem",
        "-set_serial", "0x7F000001", "-days", "30", "-extfile", "ocsp.ext", "-out", "ocsp.pem")


def serial_of(line_number):
    return "%08X" % (0x10000000 + line_number)


def write_index(folder, lines):
    with open(os.path.join(folder, "index.txt"), "w", newline="\n") as index:
        chunk = []
        for i in range(lines):
            if i % 10 == 3:
                chunk.append("R\t361231235959Z\t250102030405Z,keyCompromise\t%s\tunknown\t/CN=host%d.bench.test\n"
                             % (serial_of(i), i))
            else:
                chunk.append("V\t361231235959Z\t\t%s\tunknown\t/CN=host%d.bench.test\n" % (serial_of(i), i))
            if len(chunk) == 10000:
                index.write("".join(chunk))
                chunk = []
        index.write("".join(chunk))


def make_requests(folder, lines, count):
    """DER requests about `count` serials spread over the database, one in eight never issued."""
    bodies = []
    for k in range(count):
        serial = "0x7FFF%04X" % k if k % 8 == 7 else "0x" + serial_of((k * 7919 * 131) % lines)
        path = os.path.join(folder, "request-%d.der" % k)
        run(folder, "ocsp", "-issuer", "cacert.pem", "-serial", serial, "-reqout", path)
        with open(path, "rb") as f:
            bodies.append(f.read())
    return bodies


def issue_one_more(folder, lines):
    """Adds a line to index.txt as OpenSSL does: the whole file written anew and renamed over the old."""
    path = os.path.join(folder, "index.txt")
    with open(path, "rb") as f:
        content = f.read()
    with open(path + ".new", "wb") as f:
        f.write(content + ("V\t361231235959Z\t\t%s\tunknown\t/CN=new.bench.test\n" % serial_of(lines)).encode())
    os.rename(path + ".new", path)


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def peak_memory_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return 0.0


async def ask(port, body):
    """One POST /ocsp on a connection of its own; the latency, or raises when the answer is not a
    successful OCSP response."""
    started = time.perf_counter()
    reader, writer = await asyncio.open_connection("127.0.0.1", port)
    writer.write(b"POST /ocsp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/ocsp-request\r\n"
                 b"Connection: close\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
    await writer.drain()
    answer = await reader.read()
    writer.close()
    elapsed = time.perf_counter() - started
    head, _, der = answer.partition(b"\r\n\r\n")
    # OCSPResponse ::= SEQUENCE { responseStatus ENUMERATED (0: successful), ... }
    length_bytes = der[1] & 0x7F if len(der) > 1 and der[1] & 0x80 else 0
    status_at = 2 + length_bytes
    if not head.startswith(b"HTTP/1.") or b" 200 " not in head.split(b"\r\n")[0] or \
            der[status_at:status_at + 3] != b"\x0a\x01\x00":
        raise RuntimeError("not a successful OCSP answer: %r" % answer[:80])
    return elapsed


async def load(port, bodies, total, clients):
    latencies = []
    next_request = 0

    async def worker():
        nonlocal next_request
        while next_request < total:
            body = bodies[next_request % len(bodies)]
            next_request += 1
            latencies.append(await ask(port, body))

    started = time.perf_counter()
    await asyncio.gather(*(worker() for _ in range(clients)))
    return time.perf_counter() - started, latencies


def wait_ready(process, log, marker, bound=600):
    """Until the server's log holds `marker`. Not by connecting: a connection closed without a request
    makes `openssl ocsp` (3.0) spin on it and answer nobody after it."""
    deadline = time.monotonic() + bound
    while time.monotonic() < deadline:
        log.seek(0)
        said = log.read()
        if marker in said:
            return
        if process.poll() is not None:
            raise SystemExit("ocsp_bench: a server ended at start: %s" % said)
        time.sleep(0.02)
    raise SystemExit("ocsp_bench: a server did not start")


class Server:
    def __init__(self, name, command, folder, port, marker):
        self.name = name
        self.port = port
        started = time.perf_counter()
        # Its words go to a file: a pipe nobody reads would stop a server that logs each request.
        self.log = open(os.path.join(folder, "%s.log" % name.replace(" ", "-")), "w+")
        self.process = subprocess.Popen(command, cwd=folder, stdout=self.log, stderr=subprocess.STDOUT)
        wait_ready(self.process, self.log, marker)
        self.start_seconds = time.perf_counter() - started
        # Tessaro's bench server says how long it took to read the database and one status lookup.
        self.log.seek(0)
        said = dict(word.split("=", 1) for word in self.log.read().split() if "=" in word)
        self.load_seconds = float(said["load_ms"]) / 1000 if "load_ms" in said else self.start_seconds
        self.lookup = "%.2f" % float(said["lookup_us"]) if "lookup_us" in said else "–"

    def stop(self):
        memory = peak_memory_mb(self.process.pid)
        self.process.terminate()
        self.process.wait()
        self.log.close()
        return memory


def measure(server, bodies, total, clients):
    asyncio.run(load(server.port, bodies, min(200, total), clients))  # warm-up
    cpu_before = cpu_seconds(server.process.pid)
    duration, latencies = asyncio.run(load(server.port, bodies, total, clients))
    cpu = cpu_seconds(server.process.pid) - cpu_before
    latencies.sort()
    return {
        "rate": total / duration,
        "p50": statistics.median(latencies) * 1000,
        "p99": latencies[int(len(latencies) * 0.99) - 1] * 1000,
        "cpu_us": cpu / total * 1e6,
    }


def bench_size(server_program, lines, total, clients, rounds):
    folder = tempfile.mkdtemp(prefix="ocsp-bench-")
    try:
        say("%d lines: CA, database, requests" % lines)
        make_ca(folder)
        write_index(folder, lines)
        bodies = make_requests(folder, lines, 64)
        tessaro_port, openssl_port = free_port(), free_port()
        tessaro = Server("Tessaro", [server_program, folder, str(tessaro_port), "ocsp.pem", "private/ocsp-key.pem"],
                         folder, tessaro_port, "ready")
        openssl = Server("openssl ocsp", [OPENSSL, "ocsp", "-index", "index.txt", "-port", str(openssl_port),
                                          "-rsigner", "ocsp.pem", "-rkey", "private/ocsp-key.pem", "-CA",
                                          "cacert.pem", "-nmin", "240"], folder, openssl_port,
                         "waiting for OCSP client connections")
        results = {tessaro.name: [], openssl.name: []}
        for round_number in range(rounds):
            order = (tessaro, openssl) if round_number % 2 == 0 else (openssl, tessaro)
            for server in order:
                results[server.name].append(measure(server, bodies, total, clients))
                say("  %s: %.0f answers/s" % (server.name, results[server.name][-1]["rate"]))
        # The first answer after an issuance: Tessaro reads the lines that changed before it answers.
        run(folder, "ocsp", "-issuer", "cacert.pem", "-serial", "0x" + serial_of(lines), "-reqout", "new.der")
        with open(os.path.join(folder, "new.der"), "rb") as f:
            new_request = f.read()
        issue_one_more(folder, lines)
        tessaro.after_change = "%.0f" % (asyncio.run(ask(tessaro.port, new_request)) * 1000)
        openssl.after_change = "–"
        rows = []
        for server in (tessaro, openssl):
            runs = results[server.name]
            rows.append({
                "name": server.name,
                "rate": statistics.median(r["rate"] for r in runs),
                "p50": statistics.median(r["p50"] for r in runs),
                "p99": statistics.median(r["p99"] for r in runs),
                "cpu_us": statistics.median(r["cpu_us"] for r in runs),
                "load": server.load_seconds,
                "lookup": server.lookup,
                "after_change": server.after_change,
                "memory": server.stop(),
            })
        return rows
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--server", required=True, help="publication_bench_server of a release build")
    parser.add_argument("--sizes", type=int, nargs="+", default=[100000, 1000000])
    parser.add_argument("--requests", type=int, default=3000, help="answers measured per run")
    parser.add_argument("--clients", type=int, default=8, help="requests in flight")
    parser.add_argument("--rounds", type=int, default=3, help="measured runs of each server, alternately")
    parser.add_argument("--output", help="the Markdown table is written here (default: standard output)")
    args = parser.parse_args()
    args.server = os.path.abspath(args.server)
    if not shutil.which(OPENSSL):
        say("ocsp_bench: openssl is not installed")
        return SKIPPED
    lines = ["| index lines | server | answers/s | median ms | p99 ms | CPU µs/answer | database read s | "
             "lookup µs | first answer after an issuance, ms | peak MB |",
             "|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for size in args.sizes:
        for row in bench_size(args.server, size, args.requests, args.clients, args.rounds):
            lines.append("| %d | %s | %.0f | %.2f | %.2f | %.0f | %.2f | %s | %s | %.0f |" % (
                size, row["name"], row["rate"], row["p50"], row["p99"], row["cpu_us"], row["load"], row["lookup"],
                row["after_change"], row["memory"]))
    table = "\n".join(lines) + "\n"
    if args.output:
        with open(args.output, "w") as f:
            f.write(table)
    print(table, end="")
    return 0


if __name__ == "__main__":
    sys.exit(main())

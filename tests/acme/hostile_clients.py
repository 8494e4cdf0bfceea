"""Clients that a server on an open network meets: silent connections, TLS handshakes begun and never
finished, connections held idle, requests trickled byte by byte, floods of short clients; and the
normal client whose answer time is measured meanwhile. All run on one asyncio loop, so thousands of
them cost one process. Used by the hostile-network test (acme_hostile.py) and the benchmark
(bench/acme_bench.py).
"""
import asyncio
import os
import resource
import socket
import ssl
import time

DIRECTORY = "/directory"
NEW_NONCE = "/acme/new-nonce"


def raise_descriptor_limit():
    """This process may hold as many connections as its hard limit allows."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < hard:
        resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    return hard


def tls_context(bundle):
    context = ssl.create_default_context(cafile=bundle)
    # One TLS version and no session tickets: every connection pays a whole handshake, as a new client does.
    context.options |= ssl.OP_NO_TICKET
    return context


def client_hello(context, name="localhost"):
    """The bytes of a real ClientHello from `context`, sent raw by the clients that never go further."""
    incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
    tls = context.wrap_bio(incoming, outgoing, server_hostname=name)
    try:
        tls.do_handshake()
    except ssl.SSLWantReadError:
        pass
    return outgoing.read()


class Server:
    """Where the server listens, the paths of its directory and of its nonces, and what it holds
    (descriptors, resident memory), read from /proc."""

    def __init__(self, port, bundle, pid, host="127.0.0.1", name="localhost", directory=DIRECTORY,
                 new_nonce=NEW_NONCE):
        self.directory = directory
        self.new_nonce = new_nonce
        self.host = host
        self.port = port
        self.name = name
        self.pid = pid
        self.bundle = bundle
        self.context = tls_context(bundle)
        self.hello = client_hello(self.context, name)

    def descriptors(self):
        return len(os.listdir("/proc/%d/fd" % self.pid))

    def resident_kib(self):
        with open("/proc/%d/status" % self.pid) as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def request(self, method, path, keep_alive=False):
        return ("%s %s HTTP/1.1\r\nHost: %s:%d\r\nUser-Agent: hostile-clients\r\n%s\r\n" % (
            method, path, self.name, self.port, "" if keep_alive else "Connection: close\r\n")).encode()

    async def open_tls(self):
        return await asyncio.open_connection(self.host, self.port, ssl=self.context, server_hostname=self.name)

    async def open_tcp(self):
        return await asyncio.open_connection(self.host, self.port)


async def read_answer(reader, method):
    """One HTTP answer: its status, after its whole body."""
    head = await reader.readuntil(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    status = int(lines[0].split(" ", 2)[1])
    length = 0
    for line in lines[1:]:
        name, _, value = line.partition(":")
        if name.strip().lower() == "content-length":
            length = int(value.strip())
    if method != "HEAD" and length:
        await reader.readexactly(length)
    return status


async def timed_directory(server, timeout=30):
    """A normal client: a new TLS connection, GET /directory and its answer; the seconds that took (None
    when it failed or took over `timeout`)."""
    start = time.monotonic()

    async def ask():
        reader, writer = await server.open_tls()
        try:
            writer.write(server.request("GET", server.directory))
            status = await read_answer(reader, "GET")
            return time.monotonic() - start if status == 200 else None
        finally:
            writer.transport.abort()

    try:
        return await asyncio.wait_for(ask(), timeout)
    except (OSError, ssl.SSLError, asyncio.TimeoutError, asyncio.IncompleteReadError, ValueError):
        return None


class Probe:
    """A normal client in a process of its own, curl, asking for the directory every `interval` seconds
    while something else goes on; keeps every answer time (None: no answer). Being another process, its
    figures are the server's, not those of the event loop that runs the attack."""

    def __init__(self, server, interval=0.2, timeout=30):
        self.server = server
        self.interval = interval
        self.timeout = timeout
        self.times = []
        self._task = None

    async def ask(self):
        process = await asyncio.create_subprocess_exec(
            "curl", "--silent", "--output", "/dev/null", "--max-time", str(self.timeout), "--noproxy", "*",
            "--cacert", self.server.bundle, "--write-out", "%{http_code} %{time_total}",
            "https://%s:%d%s" % (self.server.name, self.server.port, self.server.directory), stdout=asyncio.subprocess.PIPE)
        said, _ = await process.communicate()
        status, _, seconds = said.decode().partition(" ")
        return float(seconds) if process.returncode == 0 and status == "200" else None

    async def _run(self):
        while True:
            self.times.append(await self.ask())
            await asyncio.sleep(self.interval)

    def start(self):
        self._task = asyncio.ensure_future(self._run())
        return self

    async def stop(self):
        self._task.cancel()
        try:
            await self._task
        except asyncio.CancelledError:
            pass
        return self.times

    def worst(self):
        """The longest answer time, or None when one failed."""
        if not self.times or any(t is None for t in self.times):
            return None
        return max(self.times)


class Attack:
    """`count` connections of one kind, each held by its own task until stop()."""

    def __init__(self, server, count):
        self.server = server
        self.count = count
        self.tasks = []
        self.opened = 0
        self.dropped = 0  # closed by the server
        self.writers = set()

    async def connection(self):
        raise NotImplementedError

    async def _hold(self):
        try:
            await self.connection()
        except (OSError, ssl.SSLError, asyncio.IncompleteReadError):
            self.dropped += 1

    def start(self):
        self.tasks = [asyncio.ensure_future(self._hold()) for _ in range(self.count)]
        return self

    async def stop(self):
        for task in self.tasks:
            task.cancel()
        await asyncio.gather(*self.tasks, return_exceptions=True)
        for writer in list(self.writers):
            writer.transport.abort()
        self.writers.clear()

    async def established(self, timeout):
        """Waits until each connection has been opened or dropped once, for at most `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while self.opened + self.dropped < self.count and time.monotonic() < deadline:
            await asyncio.sleep(0.1)

    def track(self, writer):
        self.writers.add(writer)
        self.opened += 1

    async def until_dropped(self, reader, writer):
        """Reads and drops whatever comes until the server closes the connection."""
        try:
            while await reader.read(65536):
                pass
            self.dropped += 1
        finally:
            self.writers.discard(writer)
            writer.transport.abort()


class SilentConnections(Attack):
    """TCP connections that send nothing and are closed by the client after `hold` seconds."""

    def __init__(self, server, count, hold):
        super().__init__(server, count)
        self.hold = hold

    async def connection(self):
        reader, writer = await self.server.open_tcp()
        self.track(writer)
        await asyncio.sleep(self.hold)
        self.writers.discard(writer)
        writer.transport.abort()


class HalfHellos(Attack):
    """Connections that send the first bytes of a ClientHello and nothing more; opened again whenever the
    server drops them."""

    def __init__(self, server, count, length=11):
        super().__init__(server, count)
        self.length = length

    async def connection(self):
        while True:
            try:
                reader, writer = await self.server.open_tcp()
            except OSError:
                await asyncio.sleep(0.05)
                continue
            self.track(writer)
            writer.write(self.server.hello[:self.length])
            try:
                await self.until_dropped(reader, writer)
            except (OSError, asyncio.IncompleteReadError):
                self.dropped += 1


class StalledHandshakes(Attack):
    """Connections that send a whole ClientHello, read the server's answer and never finish."""

    async def connection(self):
        reader, writer = await self.server.open_tcp()
        self.track(writer)
        writer.write(self.server.hello)
        await self.until_dropped(reader, writer)


class IdleTls(Attack):
    """Connections that finish their TLS handshake and then send nothing."""

    async def connection(self):
        reader, writer = await self.server.open_tls()
        self.track(writer)
        await self.until_dropped(reader, writer)


class Slowloris(Attack):
    """Connections that finish TLS, then send a request's header one byte every `pause` seconds."""

    def __init__(self, server, count, pause=1.0):
        super().__init__(server, count)
        self.pause = pause

    async def connection(self):
        reader, writer = await self.server.open_tls()
        self.track(writer)
        header = self.server.request("GET", self.server.directory) + b"X-Padding: " + b"a" * 4096
        for byte in header:
            writer.write(bytes([byte]))
            await writer.drain()
            await asyncio.sleep(self.pause)


async def flood_round(server, clients, timeout=60):
    """`clients` clients at once, each on a new TLS connection: GET /directory, then HEAD /new-nonce on
    the same connection. Returns (answers, seconds, failures by kind)."""
    failures = {}

    async def client():
        answered = 0
        try:
            reader, writer = await asyncio.wait_for(server.open_tls(), timeout)
        except (OSError, ssl.SSLError, asyncio.TimeoutError) as error:
            failures[type(error).__name__] = failures.get(type(error).__name__, 0) + 1
            return 0
        try:
            writer.write(server.request("GET", server.directory, keep_alive=True))
            if await asyncio.wait_for(read_answer(reader, "GET"), timeout) == 200:
                answered += 1
            writer.write(server.request("HEAD", server.new_nonce))
            if await asyncio.wait_for(read_answer(reader, "HEAD"), timeout) == 200:
                answered += 1
        except (OSError, ssl.SSLError, asyncio.TimeoutError, asyncio.IncompleteReadError, ValueError) as error:
            failures[type(error).__name__] = failures.get(type(error).__name__, 0) + 1
        finally:
            writer.close()
        return answered

    start = time.monotonic()
    answers = await asyncio.gather(*(client() for _ in range(clients)))
    return sum(answers), time.monotonic() - start, failures


async def closed_after(open_connection, send=None, pause=None, timeout=120):
    """Seconds from the moment a connection is open (and has sent `send`, if given, all at once or one
    byte every `pause` seconds) until the server closes it; None when it stays open past `timeout`."""
    reader, writer = await open_connection()
    start = time.monotonic()

    async def trickle():
        for byte in send:
            writer.write(bytes([byte]))
            await writer.drain()
            await asyncio.sleep(pause)

    sender = None
    if send is not None and pause:
        sender = asyncio.ensure_future(trickle())
    elif send is not None:
        writer.write(send)
    try:
        while True:
            data = await asyncio.wait_for(reader.read(65536), timeout - (time.monotonic() - start))
            if not data:
                return time.monotonic() - start
    except (asyncio.TimeoutError, ValueError):
        return None
    except (OSError, ssl.SSLError):
        return time.monotonic() - start
    finally:
        if sender:
            sender.cancel()
        writer.transport.abort()

"""A DNS server on 127.0.0.1 for validation under test: every A query is answered with 127.0.0.1, AAAA
and TXT queries with no record, and a query for a name with a label "dead" is never answered at all, as
a name whose DNS is down. Runs on the caller's asyncio loop."""
import asyncio
import struct

A, AAAA, TXT = 1, 28, 16


def question(packet):
    """The labels, type and end of the first question of a query."""
    labels, offset = [], 12
    while packet[offset]:
        length = packet[offset]
        labels.append(packet[offset + 1:offset + 1 + length].decode("ascii", "replace").lower())
        offset += 1 + length
    kind = struct.unpack("!H", packet[offset + 1:offset + 3])[0]
    return labels, kind, offset + 5


class DnsServer(asyncio.DatagramProtocol):
    def __init__(self):
        self.transport = None
        self.unanswered = 0

    def connection_made(self, transport):
        self.transport = transport

    def datagram_received(self, packet, peer):
        try:
            labels, kind, end = question(packet)
        except (IndexError, struct.error):
            return
        if "dead" in labels:
            self.unanswered += 1
            return
        answers = b""
        if kind == A:
            # A pointer to the question's name, IN A, a minute's life, 127.0.0.1.
            answers = struct.pack("!HHHIH", 0xC00C, A, 1, 60, 4) + bytes([127, 0, 0, 1])
        header = packet[:2] + struct.pack("!HHHHH", 0x8180, 1, 1 if answers else 0, 0, 0)
        self.transport.sendto(header + packet[12:end] + answers, peer)


async def start_dns(port):
    loop = asyncio.get_running_loop()
    transport, server = await loop.create_datagram_endpoint(DnsServer, local_addr=("127.0.0.1", port))
    return transport, server

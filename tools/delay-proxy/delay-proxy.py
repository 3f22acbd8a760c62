#!/usr/bin/env python3
"""A TCP proxy on 127.0.0.1 that delays every byte and can freeze, for tests and benchmarks.

Forwards each connection to --target, holding the bytes --delay-ms in each direction (a round
trip gets twice that). SIGUSR1 freezes it: connections stay open and new ones are accepted, but
no byte goes either way. SIGUSR2 thaws it: what was held goes on, in order. SIGTERM ends it.
Prints the port it listens on, and a newline, once it listens.

With --strip-tls it plays the attacker in front of a MySQL/MariaDB server: it clears the TLS
flag (CLIENT_SSL) in the server's greeting, so that a client that does not insist on TLS
goes on in clear.
"""

import argparse
import asyncio
import signal
import sys
import time

CHUNK = 64 * 1024
CLIENT_SSL = 0x0800  # in the lower two bytes of the greeting's capability flags


async def strip_tls(server_reader, client_writer):
    """Passes on the server's greeting packet with its CLIENT_SSL flag cleared."""
    header = await server_reader.readexactly(4)
    payload = bytearray(await server_reader.readexactly(int.from_bytes(header[:3], "little")))
    # protocol version (1), server version (NUL-terminated), thread id (4), scramble (8),
    # filler (1), then the capability flags' lower two bytes.
    at = payload.index(0, 1) + 1 + 4 + 8 + 1
    flags = int.from_bytes(payload[at:at + 2], "little") & ~CLIENT_SSL
    payload[at:at + 2] = flags.to_bytes(2, "little")
    client_writer.write(header + bytes(payload))
    await client_writer.drain()


class Gate:
    """Open while thawed; writers wait on it before each chunk."""

    def __init__(self):
        self.open = asyncio.Event()
        self.open.set()


async def pump(reader, writer, delay, gate):
    """Copies reader to writer, each chunk delivered `delay` seconds after it was read."""
    queue = asyncio.Queue()

    async def read():
        try:
            while True:
                data = await reader.read(CHUNK)
                await queue.put((time.monotonic() + delay, data))
                if not data:
                    return
        except (ConnectionError, OSError):
            await queue.put((time.monotonic() + delay, b""))

    async def write():
        try:
            while True:
                due, data = await queue.get()
                wait = due - time.monotonic()
                if wait > 0:
                    await asyncio.sleep(wait)
                await gate.open.wait()
                if not data:
                    if writer.can_write_eof():
                        writer.write_eof()
                    return
                writer.write(data)
                await writer.drain()
        except (ConnectionError, OSError):
            return

    await asyncio.gather(read(), write())


async def serve(args):
    host, port = args.target.rsplit(":", 1)
    delay = args.delay_ms / 1000.0
    gate = Gate()
    loop = asyncio.get_running_loop()
    stop = asyncio.Event()
    loop.add_signal_handler(signal.SIGUSR1, gate.open.clear)
    loop.add_signal_handler(signal.SIGUSR2, gate.open.set)
    loop.add_signal_handler(signal.SIGTERM, stop.set)
    loop.add_signal_handler(signal.SIGINT, stop.set)

    async def handle(client_reader, client_writer):
        try:
            server_reader, server_writer = await asyncio.open_connection(host, int(port))
        except OSError:
            client_writer.close()
            return
        try:
            if args.strip_tls:
                await strip_tls(server_reader, client_writer)
            await asyncio.gather(
                pump(client_reader, server_writer, delay, gate),
                pump(server_reader, client_writer, delay, gate),
            )
        except (asyncio.CancelledError, asyncio.IncompleteReadError, ConnectionError, OSError):
            pass  # the proxy is ending, or a side hung up during the greeting
        finally:
            for w in (client_writer, server_writer):
                w.close()

    server = await asyncio.start_server(handle, "127.0.0.1", args.listen_port)
    print(server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await stop.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--target", required=True, help="HOST:PORT to forward to")
    parser.add_argument("--delay-ms", type=int, default=0, help="delay in each direction")
    parser.add_argument("--listen-port", type=int, default=0, help="0: a free port")
    parser.add_argument("--strip-tls", action="store_true",
                        help="clear CLIENT_SSL in a MySQL server's greeting")
    asyncio.run(serve(parser.parse_args()))
    return 0


if __name__ == "__main__":
    sys.exit(main())

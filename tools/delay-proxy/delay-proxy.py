#!/usr/bin/env python3
"""A TCP proxy on 127.0.0.1 that delays every byte and can freeze, for tests and benchmarks.

Forwards each connection to --target, holding the bytes --delay-ms in each direction (a round
trip gets twice that). SIGUSR1 freezes it: connections stay open and new ones are accepted, but
no byte goes either way. SIGUSR2 thaws it: what was held goes on, in order. SIGTERM ends it.
Prints the port it listens on, and a newline, once it listens.
"""

import argparse
import asyncio
import signal
import sys
import time

CHUNK = 64 * 1024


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
            await asyncio.gather(
                pump(client_reader, server_writer, delay, gate),
                pump(server_reader, client_writer, delay, gate),
            )
        except asyncio.CancelledError:
            pass  # the proxy is ending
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
    asyncio.run(serve(parser.parse_args()))
    return 0


if __name__ == "__main__":
    sys.exit(main())

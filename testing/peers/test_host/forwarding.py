"""Forwarding for RDP computers: the bytes of an incoming tunnel (any data
channel) are relayed raw to a TCP port on 127.0.0.1, and back."""

import asyncio
import logging
from typing import Callable, List, Optional

log = logging.getLogger("test_host")

READ_SIZE = 16 * 1024
# The channel's send queue is held near this so a fast local server cannot
# fill the host's memory.
CHANNEL_HIGH_WATER = 1024 * 1024


class TunnelForwarder:
    def __init__(self, channel, port: int, record: Callable[[str], None]):
        self._channel = channel
        self._port = port
        self._record = record
        self._writer: Optional[asyncio.StreamWriter] = None
        self._early: List[bytes] = []
        self._drained = asyncio.Event()
        channel.bufferedAmountLowThreshold = CHANNEL_HIGH_WATER // 4
        channel.on("message", self._on_message)
        channel.on("close", self._on_close)
        channel.on("bufferedamountlow", self._drained.set)
        self._task = asyncio.ensure_future(self._relay())

    def _on_message(self, data) -> None:
        if isinstance(data, str):
            data = data.encode()
        if self._writer is None:
            self._early.append(data)
        else:
            self._writer.write(data)

    def _on_close(self) -> None:
        if self._writer is not None:
            self._writer.close()
        self._task.cancel()
        self._record(f"forward_closed {self._channel.label}")

    async def _relay(self) -> None:
        try:
            reader, self._writer = await asyncio.open_connection("127.0.0.1", self._port)
        except OSError as error:
            log.warning("cannot forward %s: %s", self._channel.label, error)
            self._record(f"forward_failed {self._channel.label}")
            self._channel.close()
            return
        for data in self._early:
            self._writer.write(data)
        self._early.clear()
        self._record(f"forward_open {self._channel.label} {self._port}")
        try:
            while data := await reader.read(READ_SIZE):
                while self._channel.bufferedAmount > CHANNEL_HIGH_WATER:
                    self._drained.clear()
                    await self._drained.wait()
                self._channel.send(data)
        except ConnectionError:
            pass
        self._channel.close()

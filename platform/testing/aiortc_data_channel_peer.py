#!/usr/bin/python3
"""An answering WebRTC peer on aiortc, for data-channel tests.

Reads one offer as a JSON line ({"type", "sdp"}) on standard input, writes
its answer the same way, and sends back every message that arrives on a
channel the offerer opens. With --offer it makes the offer itself (with an
"rtc" channel) and writes it first, then reads the answer. It ends when its
standard input closes. ICE uses 127.0.0.1 only, without STUN or TURN servers.
"""
import asyncio
import json
import sys

import aioice.ice
from aiortc import RTCConfiguration, RTCPeerConnection, RTCSessionDescription

aioice.ice.get_host_addresses = lambda use_ipv4, use_ipv6: ["127.0.0.1"]


async def main():
    connection = RTCPeerConnection(RTCConfiguration(iceServers=[]))

    @connection.on("datachannel")
    def on_datachannel(channel):
        @channel.on("message")
        def on_message(message):
            channel.send(message)

    loop = asyncio.get_running_loop()
    if "--offer" in sys.argv[1:]:
        connection.createDataChannel("rtc")
        await connection.setLocalDescription(await connection.createOffer())
        offer = connection.localDescription
        print(json.dumps({"type": offer.type, "sdp": offer.sdp}), flush=True)
        line = await loop.run_in_executor(None, sys.stdin.readline)
        if line.strip():
            answer = json.loads(line)
            await connection.setRemoteDescription(RTCSessionDescription(sdp=answer["sdp"], type=answer["type"]))
        await loop.run_in_executor(None, sys.stdin.read)
        await connection.close()
        return
    offer = json.loads(await loop.run_in_executor(None, sys.stdin.readline))
    await connection.setRemoteDescription(RTCSessionDescription(sdp=offer["sdp"], type=offer["type"]))
    await connection.setLocalDescription(await connection.createAnswer())
    answer = connection.localDescription
    print(json.dumps({"type": answer.type, "sdp": answer.sdp}), flush=True)
    await loop.run_in_executor(None, sys.stdin.read)
    await connection.close()


asyncio.run(main())

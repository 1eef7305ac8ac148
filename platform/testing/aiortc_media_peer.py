#!/usr/bin/python3
"""An answering WebRTC peer on aiortc, for media tests.

Reads one offer as a JSON line ({"type", "sdp"}) on standard input and
writes its answer the same way. It sends VP8 video of a solid grey (luma
LUMA) and an Opus tone of TONE_HZ on the offered video and audio sections,
and after FRAMES decoded frames of the offerer's video writes one JSON line
{"frames", "luma", "width", "height"} about the last of them. It ends when
its standard input closes. ICE uses 127.0.0.1 only, without STUN or TURN
servers.
"""
import asyncio
import fractions
import json
import sys
import time

import aioice.ice
import av
import numpy
from aiortc import RTCConfiguration, RTCPeerConnection, RTCSessionDescription
from aiortc.mediastreams import AudioStreamTrack, MediaStreamError, VideoStreamTrack

aioice.ice.get_host_addresses = lambda use_ipv4, use_ipv6: ["127.0.0.1"]

LUMA = 200
TONE_HZ = 440
FRAMES = 30
WIDTH, HEIGHT = 320, 240
RATE = 48000
SAMPLES = 960


class GreyVideo(VideoStreamTrack):
    async def recv(self):
        pts, time_base = await self.next_timestamp()
        planes = numpy.full((HEIGHT * 3 // 2, WIDTH), 128, numpy.uint8)
        planes[:HEIGHT] = LUMA
        frame = av.VideoFrame.from_ndarray(planes, format="yuv420p")
        frame.pts = pts
        frame.time_base = time_base
        return frame


class Tone(AudioStreamTrack):
    async def recv(self):
        if self.readyState != "live":
            raise MediaStreamError
        if hasattr(self, "_sent"):
            self._sent += SAMPLES
            await asyncio.sleep(self._start + self._sent / RATE - time.time())
        else:
            self._start = time.time()
            self._sent = 0
        t = (numpy.arange(SAMPLES) + self._sent) / RATE
        samples = (8000 * numpy.sin(2 * numpy.pi * TONE_HZ * t)).astype(numpy.int16).reshape(1, -1)
        frame = av.AudioFrame.from_ndarray(samples, format="s16", layout="mono")
        frame.pts = self._sent
        frame.sample_rate = RATE
        frame.time_base = fractions.Fraction(1, RATE)
        return frame


async def report_video(track):
    frames = 0
    while True:
        try:
            frame = await track.recv()
        except MediaStreamError:
            return
        frames += 1
        if frames == FRAMES:
            luma = frame.to_ndarray(format="yuv420p")[: frame.height].mean()
            print(json.dumps({"frames": frames, "luma": float(luma), "width": frame.width, "height": frame.height}),
                  flush=True)


async def main():
    connection = RTCPeerConnection(RTCConfiguration(iceServers=[]))
    readers = []

    @connection.on("track")
    def on_track(track):
        if track.kind == "video":
            readers.append(asyncio.ensure_future(report_video(track)))

    loop = asyncio.get_running_loop()
    offer = json.loads(await loop.run_in_executor(None, sys.stdin.readline))
    await connection.setRemoteDescription(RTCSessionDescription(sdp=offer["sdp"], type=offer["type"]))
    connection.addTrack(GreyVideo())
    connection.addTrack(Tone())
    await connection.setLocalDescription(await connection.createAnswer())
    answer = connection.localDescription
    print(json.dumps({"type": answer.type, "sdp": answer.sdp}), flush=True)
    await loop.run_in_executor(None, sys.stdin.read)
    for reader in readers:
        reader.cancel()
    await connection.close()


asyncio.run(main())

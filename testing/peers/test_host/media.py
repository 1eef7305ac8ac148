"""What the host sends: VP8 video of colour bars and an Opus sine tone."""

import asyncio
import fractions
import math
import time
from typing import Tuple

import av
import numpy
from aiortc import MediaStreamTrack
from aiortc.mediastreams import VideoStreamTrack

WIDTH, HEIGHT = 320, 240
# The largest picture a layout can ask for: what a peer asks must not make the
# host allocate without bound.
MAX_WIDTH, MAX_HEIGHT = 1920, 1200
BAR_COLOURS = [(255, 255, 255), (255, 0, 0), (0, 255, 0), (0, 0, 255)]
TONE_HERTZ = 440
SAMPLE_RATE = 48000
AUDIO_FRAME_SAMPLES = 960  # 20 ms
TONE_AMPLITUDE = 8000


def video_size(width: int, height: int) -> Tuple[int, int]:
    """The picture size for a display: scaled down in proportion to fit
    MAX_WIDTH x MAX_HEIGHT, and even on both sides, as VP8's 4:2:0 needs."""
    scale = min(1.0, MAX_WIDTH / max(width, 1), MAX_HEIGHT / max(height, 1))
    return tuple(max(2, int(side * scale) & ~1) for side in (width, height))


def colour_bars(width: int = WIDTH, height: int = HEIGHT) -> numpy.ndarray:
    image = numpy.zeros((height, width, 3), dtype=numpy.uint8)
    edges = [index * width // len(BAR_COLOURS) for index in range(len(BAR_COLOURS) + 1)]
    for index, colour in enumerate(BAR_COLOURS):
        image[:, edges[index]:edges[index + 1]] = colour
    return image


def bar_colours_of(frame: av.VideoFrame):
    """The colour at the centre of each bar of a received frame."""
    image = frame.to_ndarray(format="rgb24")
    height, width, _ = image.shape
    bar_width = width // len(BAR_COLOURS)
    return [tuple(int(v) for v in image[height // 2, index * bar_width + bar_width // 2])
            for index in range(len(BAR_COLOURS))]


def shows_colour_bars(frame: av.VideoFrame, tolerance: int = 48) -> bool:
    return all(abs(got - want) <= tolerance
               for seen, expected in zip(bar_colours_of(frame), BAR_COLOURS)
               for got, want in zip(seen, expected))


class ColourBarsTrack(VideoStreamTrack):
    """The bars at the size of the display shown. The frame is made once per
    size, already in the encoder's format; every frame sent is that one."""

    def __init__(self):
        super().__init__()
        self.size = None
        self.show_display(WIDTH, HEIGHT)

    def show_display(self, width: int, height: int) -> None:
        size = video_size(width, height)
        if size != self.size:
            self.size = size
            self._frame = av.VideoFrame.from_ndarray(colour_bars(*size), format="rgb24").reformat(format="yuv420p")

    async def recv(self) -> av.VideoFrame:
        pts, time_base = await self.next_timestamp()
        # The sender encodes each frame before it asks for the next, so one
        # frame object serves them all.
        frame = self._frame
        frame.pts, frame.time_base = pts, time_base
        return frame


def tone_samples(first_sample: int, count: int) -> numpy.ndarray:
    positions = numpy.arange(first_sample, first_sample + count)
    return (TONE_AMPLITUDE * numpy.sin(2 * math.pi * TONE_HERTZ * positions / SAMPLE_RATE)).astype(numpy.int16)


class ToneTrack(MediaStreamTrack):
    """A mono sine tone, paced in real time like aiortc's own audio tracks."""

    kind = "audio"

    def __init__(self):
        super().__init__()
        self._start = None
        self._sample = 0

    async def recv(self) -> av.AudioFrame:
        if self._start is None:
            self._start = time.monotonic()
        else:
            self._sample += AUDIO_FRAME_SAMPLES
            await asyncio.sleep(max(0.0, self._start + self._sample / SAMPLE_RATE - time.monotonic()))
        frame = av.AudioFrame.from_ndarray(tone_samples(self._sample, AUDIO_FRAME_SAMPLES).reshape(1, -1),
                                           format="s16", layout="mono")
        frame.sample_rate = SAMPLE_RATE
        frame.pts = self._sample
        frame.time_base = fractions.Fraction(1, SAMPLE_RATE)
        return frame


def dominant_frequency(samples: numpy.ndarray, sample_rate: int) -> float:
    """The frequency of the strongest bin of a real signal, in hertz."""
    spectrum = numpy.abs(numpy.fft.rfft(samples - numpy.mean(samples)))
    return float(numpy.argmax(spectrum)) * sample_rate / len(samples)


class ToneMeter:
    """Measures the pitch of a received audio track once per second of sound."""

    SECONDS = 1.0

    def __init__(self, on_measured):
        self._on_measured = on_measured
        self._samples = []
        self._count = 0

    async def follow(self, track) -> None:
        from aiortc.mediastreams import MediaStreamError
        try:
            while True:
                self.add(await track.recv())
        except MediaStreamError:
            pass

    def add(self, audio_frame: av.AudioFrame) -> None:
        channels = len(audio_frame.layout.channels)
        first_channel = audio_frame.to_ndarray().reshape(-1, channels)[:, 0].astype(numpy.float64)
        self._samples.append(first_channel)
        self._count += len(first_channel)
        if self._count >= audio_frame.sample_rate * self.SECONDS:
            samples = numpy.concatenate(self._samples)
            self._samples, self._count = [], 0
            if numpy.abs(samples).max() > 0:
                self._on_measured(dominant_frequency(samples, audio_frame.sample_rate))

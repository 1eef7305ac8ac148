"""Keeps aiortc's ICE on 127.0.0.1: host candidates from the loopback address
only, no STUN or TURN servers, and remote candidates on other addresses dropped."""

import ipaddress

import aioice.ice
from aiortc import RTCConfiguration
from aiortc.sdp import candidate_from_sdp

LOOPBACK_ADDRESS = "127.0.0.1"


def _loopback_host_addresses(use_ipv4: bool, use_ipv6: bool):
    return [LOOPBACK_ADDRESS] if use_ipv4 else []


def restrict_to_loopback() -> None:
    """aioice gathers on every interface and skips 127.0.0.1; here it is the only one."""
    aioice.ice.get_host_addresses = _loopback_host_addresses


def configuration() -> RTCConfiguration:
    # An empty list, not None: None would bring aiortc's default public STUN server.
    return RTCConfiguration(iceServers=[])


def is_loopback_candidate(line: str) -> bool:
    text = line.strip()
    if text.startswith("a="):
        text = text[2:]
    if text.startswith("candidate:"):
        text = text[len("candidate:"):]
    try:
        return ipaddress.ip_address(candidate_from_sdp(text).ip).is_loopback
    except ValueError:
        return False  # host names such as mDNS ".local" names are never resolved


def without_foreign_candidates(sdp: str) -> str:
    lines = sdp.split("\r\n")
    kept = [line for line in lines if not line.startswith("a=candidate:") or is_loopback_candidate(line)]
    return "\r\n".join(kept)


restrict_to_loopback()

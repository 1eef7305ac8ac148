"""The peer payload: a varint length and one PeerConnectionMesg, carried as the
data of a ConnectVopaMesgPeerSignal on every signalling channel."""

from aiortc import RTCIceCandidate, RTCSessionDescription
from aiortc.sdp import candidate_from_sdp, candidate_to_sdp

from .framing import frame, read_delimited
from .schemas import peer_connection, peer_payload

CloseReason = peer_connection.PeerConnectionCloseMesg


def description_payload(description: RTCSessionDescription, rtcv2: bool) -> bytes:
    message = peer_connection.PeerConnectionMesg()
    message.session_description.sdp_type = description.type
    message.session_description.sdp = description.sdp
    if rtcv2:
        message.session_description.rtcv2 = True
    return frame(message.SerializeToString())


def candidate_payload(candidate: RTCIceCandidate) -> bytes:
    message = peer_connection.PeerConnectionMesg()
    message.ice_candidate.candidate = "candidate:" + candidate_to_sdp(candidate)
    message.ice_candidate.sdp_mid = candidate.sdpMid or ""
    message.ice_candidate.sdp_mline_index = candidate.sdpMLineIndex or 0
    return frame(message.SerializeToString())


def close_payload(reason: int) -> bytes:
    message = peer_connection.PeerConnectionMesg()
    message.close.reason = reason
    return frame(message.SerializeToString())


def parse_payload(payload: bytes):
    """The PeerConnectionMesg of a payload; raises on bytes that are not one."""
    message = peer_connection.PeerConnectionMesg()
    message.ParseFromString(read_delimited(payload))
    return message


def remote_description(message) -> RTCSessionDescription:
    return RTCSessionDescription(sdp=message.session_description.sdp,
                                 type=message.session_description.sdp_type)


def remote_candidate(message) -> RTCIceCandidate:
    line = message.ice_candidate.candidate
    if line.startswith("candidate:"):
        line = line[len("candidate:"):]
    candidate = candidate_from_sdp(line)
    candidate.sdpMid = message.ice_candidate.sdp_mid
    candidate.sdpMLineIndex = message.ice_candidate.sdp_mline_index
    return candidate


def peer_signal(connection_id: str, data: bytes, auth_code: str = ""):
    signal = peer_payload.ConnectVopaMesgPeerSignal(connection_id=connection_id, data=data)
    if auth_code:
        signal.auth_code = auth_code
    return signal

import asyncio
import ssl
import sys
from pathlib import Path

import pytest

from fake_connect import Device, FakeConnectService, Fault
from fake_connect.service import OVERSIZED_LENGTH
from peer_support.connect_client import ConnectClient, connect_message, presence_blob, rtc_server_presence
from peer_support.framing import FrameReader, OversizedFrame, encode_varint, frame
from peer_support.schemas import peer_payload, service

PEERS = Path(__file__).resolve().parents[2]
DEVICES = [Device("alpha", "token-a"), Device("beta", "token-b"), Device("gamma", "token-c", account="other")]
ICE_SERVERS = [("stun:127.0.0.1:3478", "", ""), ("turn:127.0.0.1:3478", "user", "secret")]


async def started(cert_dir, **options) -> FakeConnectService:
    fake = FakeConnectService(DEVICES, cert_dir, **options)
    await fake.start()
    return fake


async def sign_on(fake, token, **options) -> ConnectClient:
    client = ConnectClient(fake.port, fake.client_context())
    await client.sign_on([token], **options)
    await client.receive_until(lambda m: m.HasField("ping"))  # the last frame of the sign-on answer
    return client


def peer_signal_payload(connection_id: str, data: bytes) -> bytes:
    message = peer_payload.ConnectVopaMesg()
    message.peer_signal.connection_id = connection_id
    message.peer_signal.data = data
    return message.SerializeToString()


async def send_sign_on(fake, token) -> ConnectClient:
    """Sends the sign-on and leaves the answer, if any, unread."""
    client = ConnectClient(fake.port, fake.client_context())
    await client.open()
    await client.send(connect_message([token]))
    return client


def ping():
    return service.ConnectClientMesg(ping=service.ConnectClientMesgPing())


async def next_is_ping_answer(client) -> bool:
    """Asks for a ping: whatever the service wrote to the device before comes first."""
    await client.send(ping())
    return (await client.receive()).HasField("ping")


def send_message(target, payload=b"payload", requires_authorization=False):
    message = service.ConnectClientMesg()
    message.send.target = target
    message.send.payload = payload
    if requires_authorization:
        message.send.requires_authorization = True
    return message


def test_devices_of_one_account_see_each_others_presence(cert_dir, run):
    async def scenario():
        fake = await started(cert_dir)
        gamma = await sign_on(fake, "token-c")
        alpha = await sign_on(fake, "token-a", presence=rtc_server_presence("Alpha"))
        beta = ConnectClient(fake.port, fake.client_context())
        await beta.sign_on(["token-b"], presence=rtc_server_presence("Beta"))
        alpha_seen_by_beta = await beta.receive()
        beta_seen_by_alpha = await alpha.receive()
        await beta.close()
        beta_gone = await alpha.receive()
        gamma_untouched = await next_is_ping_answer(gamma)
        await fake.stop()
        return alpha_seen_by_beta.presence, beta_seen_by_alpha.presence, beta_gone.presence, gamma_untouched

    alpha_seen, beta_seen, beta_gone, gamma_untouched = run(scenario())
    assert (alpha_seen.peer_id, alpha_seen.online) == ("alpha", True)
    assert alpha_seen.presence_blob == presence_blob(rtc_server_presence("Alpha"))
    assert (beta_seen.peer_id, beta_seen.online) == ("beta", True)
    assert beta_seen.presence_blob == presence_blob(rtc_server_presence("Beta"))
    assert (beta_gone.peer_id, beta_gone.online, beta_gone.HasField("presence_blob")) == ("beta", False, False)
    assert gamma_untouched


def test_changed_presence_reaches_the_other_devices(cert_dir, run):
    async def scenario():
        fake = await started(cert_dir)
        alpha = await sign_on(fake, "token-a")
        beta = await sign_on(fake, "token-b")
        await alpha.receive()  # beta online
        update = service.ConnectClientMesg()
        update.presence_info.presence_blob = presence_blob(rtc_server_presence("Renamed"))
        await beta.send(update)
        seen = await alpha.receive()
        await fake.stop()
        return seen.presence

    seen = run(scenario())
    assert (seen.peer_id, seen.online) == ("beta", True)
    assert seen.presence_blob == presence_blob(rtc_server_presence("Renamed"))


def test_sign_on_answer_carries_the_ice_servers(cert_dir, run):
    async def scenario():
        fake = await started(cert_dir, ice_servers=ICE_SERVERS)
        client = ConnectClient(fake.port, fake.client_context())
        connected = await client.sign_on(["unknown", "token-a"])
        await fake.stop()
        return connected

    servers = run(scenario()).ice_servers.servers
    assert [(s.url, s.username, s.password) for s in servers] == ICE_SERVERS


@pytest.mark.parametrize("first_message, reason", [
    (connect_message(["no-such-token"]), service.ConnectServerMesgClose.REASON_2),
    (connect_message([]), service.ConnectServerMesgClose.REASON_2),
    (ping(), service.ConnectServerMesgClose.REASON_3),
], ids=["unknown token", "no token", "no sign-on first"])
def test_a_stream_that_does_not_sign_on_is_closed(cert_dir, run, first_message, reason):
    async def scenario():
        fake = await started(cert_dir)
        client = ConnectClient(fake.port, fake.client_context())
        await client.open()
        await client.send(first_message)
        answer = await client.receive()
        await client.wait_closed()
        await fake.stop()
        return answer

    assert run(scenario()).close.reason == reason


def test_a_revoked_token_no_longer_signs_on(cert_dir, run):
    async def scenario():
        fake = await started(cert_dir)
        alpha = await sign_on(fake, "token-a")
        revoke = service.ConnectClientMesg()
        revoke.revoke_tokens.tokens.append("token-a")
        await alpha.send(revoke)
        answer = await alpha.receive()
        again = ConnectClient(fake.port, fake.client_context())
        with pytest.raises(ConnectionError):
            await again.sign_on(["token-a"])
        await fake.stop()
        return answer

    assert run(scenario()).token_revoked.token == "token-a"


def test_tokens_of_a_device_are_replaced(cert_dir, run):
    async def scenario():
        fake = await started(cert_dir)
        alpha = await sign_on(fake, "token-a")
        update = service.ConnectClientMesg()
        update.update_tokens.tokens.extend(["token-a", "token-a2"])
        await alpha.send(update)
        await fake.next_received(lambda device, m: m.HasField("update_tokens"))
        tokens = fake.sessions["alpha"].tokens
        await fake.stop()
        return tokens

    assert run(scenario()) == ["token-a", "token-a2"]


@pytest.mark.parametrize("receiver_authorises, flagged, delivered_flag", [
    (True, True, True),
    (False, True, False),
    (True, False, False),
], ids=["receiver checks the offer", "service vouches", "not an offer"])
def test_a_peer_signal_is_relayed_with_the_authorisation_flag(cert_dir, run, receiver_authorises, flagged,
                                                              delivered_flag):
    payload = peer_signal_payload("connection-1", b"\x02\x08\x01")

    async def scenario():
        fake = await started(cert_dir)
        alpha = await sign_on(fake, "token-a")
        beta = await sign_on(fake, "token-b", peer_authorization=receiver_authorises)
        await alpha.send(send_message("beta", payload, requires_authorization=flagged))
        incoming = await beta.receive_until(lambda m: m.HasField("incoming"))
        await fake.stop()
        return incoming.incoming

    incoming = run(scenario())
    assert (incoming.sender_id, incoming.payload) == ("alpha", payload)
    assert incoming.sender_info.email == "user@example.test"
    assert incoming.requires_authorization == delivered_flag


def test_a_payload_reaches_only_a_signed_on_device_of_the_same_account(cert_dir, run):
    async def scenario():
        fake = await started(cert_dir)
        gamma = await sign_on(fake, "token-c")
        alpha = await sign_on(fake, "token-a")
        beta = await sign_on(fake, "token-b")
        for target in ("gamma", "nobody", "beta"):
            await alpha.send(send_message(target, target.encode()))
        incoming = await beta.receive_until(lambda m: m.HasField("incoming"))
        gamma_untouched = await next_is_ping_answer(gamma)
        await fake.stop()
        return incoming.incoming.payload, gamma_untouched

    assert run(scenario()) == (b"beta", True)


def test_a_ping_is_answered(cert_dir, run):
    async def scenario():
        fake = await started(cert_dir)
        alpha = await sign_on(fake, "token-a")
        answered = await next_is_ping_answer(alpha)
        await fake.stop()
        return answered

    assert run(scenario())


def test_a_wake_on_lan_broadcast_reaches_the_other_devices_of_the_account(cert_dir, run):
    wake = peer_payload.ConnectVopaMesg()
    wake.send_wol.mac_addresses.append(bytes.fromhex("001122334455"))

    async def scenario():
        fake = await started(cert_dir)
        gamma = await sign_on(fake, "token-c")
        alpha = await sign_on(fake, "token-a")
        beta = await sign_on(fake, "token-b")
        await alpha.receive()  # beta online
        broadcast = service.ConnectClientMesg()
        broadcast.broadcast_send.payload = wake.SerializeToString()
        await alpha.send(broadcast)
        received = await beta.receive_until(lambda m: m.HasField("broadcast_send"))
        untouched = [await next_is_ping_answer(client) for client in (alpha, gamma)]
        await fake.stop()
        return received.broadcast_send.payload, untouched

    payload, untouched = run(scenario())
    assert payload == wake.SerializeToString()
    assert untouched == [True, True]


def test_a_device_can_be_closed_and_sent_any_message(cert_dir, run):
    async def scenario():
        fake = await started(cert_dir)
        alpha = await sign_on(fake, "token-a")
        await fake.send_to("alpha", service.ConnectServerMesg(
            set_device_name=service.ConnectServerMesgSetDeviceName(device_name="renamed")))
        renamed = await alpha.receive()
        fake.close_device("alpha")
        await alpha.wait_closed()
        await fake.stop()
        return renamed.set_device_name.device_name

    assert run(scenario()) == "renamed"


def test_a_device_can_be_written_to_and_its_connection_ended(cert_dir, run):
    async def scenario():
        fake = await started(cert_dir)
        alpha = await sign_on(fake, "token-a")
        goodbye = service.ConnectServerMesg(close=service.ConnectServerMesgClose(
            reason=service.ConnectServerMesgClose.REASON_2, message="bye"))
        await fake.end_device("alpha", frame(goodbye.SerializeToString()))
        received = await alpha.receive()
        await alpha.wait_closed()
        await alpha.close()
        await fake.stop()
        return received.close.message

    assert run(scenario()) == "bye"


def test_a_corrupt_record_ends_a_device_stream_with_a_tls_error(cert_dir, run):
    async def scenario():
        fake = await started(cert_dir)
        alpha = await sign_on(fake, "token-a")
        fake.corrupt_device("alpha")
        try:
            await alpha.receive()
        except ssl.SSLError as error:
            return error.reason
        finally:
            await alpha.close()
            await fake.stop()

    assert "BAD_RECORD_MAC" in run(scenario())


def test_close_fault_ends_the_stream_at_sign_on(cert_dir, run):
    async def scenario():
        fake = await started(cert_dir, fault=Fault.CLOSE)
        client = await send_sign_on(fake, "token-a")
        rest = await client.read_raw(timeout=5)
        await fake.stop()
        return rest

    assert run(scenario()) == b""


def test_silence_fault_reads_but_never_answers(cert_dir, run):
    async def scenario():
        fake = await started(cert_dir, fault=Fault.SILENCE)
        client = await send_sign_on(fake, "token-a")
        await client.send(ping())
        await fake.next_received(lambda device, m: m.HasField("ping"))
        session = fake.sessions["alpha"]
        result = session.writes, session.writer.is_closing()
        await fake.stop()
        return result

    assert run(scenario()) == ([], False)


def test_split_fault_writes_every_byte_on_its_own(cert_dir, run):
    async def scenario():
        fake = await started(cert_dir, fault=Fault.SPLIT, ice_servers=ICE_SERVERS)
        client = ConnectClient(fake.port, fake.client_context())
        connected = await client.sign_on(["token-a"])
        answered = await client.receive()
        writes = fake.sessions["alpha"].writes
        await fake.stop()
        return connected, answered, writes

    connected, answered, writes = run(scenario())
    assert len(connected.ice_servers.servers) == 2 and answered.HasField("ping")
    assert len(writes) > 20 and set(writes) == {1}


def test_merge_fault_writes_the_sign_on_answer_at_once(cert_dir, run):
    async def scenario():
        fake = await started(cert_dir)
        await sign_on(fake, "token-b", presence=rtc_server_presence("Beta"))
        fake.fault = Fault.MERGE
        alpha = await send_sign_on(fake, "token-a")
        data = await alpha.read_raw(timeout=5)
        session = fake.sessions["alpha"]
        expected = b"".join(frame(m.SerializeToString()) for m in fake._sign_on_answer(session))
        writes = session.writes
        await fake.stop()
        return data, expected, writes

    data, expected, writes = run(scenario())
    frames = list(FrameReader(1 << 20).feed(data))
    assert len(frames) == 3 and data == expected and writes == [len(expected)]


def test_unparsable_fault_sends_a_broken_frame_then_goes_on(cert_dir, run):
    async def scenario():
        fake = await started(cert_dir, fault=Fault.UNPARSABLE)
        client = await sign_on(fake, "token-a")
        broken = await client.receive_frame(timeout=5)
        after = await client.receive()
        await fake.stop()
        return broken, after

    broken, after = run(scenario())
    with pytest.raises(Exception):
        service.ConnectServerMesg().ParseFromString(broken)
    assert after.HasField("ping")


def test_oversized_fault_announces_a_frame_over_the_limit(cert_dir, run):
    async def scenario():
        fake = await started(cert_dir, fault=Fault.OVERSIZED)
        client = await sign_on(fake, "token-a")
        with pytest.raises(OversizedFrame) as raised:
            await client.receive_frame(timeout=5)
        await fake.stop()
        return raised.value.length

    assert run(scenario()) == OVERSIZED_LENGTH


def part_names(message):
    return [descriptor.name for descriptor, _ in message.ListFields()]


@pytest.mark.parametrize("split", [False, True], ids=["merged", "split at every byte"])
def test_frames_from_a_device_are_read_whatever_their_writes(cert_dir, run, split):
    data = b"".join(frame(m.SerializeToString()) for m in (connect_message(["token-a"]), ping(), ping()))
    chunks = [data[i:i + 1] for i in range(len(data))] if split else [data]

    async def scenario():
        fake = await started(cert_dir)
        client = ConnectClient(fake.port, fake.client_context())
        await client.open()
        for chunk in chunks:
            await client.send_bytes(chunk)
        answers = [part_names(await client.receive()) for _ in range(4)]
        await fake.stop()
        return answers

    assert run(scenario()) == [["connected"], ["ping"], ["ping"], ["ping"]]


def test_an_oversized_length_from_a_device_ends_its_stream(cert_dir, run):
    async def scenario():
        fake = await started(cert_dir)
        alpha = await sign_on(fake, "token-a")
        await alpha.send_bytes(encode_varint(OVERSIZED_LENGTH))
        await alpha.wait_closed()
        signed_on = "alpha" in fake.sessions
        await fake.stop()
        return signed_on

    assert run(scenario()) is False


async def start_program(cert_dir, *options):
    """The service as a program with device alpha, and a reader of its output lines."""
    program = await asyncio.create_subprocess_exec(
        sys.executable, "-m", "fake_connect", "--port", "0", "--cert-dir", str(cert_dir),
        "--device", "alpha:token-a", *options,
        cwd=PEERS, stdin=asyncio.subprocess.PIPE, stdout=asyncio.subprocess.PIPE)

    async def line() -> str:
        return (await asyncio.wait_for(program.stdout.readline(), 10)).decode().strip()
    return program, line


def test_the_program_prints_its_port_reports_events_and_takes_commands(cert_dir, run):
    async def scenario():
        program, line = await start_program(cert_dir, "--ice-server", "stun:127.0.0.1:3478")
        try:
            port = int(await line())
            client = ConnectClient(port, FakeConnectService([], cert_dir).client_context())
            connected = await client.sign_on(["token-a"])
            await client.receive_until(lambda m: m.HasField("ping"))
            program.stdin.write(b"close alpha\n")
            await client.wait_closed()
            events = [await line(), await line()]
            program.stdin.write(b"quit\n")
            code = await asyncio.wait_for(program.wait(), 10)
        finally:
            if program.returncode is None:
                program.kill()
                await program.wait()
        return connected, events, code

    connected, events, code = run(scenario())
    assert connected.ice_servers.servers[0].url == "stun:127.0.0.1:3478"
    assert events == ["signed_on alpha", "signed_off alpha"]
    assert code == 0


def test_the_program_reports_received_messages_and_writes_given_bytes(cert_dir, run):
    async def scenario():
        program, line = await start_program(cert_dir, "--report-received")
        try:
            port = int(await line())
            client = ConnectClient(port, FakeConnectService([], cert_dir).client_context())
            await client.sign_on(["token-a"])
            await client.receive_until(lambda m: m.HasField("ping"))
            reported = [await line(), await line()]
            closing = service.ConnectServerMesg(close=service.ConnectServerMesgClose(message="bye"))
            program.stdin.write(f"write alpha {frame(closing.SerializeToString()).hex()}\n".encode())
            written = await client.receive()
            program.stdin.write(b"quit\n")
            await asyncio.wait_for(program.wait(), 10)
        finally:
            if program.returncode is None:
                program.kill()
                await program.wait()
        return reported, written

    reported, written = run(scenario())
    assert reported[0].startswith("received - ")
    sign_on_message = service.ConnectClientMesg.FromString(bytes.fromhex(reported[0].split()[2]))
    assert list(sign_on_message.connect.tokens) == ["token-a"]
    assert reported[1] == "signed_on alpha"
    assert written.close.message == "bye"

"""The browser sign-in: an anonymous sign-on, the sign-in page, and the device
joining the signed-in account."""

import asyncio
import base64
import json
import shutil
import sys
from pathlib import Path
from urllib.parse import quote

import pytest

from fake_connect import Device, FakeConnectService, SignInPage
from peer_support.connect_client import ConnectClient, rtc_server_presence
from peer_support.schemas import service

PEERS = Path(__file__).resolve().parents[2]
HOST = Device("host", "token-h")
VIEWER = Device("viewer", "token-v", email="viewer@example.test")
CURL = shutil.which("curl")


def claims(token: str) -> dict:
    payload = token.split(".")[1]
    return json.loads(base64.urlsafe_b64decode(payload + "=" * (-len(payload) % 4)))


async def curl(port: int, cert_dir, target: str, *options):
    """(status code, body) of a request to the sign-in page, the test CA trusted."""
    assert CURL, "curl is missing"
    program = await asyncio.create_subprocess_exec(
        CURL, "-sS", "--cacert", str(Path(cert_dir) / "ca.pem"), "-o", "-", "-w", "\n%{http_code}", *options,
        f"https://localhost:{port}{target}", stdout=asyncio.subprocess.PIPE)
    output, _ = await asyncio.wait_for(program.communicate(), 10)
    body, _, status = output.decode().rpartition("\n")
    return int(status), body


async def started(cert_dir, anonymous_sign_on=True):
    fake = FakeConnectService([HOST, VIEWER], cert_dir, anonymous_sign_on=anonymous_sign_on)
    await fake.start()
    page = SignInPage(fake, "viewer", fake.certificates.server_context())
    await page.start()
    return fake, page


async def sign_on_anonymously(fake):
    """The client's stream and the token the service handed it."""
    client = ConnectClient(fake.port, fake.client_context())
    await client.sign_on([])
    tokens = await client.receive_until(lambda m: m.HasField("update_tokens"))
    await client.receive_until(lambda m: m.HasField("ping"))
    return client, tokens.update_tokens.tokens[0]


def test_a_sign_on_without_tokens_gets_a_device_and_its_token(cert_dir, run):
    async def scenario():
        fake, page = await started(cert_dir)
        client, token = await sign_on_anonymously(fake)
        await client.close()
        again = ConnectClient(fake.port, fake.client_context())
        await again.sign_on([token])
        signed_on = sorted(fake.sessions)
        await page.stop()
        await fake.stop()
        return token, signed_on

    token, signed_on = run(scenario())
    subject = claims(token)["sub"]
    assert subject.startswith("anon-") and claims(token)["jti"]
    assert signed_on == [subject]


def test_the_sign_in_link_completes_the_sign_in_and_the_device_joins_the_account(cert_dir, run):
    async def scenario():
        fake, page = await started(cert_dir)
        host = ConnectClient(fake.port, fake.client_context())
        await host.sign_on(["token-h"], presence=rtc_server_presence("Host"))
        client, token = await sign_on_anonymously(fake)
        subject = claims(token)["sub"]
        status, body = await curl(page.port, cert_dir,
                                  f"/user/auth?scope=viewer&sorvelid={quote(subject)}&state=0123abcd")
        completed = await client.receive_until(lambda m: m.HasField("auth_completed"))
        update = service.ConnectClientMesg()
        update.update_tokens.tokens.extend([token, completed.auth_completed.token])
        await client.send(update)
        host_seen = await client.receive_until(lambda m: m.HasField("presence"))
        client_seen = await host.receive_until(lambda m: m.HasField("presence"))
        await page.stop()
        await fake.stop()
        return status, body, completed.auth_completed, host_seen.presence, client_seen.presence, subject

    status, body, completed, host_seen, client_seen, subject = run(scenario())
    assert status == 200 and "viewer@example.test" in body
    assert (completed.state, completed.token, completed.user_info.email) == (
        "0123abcd", "token-v", "viewer@example.test")
    assert (host_seen.peer_id, host_seen.online) == ("host", True)
    assert host_seen.presence_blob
    assert (client_seen.peer_id, client_seen.online) == (subject, True)


@pytest.mark.parametrize("target, options, status", [
    ("/user/auth?scope=viewer&sorvelid=nobody&state=s", [], 409),
    ("/user/auth?scope=viewer&sorvelid=nobody", [], 400),
    ("/user/auth?scope=viewer&state=s", [], 400),
    ("/elsewhere?sorvelid=nobody&state=s", [], 404),
    ("/user/auth?sorvelid=nobody&state=s", ["-X", "POST"], 405),
], ids=["device not signed on", "no state", "no device", "other page", "not a GET"])
def test_a_link_that_cannot_complete_is_refused(cert_dir, run, target, options, status):
    async def scenario():
        fake, page = await started(cert_dir)
        answer = await curl(page.port, cert_dir, target, *options)
        await page.stop()
        await fake.stop()
        return answer

    assert run(scenario())[0] == status


def test_without_anonymous_sign_on_no_tokens_are_still_refused(cert_dir, run):
    async def scenario():
        fake, page = await started(cert_dir, anonymous_sign_on=False)
        client = ConnectClient(fake.port, fake.client_context())
        with pytest.raises(ConnectionError):
            await client.sign_on([])
        await page.stop()
        await fake.stop()

    run(scenario())


def test_the_program_serves_the_sign_in_page(cert_dir, run):
    async def scenario():
        program = await asyncio.create_subprocess_exec(
            sys.executable, "-m", "fake_connect", "--port", "0", "--cert-dir", str(cert_dir),
            "--device", "viewer:token-v:account:viewer@example.test", "--anonymous-sign-on",
            "--auth-port", "0", "--sign-in-as", "viewer",
            cwd=PEERS, stdin=asyncio.subprocess.PIPE, stdout=asyncio.subprocess.PIPE)

        async def line() -> str:
            return (await asyncio.wait_for(program.stdout.readline(), 10)).decode().strip()
        try:
            port = int(await line())
            auth_port = int((await line()).split()[1])
            client = ConnectClient(port, FakeConnectService([], cert_dir).client_context())
            await client.sign_on([])
            subject = claims((await client.receive_until(lambda m: m.HasField("update_tokens"))).update_tokens.tokens[0])["sub"]
            signed_on = await line()
            status, _ = await curl(auth_port, cert_dir, f"/user/auth?scope=viewer&sorvelid={subject}&state=s1")
            completed = await client.receive_until(lambda m: m.HasField("auth_completed"))
            event = await line()
            program.stdin.write(b"quit\n")
            code = await asyncio.wait_for(program.wait(), 10)
        finally:
            if program.returncode is None:
                program.kill()
                await program.wait()
        return subject, signed_on, status, completed.auth_completed, event, code

    subject, signed_on, status, completed, event, code = run(scenario())
    assert signed_on == f"signed_on {subject}"
    assert status == 200
    assert (completed.state, completed.user_info.email) == ("s1", "viewer@example.test")
    assert event == f"auth_completed {subject} viewer"
    assert code == 0

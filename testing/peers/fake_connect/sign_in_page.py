"""The account web app's sign-in page, as small as the client needs: opening
the sign-in link signs its device in as one account at once. HTTPS on a
loopback port, with the service's certificate."""

import asyncio
import html
import logging
import ssl
from typing import Optional
from urllib.parse import parse_qs, urlsplit

log = logging.getLogger("fake_connect.sign_in")

SIGN_IN_PATHS = ("/user/auth", "/user/auth/invite")
REQUEST_HEAD_LIMIT = 16 * 1024
REQUEST_TIME_LIMIT = 10


def page(title: str, text: str) -> str:
    return (f"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>{html.escape(title)}</title></head>"
            f"<body><h1>{html.escape(title)}</h1><p>{html.escape(text)}</p></body></html>\n")


def response(status: str, body: str) -> bytes:
    data = body.encode()
    head = (f"HTTP/1.1 {status}\r\nContent-Type: text/html; charset=utf-8\r\n"
            f"Content-Length: {len(data)}\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n")
    return head.encode() + data


class SignInPage:
    """GET /user/auth?sorvelid=ID&state=STATE (or the invitation path, whose
    code it ignores) sends the signed-on device ID an auth completion with
    that state and the account's token and e-mail."""

    def __init__(self, service, account_id: str, ssl_context: ssl.SSLContext):
        self._service = service
        self._account_id = account_id
        self._ssl_context = ssl_context
        self._server: Optional[asyncio.AbstractServer] = None

    @property
    def port(self) -> int:
        return self._server.sockets[0].getsockname()[1]

    async def start(self, port: int = 0) -> int:
        self._server = await asyncio.start_server(self._serve, "127.0.0.1", port, ssl=self._ssl_context,
                                                  limit=REQUEST_HEAD_LIMIT)
        return self.port

    async def stop(self) -> None:
        self._server.close()
        await self._server.wait_closed()

    async def _serve(self, reader: asyncio.StreamReader, writer: asyncio.StreamWriter) -> None:
        try:
            try:
                head = await asyncio.wait_for(reader.readuntil(b"\r\n\r\n"), REQUEST_TIME_LIMIT)
                answer = await self._answer(head)
            except asyncio.LimitOverrunError:
                answer = response("431 Request Header Fields Too Large", page("Too large", "The request is too large."))
            writer.write(answer)
            await writer.drain()
        except (asyncio.IncompleteReadError, asyncio.TimeoutError, ConnectionError, ssl.SSLError) as error:
            log.info("dropping a sign-in request: %s", error)
        finally:
            writer.close()

    async def _answer(self, head: bytes) -> bytes:
        words = head.split(b"\r\n", 1)[0].decode("latin-1").split()
        if len(words) != 3 or words[0] != "GET":
            return response("405 Method Not Allowed", page("Not allowed", "Only GET is served here."))
        target = urlsplit(words[1])
        if target.path not in SIGN_IN_PATHS:
            return response("404 Not Found", page("Not found", "There is no such page."))
        query = parse_qs(target.query)
        sorvel_id = query.get("sorvelid", [""])[0]
        state = query.get("state", [""])[0]
        if not sorvel_id or not state:
            return response("400 Bad Request", page("Bad link", "The link names no device or no state."))
        account = self._service.device(self._account_id)
        try:
            await self._service.complete_sign_in(sorvel_id, state, account)
        except KeyError:
            return response("409 Conflict", page("Not signed on", f"The device {sorvel_id} is not signed on."))
        return response("200 OK", page("Signed in", f"Signed in as {account.email}. You can close this page."))

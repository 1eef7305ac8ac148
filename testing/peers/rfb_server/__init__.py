"""An RFB (VNC) server for the client's tests: the versions, security types
and faults that no Debian server offers. Server side only, written from
RFC 6143 and the Apple extensions the client speaks."""

from .server import RfbServer, ServerOptions

__all__ = ["RfbServer", "ServerOptions"]

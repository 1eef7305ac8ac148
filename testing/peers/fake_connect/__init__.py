"""A fake Connect service for tests: see README.md."""

from .service import Device, FakeConnectService, Fault
from .sign_in_page import SignInPage

__all__ = ["Device", "FakeConnectService", "Fault", "SignInPage"]

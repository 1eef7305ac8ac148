"""A fake Connect service for tests: see README.md."""

from .service import Device, FakeConnectService, Fault

__all__ = ["Device", "FakeConnectService", "Fault"]

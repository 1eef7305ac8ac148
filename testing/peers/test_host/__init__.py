"""A test host on aiortc: see README.md."""

from .host import Host
from .peer import HostFault, HostOptions

__all__ = ["Host", "HostFault", "HostOptions"]

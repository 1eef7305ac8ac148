"""A test host on aiortc: see README.md."""

from .host import Host
from .desktop import DesktopOptions, Display
from .peer import HostFault, HostOptions

__all__ = ["DesktopOptions", "Display", "Host", "HostFault", "HostOptions"]

"""The system-test harness: scenarios drive the real vantorel program on a real X display with a
window manager, a session bus with a keyring, a tray host and the standalone fake services, and
check it from outside. See scenario.py for what a scenario is given."""

from .errors import ScenarioFailure
from .fakes import get
from .scenario import Scenario

__all__ = ["Scenario", "ScenarioFailure", "get"]

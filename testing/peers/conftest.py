import asyncio
import os
import sys
import threading

import pytest

_exit_status = pytest.StashKey[int]()


@pytest.fixture(scope="session")
def cert_dir(tmp_path_factory):
    return tmp_path_factory.mktemp("certs")


@pytest.fixture
def run():
    """Runs a coroutine to its end in a fresh event loop, bounded in time."""
    def run_bounded(coroutine, timeout: float = 20):
        return asyncio.run(asyncio.wait_for(coroutine, timeout))
    return run_bounded


def pytest_sessionfinish(session, exitstatus):
    session.config.stash[_exit_status] = int(exitstatus)


def pytest_unconfigure(config):
    # A test that fails on a time-out can leave one of aiortc's threads
    # behind, which would keep the interpreter from exiting until the test
    # runner's own time-out. Every result is printed by now.
    if threading.active_count() > 1 and _exit_status in config.stash:
        sys.stdout.flush()
        sys.stderr.flush()
        os._exit(config.stash[_exit_status])

import asyncio

import pytest


@pytest.fixture(scope="session")
def cert_dir(tmp_path_factory):
    return tmp_path_factory.mktemp("certs")


@pytest.fixture
def run():
    """Runs a coroutine to its end in a fresh event loop, bounded in time."""
    def run_bounded(coroutine, timeout: float = 20):
        return asyncio.run(asyncio.wait_for(coroutine, timeout))
    return run_bounded

import os
import subprocess

import pytest


@pytest.fixture(scope="module")
def server():
    """A w listening on a free loopback port, for the tests of one file."""
    w = os.environ.get("WEXIL_W", "w")
    child = subprocess.Popen([w, "-b", "-i", "0"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    port = int(child.stdout.readline())
    yield port
    child.stdin.close()
    child.terminate()
    child.wait(5)


@pytest.fixture
def conn(server):
    import wexil

    with wexil.connect("localhost", server, timeout=20) as c:
        yield c

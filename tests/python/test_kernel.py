"""The Jupyter kernel, headless: the example notebook executed through it, and a kernel driven
by hand for interrupts, completion and inspection."""
import json
import os
import sys
import time

import nbformat
import pytest
from jupyter_client.manager import KernelManager
from nbclient import NotebookClient

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
EXAMPLE = os.path.join(ROOT, "examples", "tour.ipynb")


@pytest.fixture(scope="module")
def kernelspec(tmp_path_factory):
    """The kernel installed in a scratch Jupyter path, running this tree's module and w."""
    where = tmp_path_factory.mktemp("jupyter")
    spec = where / "kernels" / "wexil"
    spec.mkdir(parents=True)
    with open(os.path.join(ROOT, "python", "wexil_kernel", "kernel", "kernel.json")) as f:
        kernel = json.load(f)
    kernel["argv"][0] = sys.executable
    kernel["env"] = {"PYTHONPATH": os.path.join(ROOT, "python"), "WEXIL_W": os.environ["WEXIL_W"]}
    (spec / "kernel.json").write_text(json.dumps(kernel))
    os.environ["JUPYTER_PATH"] = str(where)
    return "wexil"


def outputs_of(cell):
    """A cell's outputs by type, its stream texts joined."""
    out = {}
    for o in cell.outputs:
        if o["output_type"] == "stream" and "stream" in out:
            out["stream"] = dict(out["stream"], text=out["stream"]["text"] + o["text"])
        else:
            out[o["output_type"]] = o
    return out


def test_the_example_notebook(kernelspec):
    nb = nbformat.read(EXAMPLE, as_version=4)
    NotebookClient(nb, kernel_name=kernelspec, timeout=60, allow_errors=True, record_timing=False).execute()
    if os.environ.get("WEXIL_UPDATE_EXAMPLES"):
        nbformat.write(nb, EXAMPLE)
    cells = [c for c in nb.cells if c.cell_type == "code"]
    squares, add, printed, error, table, big, long, plot, plot_xy, help_ = map(outputs_of, cells)

    assert squares["execute_result"]["data"]["text/plain"] == "0 1 4 9 16 25 36 49 64 81"
    assert add["execute_result"]["data"]["text/plain"] == "5"  # a function over two lines
    assert printed["stream"]["text"] == "printed by 0:\nand by sayln\n"
    assert printed["execute_result"]["data"]["text/plain"] == "2"

    assert error["error"]["ename"] == "type"
    assert error["error"]["traceback"] == ["type error", "x+`a", " ^"]

    html = table["execute_result"]["data"]["text/html"]
    assert "<table" in html and "bee" in html and "2.5" in html and "3 rows" in html
    html = big["execute_result"]["data"]["text/html"]
    assert "998001" in html and "1000 rows" in html and "..." in html and html.count("<tr>") < 30
    assert ">9</th>" in html and ">10</th>" not in html and ">990</th>" in html  # rows by number

    text = long["execute_result"]["data"]["text/plain"]
    assert text.startswith("0 1 2 3") and text.endswith("... (100000 items)") and len(text) < 1000

    for cell in (plot, plot_xy):
        assert cell["display_data"]["data"]["image/png"].startswith("iVBORw0KGgo")  # a PNG
    assert "execute_result" not in plot
    assert "+" in help_["stream"]["text"]


@pytest.fixture
def kernel(kernelspec):
    manager = KernelManager(kernel_name=kernelspec)
    manager.start_kernel(cwd=ROOT)  # the kernel's working directory is its w's
    client = manager.client()
    client.start_channels()
    client.wait_for_ready(timeout=30)
    yield manager, client
    client.stop_channels()
    manager.shutdown_kernel(now=True)


def run(client, code, timeout=30):
    """Executes code; the reply and the outputs, by type. (An error does not abort the requests
    that follow, as it would in a notebook run from the top.)"""
    msg_id = client.execute(code, stop_on_error=False)
    reply = client.get_shell_msg(timeout=timeout)
    outputs = {}
    while True:
        msg = client.get_iopub_msg(timeout=timeout)
        if msg["parent_header"].get("msg_id") != msg_id:
            continue
        if msg["msg_type"] == "status" and msg["content"]["execution_state"] == "idle":
            break
        outputs.setdefault(msg["msg_type"], []).append(msg["content"])
    return reply["content"], outputs


def test_interrupt_stops_a_loop_and_keeps_the_workspace(kernel):
    manager, client = kernel
    run(client, "kept:42")
    msg_id = client.execute("i:5\nwhile[1;]", stop_on_error=False)
    time.sleep(1)
    manager.interrupt_kernel()
    reply = client.get_shell_msg(timeout=20)
    assert reply["parent_header"]["msg_id"] == msg_id
    assert reply["content"]["status"] == "error" and reply["content"]["ename"] == "break"
    content, outputs = run(client, "kept+i")
    assert content["status"] == "ok"
    assert outputs["execute_result"][0]["data"]["text/plain"] == "47"


def test_errors_do_not_leave_the_kernel_suspended(kernel):
    _, client = kernel
    run(client, "f:{[a] a+`b}")
    content, outputs = run(client, "f 1")
    assert content["status"] == "error"
    assert outputs["error"][0]["traceback"] == ["type error", "[a] a+`b", "     ^"]
    for code, shown in [("a", None), ("1 2+1", "2 3")]:
        content, outputs = run(client, code)
        if shown is None:
            assert content["ename"] == "value"
        else:
            assert outputs["execute_result"][0]["data"]["text/plain"] == shown
    content, outputs = run(client, 'sayln "before"\nerror "bad thing"')
    assert content["ename"] == "bad thing" and outputs["stream"][0]["text"] == "before\n"
    assert outputs["error"][0]["traceback"][0] == "bad thing error"
    content, _ = run(client, "(1+")
    assert content["ename"] == "incomplete"
    content, outputs = run(client, "b:2\n(1+2]\nb+1")
    assert content["ename"] == "unmatched" and "execute_result" not in outputs
    content, outputs = run(client, "b")
    assert outputs["execute_result"][0]["data"]["text/plain"] == "2"


def test_a_name_g_of_the_workspace_does_not_disturb_the_kernel(kernel):
    # g is also the request handler of a listening w, the kernel's own connection included.
    _, client = kernel
    run(client, "g:{x*2}")
    content, outputs = run(client, "g 21")
    assert outputs["execute_result"][0]["data"]["text/plain"] == "42"
    content, outputs = run(client, "g")
    assert outputs["execute_result"][0]["data"]["text/plain"] == "{x*2}"


def test_completion_and_inspection(kernel):
    _, client = kernel
    run(client, "alpha:1\nalphabet:2\nd.inner:3")
    for code, expected in [("1+alp", ["alpha", "alphabet"]), ("d.in", ["d.inner"]), ("_sq", ["_sqr", "_sqrt"])]:
        client.complete(code, len(code))
        reply = client.get_shell_msg(timeout=10)["content"]
        assert reply["matches"] == expected, code
        assert reply["cursor_start"] == len(code) - len(code.split("+")[-1])
    client.inspect("sum 1 2", 1)
    reply = client.get_shell_msg(timeout=10)["content"]
    assert reply["found"] and "fold" in reply["data"]["text/plain"]
    client.inspect("alphabet+1", 3)
    reply = client.get_shell_msg(timeout=10)["content"]
    assert reply["found"] and reply["data"]["text/plain"] == "alphabet: 2"
    for code, cursor, entry in [("1+2", 2, "plus"), ("+/!3", 2, "over"), ("x,/:y", 3, "each right")]:
        client.inspect(code, cursor)
        reply = client.get_shell_msg(timeout=10)["content"]
        assert reply["found"] and entry in reply["data"]["text/plain"], (code, reply)
    client.inspect("nothing_here", 3)
    assert not client.get_shell_msg(timeout=10)["content"]["found"]


def test_the_w_of_a_kernel_takes_no_connection_but_its_own():
    import socket
    from wexil_kernel.console import Console

    console = Console()
    try:
        port = console.conn._sock.getpeername()[1]
        with pytest.raises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", port), timeout=5)
        assert console.run_unit("1+1") == ("", None, True)
        with console.values() as conn:
            assert conn(".wk.r") == 2
    finally:
        console.close()


@pytest.mark.parametrize("cell,expected", [
    ("a:1\nb:2", [("a:1", True), ("b:2", True)]),
    ("f:{x+\n 1}\nf 2", [("f:{x+\n 1}", True), ("f 2", True)]),
    ('s:"(\\"["\nt:1', [('s:"(\\"["', True), ("t:1", True)]),    # brackets and a quote in a string
    ("x:1 / (a comment\ny:2", [("x:1 / (a comment", True), ("y:2", True)]),
    ("x+/(1;\n2)", [("x+/(1;\n2)", True)]),                       # a slash after a name is no comment
    ('a:"two\nlines"', [('a:"two\nlines"', True)]),
    ("\n  \nz:3\n\n", [("z:3", True)]),
    ("(1]\nq:1", [("(1]", "unmatched"), ("q:1", True)]),
    ("g:{x\n", [("g:{x\n", False)]),
])
def test_cells_split_where_the_console_would_run_them(cell, expected):
    from wexil_kernel.console import units

    assert units(cell) == expected


def test_plots_of_every_accepted_shape_and_a_refused_one(kernel):
    _, client = kernel
    content, outputs = run(client, "plot 1 0N 3\nplot (1 2 3.0;4 5 6)\nplot `a`b\n%plot 0.5*!4")
    assert content["status"] == "ok"
    assert len(outputs["display_data"]) == 3
    assert all("image/png" in d["data"] for d in outputs["display_data"])
    assert outputs["stream"][0]["name"] == "stderr" and "plot needs a numeric vector" in outputs["stream"][0]["text"]


def test_a_w_that_ends_is_started_again_for_the_next_cell(kernel):
    _, client = kernel
    run(client, "gone:1")
    content, outputs = run(client, "\\\\")
    assert content["status"] == "error" and "w ended with status 0" in outputs["error"][0]["evalue"]
    content, outputs = run(client, "1+1")
    assert outputs["execute_result"][0]["data"]["text/plain"] == "2"
    content, _ = run(client, "gone")
    assert content["ename"] == "value"  # a new workspace


def test_a_large_table_is_shown_by_its_ends_without_being_fetched_whole(kernel):
    _, client = kernel
    content, outputs = run(client, "n:3000000\nhuge:.((`i;!n);(`x;0.5*!n);(`s;n#`a`b`c))\nhuge")
    data = outputs["execute_result"][0]["data"]
    assert "3000000 rows \u00d7 3 columns" in data["text/html"] and ">2999999</th>" in data["text/html"]
    assert "1499999.5" in data["text/html"]
    assert data["text/plain"].endswith("3000000 rows \u00d7 3 columns") and len(data["text/plain"]) < 5000

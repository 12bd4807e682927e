# SPDX-License-Identifier: MIT
"""sorrelwick.serve_view: a bot's own world, served live while it runs, read with urllib on 127.0.0.1."""

import json
import os
import urllib.error
import urllib.request

import pytest

import sorrelwick

GOLDEN = os.path.join(os.path.dirname(__file__), "..", "data", "replay", "fight.input.jsonl")


def get(url, timeout=5):
    with urllib.request.urlopen(url, timeout=timeout) as r:
        return r.status, r.headers.get("Content-Type"), r.read()


def next_message(stream, name="message"):
    """The data of the next event called `name` on an open event stream (bounded by its socket's timeout)."""
    event, data = "message", None
    for _ in range(10000):
        line = stream.readline().decode()
        if line == "":
            raise AssertionError("the stream ended")
        line = line.rstrip("\n")
        if line.startswith("event: "):
            event = line[7:]
        elif line.startswith("data: "):
            data = line[6:]
        elif line == "" and data is not None:
            if event == name:
                return json.loads(data)
            event, data = "message", None
    raise AssertionError(f"no {name} event")


def session_messages():
    """The golden fight's lines after its header, as the bot would have them."""
    with open(GOLDEN, encoding="utf-8") as f:
        return [json.loads(line) for line in f.read().splitlines()[1:] if line.strip()]


def apply(world, line):
    if "kind" in line:
        world.handle(line)
    elif "seed_player" in line:
        s = line["seed_player"]
        world.seed_player(s["guid"], s["name"], s["position"])
    elif "clock" in line:
        world.set_clock(line["clock"])
    elif "step" in line:
        world.step(line["step"])
    elif "tick" in line:
        world.tick()


def test_the_page_state_and_stream_follow_the_world_as_the_bot_drives_it():
    world = sorrelwick.World.synthetic()
    with sorrelwick.serve_view(world, port=0, source="my bot") as server:
        assert server.url.startswith("http://127.0.0.1:") and server.url.endswith("/")
        status, kind, page = get(server.url)
        assert status == 200 and kind.startswith("text/html")
        assert b'{"live":true,"source":"my bot"}' in page
        assert json.loads(get(server.url + "state.json")[2]) == {"line": 0, "clock": None, "objects": []}

        with urllib.request.urlopen(server.url + "events", timeout=5) as stream:
            assert next_message(stream, "state")["line"] == 0
            lines = session_messages()
            for number, line in enumerate(lines, start=1):
                apply(world, line)
                update = next_message(stream)
                assert update["line"] == number
                assert set(update) == {"line", "clock", "objects", "removed"}
            state = json.loads(get(server.url + "state.json")[2])
            assert state["line"] == len(lines)
            assert state["clock"] == world.now()
            guids = [o["guid"] for o in state["objects"]]
            # Every object the world shows, and those deleted but not yet swept.
            assert set(guids) >= set(world.entity_guids()) and guids == sorted(guids)
            for o in state["objects"]:
                pose = world.runtime_pose(o["guid"])
                if o["kind"] != "player" and o["position"] is not None:
                    at = sorrelwick.world_coords(pose)
                    assert o["position"]["x"] == pytest.approx(at["x"], abs=1e-3)
                    assert o["position"]["y"] == pytest.approx(at["y"], abs=1e-3)
            assert server.watchers == 1
    assert server.closed


def test_a_closed_server_refuses_connections_and_the_world_runs_on():
    world = sorrelwick.World.synthetic()
    server = sorrelwick.serve_view(world)
    url = server.url
    server.close()
    server.close()
    assert server.closed
    with pytest.raises(sorrelwick.Error, match="closed"):
        server.url
    with pytest.raises(urllib.error.URLError):
        get(url + "state.json", timeout=2)
    world.seed_player("0x50000001", "Ann", sorrelwick.position_at(10.0, 20.0, 0.0))
    assert world.entity_guids() == ["0x50000001"]
    # Served again once the first is closed.
    with sorrelwick.serve_view(world) as again:
        state = json.loads(get(again.url + "state.json")[2])
        assert [o["guid"] for o in state["objects"]] == ["0x50000001"]


@pytest.mark.parametrize("call, error", [
    (lambda w: sorrelwick.serve_view("not a world"), "takes a sorrelwick.World, not str"),
    (lambda w: sorrelwick.serve_view(w, port=70000), "port 70000 is not 0 to 65535"),
    (lambda w: sorrelwick.serve_view(w, address="192.0.2.1"), "192.0.2.1:0: cannot listen"),
])
def test_bad_arguments_raise_and_leave_the_world_unserved(call, error):
    world = sorrelwick.World.synthetic()
    with pytest.raises(sorrelwick.Error, match=error):
        call(world)
    with sorrelwick.serve_view(world) as server:  # nothing was left watching it
        assert server.url


def test_one_server_per_world_and_a_foreign_host_is_refused():
    world = sorrelwick.World.synthetic()
    with sorrelwick.serve_view(world) as server:
        with pytest.raises(sorrelwick.Error, match="already served"):
            sorrelwick.serve_view(world)
        port = server.url.rsplit(":", 1)[1].rstrip("/")
        request = urllib.request.Request(f"http://127.0.0.1:{port}/state.json", headers={"Host": f"evil.example:{port}"})
        with pytest.raises(urllib.error.HTTPError) as refused:
            urllib.request.urlopen(request, timeout=5)
        assert refused.value.code == 403

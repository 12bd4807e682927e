# SPDX-License-Identifier: MIT
"""Many sessions on a real local Dask cluster: two worker processes on 127.0.0.1, started once."""

import pandas as pd
import pytest

import sorrelwick
from conftest import GOLDEN

distributed = pytest.importorskip("distributed")

pytestmark = [
    # Debian's tornado and distributed of the same release disagree on one deprecation, harmlessly.
    pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning"),
    # The scheduler's small HTTP server (on 127.0.0.1) moves to a free port when another run on
    # this machine holds the default one.
    pytest.mark.filterwarnings("ignore:Port 8787 is already in use:UserWarning"),
]

SESSIONS = sorted(str(p) for p in GOLDEN.glob("*.input.jsonl"))
# Seconds any one computation may take on the cluster; far more than it needs.
BOUND = 60


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                       dashboard_address=None, silence_logs=40)
    client = distributed.Client(cluster, timeout=BOUND)
    client.wait_for_workers(2, timeout=BOUND)
    yield client
    client.close()
    cluster.close()


def pandas_events(paths, **options):
    frames = []
    for path in paths:
        frame = sorrelwick.events_frame(path, **options)
        frame.insert(0, "session", pd.Categorical([path] * len(frame), categories=paths))
        frames.append(frame)
    return pd.concat(frames, ignore_index=True)


@pytest.mark.parametrize("options", [{}, {"kinds": ["EntitySpawned", "EntityDespawned"],
                                          "columns": ["line", "kind", "guid", "name", "cause", "entity.guid"]}])
def test_the_cluster_gives_the_rows_and_the_groups_of_pandas(client, options):
    frame = sorrelwick.dask_events(SESSIONS, **options)
    assert frame.npartitions == len(SESSIONS)
    with distributed.get_task_stream(client) as stream:
        on_cluster = client.compute(frame).result(timeout=BOUND)
    # Every session was read and replayed by a worker process.
    ran_on = {task["worker"] for task in stream.data if "sorrelwick-events" in task["key"]}
    assert ran_on and ran_on <= set(client.scheduler_info()["workers"])
    expected = pandas_events(SESSIONS, **options)
    # The declared metadata is what the partitions hold.
    assert list(frame.dtypes.astype(str)) == list(on_cluster.dtypes.astype(str)) == list(expected.dtypes.astype(str))
    pd.testing.assert_frame_equal(on_cluster.reset_index(drop=True), expected)
    counts = frame.groupby(["session", "kind"], observed=True).size()
    assert client.compute(counts).result(timeout=BOUND).sort_index().equals(
        expected.groupby(["session", "kind"], observed=True).size().sort_index())


def test_a_malformed_session_raises_from_the_worker(client, tmp_path):
    lines = (GOLDEN / "sweep.input.jsonl").read_text().splitlines()
    lines[3] = lines[3][:-1]  # a line cut short
    bad = tmp_path / "cut.jsonl"
    bad.write_text("\n".join(lines) + "\n")
    frame = sorrelwick.dask_events(SESSIONS[:2] + [str(bad)])
    with pytest.raises(sorrelwick.ReplayLineError) as caught:
        client.compute(frame).result(timeout=BOUND)
    e = caught.value
    assert (e.session, e.line, e.field) == (str(bad), 4, "")
    assert str(e).startswith(f"{bad}: line 4: ")


def test_sessions_split_at_snapshots_give_the_same_rows(client, tmp_path):
    snapshots = {path: sorrelwick.write_snapshots(path, tmp_path, every=4) for path in SESSIONS}
    assert all(snapshots.values())
    frame = sorrelwick.dask_events(SESSIONS, snapshots=snapshots)
    assert frame.npartitions == len(SESSIONS) + sum(len(s) for s in snapshots.values())
    on_cluster = client.compute(frame).result(timeout=BOUND)
    pd.testing.assert_frame_equal(on_cluster.reset_index(drop=True), pandas_events(SESSIONS))

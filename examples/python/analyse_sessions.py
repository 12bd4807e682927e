#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Questions across a folder of recorded sessions, answered with pandas and Dask.

    PYTHONPATH=build/release/bindings/python python3 examples/python/analyse_sessions.py FOLDER \\
        [--pattern '*.jsonl'] [--workers N] [--plot health.png] [--archive FILE | --dat FILE]

Prints, over every session in FOLDER matching the pattern:
- the time each creature kind (its name) spent in view: from the line that stored the creature
  to the sweep that removed it, or to the session's last clock reading while it stayed;
- the count of sweeps by cause: objects the liveness sweep removed because the server deleted
  them, or because they were out of sight past their deadline;
- the lowest health of the player in each session, and writes the player's health over time,
  one line per session, as a PNG plot (--plot).

The events of all sessions are one Dask frame (one partition per session); with --workers N a
local cluster of N worker processes replays them, otherwise Dask's threads in this process do.
"""

import argparse
import pathlib
import sys

import pandas as pd

import sorrelwick

CREATURE = 16  # item_type of a creature


def time_in_view(events, ends, players):
    """Seconds each creature kind was known to the client, summed over its objects (the player's
    own character left out)."""
    stored = events[events["kind"].isin(["EntitySpawned", "EntityReplaced"]) & (events["item_type"] == CREATURE)]
    mine = pd.MultiIndex.from_tuples(players, names=["session", "guid"])
    stored = stored[~pd.MultiIndex.from_arrays([stored["session"].astype(str), stored["guid"]]).isin(mine)]
    first = stored.groupby(["session", "guid"], observed=True).agg(name=("name", "first"), since=("clock", "min"))
    gone = events[events["kind"] == "EntityDespawned"].groupby(["session", "guid"], observed=True)["clock"].min()
    spans = first.join(gone.rename("until"), how="left")
    last = spans.index.get_level_values("session").map(ends)
    spans["until"] = spans["until"].fillna(pd.Series(last, index=spans.index))
    spans["seconds"] = spans["until"] - spans["since"]
    return spans.groupby("name")["seconds"].agg(["count", "sum"]).rename(
        columns={"count": "objects", "sum": "seconds in view"}).sort_values("seconds in view", ascending=False)


def plot_health(players, path):
    import matplotlib

    matplotlib.use("Agg")  # files only, no display
    import matplotlib.pyplot as plt

    figure, axes = plt.subplots(figsize=(8, 4), dpi=100)
    for session, frame in players.items():
        frame = frame.dropna(subset=["health_fraction"])
        if len(frame):
            axes.step(frame["clock"], frame["health_fraction"] * 100, where="post", linewidth=1.2,
                      label=pathlib.Path(session).name)
    axes.axhline(100 / 3, color="grey", linestyle=":", linewidth=1, label="a third")
    axes.set_xlabel("world clock (s)")
    axes.set_ylabel("player health (% of maximum)")
    axes.set_ylim(bottom=0)
    axes.set_title("The player's health over time")
    axes.legend(loc="lower left", fontsize="small")
    figure.tight_layout()
    figure.savefig(path)
    plt.close(figure)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", type=pathlib.Path)
    parser.add_argument("--pattern", default="*.jsonl", help="which files of the folder are sessions")
    parser.add_argument("--workers", type=int, default=0, help="replay on a local cluster of this many processes")
    parser.add_argument("--plot", type=pathlib.Path, default=pathlib.Path("health.png"))
    tables = parser.add_mutually_exclusive_group()
    tables.add_argument("--archive")
    tables.add_argument("--dat")
    args = parser.parse_args()

    paths = sorted(str(p) for p in args.folder.glob(args.pattern))
    if not paths:
        sys.exit(f"analyse_sessions: no session matches {args.folder / args.pattern}")
    options = {k: v for k, v in (("archive", args.archive), ("dat", args.dat)) if v}

    client = None
    if args.workers:
        import distributed

        cluster = distributed.LocalCluster(n_workers=args.workers, threads_per_worker=1, host="127.0.0.1",
                                           dashboard_address=None)
        client = distributed.Client(cluster)
    try:
        events = sorrelwick.dask_events(paths, columns=["line", "clock", "kind", "guid", "name", "item_type",
                                                        "cause"], **options).compute()
    finally:
        if client is not None:
            client.close()
            cluster.close()
    ends = events.groupby("session", observed=False)["clock"].max().to_dict()
    print(f"{len(paths)} sessions, {len(events)} events\n")

    players = {p: sorrelwick.player_frame(p, **options) for p in paths}
    player_guids = [(p, g) for p, f in players.items() for g in f["guid"].unique()]

    print("Time each creature kind spent in view:")
    print(time_in_view(events, ends, player_guids).to_string(), end="\n\n")

    swept = events[events["kind"] == "EntityDespawned"]
    print("Sweeps by cause:")
    print(swept.groupby("cause").size().rename("objects").to_string(), end="\n\n")

    lows = pd.DataFrame({pathlib.Path(p).name: {"changes": len(f), "lowest health": f["health"].min(),
                                                "of maximum": f["health_max"].max(),
                                                "lines below a third": int((f["health_fraction"] < 1 / 3).sum())}
                         for p, f in players.items() if f["health"].notna().any()}).T
    print("The player's health:")
    print(lows.to_string() if len(lows) else "(no session reports the player's health)")
    plot_health(players, args.plot)
    print(f"\nwrote {args.plot}")


if __name__ == "__main__":
    main()

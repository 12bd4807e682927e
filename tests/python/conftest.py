# SPDX-License-Identifier: MIT
"""Shared fixtures: where the golden sessions, the executable and the sample data files are."""

import os
import pathlib

import pytest

SOURCE_ROOT = pathlib.Path(__file__).resolve().parents[2]
GOLDEN = SOURCE_ROOT / "tests" / "data" / "replay"


@pytest.fixture(scope="session")
def exe():
    path = os.environ.get("SORRELWICK_EXE")
    if not path:
        pytest.skip("SORRELWICK_EXE is not set (run through CTest)")
    return pathlib.Path(path)


@pytest.fixture(scope="session")
def sample_data():
    path = os.environ.get("SORRELWICK_SAMPLE_DATA")
    if not path or not (pathlib.Path(path) / "assets.swa").exists():
        pytest.skip("the sample data files are not written (run through CTest)")
    return pathlib.Path(path)

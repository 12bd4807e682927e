# SPDX-License-Identifier: MIT
"""The package's surface: the type stubs cover every public call, and every call is documented."""

import ast
import inspect
import pathlib

import sorrelwick

STUBS = pathlib.Path(sorrelwick.__file__).with_name("__init__.pyi")


def stub_names():
    tree = ast.parse(STUBS.read_text())
    names = {"": set()}
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names[""].add(node.name)
        if isinstance(node, ast.ImportFrom) and node.module == "_vocabulary":
            # The generated enumerations, re-exported as they are ("from ._vocabulary import X as X").
            names[""] |= {alias.asname for alias in node.names if alias.asname == alias.name}
        if isinstance(node, ast.ClassDef):
            # Constructors and the other special methods are the language's; `public` leaves them
            # out too (but for __len__).
            names[node.name] = {n.name for n in node.body if isinstance(n, (ast.FunctionDef, ast.AnnAssign))
                                and not isinstance(n, ast.AnnAssign)
                                and (not n.name.startswith("__") or n.name == "__len__")} | {
                n.target.id for n in node.body if isinstance(n, ast.AnnAssign)}
    return names


def public(obj):
    return {n for n in vars(obj) if not n.startswith("_") or n in ("__len__",)}


def test_stubs_name_exactly_the_public_calls():
    stubs = stub_names()
    assert set(sorrelwick.__all__) - {"__version__"} == stubs[""]
    for name in ("World", "Archive", "LegacyFile", "Region"):
        assert public(getattr(sorrelwick, name)) == stubs[name], name


def test_every_call_has_a_docstring():
    for name in sorted(set(sorrelwick.__all__) - {"__version__"}):
        obj = getattr(sorrelwick, name)
        assert inspect.getdoc(obj), name
        if inspect.isclass(obj) and not issubclass(obj, BaseException):
            for member in public(obj) - {"__len__"}:
                assert inspect.getdoc(getattr(obj, member)), f"{name}.{member}"

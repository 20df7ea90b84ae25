#!/usr/bin/env python3
"""Writes the default profile of every catalogued model into DefaultData/ ("<model name>.Json"),
each the generic profile of its kind (mouse.Json or keyboard.Json), so that a model's page starts
from the program's own defaults. Run from the source tree after changing a generic profile or the
catalogue's models: python3 scripts/make_default_profiles.py"""
import pathlib
import re
import shutil

root = pathlib.Path(__file__).resolve().parent.parent
catalogue = (root / "catalogue" / "catalogue_tables.cpp").read_text(encoding="utf-8")
table = catalogue[catalogue.index("constexpr ModelEntry kModels[] = {"):]
table = table[: table.index("};")]
generic = {"M": "mouse.Json", "K": "keyboard.Json"}
for name, kind in re.findall(r'\{L"([^"]+)", ([MK]),', table):
    shutil.copyfile(root / "DefaultData" / generic[kind], root / "DefaultData" / f"{name}.Json")

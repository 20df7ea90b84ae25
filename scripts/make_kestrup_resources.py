#!/usr/bin/env python3
"""Writes the resources Kestrup carries (kestrup/resources/) and the shipped default of its
administrator password setting (DefaultData/KestrupAdmin.config).

The images update the simulated CFU device of sim/devices/cfu.json: component 0 from its
version 0x01000010 on bank 0 to version 0x02000000, an image tagged for bank 1.
  python3 scripts/make_kestrup_resources.py [--password TEXT]
"""
import argparse
import hashlib
import os
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RECORDS = 1024
VERSION = 0x02000000
BANK_TAG = 1
ITERATIONS = 600000


def offer():
    o = bytearray(16)
    o[2] = 0  # component id
    o[3] = 0xA5  # token
    o[4:8] = struct.pack("<I", VERSION)
    o[12] = BANK_TAG << 4
    return bytes(o)


def payload():
    out = bytearray()
    for i in range(RECORDS):
        data = bytes(((i * 131 + d * 7 + 3) & 0xFF) for d in range(52))
        out += struct.pack("<IB", 0x8000 + 52 * i, 52) + data
    return bytes(out)


def write(relative, data):
    path = os.path.join(ROOT, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--password", default="tolv-admin")
    args = parser.parse_args()
    write("kestrup/resources/FIRE_WARE/139", offer())
    write("kestrup/resources/FIRE_WARE2/140", payload())
    write("kestrup/resources/FIRE_DEVICEINFO/141", b"0x1209\n0x5055\n0xFF0B\n0x0104\n2\n0\n")
    salt = os.urandom(16)
    key = hashlib.pbkdf2_hmac("sha256", args.password.encode("utf-8"), salt, ITERATIONS, 32)
    write("DefaultData/KestrupAdmin.config",
          ("pbkdf2-sha256$%d$%s$%s\n" % (ITERATIONS, salt.hex(), key.hex())).encode())


if __name__ == "__main__":
    main()

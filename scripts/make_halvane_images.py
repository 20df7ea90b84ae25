#!/usr/bin/env python3
"""Writes Halvane's two firmware images (resources 136 and 137 of type DOWNLOAD).

The images are stand-ins made for the simulated device: a small header naming the chip and
version, then bytes of a fixed pseudo-random sequence, so every run writes the same files.
Usage: scripts/make_halvane_images.py upgrade_package/res/DOWNLOAD
"""
import struct
import sys


def image(tag, version, size, seed):
    out = bytearray(tag.ljust(16, b"\0") + struct.pack("<HH", version, 0))
    x = seed
    while len(out) < size:
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out.append((x >> 16) & 0xFF)
    return bytes(out[:size])


def main():
    folder = sys.argv[1]
    with open(f"{folder}/137", "wb") as f:  # the radio chip's image
        f.write(image(b"54LXX", 0x0120, 6100, 137))
    with open(f"{folder}/136", "wb") as f:  # the High-speed chip's image, through the IAP loader
        f.write(image(b"16D03A", 0x0105, 20480, 136))


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Opens every NAME.pcx of a folder with Pillow and compares it with NAME.raw (width and height as
two little-endian 16-bit numbers, then the palette indices row by row) and with palette.bin (the
768 bytes of the host palette). Exits 0 when every picture matches, 1 otherwise."""
import pathlib
import struct
import sys

from PIL import Image


def check(pcx: pathlib.Path, palette: bytes) -> list:
    raw = pcx.with_suffix(".raw").read_bytes()
    width, height = struct.unpack_from("<HH", raw)
    expected = raw[4:]
    problems = []
    with Image.open(pcx) as im:
        if im.format != "PCX" or im.mode != "P":
            return [f"{pcx.name}: read as {im.format} {im.mode}, not an 8-bit PCX"]
        if im.size != (width, height):
            return [f"{pcx.name}: size {im.size}, expected {(width, height)}"]
        got = im.tobytes()
        if got != expected:
            first = next(i for i in range(len(got)) if got[i] != expected[i])
            problems.append(f"{pcx.name}: pixel {first % width},{first // width} is {got[first]}, "
                            f"expected {expected[first]}")
        if bytes(im.getpalette()[:768]) != palette:
            problems.append(f"{pcx.name}: palette differs")
    return problems


def main() -> int:
    folder = pathlib.Path(sys.argv[1])
    palette = (folder / "palette.bin").read_bytes()
    pictures = sorted(folder.glob("*.pcx"))
    problems = [p for pcx in pictures for p in check(pcx, palette)]
    for p in problems:
        print(p)
    print(f"{len(pictures)} pictures checked, {len(problems)} problems")
    return 1 if problems or not pictures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Writes the seeds that lie about their size into the corpora (run from anywhere):

  archive/entry-bomb.vnp     one entry stating 1 KB that inflates to 200 MiB of zeros
  archive/json-array.vnp     a PixelLab archive whose data.plab is a 16 MiB array of zeros
  pixellab/json-array.zip    the same archive for the PixelLab target

Each stays below the fuzzers' 256 KiB input length. The peak-memory test makes larger ones
of its own (a 700 MiB entry, 600 MB settings files, 120-megapixel pictures) at test time.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def deflated(chunks):
    z = zlib.compressobj(9, zlib.DEFLATED, -15, 9)
    out, crc, size = [], 0, 0
    for c in chunks:
        crc = zlib.crc32(c, crc)
        size += len(c)
        out.append(z.compress(c))
    out.append(z.flush())
    return b"".join(out), crc, size


def zip_of(items):
    """items: (name, deflated bytes, crc, stated size)."""
    body, directory = b"", b""
    for name, data, crc, stated in items:
        n = name.encode()
        fields = struct.pack("<HHHIIIIHH", 20, 0, 8, 0x00210000, crc, len(data), stated, len(n), 0)
        directory += struct.pack("<IH", 0x02014B50, 20) + fields + struct.pack("<HHHII", 0, 0, 0, 0, len(body)) + n
        body += struct.pack("<I", 0x04034B50) + fields + n + data
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(items), len(items), len(directory), len(body), 0)
    return body + directory + end


def write(rel, data):
    path = os.path.join(HERE, "corpus", rel)
    with open(path, "wb") as f:
        f.write(data)
    print(f"{rel}: {len(data)} bytes")


def main():
    data, crc, _ = deflated(bytes(1 << 20) for _ in range(200))
    write("archive/entry-bomb.vnp", zip_of([("picture.png", data, crc, 1024)]))

    count = (16 << 20) // 2 - 1  # "[" + "0," * (count - 1) + "0]" is just below 16 MiB
    step = 1 << 19
    chunks = [b"["] + [b"0," * min(step, count - 1 - i) for i in range(0, count - 1, step)] + [b"0]"]
    data, crc, size = deflated(chunks)
    archive = zip_of([("data.plab", data, crc, size)])
    write("archive/json-array.vnp", archive)
    write("pixellab/json-array.zip", archive)


if __name__ == "__main__":
    main()

"""Reads compound files made by the project's writer with olefile, a reader
written apart from ours, strict about defects: every stream's bytes, the
storages, and the directory's sibling trees (ordered by name length, then by
upper-case name; red-black with equal black heights).

Usage: check_written_compound.py WRITE_COMPOUND_PROGRAM
"""

import os
import random
import subprocess
import sys
import tempfile

import olefile

RED, BLACK = 0, 1


def key(name):
    return (len(name.encode("utf-16-le")) // 2, name.upper())


def check_siblings(ole, sid, problems, path):
    """Walks one sibling tree; returns its black height."""
    order = []

    def walk(node, depth):
        if node == olefile.NOSTREAM:
            return 1
        entry = ole.direntries[node]
        if entry is None:
            entry = ole._load_direntry(node)
        left = walk(entry.sid_left, depth + 1)
        order.append(entry.name)
        right = walk(entry.sid_right, depth + 1)
        if left != right:
            problems.append(f"{path}: black heights differ below {entry.name!r}")
        if entry.color == RED:
            for child in (entry.sid_left, entry.sid_right):
                if child != olefile.NOSTREAM and ole.direntries[child].color == RED:
                    problems.append(f"{path}: red {entry.name!r} has a red child")
        if entry.sid_child != olefile.NOSTREAM:
            if ole.direntries[entry.sid_child].color == RED:
                problems.append(f"{path}/{entry.name}: tree root is red")
            check_siblings(ole, entry.sid_child, problems, f"{path}/{entry.name}")
        return left + (entry.color == BLACK)

    walk(sid, 0)
    keys = [key(n) for n in order]
    if keys != sorted(keys) or len(set(keys)) != len(keys):
        problems.append(f"{path}: siblings out of order: {order}")


def check(program, folder, label, version, streams):
    args = [program, os.path.join(folder, label + ".cfb"), str(version)]
    for i, (name, data) in enumerate(streams.items()):
        data_file = os.path.join(folder, f"{label}-{i}.bin")
        with open(data_file, "wb") as f:
            f.write(data)
        args.append(f"{name}={data_file}")
    subprocess.run(args, check=True)
    problems = []
    ole = olefile.OleFileIO(args[1], raise_defects=olefile.DEFECT_INCORRECT)
    if ole.sector_size != (512 if version == 3 else 4096):
        problems.append(f"sector size {ole.sector_size}")
    storages = {"/".join(name.split("/")[:i]) for name in streams for i in range(1, name.count("/") + 1)}
    listed = {"/".join(p) for p in ole.listdir(streams=True, storages=True)}
    if listed != set(streams) | storages:
        problems.append(f"entries {sorted(listed)} instead of {sorted(set(streams) | storages)}")
    for name, data in streams.items():
        if ole.get_type(name) != olefile.STGTY_STREAM:
            problems.append(f"{name!r} is not a stream")
        elif ole.openstream(name).read() != data:
            problems.append(f"{name!r} holds other bytes")
    for name in storages:
        if ole.get_type(name) != olefile.STGTY_STORAGE:
            problems.append(f"{name!r} is not a storage")
    root = ole.direntries[0]
    if root.sid_child != olefile.NOSTREAM:
        check_siblings(ole, root.sid_child, problems, "")
    big = max((len(d) for d in streams.values()), default=0) > 7 * 1024 * 1024
    if version == 3 and big != (ole.num_difat_sectors > 0):
        problems.append(f"{ole.num_difat_sectors} DIFAT sectors for streams of up to {big} bytes")
    ole.close()
    for p in problems:
        print(f"{label} (version {version}): {p}")
    return not problems


def main():
    program = sys.argv[1]
    rng = random.Random(7)
    data = lambda n: bytes(rng.getrandbits(8) for _ in range(n)) if n < 65536 else os.urandom(n)
    many = {}
    for i in range(60):
        name = ("Ab" * 16)[: 1 + (i * 7) % 28] + str(i)
        many[("Store/" if i % 3 else "") + (name.lower() if i % 2 else name)] = data(i * 37)
    cases = {
        "sizes": {f"Size{n}": data(n) for n in (0, 1, 63, 64, 4095, 4096, 4097, 70000)},
        "encrypted": {
            "\x06DataSpaces/Version": data(76),
            "\x06DataSpaces/DataSpaceMap": data(112),
            "\x06DataSpaces/DataSpaceInfo/StrongEncryptionDataSpace": data(64),
            "\x06DataSpaces/TransformInfo/StrongEncryptionTransform/\x06Primary": data(200),
            "EncryptionInfo": data(1289),
            "EncryptedPackage": data(268472),
        },
        "many": many,
        "difat": {"Large": data(7 * 1024 * 1024 + 300000), "Small": data(10)},
    }
    ok = True
    with tempfile.TemporaryDirectory() as folder:
        for label, streams in cases.items():
            for version in (3, 4):
                ok = check(program, folder, label, version, streams) and ok
    print("all written files read back" if ok else "FAILED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())

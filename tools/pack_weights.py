#!/usr/bin/env python3
"""Stores the skin weights of binary glTF files as normalised bytes instead of floats: a
quarter of the size, and weights are read to 1/255 anyway once the loader scales them to add up
to 1. Each file is rewritten in place; one already packed is left as it is.
Usage: tools/pack_weights.py FILE.glb..."""
import json
import struct
import sys


def pad(data, fill):
    return data + fill * (-len(data) % 4)


def pack(path):
    raw = open(path, "rb").read()
    magic, version, _ = struct.unpack("<4sII", raw[:12])
    assert magic == b"glTF" and version == 2, path + ": not a binary glTF 2"
    jlen, jkind = struct.unpack("<I4s", raw[12:20])
    doc = json.loads(raw[20:20 + jlen])
    blen, bkind = struct.unpack("<I4s", raw[20 + jlen:28 + jlen])
    assert jkind == b"JSON" and bkind == b"BIN\0", path + ": unexpected chunks"
    binary = raw[28 + jlen:28 + jlen + blen]
    accessors, views = doc["accessors"], doc["bufferViews"]
    weights = {p["attributes"]["WEIGHTS_0"] for m in doc["meshes"] for p in m["primitives"]
               if "WEIGHTS_0" in p["attributes"]}
    weights = {a for a in weights if accessors[a]["componentType"] == 5126}
    if not weights:
        return False
    users = {}
    for i, a in enumerate(accessors):
        users.setdefault(a.get("bufferView"), []).append(i)
    replaced = {}
    for a in weights:
        acc = accessors[a]
        view = views[acc["bufferView"]]
        assert users[acc["bufferView"]] == [a], path + ": weights share a buffer view"
        stride = view.get("byteStride", 16)
        start = view.get("byteOffset", 0) + acc.get("byteOffset", 0)
        out = bytearray()
        for i in range(acc["count"]):
            w = struct.unpack_from("<4f", binary, start + i * stride)
            total = sum(max(0.0, x) for x in w) or 1.0
            q = [round(255 * max(0.0, x) / total) for x in w]
            q[q.index(max(q))] += 255 - sum(q)  # still adds up to one
            out += bytes(q)
        replaced[acc["bufferView"]] = bytes(out)
        acc["componentType"] = 5121
        acc["normalized"] = True
        acc["byteOffset"] = 0
    blob = bytearray()
    for i, view in enumerate(views):
        data = replaced.get(i)
        if data is None:
            o = view.get("byteOffset", 0)
            data = binary[o:o + view["byteLength"]]
        else:
            view.pop("byteStride", None)
        blob = bytearray(pad(bytes(blob), b"\0"))
        view["byteOffset"] = len(blob)
        view["byteLength"] = len(data)
        blob += data
    blob = pad(bytes(blob), b"\0")
    doc["buffers"][0]["byteLength"] = len(blob)
    text = pad(json.dumps(doc, separators=(",", ":")).encode(), b" ")
    body = struct.pack("<I4s", len(text), b"JSON") + text + struct.pack("<I4s", len(blob), b"BIN\0") + blob
    with open(path, "wb") as f:
        f.write(struct.pack("<4sII", b"glTF", 2, 12 + len(body)) + body)
    return True


for p in sys.argv[1:]:
    print(p + (": weights packed" if pack(p) else ": nothing to pack"))

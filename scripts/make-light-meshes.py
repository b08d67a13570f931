#!/usr/bin/env python3
"""Writes the built-in light volumes and the unit cube into the built-in resources of a data
writer source (default data/minimal-app.json): "icosahedron.fbx" and "icosphere.fbx" enclose the
unit sphere (their faces lie at distance 1 or more from the centre), "pyramid.fbx" has its apex at
the origin and its square base at z = 1 with corners (+-1, +-1, 1), "Cube.fbx" spans -0.5..0.5.
Triangles face outward (front faces run clockwise seen from outside)."""
import json
import math
import sys

IDS = {"Cube.fbx": 10202, "icosphere.fbx": 10211, "icosahedron.fbx": 10212, "pyramid.fbx": 10213}


def sub(a, b):
    return [a[0] - b[0], a[1] - b[1], a[2] - b[2]]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def normalize(v):
    length = math.sqrt(dot(v, v))
    return [v[0] / length, v[1] / length, v[2] / length]


def outward(vertices, triangles, centre):
    """Orders each triangle so that it faces away from the centre."""
    result = []
    for a, b, c in triangles:
        n = cross(sub(vertices[b], vertices[a]), sub(vertices[c], vertices[a]))
        mid = [(vertices[a][i] + vertices[b][i] + vertices[c][i]) / 3 - centre[i] for i in range(3)]
        result.append((a, b, c) if dot(n, mid) > 0 else (a, c, b))
    return result


def icosahedron():
    t = (1 + math.sqrt(5)) / 2
    v = [[-1, t, 0], [1, t, 0], [-1, -t, 0], [1, -t, 0], [0, -1, t], [0, 1, t], [0, -1, -t], [0, 1, -t], [t, 0, -1], [t, 0, 1],
         [-t, 0, -1], [-t, 0, 1]]
    v = [normalize(p) for p in v]
    f = [(0, 11, 5), (0, 5, 1), (0, 1, 7), (0, 7, 10), (0, 10, 11), (1, 5, 9), (5, 11, 4), (11, 10, 2), (10, 7, 6), (7, 1, 8), (3, 9, 4),
         (3, 4, 2), (3, 2, 6), (3, 6, 8), (3, 8, 9), (4, 9, 5), (2, 4, 11), (6, 2, 10), (8, 6, 7), (9, 8, 1)]
    return v, f


def subdivide(vertices, faces):
    cache = {}
    vertices = list(vertices)

    def middle(a, b):
        key = (min(a, b), max(a, b))
        if key not in cache:
            vertices.append(normalize([(vertices[a][i] + vertices[b][i]) / 2 for i in range(3)]))
            cache[key] = len(vertices) - 1
        return cache[key]

    out = []
    for a, b, c in faces:
        ab, bc, ca = middle(a, b), middle(b, c), middle(c, a)
        out += [(a, ab, ca), (b, bc, ab), (c, ca, bc), (ab, bc, ca)]
    return vertices, out


def enclosing(vertices, faces):
    """Scales a sphere approximation so that every face plane lies at distance 1 or more."""
    inner = min(abs(dot(normalize(cross(sub(vertices[b], vertices[a]), sub(vertices[c], vertices[a]))), vertices[a])) for a, b, c in faces)
    scale = 1.0 / inner
    return [[round(x * scale, 6) for x in p] for p in vertices]


def mesh(name, vertices, faces):
    faces = outward(vertices, faces, [0, 0, 0] if name != "pyramid.fbx" else [0, 0, 0.75])
    return {"name": name.split(".")[0] + "LightMesh" if name != "Cube.fbx" else "unitCubeMesh", "class": "Mesh", "id": IDS[name],
            "fields": {"m_Name": name.split(".")[0]},
            "geometry": {"vertices": vertices, "submeshes": [{"topology": 0, "indices": [i for t in faces for i in t]}]}}


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "data/minimal-app.json"
    with open(path) as f:
        data = json.load(f)
    v, f = icosahedron()
    meshes = [mesh("icosahedron.fbx", enclosing(v, f), f)]
    v2, f2 = subdivide(*subdivide(v, f))
    meshes.append(mesh("icosphere.fbx", enclosing(v2, f2), f2))
    pyramid = [[0, 0, 0], [-1, -1, 1], [1, -1, 1], [1, 1, 1], [-1, 1, 1]]
    meshes.append(mesh("pyramid.fbx", pyramid, [(0, 1, 2), (0, 2, 3), (0, 3, 4), (0, 4, 1), (1, 2, 3), (1, 3, 4)]))
    cube = [[x, y, z] for x in (-0.5, 0.5) for y in (-0.5, 0.5) for z in (-0.5, 0.5)]
    quads = [(0, 1, 3, 2), (4, 5, 7, 6), (0, 1, 5, 4), (2, 3, 7, 6), (0, 2, 6, 4), (1, 3, 7, 5)]
    meshes.append(mesh("Cube.fbx", cube, [t for a, b, c, d in quads for t in ((a, b, c), (a, c, d))]))
    for entry in data["files"]:
        if entry["path"] == "vivov default resources":
            names = {m["name"] for m in meshes}
            entry["objects"] = [o for o in entry["objects"] if o["name"] not in names] + meshes
    with open(path, "w") as f:
        f.write(json.dumps(data, indent=2) + "\n")


if __name__ == "__main__":
    main()

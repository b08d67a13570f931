#!/usr/bin/env python3
"""Writes the built-in default spot-light cookie "Soft.psd" into the built-in resources of a data
writer source (default data/minimal-app.json): a 32 x 32 alpha texture, fully lit at the centre and
falling off smoothly to 0 one texel inside the border, so that the clamped edge stays dark outside
the cone."""
import json
import math
import sys

SIZE = 32


def falloff(x, y):
    # Distance from the centre in units of the lit radius (half the texture less one texel).
    radius = SIZE / 2 - 1
    dx = x + 0.5 - SIZE / 2
    dy = y + 0.5 - SIZE / 2
    r = min(math.sqrt(dx * dx + dy * dy) / radius, 1.0)
    return int(round(255 * (1 - r * r) ** 2))


def cookie():
    pixels = [falloff(x, y) for y in range(SIZE) for x in range(SIZE)]
    return {"name": "softSpotCookie", "class": "Texture2D", "id": 10001,
            "fields": {"m_Name": "Soft", "m_Width": SIZE, "m_Height": SIZE, "m_TextureFormat": 1, "m_CompleteImageSize": SIZE * SIZE,
                       "m_MipCount": 1, "m_ImageCount": 1, "m_TextureDimension": 2,
                       "m_TextureSettings": {"m_FilterMode": 1, "m_WrapU": 1, "m_WrapV": 1, "m_WrapW": 1}, "image data": pixels}}


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "data/minimal-app.json"
    with open(path) as f:
        data = json.load(f)
    texture = cookie()
    for entry in data["files"]:
        if entry["path"] == "vivov default resources":
            entry["objects"] = [o for o in entry["objects"] if o["name"] != texture["name"]] + [texture]
    with open(path, "w") as f:
        f.write(json.dumps(data, indent=2) + "\n")


if __name__ == "__main__":
    main()

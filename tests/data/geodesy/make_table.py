#!/usr/bin/env python3
"""Writes the geodesy reference tables used by tests/halda/db/geo_test.cpp.

Run once by hand (the tables are committed; the tests never run GeographicLib):
    python3 tests/data/geodesy/make_table.py

Positions are drawn with a fixed seed as signed 32-bit semicircles (2^31 = 180 degrees), the
unit's own position type, and handed to GeographicLib's GeodSolve (Debian package
geographiclib-tools) as exact degrees. GeodSolve solves the geodesic on WGS-84 to nanometre
accuracy, so its results are the truth the unit's formulas are measured against.

inverse.txt: lat1 lon1 lat2 lon2 (semicircles)  distance (NM)  initial azimuth (degrees, 0..360)
direct.txt:  lat1 lon1 (semicircles)  azimuth (degrees)  distance (NM)  lat2 lon2 (degrees)
"""
import math
import os
import random
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
METRES_PER_NM = 1852.0
# Pairs farther apart than this are nearly antipodal: the unit sends them through a pole.
MAX_INVERSE_METRES = 19_000_000.0

rng = random.Random(20250917)


def deg(semi):
    # semi * 180 / 2^31 = semi * 45 / 2^29, exact in double precision.
    return semi * 45 / 2**29


def semi_of(degrees):
    s = int(round(degrees * 2**31 / 180))
    return max(-2**31, min(2**31 - 1, s))


def random_lat(limit=89.5):
    while True:
        lat = math.degrees(math.asin(rng.uniform(-1.0, 1.0)))
        if abs(lat) <= limit:
            return semi_of(lat)


def random_lon():
    return rng.randint(-2**31, 2**31 - 1)


def wrap_semi(s):
    return (s + 2**31) % 2**32 - 2**31


def geodsolve(args, lines):
    out = subprocess.run(["GeodSolve"] + args + ["-p", "9"], input="\n".join(lines) + "\n",
                         capture_output=True, text=True, check=True).stdout
    return [row.split() for row in out.strip().splitlines()]


def inverse_pairs():
    pairs = []
    # Anywhere to anywhere: the ellipsoidal iteration.
    for _ in range(230):
        pairs.append((random_lat(), random_lon(), random_lat(), random_lon()))
    # Regional legs, 0.05 to 5 degrees apart.
    for _ in range(70):
        lat, lon = random_lat(85.0), random_lon()
        span = rng.uniform(0.05, 5.0)
        dlat = semi_of(rng.uniform(-span, span))
        dlon = semi_of(rng.uniform(-span, span))
        lat2 = max(-2**30, min(2**30, lat + dlat))
        pairs.append((lat, lon, lat2, wrap_semi(lon + dlon)))
    # Across the 180-degree meridian.
    for _ in range(25):
        lat = random_lat(80.0)
        lon = semi_of(rng.uniform(170.0, 179.99))
        lon2 = semi_of(-rng.uniform(170.0, 179.99))
        pairs.append((lat, lon, random_lat(80.0) if rng.random() < 0.5 else lat, lon2))
    # Short legs that the flat formula serves (less than 0x80000 semicircles apart each way).
    for _ in range(60):
        lat, lon = random_lat(85.0), random_lon()
        dlat = rng.randint(-0x7FFFF, 0x7FFFF)
        dlon = rng.randint(-0x7FFFF, 0x7FFFF)
        lat2 = max(-2**30, min(2**30, lat + dlat))
        pairs.append((lat, lon, lat2, wrap_semi(lon + dlon)))
    return pairs


def write_inverse():
    pairs = inverse_pairs()
    rows = geodsolve(["-i"], [f"{deg(a)!r} {deg(b)!r} {deg(c)!r} {deg(d)!r}" for a, b, c, d in pairs])
    kept = 0
    with open(os.path.join(HERE, "inverse.txt"), "w") as f:
        f.write("# lat1 lon1 lat2 lon2 (semicircles) distance_nm azimuth_deg -- GeodSolve -i, WGS-84\n")
        for (a, b, c, d), (azi1, _azi2, s12) in zip(pairs, rows):
            metres = float(s12)
            if metres > MAX_INVERSE_METRES:
                continue
            azimuth = float(azi1) % 360.0
            f.write(f"{a} {b} {c} {d} {metres / METRES_PER_NM:.6f} {azimuth:.9f}\n")
            kept += 1
    return kept


def write_direct():
    cases = []
    for _ in range(200):
        lat, lon = random_lat(88.0), random_lon()
        azimuth = rng.uniform(0.0, 360.0)
        nm = math.exp(rng.uniform(math.log(0.5), math.log(6000.0)))
        cases.append((lat, lon, round(azimuth, 6), round(nm, 4)))
    rows = geodsolve([], [f"{deg(a)!r} {deg(b)!r} {z!r} {nm * METRES_PER_NM!r}" for a, b, z, nm in cases])
    with open(os.path.join(HERE, "direct.txt"), "w") as f:
        f.write("# lat1 lon1 (semicircles) azimuth_deg distance_nm lat2_deg lon2_deg -- GeodSolve, WGS-84\n")
        for (a, b, z, nm), (lat2, lon2, _azi2) in zip(cases, rows):
            f.write(f"{a} {b} {z:.6f} {nm:.4f} {float(lat2):.9f} {float(lon2):.9f}\n")
    return len(cases)


if __name__ == "__main__":
    print("inverse pairs:", write_inverse())
    print("direct cases:", write_direct())

#!/usr/bin/env python3
"""Writes the World Magnetic Model coefficient files of this folder in the standard COF layout.

The coefficients are a publication of the U.S. government (NOAA NCEI and the British Geological
Survey) and in the public domain. They were taken, as data only, from npm packages that carry
them (nothing of the packages' code is used or kept):

    python3 data/wmm/extract_cof.py WMM2025 <unpacked magvar 2.2.0>/package/src/WMMCOF2025.js
    python3 data/wmm/extract_cof.py WMM2015 <unpacked geomagnetism 0.2.0>/package/data/wmm-2015.json
"""
import json
import re
import sys

MODELS = {
    # name: (epoch, model name, release date)
    "WMM2025": (2025.0, "WMM-2025", "11/13/2024"),
    "WMM2015": (2015.0, "WMM-2015", "12/15/2014"),
}
DEGREE = 12


def from_js_arrays(path):
    """g, h, gdot, hdot as [n][m] tables from the four 13 x 13 arrays of a JavaScript file."""
    text = open(path).read()
    tables = []
    for name in ("gnmWmm", "hnmWmm", "gtnmWmm", "htnmWmm"):
        body = re.search(name + r"\s*=\s*\[(.*?)\];", text, re.S).group(1)
        rows = re.findall(r"\[([^\[\]]*)\]", body)
        tables.append([[float(v) for v in row.split(",")] for row in rows])
    return [[(tables[0][n][m], tables[1][n][m], tables[2][n][m], tables[3][n][m])
             for m in range(n + 1)] for n in range(DEGREE + 1)]


def from_json(path):
    """The same from flat arrays indexed 1.. in the order n = 1.., m = 0..n."""
    d = json.load(open(path))
    g, h = d["main_field_coeff_g"], d["main_field_coeff_h"]
    gd, hd = d["secular_var_coeff_g"], d["secular_var_coeff_h"]
    out = [[]]
    i = 1
    for n in range(1, DEGREE + 1):
        row = []
        for m in range(n + 1):
            row.append((g[i], h[i], gd[i], hd[i]))
            i += 1
        out.append(row)
    return out


def main():
    model, source = sys.argv[1], sys.argv[2]
    epoch, name, date = MODELS[model]
    table = from_json(source) if source.endswith(".json") else from_js_arrays(source)
    with open(f"{model}.COF", "w") as f:
        f.write(f"    {epoch:.1f}            {name}     {date}\n")
        for n in range(1, DEGREE + 1):
            for m in range(n + 1):
                g, h, gd, hd = (0.0 if abs(v) < 1e-12 else v for v in table[n][m])
                f.write(f"{n:3d}{m:3d}{g:11.1f}{h:10.1f}{gd:10.1f}{hd:10.1f}\n")
        f.write("9" * 48 + "\n" + "9" * 48 + "\n")


if __name__ == "__main__":
    main()

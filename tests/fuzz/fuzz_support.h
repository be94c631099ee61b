// What the fuzz targets of the receive paths and loaders share: the failure check and the writer of
// the seeds they make themselves.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

// Prints "TARGET: what" and aborts (libFuzzer keeps the input as a crash) when `ok` is false.
inline void fuzzCheck(bool ok, const char* target, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "%s: %s\n", target, what);
        std::abort();
    }
}

// Writes `bytes` as the seed file DIR/NAME.
inline void fuzzWriteSeed(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::ofstream(dir + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

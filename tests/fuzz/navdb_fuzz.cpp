// libFuzzer target: random images through the database's open and decode path.
//
// Each input is taken as an image. When its section table holds CRC records, their sums are made
// right first, so that the readers do not stop at the check and every walk and decoder runs on
// the damaged content: `navdb verify` (the start-up walk DbInit, then every region, index, cell
// run and record), then the decoders at keys read from the input's last bytes.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "db.h"
#include "db_unpk.h"
#include "navdb_verify.h"

namespace {

void fixCrcs(std::vector<uint8_t>& img)
{
    if (img.size() < kDbSectionSize) return;
    const uint32_t table = readLe32(&img[kDbSectionKeyOff]), length = readLe32(&img[kDbSectionLengthOff]);
    if (length >= kDbSectionTableLimit || table > img.size() || length > img.size() - table) return;
    for (uint32_t at = 0; at + kDbSectionSize <= length; at += kDbSectionSize) {
        const uint32_t pos = table + at;
        if (img[pos] == DBS_CRC) writeLe32(&img[pos + kDbSectionKeyOff], Crc32Update(0, img.data(), pos + 1));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FILE* sink = std::fopen("/dev/null", "w");
    std::vector<uint8_t> img(data, data + size);
    fixCrcs(img);
    if (img.empty()) img.push_back(0);
    navdbVerify(img.data(), img.size(), true, sink);   // installs the image and runs DbInit
    // Decoders at keys taken from the end of the input (any value, also outside the image).
    for (size_t i = 0; i + 4 <= img.size() && i < 64; i += 4) {
        DbKey k = readLe32(&img[img.size() - 4 - i]);
        WaypointSummary s{};
        GenUnpk(&k, &s);
        AirportInfo a{};
        AptUnpk(&k, &a);
        AirportDetail d{};
        AptUnpkDetail(&a, &d, kAptPartsAll);
        for (uint8_t r = 0; r < 16; ++r) {
            RunwayTexts t{};
            RwyText(&d, r, &t);
        }
        FrequencyInfo f{};
        FreqUnpk(&d, static_cast<uint8_t>(i), &f);
        AirspaceInfo asp{};
        AspUnpk(&k, &asp);
        CommFacilityInfo c{};
        CommUnpk(&k, &c);
        ProcLegList l{};
        ProcLegUnpk(k, &l, 1);
        ExpandSymbolText(reinterpret_cast<const uint8_t*>("AB\x01\x5B\xFE\xFF"), s.name, sizeof s.name);
    }
    DbSetImage(nullptr, 0);
    return 0;
}

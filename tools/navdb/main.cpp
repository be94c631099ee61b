// navdb: writes navigation database images from JSON sources and verifies them.
//
//   navdb build --out DIR --name NAME [--wmm COF] [--start YYYY-MM-DD] [--days N] SOURCE.json...
//   navdb verify [--list] IMAGE
//
// build writes DIR/NAME.bin and DIR/NAME.dat; without --start the effective window starts 14 days
// before today's host date and lasts --days (28) days, so a freshly built image is current.
// Nothing is written when a source cannot be represented; the error names the item. Data that can
// be written but is likely wrong (a course-to-fix leg without a length) is written with a warning
// on standard error that names the item.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hoststdio.h"
#include "navdb_build.h"
#include "navdb_verify.h"

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: navdb build --out DIR --name NAME [--wmm COF] [--start YYYY-MM-DD] [--days N] SOURCE.json...\n"
                 "       navdb verify [--list] IMAGE\n");
    return 2;
}

bool writeFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes)
{
    const std::filesystem::path tmp = p.string() + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, p, ec);
    return !ec;
}

NavdbDate dateOf(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

int build(int argc, char** argv)
{
    std::string out, name, start;
    int days = 28;
    NavdbBuildOptions o;
    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--out") out = value();
        else if (a == "--name") name = value();
        else if (a == "--wmm") o.wmmPath = value();
        else if (a == "--start") start = value();
        else if (a == "--days") days = std::atoi(value().c_str());
        else files.push_back(a);
    }
    if (out.empty() || name.empty() || files.empty() || days < 1) return usage();
    for (const std::string& f : files) {
        std::ifstream in(f);
        if (!in) {
            std::fprintf(stderr, "navdb: cannot read %s\n", f.c_str());
            return 1;
        }
        try {
            o.sources.push_back(nlohmann::json::parse(in));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "navdb: %s: %s\n", f.c_str(), e.what());
            return 1;
        }
    }
    std::tm first{};
    if (!start.empty()) {
        if (std::sscanf(start.c_str(), "%d-%d-%d", &first.tm_year, &first.tm_mon, &first.tm_mday) != 3) return usage();
        first.tm_year -= 1900;
        first.tm_mon -= 1;
        first.tm_hour = 12;
    } else {
        const std::time_t now = std::time(nullptr) - 14 * 86400;
        localtime_r(&now, &first);
        first.tm_hour = 12;
    }
    const std::time_t t0 = std::mktime(&first);
    const NavdbDate from = dateOf(t0), to = dateOf(t0 + static_cast<std::time_t>(days) * 86400);
    NavdbImage image;
    try {
        image = navdbBuild(o);
    } catch (const NavdbError& e) {
        std::fprintf(stderr, "navdb: error: %s (nothing written)\n", e.what());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "navdb: error: malformed source: %s (nothing written)\n", e.what());
        return 1;
    }
    for (const std::string& w : image.warnings) std::fprintf(stderr, "navdb: warning: %s\n", w.c_str());
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    const std::filesystem::path dir(out);
    if (!writeFile(dir / (name + ".bin"), image.bytes) || !writeFile(dir / (name + ".dat"), navdbDatHeader(from, to))) {
        std::fprintf(stderr, "navdb: cannot write into %s\n", out.c_str());
        return 1;
    }
    std::printf("navdb: %s/%s.bin, %zu bytes, effective %04d-%02d-%02d to %04d-%02d-%02d\n", out.c_str(), name.c_str(), image.bytes.size(),
                from.year, from.month, from.day, to.year, to.month, to.day);
    for (const std::string& n : image.notes) std::printf("  %s\n", n.c_str());
    return 0;
}

int verify(int argc, char** argv)
{
    bool list = false;
    std::string path;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--list") == 0) list = true;
        else path = argv[i];
    }
    if (path.empty()) return usage();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "navdb: cannot read %s\n", path.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return navdbVerify(bytes.data(), bytes.size(), list, stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    // Before anything opens a descriptor: nothing it opens may take the number of a closed standard one.
    if (!hostOpenClosedStandardDescriptors()) return 1;
    if (argc < 2) return usage();
    if (std::strcmp(argv[1], "build") == 0) return build(argc, argv);
    if (std::strcmp(argv[1], "verify") == 0) return verify(argc, argv);
    return usage();
}

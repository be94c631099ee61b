// Test images of the procedure module: the generator's image of tests/data/navdb/procedures.json
// (built once per test process), installed from a mutable copy so that a test may damage records
// in place or append raw leg records behind the image's end.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "db.h"
#include "db_unpk.h"
#include "exec_fixture.h"
#include "navdb_image.h"

inline const std::vector<uint8_t>& procTestImage()
{
    static const std::vector<uint8_t> image = [] {
        std::ifstream in(std::filesystem::path(QOR_SOURCE_DIR) / "tests/data/navdb/procedures.json");
        const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return navdbBuildImage(source);
    }();
    return image;
}

// Raw little-endian bytes of leg records and directories.
struct RawBytes {
    std::vector<uint8_t> b;
    RawBytes& u8(uint32_t v) { b.push_back(static_cast<uint8_t>(v)); return *this; }
    RawBytes& u16(uint32_t v) { return u8(v).u8(v >> 8); }
    RawBytes& u32(uint32_t v) { return u16(v).u16(v >> 16); }
};

class ProcImageTest : public ExecTest {
protected:
    std::vector<uint8_t> image;
    void SetUp() override
    {
        ExecTest::SetUp();
        image = procTestImage();
        ASSERT_FALSE(image.empty()) << "the generator builds tests/data/navdb/procedures.json";
        navdbInstall(image);
        ASSERT_EQ(g_dbValid, 1);
    }
    void TearDown() override
    {
        DbSetImage(nullptr, 0);
        ExecTest::TearDown();
    }
    // Appends raw bytes behind the image (outside what its CRC covers); their key.
    DbKey append(const RawBytes& raw)
    {
        const DbKey key = static_cast<DbKey>(image.size());
        image.insert(image.end(), raw.b.begin(), raw.b.end());
        navdbInstall(image);
        return key;
    }
    DbKey airport(const char* ident = "KPRC") { return navdbFindRecord(2, ident); }
};

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "halda.h"

namespace {

std::string recordAt(const std::string& text, const std::string& head)
{
    size_t at = text.find(head);
    if (at == std::string::npos) return {};
    size_t next = text.find('[', at + 1);
    return text.substr(at, next == std::string::npos ? std::string::npos : next - at);
}

struct Assigned {
    std::string text;
    std::string arincName;
};

Assigned assign(const uint8_t* serial, const uint8_t* arinc, char vokt = 0, bool taws = false)
{
    std::string text = kDeviceConfigPortsTemplate;
    char name[kArincRxNameSize] = {};
    PortAssignment in{serial, serial != nullptr, arinc, arinc != nullptr, vokt, taws};
    assignPortsInText(text.data(), in, name);
    EXPECT_EQ(text.size(), kDeviceConfigPortsLength) << "the assignment never changes the length";
    return {text, name};
}

TEST(HaldaPorts, ConfigurationTextsHaveTheirFixedLengths)
{
    EXPECT_EQ(std::strlen(kDeviceConfigStorage), kDeviceConfigStorageLength);
    EXPECT_EQ(std::strlen(kDeviceConfigPortsTemplate), kDeviceConfigPortsLength);
    EXPECT_EQ(recordAt(kDeviceConfigPortsTemplate, "[COM1RX]"), "[COM1RX]:SER         Port=1,  Baud=9600,   IOAddr=0x3f8, IRQ=4");
}

TEST(HaldaPorts, SerialFunctionsAndBaudCodes)
{
    struct Case {
        const char* name;
        uint8_t function, baud;
        const char* record;
    } cases[] = {
        {"VN47 at 38400", 1, 7, "[VN47]:SER           Port=1,  Baud=38400,  IOAddr=0x3f8, IRQ=4"},
        {"beyond the table changes nothing", 4, 7, "[COM1RX]:SER         Port=1,  Baud=9600,   IOAddr=0x3f8, IRQ=4"},
        {"function 0 changes nothing", 0, 9, "[COM1RX]:SER         Port=1,  Baud=9600,   IOAddr=0x3f8, IRQ=4"},
        {"unknown baud code keeps the baud", 3, 12, "[MAPZDR1]:SER        Port=1,  Baud=9600,   IOAddr=0x3f8, IRQ=4"},
    };
    for (const Case& c : cases) {
        uint8_t serial[32] = {};
        serial[0] = c.function;
        serial[1] = c.baud;
        Assigned a = assign(serial, nullptr);
        std::string head = c.function >= 1 && c.function <= 3 ? std::string(c.record).substr(0, std::string(c.record).find(']') + 1)
                                                             : "[COM1RX]";
        EXPECT_EQ(recordAt(a.text, head), c.record) << c.name;
    }
}

TEST(HaldaPorts, ArincReceiveNameAndCommandInterfaceAndTaws)
{
    uint8_t arinc[20] = {};
    EXPECT_EQ(assign(nullptr, arinc).arincName, "NotUsed");
    arinc[0] = 1;
    arinc[1] = 2;
    arinc[7] = 1;
    arinc[8] = 2;
    arinc[9] = 3;
    Assigned a = assign(nullptr, arinc);
    EXPECT_EQ(a.arincName, "ADC");
    EXPECT_EQ(recordAt(a.text, "[ADC]"), "[ADC]:A429_RX0           Port=0, Speed=Hi");
    EXPECT_EQ(recordAt(a.text, "[EFIS429_TX2]"), "[EFIS429_TX2]:A429_TX1   Port=1, Speed=Hi, SDI=3");

    Assigned v = assign(nullptr, nullptr, '2', true);
    EXPECT_EQ(recordAt(v.text, "[VOKTInterface]"), "[VOKTInterface]:SER  Port=2,  Baud=38400,  IOAddr=0x2f8, IRQ=3");
    EXPECT_EQ(recordAt(v.text, "[NotUsed]"), "[NotUsed]:SER        Port=2,  Baud=38400,  IOAddr=0x2f8, IRQ=3");
    EXPECT_EQ(recordAt(v.text, "[TAWS_TX]"), "[TAWS_TX]:A429_TX1       Port=1, Speed=Lo, SDI=0");
}

TEST(Halda, DegToRadUsesTheUnitsRoundedFactor)
{
    EXPECT_EQ(static_cast<float>(DegToRad(180.0)), 3.14159274f);
    EXPECT_NE(DegToRad(180.0), 3.141592653589793);
}

}  // namespace

#include "e2registry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "E2Prom.h"
#include "exec_fixture.h"
#include "fifo_hang_guard.h"
#include "file_access.h"
#include "store_fixture.h"
#include "le_bytes.h"
#include "msg.h"
#include "processes_at_once.h"

namespace {

std::vector<uint8_t> floatBytes(float f)
{
    std::vector<uint8_t> bytes(4);
    writeLeFloat(bytes.data(), f);
    return bytes;
}

std::vector<uint8_t> textItem(const char* text, size_t size)
{
    std::vector<uint8_t> bytes(size, 0);
    std::memcpy(bytes.data(), text, std::min(size, std::strlen(text)));
    return bytes;
}

// What a load of the squawk and a save of the boot mode (1) through the backing give.
struct LoadAndSave {
    uint16_t squawk = 0;
    int32_t saved = -1;
};
LoadAndSave loadSquawkAndSaveBootMode()
{
    std::vector<uint8_t> squawk(kE2ItemSizes[E2_XPDR_SQUAWK]);
    registrySettingsBacking().loadItem(E2_XPDR_SQUAWK, squawk.data(), static_cast<uint16_t>(squawk.size()));
    const uint8_t bootMode = 1;
    return {readLe16(squawk.data()), registrySettingsBacking().saveItem(E2_BOOT_MODE, &bootMode, 1)};
}

// Every test runs the real QSettings on a configuration directory of its own.
class RegistryBackingTest : public ExecTest {
protected:
    void SetUp() override
    {
        ExecTest::SetUp();
        ASSERT_TRUE(configDir.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configDir.path()));
        iniPath = configDir.path() + "/VEMAR/QORSimulator.ini";
        hadTmpdir_ = qEnvironmentVariableIsSet("TMPDIR");
        tmpdir_ = qgetenv("TMPDIR");
    }
    void TearDown() override
    {
        E2PromSetBacking(nullptr);
        setSettingsCopyFolders({});
        setSettingsFolderStep({});
        if (hadTmpdir_) {
            qputenv("TMPDIR", tmpdir_);
        } else {
            qunsetenv("TMPDIR");
        }
        ExecTest::TearDown();
    }
    void powerOn()
    {
        powerOnStore(&registrySettingsBacking());
    }
    void writeIni(const char* text)
    {
        ASSERT_TRUE(QDir().mkpath(configDir.path() + "/VEMAR"));
        QFile f(iniPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    std::string iniText()
    {
        QFile f(iniPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }

    QTemporaryDir configDir;
    QString iniPath;

private:
    bool hadTmpdir_ = false;
    QByteArray tmpdir_;
};

TEST_F(RegistryBackingTest, AnEmptyRegistryLoadsTheRegistryDefaults)
{
    powerOn();
    EXPECT_EQ(readLe32(readStoreItem(E2_BARO_CORR).data()), 2992u);
    EXPECT_EQ(readLe16(readStoreItem(E2_GS_THRESHOLD).data()), 60);
    EXPECT_EQ(readLe16(readStoreItem(E2_MODEL_ID).data()), 128);
    EXPECT_EQ(readLe16(readStoreItem(E2_XPDR_SQUAWK).data()), 1200);
    EXPECT_EQ(readStoreItem(E2_OWNERS_NAME), std::vector<uint8_t>(40, ' '));
    EXPECT_EQ(readStoreItem(E2_SERIAL_NUMBER), std::vector<uint8_t>(10, ' '));
    EXPECT_EQ(readStoreItem(E2_ALT_INPUT_ENABLE)[0], 0) << "no registry form: not its store default 1";
    EXPECT_EQ(readStoreItem(E2_RESERVED_57)[0], 0);
    EXPECT_EQ(readLe16(readStoreItem(E2_COM_RECENT).data() + 2), 17972);
    EXPECT_EQ(readLeS32(readStoreItem(E2_NRST_RWY_LIMITS).data() + 4), 1);

    std::vector<uint8_t> map = readStoreItem(E2_MAP_DISPLAY_STATE);
    for (int m = 0; m < 4; ++m) {
        EXPECT_EQ(readLeS32(map.data() + 12 * m), 600000) << "map " << m;
        EXPECT_EQ(readLe32(map.data() + 12 * m + 4), 0x0E050555u) << "map " << m;
        EXPECT_EQ(readLeS32(map.data() + 12 * m + 8), 0) << "map " << m;
    }
    std::vector<uint8_t> sys = readStoreItem(E2_SYSMODE);
    EXPECT_FLOAT_EQ(readLeFloat(sys.data()), 29.92f);
    EXPECT_EQ(readLeS16(sys.data() + 25), 640);
    EXPECT_EQ(sys[5], 1) << "automatic variation, as the store default";
    EXPECT_FLOAT_EQ(readLeFloat(sys.data() + 27), 0.0f);

    for (int32_t n = 0; n < kE2ItemCount; ++n) EXPECT_EQ(E2PromDescriptor(n).status, 0) << "item " << n;
    EXPECT_FALSE(E2PromAlertRaised(MSG_CONFIG_FAILURE));
    EXPECT_FALSE(E2PromAlertRaised(MSG_CONFIG_ERROR));
}

TEST_F(RegistryBackingTest, ItemsRoundTripThroughTheIniFile)
{
    powerOn();
    uint8_t bootMode = 2;
    E2PromWrite(&bootMode, E2_BOOT_MODE);
    std::vector<uint8_t> serial = textItem("123", 10);
    E2PromWrite(serial.data(), E2_SERIAL_NUMBER);
    std::vector<uint8_t> owner = textItem("  Smith, John                          ", 40);   // blanks kept
    E2PromWrite(owner.data(), E2_OWNERS_NAME);

    std::vector<uint8_t> sys = readStoreItem(E2_SYSMODE);
    writeLeFloat(sys.data(), 29.97f);
    writeLeS16(sys.data() + 6, -5);              // manual variation 5 degrees east
    writeLeFloat(sys.data() + 12, 52.75f);       // fuel full: a whole number and its exact value
    writeLeFloat(sys.data() + 27, 1.3f);         // minimum brightness
    sys[40] = 0x77;                              // not kept
    E2PromWrite(sys.data(), E2_SYSMODE);

    std::vector<uint8_t> map = readStoreItem(E2_MAP_DISPLAY_STATE);
    writeLeS32(map.data() + 12, 123456);
    writeLe32(map.data() + 16, 0x1F0A0003u | (1u << 29));   // bits 29-31 are not kept
    E2PromWrite(map.data(), E2_MAP_DISPLAY_STATE);

    std::vector<uint8_t> trip = {0x2C, 0x01, 59, 7, 0, 0, 0, 0};   // 300:59:07
    writeLeFloat(trip.data() + 4, 1234.56789f);                      // kept with its fraction
    E2PromWrite(trip.data(), E2_TIMERS);
    std::vector<uint8_t> runway(12, 0);   // any surface, no lighting, 4500 ft: the pilot's limits
    writeLeS32(runway.data(), 2);
    writeLeS32(runway.data() + 8, 4500);
    E2PromWrite(runway.data(), E2_NRST_RWY_LIMITS);
    E2PromStore();

    std::string ini = iniText();
    for (const char* line : {"[Settings]", "BOOT_MODE=2", "SysModeTypebaro=2997", "SysModeTypemagvar=-5",
                             "SysModeTypefuel_full=52", "MAP1TrackHistoryLength=123456", "MAP1RangeIndex=31",
                             "MAP1AirportsDisplayState=3", "MAP1InvertDisplayState=1", "SERIAL_NUMBER=123",
                             "TIMERSTripHours=300", "TIMERSTripMinutes=59", "TIMERSTripSeconds=7",
                             "NRST_RWY_SURFACE=2", "NRST_RWY_LIGHTING=0", "NRST_RWY_MIN_LENGTH=4500"}) {
        EXPECT_NE(ini.find(line), std::string::npos) << line << "\n" << ini;
    }
    EXPECT_EQ(ini.find("MAP1NavDataDisplayState"), std::string::npos) << "a field left as it was read\n" << ini;

    powerOn();   // the next run
    EXPECT_EQ(readStoreItem(E2_BOOT_MODE)[0], 2);
    EXPECT_EQ(readStoreItem(E2_SERIAL_NUMBER), serial);
    EXPECT_EQ(readStoreItem(E2_OWNERS_NAME), owner);
    std::vector<uint8_t> sysAgain = readStoreItem(E2_SYSMODE);
    EXPECT_FLOAT_EQ(readLeFloat(sysAgain.data()), 29.97f);
    EXPECT_EQ(readLeS16(sysAgain.data() + 6), -5);
    EXPECT_EQ(readLeFloat(sysAgain.data() + 12), 52.75f) << "the fraction is kept";
    EXPECT_EQ(readLeFloat(sysAgain.data() + 27), 1.3f);
    EXPECT_EQ(sysAgain[40], 0);
    std::vector<uint8_t> mapAgain = readStoreItem(E2_MAP_DISPLAY_STATE);
    EXPECT_EQ(readLeS32(mapAgain.data() + 12), 123456);
    EXPECT_EQ(readLe32(mapAgain.data() + 16), 0x1F0A0003u);
    EXPECT_EQ(readLe32(mapAgain.data() + 4), 0x0E050555u) << "map 0 unchanged";
    EXPECT_EQ(readStoreItem(E2_TIMERS), trip) << "the trip survives the power cycle, distance and all";
    EXPECT_EQ(readStoreItem(E2_NRST_RWY_LIMITS), runway) << "the runway limits outlive the power-off";
}

TEST_F(RegistryBackingTest, RadioFrequenciesAndAudioLevelsOutliveThePowerOff)
{
    powerOn();
    EXPECT_EQ(readStoreItem(E2_AUDIO_LEVELS), std::vector<uint8_t>(4, 0));
    std::vector<uint8_t> levels = {10, 128, 0, 255};   // AMA, COM volume, sidetone, VOR
    E2PromWrite(levels.data(), E2_AUDIO_LEVELS);
    std::vector<uint8_t> com = readStoreItem(E2_COM_RECENT);
    writeLe16(com.data(), 0x4B4C);   // 123.700 first, the defaults after it
    E2PromWrite(com.data(), E2_COM_RECENT);
    std::vector<uint8_t> nav = readStoreItem(E2_NAV_RECENT);
    writeLe16(nav.data() + 14, 0x1234);
    E2PromWrite(nav.data(), E2_NAV_RECENT);
    E2PromStore();
    const std::string ini = iniText();
    // A list is written whole, the channels left as they were read with the one changed.
    for (const char* line : {"COM_RECENT0=19276", "COM_RECENT1=17972", "NAV_RECENT7=4660", "NAV_RECENT0=15408"})
        EXPECT_NE(ini.find(line), std::string::npos) << line << "\n" << ini;
    EXPECT_EQ(ini.find("XPDR_SQUAWK"), std::string::npos) << "an item not changed is not written\n" << ini;

    powerOn();   // the next run
    EXPECT_EQ(readStoreItem(E2_AUDIO_LEVELS), levels);
    EXPECT_EQ(readStoreItem(E2_COM_RECENT), com);
    EXPECT_EQ(readStoreItem(E2_NAV_RECENT), nav);
}

TEST_F(RegistryBackingTest, BadValuesLoadAsTheirDefaults)
{
    writeIni("[Settings]\n"
             "BOOT_MODE=abc\n"
             "MODEL_ID=\n"
             "GS_THRESHOLD=12x\n"
             "BARO_CORR=99999999999\n"
             "XPDR_SQUAWK=-\n"
             "CDI_CAL=1, 2\n"
             "POWERUP_COUNT=-1\n"
             "SysModeTypebaro=high\n"
             "SysModeTypevfr_squawk=1.5\n"
             "SysModeTypemagvar=-5\n"
             "MAP1RangeIndex=40\n"
             "MAP0TrackHistoryLength=oops\n"
             "MAP2VORsDisplayState=7\n"
             "TIMERSTripHours=-3\n"
             "TIMERSTripMinutes=60\n"
             "TIMERSTripSeconds=12\n"
             "TIMERSTripDistance=nan\n"
             "SERIAL_NUMBER=123\n"
             "OWNERS_NAME=Smith, John\n");
    powerOn();

    struct Case {
        const char* what;
        int32_t item;
        size_t offset;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"not a number", E2_BOOT_MODE, 0, {0}},
        {"empty", E2_MODEL_ID, 0, {128, 0}},
        {"trailing letters", E2_GS_THRESHOLD, 0, {60, 0}},
        {"beyond 32 bits", E2_BARO_CORR, 0, {0xB0, 0x0B, 0, 0}},
        {"a sign alone", E2_XPDR_SQUAWK, 0, {0xB0, 0x04}},
        {"a list", E2_CDI_CAL, 0, {0}},
        {"negative: two's complement", E2_POWERUP_COUNT, 0, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"baro not a number", E2_SYSMODE, 0, floatBytes(29.92f)},
        {"squawk with a fraction", E2_SYSMODE, 25, {0x80, 0x02}},           // 640
        {"negative variation", E2_SYSMODE, 6, {0xFB, 0xFF}},
        {"range index masked to 5 bits", E2_MAP_DISPLAY_STATE, 12 + 7, {8}},
        {"track history length", E2_MAP_DISPLAY_STATE, 0, {0xC0, 0x27, 0x09, 0x00}},   // 600000
        {"display state masked to 2 bits", E2_MAP_DISPLAY_STATE, 24 + 4, {0x5D}},
        {"trip hours below 0", E2_TIMERS, 0, {0, 0}},
        {"trip minutes above 59", E2_TIMERS, 2, {0}},
        {"trip seconds kept", E2_TIMERS, 3, {12}},
        {"trip distance not a number", E2_TIMERS, 4, floatBytes(0.0f)},
        {"short serial number", E2_SERIAL_NUMBER, 0, {'1', '2', '3', 0, 0, 0, 0, 0, 0, 0}},
        {"owner's name with a comma", E2_OWNERS_NAME, 0, {'S', 'm', 'i', 't', 'h', ',', ' ', 'J', 'o', 'h', 'n', 0}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> item = readStoreItem(c.item);
        ASSERT_LE(c.offset + c.bytes.size(), item.size()) << c.what;
        std::vector<uint8_t> got(item.begin() + static_cast<long>(c.offset),
                                 item.begin() + static_cast<long>(c.offset + c.bytes.size()));
        EXPECT_EQ(got, c.bytes) << c.what;
    }
}

// The exact value counts only while it still agrees with the whole number beside it: a whole
// number changed by hand (or a settings file without exact values) wins.
TEST_F(RegistryBackingTest, TheExactValuesOfTheSystemModeFloatsYieldToAChangedWholeNumber)
{
    writeIni("[Settings]\n"
             "SysModeTypefuel_full=60\nSysModeTypefuel_fullExact=52.75\n"
             "SysModeTypefuel_reserve=7\nSysModeTypefuel_reserveExact=7.5\n"
             "SysModeTypemin_bright=2\n"
             "SysModeTypebaro=3012\nSysModeTypebaroExact=30.1234\n"
             "SysModeTypemin_brightExact=nonsense\n");
    powerOn();
    std::vector<uint8_t> sys = readStoreItem(E2_SYSMODE);
    EXPECT_EQ(readLeFloat(sys.data() + 12), 60.0f) << "whole number changed by hand";
    EXPECT_EQ(readLeFloat(sys.data() + 16), 7.5f);
    EXPECT_EQ(readLeFloat(sys.data() + 27), 2.0f) << "an exact value that is no number";
    EXPECT_EQ(readLeFloat(sys.data()), 30.1234f) << "rounds to the hundredths stored";
}

// Floats kept in the file as text come back bit for bit, also those whose shortest decimal form
// needs nine significant digits (eight would read back as the float beside them).
TEST_F(RegistryBackingTest, AFloatWhoseTextNeedsNineDigitsComesBackTheSame)
{
    struct Case {
        const char* name;
        int32_t item;
        size_t offset;
        float value;
    } const cases[] = {
        {"SysModeTypefuel_fullExact", E2_SYSMODE, 12, 12.2500105f},
        {"SysModeTypefuel_reserveExact", E2_SYSMODE, 16, 10.5000105f},
        {"SysModeTypemin_brightExact", E2_SYSMODE, 27, 15.0000105f},
        {"TIMERSTripDistance", E2_TIMERS, 4, 1000.00006f},
    };
    for (const Case& c : cases) {
        char eight[32];
        std::snprintf(eight, sizeof eight, "%.8g", static_cast<double>(c.value));
        ASSERT_NE(std::strtof(eight, nullptr), c.value) << c.name << ": eight digits would not do";
    }
    powerOn();
    for (const Case& c : cases) {
        std::vector<uint8_t> item = readStoreItem(c.item);
        writeLeFloat(item.data() + c.offset, c.value);
        E2PromWrite(item.data(), c.item);
    }
    E2PromStore();
    const std::string ini = iniText();
    powerOn();   // the next run
    for (const Case& c : cases) {
        const float back = readLeFloat(readStoreItem(c.item).data() + c.offset);
        uint32_t wantBits = 0;
        uint32_t backBits = 0;
        std::memcpy(&wantBits, &c.value, 4);
        std::memcpy(&backBits, &back, 4);
        EXPECT_EQ(backBits, wantBits) << c.name << ": " << back << "\n" << ini;
    }
}

// A quantity ends with its last value: a field written after a float of the system mode (the
// pressure units after the altimeter setting, the low-fuel level after the fuel reserve) is a value of
// its own, so a change of it alone does not write the float beside it over what another program
// saved meanwhile.
TEST_F(RegistryBackingTest, AFieldAfterAFloatIsAValueOfItsOwn)
{
    writeIni("[Settings]\n"
             "SysModeTypebaro=2992\nSysModeTypebaroExact=29.92\n"
             "SysModeTypefuel_reserve=7\nSysModeTypefuel_reserveExact=7.5\n");
    powerOn();
    // Another simulator saves its altimeter setting and fuel reserve.
    writeIni("[Settings]\n"
             "SysModeTypebaro=3001\nSysModeTypebaroExact=30.01\n"
             "SysModeTypefuel_reserve=9\nSysModeTypefuel_reserveExact=9.25\n");
    std::vector<uint8_t> sys = readStoreItem(E2_SYSMODE);
    sys[4] = 1;                    // pressure units
    writeLeS16(sys.data() + 20, 5);   // low-fuel level
    E2PromWrite(sys.data(), E2_SYSMODE);
    E2PromStore();
    const std::string ini = iniText();
    for (const char* line : {"SysModeTypebaro=3001", "SysModeTypebaroExact=30.01", "SysModeTypefuel_reserve=9",
                             "SysModeTypefuel_reserveExact=9.25", "SysModeTypepressure_units=1",
                             "SysModeTypefuel_low=5"}) {
        EXPECT_NE(ini.find(line), std::string::npos) << line << "\n" << ini;
    }
}

TEST_F(RegistryBackingTest, ASettingsFileThatCannotBeWrittenFailsTheSave)
{
    powerOn();
    ASSERT_TRUE(QDir().mkpath(iniPath));   // a directory where the file belongs
    uint8_t bootMode = 1;
    EXPECT_EQ(E2PromWrite(&bootMode, E2_BOOT_MODE), 1);
    EXPECT_EQ(readStoreItem(E2_BOOT_MODE)[0], 1) << "the cache keeps the value";

    std::vector<uint8_t> squawk = {0x34, 0x12};
    E2PromWrite(squawk.data(), E2_XPDR_SQUAWK);
    E2PromStore();
    EXPECT_EQ(E2PromDescriptor(E2_XPDR_SQUAWK).dirty, 1) << "kept dirty for the next store";
    ASSERT_TRUE(QDir(iniPath).removeRecursively());
    E2PromStore();
    EXPECT_EQ(E2PromDescriptor(E2_XPDR_SQUAWK).dirty, 0);
    EXPECT_NE(iniText().find("XPDR_SQUAWK=4660"), std::string::npos);
}

// A settings file far larger than any the unit writes (sparse, so that it costs the test no disk)
// is not read: the values load as their defaults, a save fails and leaves it as it was, and one
// line on standard error names it and why, however many values were asked for.
TEST_F(RegistryBackingTest, AnOversizedSettingsFileIsNeitherReadNorSavedOver)
{
    writeIni("[Settings]\nXPDR_SQUAWK=1234\n");
    const qint64 size = kSettingsFileMaxBytes + 1;
    ASSERT_EQ(::truncate(QFile::encodeName(iniPath).constData(), size), 0);
    ::testing::internal::CaptureStderr();
    powerOn();
    const uint16_t squawk = readLe16(readStoreItem(E2_XPDR_SQUAWK).data());
    uint8_t bootMode = 1;
    const int32_t saved = E2PromWrite(&bootMode, E2_BOOT_MODE);
    const std::string errors = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(squawk, 1200) << "the default, not the file's value";
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(QFileInfo(iniPath).size(), size);
    const std::string path = iniPath.toStdString();
    const size_t at = errors.find(path);
    ASSERT_NE(at, std::string::npos) << errors;
    EXPECT_EQ(errors.find(path, at + 1), std::string::npos) << "told once: " << errors;
    EXPECT_NE(errors.find("larger than 1048576 bytes"), std::string::npos) << errors;
}

// A FIFO under any name the settings could be looked for under: the user's settings file, the
// organisation's file beside it, or either of them in a system-wide configuration folder
// (XDG_CONFIG_DIRS). None is opened (its open would wait for a writer for good, and the power-on
// with it): the values load as their defaults, and a save fails only when the FIFO stands in
// place of the settings file itself.
struct SettingsFifoCase {
    const char* name;
    const char* fifo;   // below the test's configuration folder
    bool saves;
};

void PrintTo(const SettingsFifoCase& c, std::ostream* os) { *os << c.name; }

class SettingsFifoTest : public RegistryBackingTest, public ::testing::WithParamInterface<SettingsFifoCase> {
protected:
    void TearDown() override
    {
        qunsetenv("XDG_CONFIG_DIRS");
        RegistryBackingTest::TearDown();
    }
};

TEST_P(SettingsFifoTest, ASettingsFileThatIsNoRegularFileIsNeverOpened)
{
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(configDir.path() + "/system"));
    const QString fifo = configDir.path() + '/' + GetParam().fifo;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(fifo).absolutePath()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    std::vector<uint8_t> squawk(kE2ItemSizes[E2_XPDR_SQUAWK]);
    int32_t saved = -1;
    EXPECT_TRUE(returnsWithoutWaitingOnFifos("the settings' load and save", {fifo.toStdString()}, [&] {
        registrySettingsBacking().loadItem(E2_XPDR_SQUAWK, squawk.data(), static_cast<uint16_t>(squawk.size()));
        const uint8_t bootMode = 1;
        saved = registrySettingsBacking().saveItem(E2_BOOT_MODE, &bootMode, 1);
    }));
    EXPECT_EQ(readLe16(squawk.data()), 1200);
    EXPECT_EQ(saved, GetParam().saves ? 0 : 1);
}

const SettingsFifoCase kSettingsFifoCases[] = {
    {"UserFile", "VEMAR/QORSimulator.ini", false},
    {"UserOrganisationFile", "VEMAR.ini", true},
    {"SystemFile", "system/VEMAR/QORSimulator.ini", true},
    {"SystemOrganisationFile", "system/VEMAR.ini", true},
};
INSTANTIATE_TEST_SUITE_P(Settings, SettingsFifoTest, ::testing::ValuesIn(kSettingsFifoCases),
                         [](const ::testing::TestParamInfo<SettingsFifoCase>& info) { return info.param.name; });


// The kind of file at a name, without following a link at it: 'l' a link, 'p' a FIFO, 'd' a
// folder, 'f' a regular file, '-' nothing.
char kindAt(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return '-';
    if (S_ISLNK(st.st_mode)) return 'l';
    if (S_ISFIFO(st.st_mode)) return 'p';
    if (S_ISDIR(st.st_mode)) return 'd';
    return S_ISREG(st.st_mode) ? 'f' : '?';
}

// Whatever stands beside the settings file under the name "QORSimulator.ini.lock" is never looked
// at: neither the load nor a save waits on it, the save is made, and it is left as it was (a
// folder older than a lock's stale time, a FIFO, a link to a device, an immutable file).
struct LockNameCase {
    const char* name;
    char kind;   // 'p' FIFO, 'd' old folder, 'l' link to /dev/null, 'i' immutable file
};

void PrintTo(const LockNameCase& c, std::ostream* os) { *os << c.name; }

class SettingsLockNameTest : public RegistryBackingTest, public ::testing::WithParamInterface<LockNameCase> {
protected:
    void TearDown() override
    {
        if (GetParam().kind == 'i') setImmutable(lockPath().toStdString(), false);
        RegistryBackingTest::TearDown();
    }
    QString lockPath() const { return iniPath + ".lock"; }
};

TEST_P(SettingsLockNameTest, NothingAtTheLockNameStallsTheLoadOrTheSave)
{
    writeIni("[Settings]\nXPDR_SQUAWK=1234\n");
    const QByteArray lock = QFile::encodeName(lockPath());
    std::vector<std::string> fifos;
    char kind = GetParam().kind;
    switch (kind) {
    case 'p':
        ASSERT_EQ(::mkfifo(lock.constData(), 0644), 0);
        fifos.push_back(lock.toStdString());
        break;
    case 'd':
        ASSERT_EQ(::mkdir(lock.constData(), 0755), 0);
        ASSERT_TRUE(setModifiedTime(lock.toStdString(), std::time(nullptr) - 3600));
        break;
    case 'l':
        ASSERT_EQ(::symlink("/dev/null", lock.constData()), 0);
        break;
    case 'i': {
        const int fd = ::open(lock.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
        if (!setImmutable(lock.toStdString(), true))
            GTEST_SKIP() << "the file system or the rights allow no immutable file";
        kind = 'f';
        break;
    }
    default: FAIL() << "no such case";
    }
    std::vector<uint8_t> squawk(kE2ItemSizes[E2_XPDR_SQUAWK]);
    int32_t saved = -1;
    EXPECT_TRUE(returnsWithoutWaitingOnFifos("the settings' load and save", fifos, [&] {
        registrySettingsBacking().loadItem(E2_XPDR_SQUAWK, squawk.data(), static_cast<uint16_t>(squawk.size()));
        const uint8_t bootMode = 1;
        saved = registrySettingsBacking().saveItem(E2_BOOT_MODE, &bootMode, 1);
    }));
    EXPECT_EQ(readLe16(squawk.data()), 1234);
    EXPECT_EQ(saved, 0);
    const std::string ini = iniText();
    EXPECT_NE(ini.find("BOOT_MODE=1"), std::string::npos) << ini;
    EXPECT_NE(ini.find("XPDR_SQUAWK=1234"), std::string::npos) << ini;
    EXPECT_EQ(kindAt(lockPath()), kind) << "left as it was";
}

const LockNameCase kLockNameCases[] = {
    {"Fifo", 'p'},
    {"OldFolder", 'd'},
    {"DeviceLink", 'l'},
    {"ImmutableFile", 'i'},
};
INSTANTIATE_TEST_SUITE_P(Settings, SettingsLockNameTest, ::testing::ValuesIn(kLockNameCases),
                         [](const ::testing::TestParamInfo<LockNameCase>& info) { return info.param.name; });

// A settings file that is there but cannot be read (a link to itself, a file or a folder on the way
// the user may not read or search) is refused as one that is no regular file: the values load as
// their defaults, a save fails and leaves it as it was, and one line on standard error names it
// and why, however many loads and saves are made. The loads and saves run as a user without root's
// rights (root reads every file).
struct UnreadableCase {
    const char* name;
    char what;   // 'l' link loop, 'f' file without read permission, 'd' folder without search permission
};

void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

class SettingsUnreadableTest : public RegistryBackingTest, public ::testing::WithParamInterface<UnreadableCase> {
protected:
    void TearDown() override
    {
        ::chmod(QFile::encodeName(configDir.path() + "/VEMAR").constData(), 0755);
        RegistryBackingTest::TearDown();
    }
};

TEST_P(SettingsUnreadableTest, ASettingsFileThatCannotBeReadIsNeitherUsedNorSavedOver)
{
    const QByteArray ini = QFile::encodeName(iniPath);
    const QByteArray folder = QFile::encodeName(configDir.path() + "/VEMAR");
    char kind = 'f';
    switch (GetParam().what) {
    case 'l':
        ASSERT_TRUE(QDir().mkpath(configDir.path() + "/VEMAR"));
        ASSERT_EQ(::symlink("QORSimulator.ini", ini.constData()), 0);
        kind = 'l';
        break;
    case 'f':
        writeIni("[Settings]\nXPDR_SQUAWK=1234\n");
        ASSERT_EQ(::chmod(ini.constData(), 0), 0);
        break;
    case 'd':
        writeIni("[Settings]\nXPDR_SQUAWK=1234\n");
        ASSERT_EQ(::chmod(folder.constData(), 0600), 0);
        break;
    default: FAIL() << "no such case";
    }
    ASSERT_EQ(::chmod(QFile::encodeName(configDir.path()).constData(), 0755), 0);
    bool readable = false;
    std::vector<uint8_t> squawk(kE2ItemSizes[E2_XPDR_SQUAWK]);
    int32_t saved = -1;
    int32_t savedAgain = -1;
    ::testing::internal::CaptureStderr();
    runAsUnprivilegedUser([&] {
        const int fd = ::open(ini.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        readable = fd >= 0 && GetParam().what != 'l';
        if (fd >= 0) ::close(fd);
        if (readable) return;
        registrySettingsBacking().loadItem(E2_XPDR_SQUAWK, squawk.data(), static_cast<uint16_t>(squawk.size()));
        const uint8_t bootMode = 1;
        saved = registrySettingsBacking().saveItem(E2_BOOT_MODE, &bootMode, 1);
        savedAgain = registrySettingsBacking().saveItem(E2_BOOT_MODE, &bootMode, 1);
    });
    const std::string errors = ::testing::internal::GetCapturedStderr();
    if (readable) GTEST_SKIP() << "this test runs with the right to read any file";
    ::chmod(folder.constData(), 0755);

    EXPECT_EQ(readLe16(squawk.data()), 1200) << "the default";
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(savedAgain, 1);
    EXPECT_EQ(kindAt(iniPath), kind) << "left as it was";
    if (kind == 'f') {
        ::chmod(ini.constData(), 0644);
        EXPECT_EQ(iniText(), "[Settings]\nXPDR_SQUAWK=1234\n");
    }
    const std::string path = iniPath.toStdString();
    const size_t at = errors.find(path);
    ASSERT_NE(at, std::string::npos) << errors;
    EXPECT_EQ(errors.find(path, at + 1), std::string::npos) << "told once: " << errors;
    EXPECT_NE(errors.find("cannot be read"), std::string::npos) << errors;
}

const UnreadableCase kUnreadableCases[] = {
    {"LinkLoop", 'l'},
    {"FileNotReadable", 'f'},
    {"FolderNotSearchable", 'd'},
};
INSTANTIATE_TEST_SUITE_P(Settings, SettingsUnreadableTest, ::testing::ValuesIn(kUnreadableCases),
                         [](const ::testing::TestParamInfo<UnreadableCase>& info) { return info.param.name; });

// A settings file that is a symbolic link to a regular file is followed: the values load from the
// file it points to, a save writes that file, and the link stays a link.
TEST_F(RegistryBackingTest, ASettingsFileThatIsALinkToARegularFileIsFollowed)
{
    ASSERT_TRUE(QDir().mkpath(configDir.path() + "/VEMAR"));
    ASSERT_TRUE(QDir().mkpath(configDir.path() + "/kept"));
    const QString target = configDir.path() + "/kept/settings.ini";
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Settings]\nXPDR_SQUAWK=1234\n");
    }
    ASSERT_EQ(::symlink("../kept/settings.ini", QFile::encodeName(iniPath).constData()), 0);
    ::testing::internal::CaptureStderr();
    const LoadAndSave done = loadSquawkAndSaveBootMode();
    const std::string errors = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(done.squawk, 1234);
    EXPECT_EQ(done.saved, 0);
    EXPECT_EQ(kindAt(iniPath), 'l');
    EXPECT_EQ(QFileInfo(iniPath).symLinkTarget(), QFileInfo(target).absoluteFilePath());
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), "[Settings]\nBOOT_MODE=1\nXPDR_SQUAWK=1234\n");
    EXPECT_EQ(errors, "");
}


std::string fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

void putFile(const QString& path, const std::string& bytes, QFile::Permissions mode)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
    f.close();
    ASSERT_TRUE(f.setPermissions(mode));
}

// The values of every item as the settings hold them after a save of each, written by QSettings
// itself into a file of its own: a settings file as QSettings writes it.
std::string everyItemAsQSettingsWritesIt(const QString& scratch)
{
    for (int32_t n = 0; n < kE2ItemCount; ++n) {
        std::vector<uint8_t> item(kE2ItemSizes[n]);
        E2PromStoreDefault(n, item.data());
        registrySettingsBacking().saveItem(n, item.data(), static_cast<uint16_t>(item.size()));
    }
    const auto saved = openSimulatorSettings();
    QSettings direct(scratch, QSettings::IniFormat);
    direct.beginGroup(QStringLiteral("Settings"));
    QSettings read(QFile::decodeName(QByteArray::fromStdString(simulatorSettingsFile())), QSettings::IniFormat);
    read.beginGroup(QStringLiteral("Settings"));
    for (const QString& key : read.allKeys()) direct.setValue(key, saved->value(key));
    direct.sync();
    return fileBytes(scratch);
}

// What a save writes is, byte for byte, what QSettings writes for the same values on the same
// starting file (other sections, comments and odd spellings included), with the same permission
// bits, and the values a file holds load as QSettings reads them; nothing is left beside the file.
TEST_F(RegistryBackingTest, ASaveWritesWhatQSettingsWritesOnTheSameFile)
{
    const std::string everyItem = everyItemAsQSettingsWritesIt(configDir.path() + "/scratch.ini");
    ASSERT_NE(everyItem.find("MAP3RangeIndex=14"), std::string::npos) << everyItem;
    const std::string handEdited = "; written by hand\n"
                                   "[General]\nfoo=bar\n\n"
                                   "[Settings]\n"
                                   "; the ports\n"
                                   "MapCom = 2\n"
                                   "XPDR_SQUAWK=1234\n"
                                   "OWNERS_NAME=  Smith, John  \n"
                                   "SERIAL_NUMBER=\"a, b\"\n"
                                   "CDI_CAL=1, 2\n"
                                   "ComDevice3=/dev/ttyUSB0\n"
                                   "SysModeTypebaroExact=29.9200001\n"
                                   "\n[Window]\ngeometry=@ByteArray(\\x1\\xd9\\xd0\\xcb)\nz=\"q\\\"uote\"\n";
    std::string crlf;
    for (char c : handEdited) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    struct Case {
        const char* name;
        std::optional<std::string> start;
    } cases[] = {
        {"missing", std::nullopt},
        {"empty", std::string()},
        {"every item, as QSettings writes it", everyItem},
        {"written by hand", handEdited},
        {"written by hand with CR LF", crlf},
    };
    std::vector<uint8_t> owner = textItem("  Smith, John \"Jr\"; #1 =x \xe9  ", 40);
    const QString ownerText = QString::fromLatin1("  Smith, John \"Jr\"; #1 =x \xe9  ");
    const QString reference = configDir.path() + "/reference/QORSimulator.ini";
    const QFile::Permissions startMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(iniPath);
        QFile::remove(reference);
        if (c.start) {
            putFile(iniPath, *c.start, startMode);
            putFile(reference, *c.start, startMode);
        }
        {
            QSettings direct(reference, QSettings::IniFormat);
            direct.beginGroup(QStringLiteral("Settings"));
            const auto settings = openSimulatorSettings();
            for (const QString& key : direct.allKeys())
                EXPECT_EQ(settings->value(key), direct.value(key)) << key.toStdString();
            // The window's port numbers, then two items, each a save of its own.
            settings->setValue(QStringLiteral("MapCom"), 3);
            settings->setValue(QStringLiteral("MapZd"), -1);
            EXPECT_TRUE(settings->commit());
            EXPECT_EQ(settings->value(QStringLiteral("MapCom")).toInt(), 3);
            direct.setValue(QStringLiteral("MapCom"), 3);
            direct.setValue(QStringLiteral("MapZd"), -1);
        }
        EXPECT_EQ(registrySettingsBacking().saveItem(E2_OWNERS_NAME, owner.data(), 40), 0);
        const uint8_t squawk[] = {0x34, 0x12};
        EXPECT_EQ(registrySettingsBacking().saveItem(E2_XPDR_SQUAWK, squawk, 2), 0);
        {
            QSettings direct(reference, QSettings::IniFormat);
            direct.beginGroup(QStringLiteral("Settings"));
            direct.setValue(QStringLiteral("OWNERS_NAME"), ownerText);
            direct.setValue(QStringLiteral("XPDR_SQUAWK"), QVariant::fromValue(uint32_t{4660}));
        }
        const std::string want = fileBytes(reference);
        EXPECT_EQ(fileBytes(iniPath), want);
        EXPECT_NE(want.find("XPDR_SQUAWK=4660"), std::string::npos) << want;
        EXPECT_EQ(QFileInfo(iniPath).permissions(), QFileInfo(reference).permissions());
        EXPECT_EQ(QDir(configDir.path() + "/VEMAR").entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                               QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("QORSimulator.ini")});
    }
}

// Saves made at once from two threads (the settings store's and the window's) each read the file
// again and put their change in: none loses a value the other saved.
TEST_F(RegistryBackingTest, SavesFromTwoThreadsAtOnceLoseNoValue)
{
    constexpr int kSaves = 20;
    auto saveAll = [](const char* prefix) {
        for (int i = 0; i < kSaves; ++i) {
            const auto settings = openSimulatorSettings();
            settings->setValue(QString::fromLatin1(prefix) + QString::number(i), i);
            EXPECT_TRUE(settings->commit()) << prefix << i;
        }
    };
    std::thread other(saveAll, "Other");
    saveAll("This");
    other.join();
    const auto settings = openSimulatorSettings();
    for (const char* prefix : {"This", "Other"}) {
        for (int i = 0; i < kSaves; ++i)
            EXPECT_EQ(settings->value(QString::fromLatin1(prefix) + QString::number(i)).toInt(), i) << prefix << i;
    }
}


// The entries of a folder, sorted, one blank between two (empty when it cannot be read).
std::string entriesOf(const QString& folder)
{
    return QDir(folder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)
        .join(QLatin1Char(' '))
        .toStdString();
}

// Private folders of the settings in the root folder (where an unusable TMPDIR once put them).
std::string privateFoldersAtTheRoot()
{
    return QDir(QStringLiteral("/"))
        .entryList({QStringLiteral("QORSimulator-settings-*")}, QDir::AllEntries | QDir::Hidden | QDir::System)
        .join(QLatin1Char(' '))
        .toStdString();
}

// How many lines of `errors` name `path`.
int linesNaming(const std::string& errors, const QString& path)
{
    int lines = 0;
    size_t at = 0;
    const std::string name = path.toStdString();
    while ((at = errors.find(name, at)) != std::string::npos) {
        ++lines;
        at = errors.find('\n', at);
        if (at == std::string::npos) break;
    }
    return lines;
}

// The unit's own writes of a power-on: the owner's name and the system mode as loaded (the system
// setup stores the owner's name once it knows about the database), then a stored item.
int32_t storeAsThePowerOnDoes()
{
    std::vector<uint8_t> owner = readStoreItem(E2_OWNERS_NAME);
    int32_t status = E2PromWrite(owner.data(), E2_OWNERS_NAME);
    std::vector<uint8_t> sys = readStoreItem(E2_SYSMODE);
    status |= E2PromWrite(sys.data(), E2_SYSMODE);
    const uint8_t bootMode = 1;
    status |= E2PromWrite(&bootMode, E2_BOOT_MODE);
    E2PromStore();
    return status;
}

constexpr char kPilotsIni[] = "[Settings]\nOWNERS_NAME=ALICE PILOT\nSysModeTypebaro=3010\n";

// The names in the folder `folder` that begin with `prefix`, as the bytes they are, sorted.
std::vector<std::string> namesStartingWith(const std::string& folder, const std::string& prefix)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A temporary folder that is missing, is a file, is full at the power-on's read, or whose name Qt
// would not give back unchanged (a Latin-1 byte in it), costs the settings nothing: the copies
// QSettings reads go to /tmp or beside the settings file, never into the root folder nor anywhere
// Qt's decoding of the name leads; the pilot's values load, the power-on's saves keep them,
// nothing is told and nothing is left behind. Nor does a settings folder that is full while the
// temporary folder is missing: /tmp takes the copy. (A full folder gets its room back before the
// saves, as when a cleaner has run.)
TEST_F(RegistryBackingTest, TheSettingsDoNotDependOnTheTemporaryFolder)
{
    struct Case {
        const char* name;
        char tmp;   // 'm' missing, 'f' a regular file, 'x' a full file system, 'l' a folder whose
                    // name holds a Latin-1 byte, 's' missing, and the settings folder full
    } const cases[] = {
        {"Missing", 'm'}, {"AFile", 'f'}, {"Full", 'x'}, {"Latin1", 'l'}, {"SettingsFolderFull", 's'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tmpName = std::string("tmp-") + c.name + (c.tmp == 'l' ? "\xe9" : "");
        const std::string config = QFile::encodeName(configDir.path()).toStdString();
        const std::string tmp = config + '/' + tmpName;
        const std::string full = c.tmp == 'x' ? tmp : config + "/VEMAR";   // the full folder, if any
        std::unique_ptr<SmallTmpfs> disk;
        if (c.tmp == 'f') putFile(QFile::decodeName(tmp.c_str()), "x", QFile::ReadOwner | QFile::WriteOwner);
        if (c.tmp == 'l') {
            ASSERT_TRUE(std::filesystem::create_directory(tmp));
        }
        if (c.tmp == 'x' || c.tmp == 's') {
            disk = std::make_unique<SmallTmpfs>(full, 64 * 1024);
            if (!disk->mounted()) {
                std::printf("%s skipped: %s\n", c.name, disk->why().c_str());
                continue;
            }
        }
        qputenv("TMPDIR", QByteArray::fromStdString(tmp));
        QFile::remove(iniPath);
        writeIni(kPilotsIni);
        if (disk) {
            ASSERT_TRUE(disk->fill("filler"));
        }
        ::testing::internal::CaptureStderr();
        powerOn();
        const std::vector<uint8_t> owner = readStoreItem(E2_OWNERS_NAME);
        const float baro = readLeFloat(readStoreItem(E2_SYSMODE).data());
        const std::string atTheRoot = privateFoldersAtTheRoot();
        if (disk) {
            ASSERT_EQ(::unlink((full + "/filler").c_str()), 0);
        }
        const int32_t saved = storeAsThePowerOnDoes();
        const std::string errors = ::testing::internal::GetCapturedStderr();

        EXPECT_EQ(owner, textItem("ALICE PILOT", 40));
        EXPECT_FLOAT_EQ(baro, 30.10f);
        EXPECT_EQ(saved, 0);
        const std::string ini = iniText();
        for (const char* line : {"OWNERS_NAME=ALICE PILOT", "SysModeTypebaro=3010", "BOOT_MODE=1"})
            EXPECT_NE(ini.find(line), std::string::npos) << line << "\n" << ini;
        EXPECT_EQ(errors, "");
        EXPECT_EQ(atTheRoot, "");
        EXPECT_EQ(entriesOf(configDir.path() + "/VEMAR"), "QORSimulator.ini");
        EXPECT_EQ(namesStartingWith(config, std::string("tmp-") + c.name),
                  c.tmp == 'm' || c.tmp == 's' ? std::vector<std::string>{} : std::vector<std::string>{tmpName})
            << "nothing made beside the temporary folder";
        if (c.tmp == 'x' || c.tmp == 'l') {
            EXPECT_EQ(namesStartingWith(tmp, ""), std::vector<std::string>{});
        }
        std::error_code error;
        if (c.tmp == 'l') std::filesystem::remove_all(tmp, error);   // a name QTemporaryDir cannot remove
    }
}

// A configuration folder whose name is not UTF-8 (a Latin-1 byte in it), named by
// $XDG_CONFIG_HOME or found through $HOME, is the folder of the settings file: the pilot's values
// load from it and a change is saved there, and nothing is made where Qt's decoding of the name
// would lead (a folder named with U+FFFD beside it).
TEST_F(RegistryBackingTest, TheSettingsFileIsInTheConfigurationFolderNamedWhateverItsBytes)
{
    struct Case {
        const char* name;
        bool throughHome;   // XDG_CONFIG_HOME unset: $HOME/.config
    } const cases[] = {{"XdgConfigHome", false}, {"Home", true}};
    const QByteArray homeBefore = qgetenv("HOME");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string top = QFile::encodeName(configDir.path()).toStdString() + "/cfg-" + c.name + "\xe9";
        const std::string config = c.throughHome ? top + "/.config" : top;
        ASSERT_TRUE(std::filesystem::create_directories(config + "/VEMAR"));
        {
            std::FILE* f = std::fopen((config + "/VEMAR/QORSimulator.ini").c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fputs(kPilotsIni, f);
            std::fclose(f);
        }
        if (c.throughHome) {
            qunsetenv("XDG_CONFIG_HOME");
            qputenv("HOME", QByteArray::fromStdString(top));
        } else {
            qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config));
        }
        ::testing::internal::CaptureStderr();
        powerOn();
        const std::vector<uint8_t> owner = readStoreItem(E2_OWNERS_NAME);
        const int32_t saved = storeAsThePowerOnDoes();
        const std::string errors = ::testing::internal::GetCapturedStderr();
        if (homeBefore.isNull()) {
            qunsetenv("HOME");
        } else {
            qputenv("HOME", homeBefore);
        }
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configDir.path()));

        EXPECT_EQ(owner, textItem("ALICE PILOT", 40));
        EXPECT_EQ(saved, 0);
        EXPECT_EQ(errors, "");
        std::string ini;
        {
            std::ifstream in(config + "/VEMAR/QORSimulator.ini", std::ios::binary);
            ini.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        EXPECT_NE(ini.find("BOOT_MODE=1"), std::string::npos) << ini;
        EXPECT_EQ(namesStartingWith(QFile::encodeName(configDir.path()).toStdString(), std::string("cfg-") + c.name),
                  std::vector<std::string>{std::string("cfg-") + c.name + "\xe9"})
            << "nothing made where the decoded name leads";
        std::error_code error;
        std::filesystem::remove_all(top, error);   // a name QTemporaryDir cannot remove
    }
}

// The folders the copies are tried in: $TMPDIR only when it names a folder by an absolute path
// other than the root, then always /tmp, then the settings file's own folder.
TEST_F(RegistryBackingTest, TheCopiesAreTriedInAbsoluteFoldersOtherThanTheRoot)
{
    const std::string own = QFile::encodeName(configDir.path() + "/VEMAR").toStdString();
    struct Case {
        const char* name;
        const char* tmpdir;   // nullptr: not set
        std::vector<std::string> folders;
    } const cases[] = {
        {"NotSet", nullptr, {"/tmp", own}},
        {"Empty", "", {"/tmp", own}},
        {"Root", "/", {"/tmp", own}},
        {"RootTwice", "//", {"/tmp", own}},
        {"Relative", "tmp", {"/tmp", own}},
        {"TrailingSlashes", "/var/tmp//", {"/var/tmp", "/tmp", own}},
        {"TheTmpFolder", "/tmp/", {"/tmp", own}},
    };
    for (const Case& c : cases) {
        if (c.tmpdir) {
            qputenv("TMPDIR", c.tmpdir);
        } else {
            qunsetenv("TMPDIR");
        }
        EXPECT_EQ(settingsCopyFolders(), c.folders) << c.name;
    }
}

// When no folder takes the copy QSettings would read, the settings load as their defaults and the
// run never saves over the file, not even once room has come back: one line says so, naming the
// file and the folders tried.
TEST_F(RegistryBackingTest, ARunThatCouldNotParseItsSettingsNeverSavesOverThem)
{
    const std::string start = std::string(kPilotsIni) + "MapZd=4\n";   // not parsed before in this run
    writeIni(start.c_str());
    const QString nowhere = configDir.path() + "/no-such-folder";
    setSettingsCopyFolders({QFile::encodeName(nowhere).toStdString()});
    ::testing::internal::CaptureStderr();
    powerOn();
    const std::vector<uint8_t> owner = readStoreItem(E2_OWNERS_NAME);
    setSettingsCopyFolders({});
    const int32_t saved = storeAsThePowerOnDoes();
    const auto settings = openSimulatorSettings();
    const QVariant mapCom = settings->value(QStringLiteral("MapCom"));
    settings->setValue(QStringLiteral("MapCom"), 2);
    const bool committed = settings->commit();
    const std::string errors = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(owner, std::vector<uint8_t>(40, ' ')) << "the default";
    EXPECT_NE(saved, 0);
    EXPECT_FALSE(mapCom.isValid());
    EXPECT_FALSE(committed);
    EXPECT_EQ(iniText(), start);
    EXPECT_EQ(linesNaming(errors, iniPath), 1) << errors;
    EXPECT_NE(errors.find("not used (no private copy could be made: " + nowhere.toStdString()), std::string::npos)
        << errors;
}

// A save that fails is told on standard error, naming the file and why: once, however often it
// fails, and again once a save has succeeded in between.
TEST_F(RegistryBackingTest, AFailedSaveIsToldOnceUntilASaveSucceeds)
{
    struct Case {
        const char* name;
        char cause;          // 'h' the configuration folder is a file, 'v' the settings folder is a
                             // file, 'r' the settings folder is read-only
        const char* reason;
    } const cases[] = {
        {"ConfigurationFolderIsAFile", 'h', "its folder cannot be made: Not a directory"},
        {"SettingsFolderIsAFile", 'v', "its folder cannot be made: Not a directory"},
        {"ReadOnlySettingsFolder", 'r', "Permission denied"},
    };
    ASSERT_EQ(::chmod(QFile::encodeName(configDir.path()).constData(), 0755), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString home = configDir.path() + '/' + c.name;
        const QString folder = home + "/VEMAR";
        const QString ini = folder + "/QORSimulator.ini";
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home));
        ASSERT_TRUE(QDir().mkpath(folder));
        putFile(ini, "[Settings]\nXPDR_SQUAWK=1234\n", QFile::ReadOwner | QFile::WriteOwner);
        auto giveAway = [](const QString& mine) {
            if (canActAsAnotherUser())
                (void)::chown(QFile::encodeName(mine).constData(), kUnprivilegedUser, kUnprivilegedGroup);
        };
        // A file in place of a folder, or the folder again (the unprivileged user's).
        auto fileFor = [&](const QString& at, bool broken) {
            if (broken) {
                ASSERT_TRUE(QDir(at).removeRecursively());
                putFile(at, "x", QFile::ReadOwner | QFile::WriteOwner);
            } else {
                ASSERT_TRUE(QFile::remove(at));
                ASSERT_TRUE(QDir().mkpath(at));
                giveAway(at);
            }
        };
        auto breakIt = [&](bool broken) {
            switch (c.cause) {
            case 'h': fileFor(home, broken); break;
            case 'v': fileFor(folder, broken); break;
            case 'r':
                ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), broken ? 0555 : 0755), 0);
                break;
            }
        };
        // Save number n as the unprivileged user (so that a read-only folder is one to it).
        std::vector<bool> saves;
        auto save = [&](int n) {
            runAsUnprivilegedUser([&] {
                const auto settings = openSimulatorSettings();
                settings->setValue(QStringLiteral("MapCom"), n);
                saves.push_back(settings->commit());
            });
        };
        for (const QString& mine : {home, folder, ini}) giveAway(mine);
        ::testing::internal::CaptureStderr();
        breakIt(true);
        save(1);
        save(2);
        breakIt(false);
        save(3);
        const std::string afterTheSuccess = fileBytes(ini);
        breakIt(true);
        save(4);
        const std::string errors = ::testing::internal::GetCapturedStderr();
        breakIt(false);

        EXPECT_EQ(saves, (std::vector<bool>{false, false, true, false}));
        EXPECT_EQ(linesNaming(errors, ini), 2) << "told at the first failure, and after the success: " << errors;
        EXPECT_NE(errors.find(" not saved (" + std::string(c.reason) + "): the file is left as it was"),
                  std::string::npos)
            << errors;
        EXPECT_NE(afterTheSuccess.find("MapCom=3"), std::string::npos) << afterTheSuccess;
    }
}

// A save whose result the reader would refuse (480 KB of Latin-1 bytes in another section grow to
// 1.4 MB as QSettings writes them back) is not made: the file stays as it was, readable, and the
// failure is told.
TEST_F(RegistryBackingTest, ASaveNeverWritesMoreThanTheReaderAccepts)
{
    std::string start = "[Other]\n";
    for (int i = 0; i < 400; ++i) start += "v" + std::to_string(i) + "=" + std::string(1200, '\xe9') + "\n";
    start += "[Settings]\nXPDR_SQUAWK=1234\n";
    putFile(iniPath, start, QFile::ReadOwner | QFile::WriteOwner);
    ::testing::internal::CaptureStderr();
    const auto settings = openSimulatorSettings();
    const QVariant squawk = settings->value(QStringLiteral("XPDR_SQUAWK"));
    settings->setValue(QStringLiteral("MapCom"), 1);
    const bool committed = settings->commit();
    const std::string errors = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(squawk.toInt(), 1234);
    EXPECT_FALSE(committed);
    EXPECT_TRUE(fileBytes(iniPath) == start) << "left as it was";
    EXPECT_EQ(linesNaming(errors, iniPath), 1) << errors;
    EXPECT_NE(errors.find("not saved (the result would be larger than 1048576 bytes)"), std::string::npos) << errors;
    EXPECT_EQ(entriesOf(configDir.path() + "/VEMAR"), "QORSimulator.ini");
}

// A hand-edited file that Qt's reader reports malformed (a section name without its closing
// bracket, a line that is neither a value nor a ';' comment) is not used: the values load as their
// defaults, no save replaces it, and one line names it and why. A file that begins with a UTF-8
// byte-order mark, as some editors write it, is used, and a save keeps the mark.
TEST_F(RegistryBackingTest, AHandEditedFileIsRefusedOnlyWhenQtReportsItMalformed)
{
    struct Case {
        const char* name;
        const char* text;
        const char* saved;   // the file after the save, or nullptr when it is refused
    } const cases[] = {
        {"UnclosedSection", "[Settings]\nXPDR_SQUAWK=1234\n[Window\nx=1\n", nullptr},
        {"LineWithoutEquals", "[Settings]\nXPDR_SQUAWK=1234\n# a note\nMapCom=2\n", nullptr},
        {"ByteOrderMark", "\xEF\xBB\xBF[Settings]\nXPDR_SQUAWK=1234\n",
         "\xEF\xBB\xBF[Settings]\nBOOT_MODE=1\nXPDR_SQUAWK=1234\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString home = configDir.path() + '/' + c.name;
        const QString ini = home + "/VEMAR/QORSimulator.ini";
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home));
        putFile(ini, c.text, QFile::ReadOwner | QFile::WriteOwner);
        ::testing::internal::CaptureStderr();
        const LoadAndSave done = loadSquawkAndSaveBootMode();
        const std::string errors = ::testing::internal::GetCapturedStderr();

        if (c.saved) {
            EXPECT_EQ(done.squawk, 1234);
            EXPECT_EQ(done.saved, 0);
            EXPECT_EQ(fileBytes(ini), c.saved);
            EXPECT_EQ(errors, "");
            continue;
        }
        EXPECT_EQ(done.squawk, 1200) << "the default";
        EXPECT_EQ(done.saved, 1);
        EXPECT_EQ(fileBytes(ini), c.text);
        EXPECT_EQ(linesNaming(errors, ini), 1) << errors;
        EXPECT_NE(errors.find("not used (malformed)"), std::string::npos) << errors;
    }
}

// Another user's settings file (saved by root) keeps its owner, group and permission bits; a file
// the user may not write, and another user's file whose owner a save could not keep, are not
// replaced, and that is told.
TEST_F(RegistryBackingTest, AnotherUsersFileKeepsItsOwnerAndAFileTheUserMayNotWriteIsNotReplaced)
{
    struct Case {
        const char* name;
        bool saverIsRoot;     // else the unprivileged user saves
        bool fileOfTheSaver;  // else of the other user
        QFile::Permissions mode;
        const char* refused;  // the reason told, or nullptr when saved
    } const cases[] = {
        {"AnotherUsersFile", true, false, QFile::ReadOwner | QFile::WriteOwner, nullptr},
        {"ReadOnlyFile", false, true, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther, "Permission denied"},
        {"AnotherUsersWritableFile", false, false,
         QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther |
             QFile::WriteOther,
         "its owner and group cannot be kept"},
    };
    ASSERT_EQ(::chmod(QFile::encodeName(configDir.path()).constData(), 0755), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool needsTwoUsers = c.saverIsRoot || !c.fileOfTheSaver;
        if (needsTwoUsers && !canActAsAnotherUser()) {
            std::printf("%s skipped: making another user's file needs root\n", c.name);
            continue;
        }
        const QString home = configDir.path() + '/' + c.name;
        const QString folder = home + "/VEMAR";
        const QString ini = folder + "/QORSimulator.ini";
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home));
        const std::string start = "[Settings]\nXPDR_SQUAWK=1234\n";
        putFile(ini, start, c.mode);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
        const bool ofTheOtherUser = c.saverIsRoot || c.fileOfTheSaver;   // the unprivileged user's
        if (ofTheOtherUser && canActAsAnotherUser()) {
            ASSERT_EQ(::chown(QFile::encodeName(ini).constData(), kUnprivilegedUser, kUnprivilegedGroup), 0);
        }
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(ini).constData(), &before), 0);
        bool committed = false;
        auto save = [&] {
            const auto settings = openSimulatorSettings();
            settings->setValue(QStringLiteral("MapCom"), 2);
            committed = settings->commit();
        };
        ::testing::internal::CaptureStderr();
        if (c.saverIsRoot) {
            save();
        } else {
            runAsUnprivilegedUser(save);
        }
        const std::string errors = ::testing::internal::GetCapturedStderr();

        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(ini).constData(), &after), 0);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(committed, c.refused == nullptr);
        if (c.refused) {
            EXPECT_EQ(fileBytes(ini), start);
            EXPECT_NE(errors.find(" not saved (" + std::string(c.refused)), std::string::npos) << errors;
        } else {
            EXPECT_EQ(fileBytes(ini), "[Settings]\nMapCom=2\nXPDR_SQUAWK=1234\n");
            EXPECT_EQ(errors, "");
        }
        EXPECT_EQ(entriesOf(folder), "QORSimulator.ini");
    }
}

// A save cut short between its write and its rename leaves its new file beside the settings file;
// a later save removes those whose lock nobody holds, whatever process their name names, and
// nothing else.
TEST_F(RegistryBackingTest, ASaveRemovesTheNewFilesOfSavesThatDidNotEnd)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    writeIni("[Settings]\nXPDR_SQUAWK=1234\n");
    const QString stale = iniPath + '.' + QString::number(child) + ".0.new";
    // A simulator that ran as the first process of its pid namespace (a container) and was killed
    // during its rename: the first process here runs, but nothing holds the file.
    const QString firstProcesses = iniPath + ".1.0.new";
    const QString held = iniPath + ".1.1.new";   // a save under way, in whatever pid namespace
    for (const QString& name : {stale, firstProcesses, held})
        putFile(name, "[Settings]\nXPDR_SQUAWK=7\n", QFile::ReadOwner | QFile::WriteOwner);
    const int holder = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_SH), 0);
    const uint8_t bootMode = 1;
    EXPECT_EQ(registrySettingsBacking().saveItem(E2_BOOT_MODE, &bootMode, 1), 0);
    ::close(holder);
    EXPECT_EQ(entriesOf(configDir.path() + "/VEMAR"), "QORSimulator.ini " + QFileInfo(held).fileName().toStdString());
}

// A sweep of another simulator may find a private folder just made, before its maker takes its
// lock, and remove it: the maker sees its folder gone and makes another, and the read or save goes
// on in it.
TEST_F(RegistryBackingTest, APrivateFolderSweptBeforeItsLockIsMadeAgain)
{
    const QString tmp = configDir.path() + "/tmp";
    ASSERT_TRUE(QDir().mkpath(tmp));
    setSettingsCopyFolders({tmp.toStdString()});
    writeIni("[Settings]\nXPDR_SQUAWK=1234\n");
    std::vector<std::string> made;
    setSettingsFolderStep([&](const std::string& folder) {
        made.push_back(folder);
        if (made.size() % 2 == 1) (void)::rmdir(folder.c_str());   // as the sweep that took it does
    });
    const LoadAndSave done = loadSquawkAndSaveBootMode();
    setSettingsFolderStep({});
    EXPECT_EQ(done.squawk, 1234);
    EXPECT_EQ(done.saved, 0);
    EXPECT_EQ(made.size(), 4u) << "for the read and for the save, each made twice";
    EXPECT_EQ(iniText(), "[Settings]\nBOOT_MODE=1\nXPDR_SQUAWK=1234\n");
    EXPECT_EQ(entriesOf(tmp), "");
}

// A process holding the lock of a private folder, as a simulator does while it reads or saves: a
// child that takes the lock and keeps it until the object ends.
class FolderHolder {
public:
    explicit FolderHolder(const std::string& folder)
    {
        int ready[2] = {-1, -1};
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(go_, O_CLOEXEC) != 0) return;
        child_ = ::fork();
        if (child_ == 0) {
            ::close(go_[1]);   // the test's end alone keeps the child held
            const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const char held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
            (void)::write(ready[1], &held, 1);
            char end = 0;
            (void)::read(go_[0], &end, 1);   // returns when the test lets go
            ::_exit(0);
        }
        ::close(ready[1]);
        char held = 0;
        holding_ = child_ > 0 && ::read(ready[0], &held, 1) == 1 && held == 1;
        ::close(ready[0]);
        ::close(go_[0]);
    }
    ~FolderHolder()
    {
        ::close(go_[1]);
        if (child_ > 0) (void)::waitpid(child_, nullptr, 0);
    }
    FolderHolder(const FolderHolder&) = delete;
    FolderHolder& operator=(const FolderHolder&) = delete;

    bool holding() const { return holding_; }

private:
    int go_[2] = {-1, -1};
    pid_t child_ = -1;
    bool holding_ = false;
};

constexpr char kPrivateFolder[] = "QORSimulator-settings-locked-a1B2c3";

// A read or a save killed before it removed its private folder leaves the folder (the copy, perhaps
// QSettings' lock file) in the copies' folder, and its lock goes with the process; a later save
// removes the folders whose lock it can take. Only this user's folders of the simulator's name: never
// one whose lock a process holds (this one or another), a link (nor what it names), another user's
// folder, a file, a name of another form, nor the folders of earlier versions' names, which held no
// lock (their process ended or not: a process id tells nothing of a process in another pid namespace).
TEST_F(RegistryBackingTest, ASaveRemovesOnlyThePrivateFoldersNoProcessHolds)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    struct Case {
        const char* name;
        std::string entry;   // made in the copies' folder
        // 'd' a folder holding a copy and its lock file, 't' the same held by this process, 'p' held
        // by another process, 'o' of another user, 'l' a link to a folder holding a copy, 'i' a
        // folder holding a link to a copy elsewhere, 'f' a file
        char kind;
        bool stays;
    } const cases[] = {
        {"AFolderNobodyHolds", kPrivateFolder, 'd', false},
        {"AFolderThisProcessHolds", kPrivateFolder, 't', true},
        {"AFolderAnotherProcessHolds", kPrivateFolder, 'p', true},
        {"AnotherUsersFolder", kPrivateFolder, 'o', true},
        {"ALinkToAFolder", kPrivateFolder, 'l', true},
        {"AFolderHoldingALink", kPrivateFolder, 'i', false},
        {"AFile", kPrivateFolder, 'f', true},
        {"AnEarlierVersionsFolderOfAnEndedProcess", "QORSimulator-settings-" + std::to_string(child) + "-a1B2c3",
         'd', true},
        {"AnEarlierVersionsFolderWithoutAProcess", "QORSimulator-settings-a1B2c3", 'd', true},
        {"FiveCharacters", "QORSimulator-settings-locked-a1B2c", 'd', true},
        {"SevenCharacters", "QORSimulator-settings-locked-a1B2c3d", 'd', true},
        {"ADotAmongThem", "QORSimulator-settings-locked-a1B.c3", 'd', true},
        {"ADashAmongThem", "QORSimulator-settings-locked--1B2c3", 'd', true},
        {"ANonAsciiLetter", "QORSimulator-settings-locked-a1B2\xC3\xA9", 'd', true},
        {"AnotherCase", "qorsimulator-settings-locked-a1B2c3", 'd', true},
        {"SomethingBefore", "xQORSimulator-settings-locked-a1B2c3", 'd', true},
        {"SomethingAfter", std::string(kPrivateFolder) + ".ini", 'd', true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.kind == 'o' && !canActAsAnotherUser()) {
            std::printf("%s skipped: making another user's folder needs root\n", c.name);
            continue;
        }
        const QString tmp = configDir.path() + '/' + c.name + "/tmp";
        const QString elsewhere = configDir.path() + '/' + c.name + "/elsewhere";
        const QString entry = tmp + '/' + QFile::decodeName(QByteArray::fromStdString(c.entry));
        const QByteArray entryName = QFile::encodeName(entry);
        putFile(elsewhere + "/0.ini", "[Settings]\nXPDR_SQUAWK=7\n", QFile::ReadOwner | QFile::WriteOwner);
        ASSERT_TRUE(QDir().mkpath(tmp));
        int heldHere = -1;
        std::unique_ptr<FolderHolder> holder;
        switch (c.kind) {
        case 'd':
        case 't':
        case 'p':
        case 'o':
            putFile(entry + "/0.ini", "[Settings]\nXPDR_SQUAWK=7\n", QFile::ReadOwner | QFile::WriteOwner);
            putFile(entry + "/0.ini.lock", "", QFile::ReadOwner | QFile::WriteOwner);
            ASSERT_EQ(::chmod(entryName.constData(), 0700), 0);
            if (c.kind == 'o') {
                for (const char* name : {"/0.ini", "/0.ini.lock", ""}) {
                    ASSERT_EQ(::chown((entryName + name).constData(), kUnprivilegedUser, kUnprivilegedGroup), 0);
                }
            }
            if (c.kind == 't') {
                heldHere = ::open(entryName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                ASSERT_GE(heldHere, 0);
                ASSERT_EQ(::flock(heldHere, LOCK_EX | LOCK_NB), 0);
            }
            if (c.kind == 'p') {
                holder = std::make_unique<FolderHolder>(entryName.toStdString());
                ASSERT_TRUE(holder->holding());
            }
            break;
        case 'l': ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), entryName.constData()), 0); break;
        case 'i': {
            ASSERT_TRUE(QDir().mkpath(entry));
            const QByteArray copy = QFile::encodeName(elsewhere + "/0.ini");
            ASSERT_EQ(::symlink(copy.constData(), (entryName + "/0.ini").constData()), 0);
            break;
        }
        case 'f': putFile(entry, "[Settings]\n", QFile::ReadOwner | QFile::WriteOwner); break;
        default: FAIL() << "no such case";
        }
        setSettingsCopyFolders({tmp.toStdString()});
        const auto settings = openSimulatorSettings();
        settings->setValue(QStringLiteral("MapCom"), 2);
        EXPECT_TRUE(settings->commit());
        holder.reset();
        if (heldHere >= 0) ::close(heldHere);

        EXPECT_EQ(namesStartingWith(tmp.toStdString(), ""), c.stays ? std::vector<std::string>{c.entry}
                                                                    : std::vector<std::string>{});
        EXPECT_EQ(fileBytes(elsewhere + "/0.ini"), "[Settings]\nXPDR_SQUAWK=7\n") << "what a link names stays";
        if (c.kind != 'l' && c.kind != 'i' && c.kind != 'f' && c.stays) {
            EXPECT_EQ(entriesOf(entry), "0.ini 0.ini.lock");
        }
    }
}

// The sweep run by an ordinary user, who may not signal another user's process: a folder of that
// user held by a process of another (this test's, when it runs as root) stays, and one nobody holds
// goes. (As an ordinary user the holder is a process of the same user.)
TEST_F(RegistryBackingTest, AnOrdinaryUsersSaveKeepsAFolderAnotherUsersProcessHolds)
{
    const QString tmp = configDir.path() + "/tmp";
    const QString config = configDir.path() + "/config";
    const std::string held = std::string(kPrivateFolder);
    const std::string unheld = "QORSimulator-settings-locked-z9Y8x7";
    for (const std::string& name : {held, unheld}) {
        const QString folder = tmp + '/' + QString::fromStdString(name);
        putFile(folder + "/0.ini", "[Settings]\nXPDR_SQUAWK=7\n", QFile::ReadOwner | QFile::WriteOwner);
    }
    ASSERT_TRUE(QDir().mkpath(config));
    if (canActAsAnotherUser()) {
        // Everything the ordinary user works in is that user's.
        ASSERT_EQ(::chmod(QFile::encodeName(configDir.path()).constData(), 0755), 0);
        for (const QString& path : {tmp, tmp + '/' + QString::fromStdString(held), tmp + '/' + QString::fromStdString(held) + "/0.ini",
                                    tmp + '/' + QString::fromStdString(unheld),
                                    tmp + '/' + QString::fromStdString(unheld) + "/0.ini", config}) {
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kUnprivilegedUser, kUnprivilegedGroup), 0)
                << path.toStdString();
        }
    }
    const int holder = ::open(QFile::encodeName(tmp + '/' + QString::fromStdString(held)).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    setSettingsCopyFolders({tmp.toStdString()});
    const QByteArray configName = QFile::encodeName(config);
    EXPECT_TRUE(inProcessAsOrdinaryUser([&] {
        ::setenv("XDG_CONFIG_HOME", configName.constData(), 1);
        const auto settings = openSimulatorSettings();
        settings->setValue(QStringLiteral("MapCom"), 2);
        return settings->commit() ? 0 : 1;
    }));
    ::close(holder);
    EXPECT_EQ(namesStartingWith(tmp.toStdString(), ""), std::vector<std::string>{held});
    EXPECT_EQ(fileBytes(config + "/VEMAR/QORSimulator.ini"), "[Settings]\nMapCom=2\n");
}

// Saves made at once by two processes on one settings file, each value a save of its own: every
// save succeeds, and no value of either is lost.
TEST_F(RegistryBackingTest, SavesFromTwoProcessesAtOnceLoseNoValue)
{
    constexpr int kSaves = 50;
    constexpr const char* kPrefixes[] = {"A", "B"};
    EXPECT_TRUE(inProcessesAtOnce(2, [&](int child) {
        int failures = 0;
        for (int i = 0; i < kSaves; ++i) {
            const auto settings = openSimulatorSettings();
            settings->setValue(QString::fromLatin1(kPrefixes[child]) + QString::number(i), i);
            if (!settings->commit()) ++failures;
        }
        return failures;
    }));
    const auto settings = openSimulatorSettings();
    for (const char* prefix : kPrefixes) {
        for (int i = 0; i < kSaves; ++i) {
            const QString key = QString::fromLatin1(prefix) + QString::number(i);
            EXPECT_EQ(settings->value(key).toInt(), i) << key.toStdString();
        }
    }
    EXPECT_EQ(entriesOf(configDir.path() + "/VEMAR"), "QORSimulator.ini");
}

// A save replaces the file, never writes into it: a reader holding the old file open still reads
// the old bytes. The private copies QSettings worked on are gone after each read and save.
TEST_F(RegistryBackingTest, ASaveReplacesTheFileAndLeavesNoPrivateCopy)
{
    const QString tmp = configDir.path() + "/tmp";
    ASSERT_TRUE(QDir().mkpath(tmp));
    qputenv("TMPDIR", QFile::encodeName(tmp));
    const std::string start = "[Settings]\nXPDR_SQUAWK=1234\n";
    putFile(iniPath, start, QFile::ReadOwner | QFile::WriteOwner);
    const int reader = ::open(QFile::encodeName(iniPath).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::vector<uint8_t> squawk(kE2ItemSizes[E2_XPDR_SQUAWK]);
    registrySettingsBacking().loadItem(E2_XPDR_SQUAWK, squawk.data(), static_cast<uint16_t>(squawk.size()));
    const std::string afterTheRead = entriesOf(tmp);
    const uint8_t bootMode = 1;
    const int32_t saved = registrySettingsBacking().saveItem(E2_BOOT_MODE, &bootMode, 1);
    std::string old(start.size() + 8, '\0');
    const ssize_t got = ::pread(reader, old.data(), old.size(), 0);
    ::close(reader);

    EXPECT_EQ(readLe16(squawk.data()), 1234);
    EXPECT_EQ(saved, 0);
    ASSERT_GE(got, 0);
    EXPECT_EQ(old.substr(0, static_cast<size_t>(got)), start) << "the open file keeps its bytes";
    EXPECT_EQ(fileBytes(iniPath), "[Settings]\nBOOT_MODE=1\nXPDR_SQUAWK=1234\n");
    EXPECT_EQ(afterTheRead, "");
    EXPECT_EQ(entriesOf(tmp), "");
}

// One power-on reads the file once: a file changed while the power-on loads its items does not
// give it values of two versions.
TEST_F(RegistryBackingTest, APowerOnReadsTheFileOnce)
{
    // Changes the file once the first item is loaded.
    class ChangingBacking : public E2PromBacking {
    public:
        explicit ChangingBacking(QString ini) : ini_(std::move(ini)) {}
        void beginLoads() override { registrySettingsBacking().beginLoads(); }
        void endLoads() override { registrySettingsBacking().endLoads(); }
        int32_t loadItem(int32_t n, uint8_t* cache, uint16_t size) override
        {
            const int32_t status = registrySettingsBacking().loadItem(n, cache, size);
            if (n == E2_BOOT_MODE) {
                putFile(ini_, "[Settings]\nBOOT_MODE=5\nXPDR_SQUAWK=4321\n", QFile::ReadOwner | QFile::WriteOwner);
            }
            return status;
        }
        int32_t saveItem(int32_t n, const uint8_t* bytes, uint16_t size) override
        {
            return registrySettingsBacking().saveItem(n, bytes, size);
        }

    private:
        QString ini_;
    } changing(iniPath);
    writeIni("[Settings]\nBOOT_MODE=2\nXPDR_SQUAWK=1234\n");
    powerOnStore(&changing);
    EXPECT_EQ(readStoreItem(E2_BOOT_MODE)[0], 2);
    EXPECT_EQ(readLe16(readStoreItem(E2_XPDR_SQUAWK).data()), 1234) << "the version the power-on began with";
}

// One unit on the settings file, with a backing of its own: its power-on loads every item, the
// test changes items as its pages would, and its power-off saves every item, as though each were
// dirty.
class UnitOnTheFile {
public:
    void powerOn()
    {
        backing_.beginLoads();
        for (int32_t n = 0; n < kE2ItemCount; ++n) {
            items_[n].assign(kE2ItemSizes[n], 0);
            backing_.loadItem(n, items_[n].data(), kE2ItemSizes[n]);
        }
        backing_.endLoads();
    }
    void change(int32_t n, size_t offset, const std::vector<uint8_t>& bytes)
    {
        std::copy(bytes.begin(), bytes.end(), items_[n].begin() + static_cast<long>(offset));
    }
    // Saves every item; the items whose save failed.
    std::vector<int32_t> powerOff()
    {
        std::vector<int32_t> failed;
        for (int32_t n = 0; n < kE2ItemCount; ++n) {
            if (backing_.saveItem(n, items_[n].data(), kE2ItemSizes[n]) != 0) failed.push_back(n);
        }
        return failed;
    }

private:
    RegistrySettingsBacking backing_;
    std::vector<uint8_t> items_[kE2ItemCount];
};

std::vector<uint8_t> le16(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }

// The trip's record: hours, minutes, seconds and distance in nautical miles.
std::vector<uint8_t> trip(int16_t hours, uint8_t minutes, uint8_t seconds, float nm)
{
    std::vector<uint8_t> bytes(8);
    writeLeS16(bytes.data(), hours);
    bytes[2] = minutes;
    bytes[3] = seconds;
    writeLeFloat(bytes.data() + 4, nm);
    return bytes;
}

// A recent list of eight channel codes.
std::vector<uint8_t> channels(std::initializer_list<uint16_t> codes)
{
    std::vector<uint8_t> bytes;
    for (uint16_t code : codes) {
        const std::vector<uint8_t> two = le16(code);
        bytes.insert(bytes.end(), two.begin(), two.end());
    }
    return bytes;
}

// Two units powered on one after the other on the same settings file, changing settings, then
// powered off one after the other: each keeps the values it changed, whichever is powered off
// first, field by field within the map setups and the system mode. A value both changed keeps the
// one saved last; a value changed and changed back before the power-off ended as it was read, and
// the other's change stays. Values read as one (a whole number and its exact value, the trip, a
// recent list) are saved whole by the unit saved last when it changed any of them, even where one of
// them still holds what it read.
TEST_F(RegistryBackingTest, TwoUnitsOnOneFileEachKeepTheValuesTheyChanged)
{
    struct Change {
        int unit;
        int32_t item;
        size_t offset;
        std::vector<uint8_t> bytes;
    };
    const Change squawk4535{1, E2_XPDR_SQUAWK, 0, le16(4535)};
    const Change com{0, E2_COM_RECENT, 0, le16(19276)};   // 123.700
    const Change map0Range{0, E2_MAP_DISPLAY_STATE, 7, {10}};   // range index 10 in map 0
    const Change map1Range{1, E2_MAP_DISPLAY_STATE, 12 + 7, {8}};
    const Change baro{0, E2_SYSMODE, 0, floatBytes(30.12f)};
    const Change fuelLow{1, E2_SYSMODE, 20, le16(25)};
    // Fuel full read as 50: one unit sets 60, the other 50.5 (its whole number still 50).
    const Change fuelFull60{0, E2_SYSMODE, 12, floatBytes(60.0f)};
    const Change fuelFullFraction{1, E2_SYSMODE, 12, floatBytes(50.5f)};
    // The trip read as 0:00:00: one unit flies 30 min, the other 1 h 0 min 15 s (its minutes still 0).
    const Change trip30Minutes{0, E2_TIMERS, 0, trip(0, 30, 0, 60.0f)};
    const Change trip1Hour{1, E2_TIMERS, 0, trip(1, 0, 15, 121.0f)};
    // The COM list read as the default: one unit makes 123.700 active (every entry moves down one),
    // the other makes its standby active (the first two swap, the rest stay).
    const Change comNew{0, E2_COM_RECENT, 0, channels({19276, 17968, 17972, 17976, 17980, 17984, 17988, 17992})};
    const Change comSwap{1, E2_COM_RECENT, 0, channels({17972, 17968, 17976, 17980, 17984, 17988, 17992, 17996})};
    struct Case {
        const char* name;
        std::vector<Change> changes;   // in this order
        int firstOff;
        std::vector<const char*> lines;
    } const cases[] = {
        {"TheUnitThatChangedTheSquawkFirst", {squawk4535, com}, 1, {"XPDR_SQUAWK=4535", "COM_RECENT0=19276"}},
        {"TheUnitThatChangedTheSquawkLast", {squawk4535, com}, 0, {"XPDR_SQUAWK=4535", "COM_RECENT0=19276"}},
        {"FieldsOfOneItem", {map0Range, map1Range, baro, fuelLow}, 0,
         {"MAP0RangeIndex=10", "MAP1RangeIndex=8", "SysModeTypebaro=3012", "SysModeTypefuel_low=25"}},
        {"BothChangedTheSquawk", {squawk4535, {0, E2_XPDR_SQUAWK, 0, le16(7000)}}, 1, {"XPDR_SQUAWK=7000"}},
        {"ChangedAndChangedBack", {squawk4535, {0, E2_XPDR_SQUAWK, 0, le16(7000)}, {0, E2_XPDR_SQUAWK, 0, le16(4516)}},
         1, {"XPDR_SQUAWK=4535"}},
        {"TheFractionSavedLast", {fuelFull60, fuelFullFraction}, 0,
         {"SysModeTypefuel_full=50", "SysModeTypefuel_fullExact=50.5"}},
        {"TheWholeNumberSavedLast", {fuelFull60, fuelFullFraction}, 1,
         {"SysModeTypefuel_full=60", "SysModeTypefuel_fullExact=60"}},
        {"TheLongerTripSavedLast", {trip30Minutes, trip1Hour}, 0,
         {"TIMERSTripHours=1", "TIMERSTripMinutes=0", "TIMERSTripSeconds=15", "TIMERSTripDistance=121"}},
        {"TheShorterTripSavedLast", {trip30Minutes, trip1Hour}, 1,
         {"TIMERSTripHours=0", "TIMERSTripMinutes=30", "TIMERSTripSeconds=0", "TIMERSTripDistance=60"}},
        {"TheSwappedListSavedLast", {comNew, comSwap}, 0,
         {"COM_RECENT0=17972", "COM_RECENT1=17968", "COM_RECENT2=17976", "COM_RECENT7=17996"}},
        {"TheLongerListSavedLast", {comNew, comSwap}, 1,
         {"COM_RECENT0=19276", "COM_RECENT1=17968", "COM_RECENT2=17972", "COM_RECENT7=17992"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        putFile(iniPath, "[Settings]\nXPDR_SQUAWK=4516\nCOM_RECENT0=17968\nSysModeTypefuel_full=50\n",
                QFile::ReadOwner | QFile::WriteOwner);
        UnitOnTheFile units[2];
        units[0].powerOn();
        units[1].powerOn();
        for (const Change& change : c.changes) units[change.unit].change(change.item, change.offset, change.bytes);
        EXPECT_EQ(units[c.firstOff].powerOff(), std::vector<int32_t>{});
        EXPECT_EQ(units[1 - c.firstOff].powerOff(), std::vector<int32_t>{});
        const std::string ini = iniText();
        for (const char* line : c.lines) EXPECT_NE(ini.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << ini;
    }
}

// A unit that saves a change and then sets the value back saves it back: what it saved last, not what
// its power-on read, is what a later save compares with.
TEST_F(RegistryBackingTest, AValueSavedAndSetBackIsSavedBack)
{
    struct Case {
        const char* name;
        int32_t item;
        size_t offset;
        std::vector<uint8_t> changed;
        std::vector<uint8_t> back;
        std::vector<const char*> lines;   // after the second save
    } const cases[] = {
        {"TheSquawk", E2_XPDR_SQUAWK, 0, le16(7000), le16(4516), {"XPDR_SQUAWK=4516"}},
        {"AFloatOfTheSystemMode", E2_SYSMODE, 12, floatBytes(60.5f), floatBytes(50.0f),
         {"SysModeTypefuel_full=50", "SysModeTypefuel_fullExact=50"}},
        {"TheTrip", E2_TIMERS, 0, trip(2, 5, 0, 300.0f), trip(0, 0, 0, 0.0f),
         {"TIMERSTripHours=0", "TIMERSTripMinutes=0", "TIMERSTripDistance=0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        putFile(iniPath, "[Settings]\nXPDR_SQUAWK=4516\nSysModeTypefuel_full=50\n",
                QFile::ReadOwner | QFile::WriteOwner);
        UnitOnTheFile unit;
        unit.powerOn();
        unit.change(c.item, c.offset, c.changed);
        EXPECT_EQ(unit.powerOff(), std::vector<int32_t>{});
        unit.change(c.item, c.offset, c.back);
        EXPECT_EQ(unit.powerOff(), std::vector<int32_t>{});
        const std::string ini = iniText();
        for (const char* line : c.lines) EXPECT_NE(ini.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << ini;
    }
}

}  // namespace

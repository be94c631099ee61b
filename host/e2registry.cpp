// The registry backing of the settings store (see e2registry.h): the value names, formats and
// defaults of every item. State: the settings as read for a power-on's loads (loads_) and the items
// as read or saved since (asRead_), under "E2DATA".
#include "e2registry.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "le_bytes.h"

namespace {

// ---- value tables ------------------------------------------------------------------------------------
enum class Form : uint8_t {
    Number,      // one 32-bit value: the item is its low-order bytes
    String,      // one string: the item's characters, NUL-padded
    MapState,    // item 38: 16 values for each of the four map setups
    SysMode,     // item 50: one value per field of the system-mode record
    Trip,        // item 47: the trip's time and distance, one value each
    Runway,      // item 51: the three runway limits, one value each
    Zero,        // no value: all zero on load
    Fixed,       // no value: the store default on load
    Channels,    // items 36, 37: eight 16-bit channel codes, one value each ("<name>0" .. "<name>7")
    Untouched,   // no value: the cache keeps what it holds
};

struct ItemForm {
    Form form;
    const char* name;       // Number and String
    uint32_t number;        // Number default
    const char* text;       // String default
};

constexpr ItemForm num(const char* name, uint32_t def = 0) { return {Form::Number, name, def, nullptr}; }
constexpr ItemForm kZero{Form::Zero, nullptr, 0, nullptr};
constexpr ItemForm kFixed{Form::Fixed, nullptr, 0, nullptr};
constexpr ItemForm channels(const char* name) { return {Form::Channels, name, 0, nullptr}; }
constexpr int kChannelValues = 8;
constexpr ItemForm kUntouched{Form::Untouched, nullptr, 0, nullptr};

// The serial-number default holds eleven blanks, of which the item keeps ten.
constexpr char kSerialDefault[] = "           ";
constexpr char kOwnerDefault[] = "                                        ";
static_assert(sizeof kSerialDefault == 12 && sizeof kOwnerDefault == 41);

constexpr ItemForm kItemForms[kE2ItemCount] = {
    num("BOOT_MODE"), num("NON_AIRBORNE_BOOT_MODE"), num("MODEL_ID", 128),             //  0- 2
    {Form::String, "SERIAL_NUMBER", 0, kSerialDefault},                                //  3
    num("POWERUP_COUNT"), num("POWERUP_TIME"), num("INDICATOR_TYPE"),                  //  4- 6
    num("RESOLVER_CAL_UNUSED"), num("SQUELCH_LVL_UNUSED"), num("MIC_GAIN_UNUSED"),     //  7- 9
    num("CDI_CAL"), num("VDI_CAL"), num("BARO_CORR", 2992), num("BARO_LOW_CAL", 485),  // 10-13
    num("BARO_MID_CAL", 2915), num("BARO_HIGH_CAL", 4315),                             // 14-15
    kZero, kZero, kUntouched, kUntouched, kUntouched, kZero, kZero,                    // 16-22
    kZero, kZero, kZero, kZero, kZero, kZero, kZero, kZero, kZero, kZero,              // 23-32
    kUntouched, kUntouched, num("AUDIO_LEVELS"),                                       // 33-35
    channels("COM_RECENT"), channels("NAV_RECENT"),                                    // 36-37
    {Form::MapState, nullptr, 0, nullptr}, kZero,                                      // 38-39
    num("XPDR_SQUAWK", 1200), num("XPDR_AUTO"), kUntouched, num("WX_AVAILABLE"),       // 40-43
    num("RECORD_GAIN"), num("SINGLE_ENGINE"), num("GS_THRESHOLD", 60),                 // 44-46
    {Form::Trip, nullptr, 0, nullptr}, kZero,                                          // 47-48
    num("FUEL_REMAIN"), {Form::SysMode, nullptr, 0, nullptr},                          // 49-50
    {Form::Runway, nullptr, 0, nullptr},                                               // 51
    {Form::String, "OWNERS_NAME", 0, kOwnerDefault},                                   // 52
    kUntouched, kUntouched, kUntouched, kUntouched, kUntouched, kUntouched,            // 53-58
};

// Item 38: four 12-byte MapSettings {int32 track-history length, uint32 display-state word,
// int32 third word}; per map the values "MAP<m><suffix>", in this order.
struct MapField {
    const char* suffix;
    uint8_t shift;
    uint8_t width;   // bits; 0 for the track-history length
    uint32_t def;
};
constexpr MapField kMapFields[] = {
    {"AirportsDisplayState", 0, 2, 1},       {"VORsDisplayState", 2, 2, 1},
    {"NDBsDisplayState", 4, 2, 1},           {"IntersectsDisplayState", 6, 2, 1},
    {"UserWptsDisplayState", 8, 2, 1},       {"AirspaceDisplayState", 10, 2, 1},
    {"LoAirwayDisplayState", 12, 2, 0},      {"HiAirwayDisplayState", 14, 2, 0},
    {"FlightPlanDisplayState", 16, 1, 1},    {"InvertDisplayState", 17, 1, 0},
    {"AutoDeclutterDisplayState", 18, 1, 1}, {"TrackHistoryDisplayState", 19, 1, 2},
    {"TrackHistoryLength", 0, 0, 600000},    {"NavDataDisplayState", 20, 2, 0},
    {"SelDataDisplayState", 22, 2, 0},       {"RangeIndex", 24, 5, 14},
};
constexpr size_t kMapSettingsSize = 12;
constexpr int kMapCount = 4;

// Item 50: the packed 45-byte system-mode record, one value per field.
enum class Field : uint8_t {
    Baro,     // float32 inches of mercury, kept in hundredths
    Byte,     // uint8, zero-extended
    Short,    // int16, sign-extended
    Whole,    // float32, kept as a whole number
};
struct SysModeField {
    uint8_t offset;
    Field kind;
    const char* name;
    uint32_t def;
};
constexpr SysModeField kSysModeFields[] = {
    {0, Field::Baro, "SysModeTypebaro", 2992},
    {4, Field::Byte, "SysModeTypepressure_units", 0},
    {5, Field::Byte, "SysModeTypemanual_magvar", 1},   // automatic, as the store default
    {6, Field::Short, "SysModeTypemagvar", 0},
    {8, Field::Byte, "SysModeTypedistance_units", 0},
    {9, Field::Byte, "SysModeTypealtitude_units", 0},
    {10, Field::Byte, "SysModeTypefuel_type", 0},
    {11, Field::Byte, "SysModeTypefuel_units", 0},
    {12, Field::Whole, "SysModeTypefuel_full", 0},
    {16, Field::Whole, "SysModeTypefuel_reserve", 0},
    {20, Field::Short, "SysModeTypefuel_low", 0},
    {22, Field::Byte, "SysModeTypebrightness", 0},
    {23, Field::Byte, "SysModeTypemsg_tone", 0},
    {24, Field::Byte, "SysModeTypeship_icon", 0},
    {25, Field::Short, "SysModeTypevfr_squawk", 640},   // 640 is the code 1200 in octal
    {27, Field::Whole, "SysModeTypemin_bright", 0},
    {31, Field::Short, "SysModeTypefd_enable_airspacealerts", 0},
};
constexpr size_t kSysModeSize = 45;
constexpr size_t kSysModeStored = 33;   // bytes 33-44 are not kept

// ---- the profile: section "Settings" as read for a load --------------------------------------------
class Profile {
public:
    explicit Profile(const SimulatorSettings& settings) : settings_(settings) {}

    // The value as a 32-bit number; `def` when it is missing, empty or not a whole number within
    // -2^31 .. 2^32 - 1 (a negative number stands for its 32-bit two's complement).
    uint32_t readNumber(const QString& name, uint32_t def) const
    {
        QString text = valueText(name).trimmed();
        if (text.isEmpty()) return def;
        bool ok = false;
        qlonglong v = text.toLongLong(&ok, 10);
        if (!ok || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<uint32_t>::max()) return def;
        return static_cast<uint32_t>(v);
    }

    // The value as text; `def` when it is missing or empty.
    QString readString(const QString& name, const char* def) const
    {
        QString text = valueText(name);
        return text.isEmpty() ? QString::fromLatin1(def) : text;
    }

private:
    // An INI value with an unquoted comma reads back as a list: take it as the text it was.
    QString valueText(const QString& name) const
    {
        QVariant v = settings_.value(name);
        if (!v.isValid()) return {};
        if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QStringLiteral(", "));
        return v.toString();
    }

    const SimulatorSettings& settings_;
};

// ---- the values a save of an item writes, in order ---------------------------------------------------
// Each value is a quantity of its own, except those written while a Writes::Quantity of it lives:
// values that are read as one (a whole number and its exact value, the trip, a recent list), which
// a save writes all together or not at all, so that the file never holds part of one unit's
// quantity beside the rest of another's.
class Writes {
public:
    struct Value {
        QString name;
        QVariant value;
        uint32_t quantity;   // values with the same number are one quantity
    };

    // The values written to `w` while it lives are one quantity; its end ends the quantity, however
    // the scope is left.
    class Quantity {
    public:
        explicit Quantity(Writes& w) : w_(w)
        {
            ++w_.quantity_;
            w_.together_ = true;
        }
        ~Quantity() { w_.together_ = false; }
        Quantity(const Quantity&) = delete;
        Quantity& operator=(const Quantity&) = delete;

    private:
        Writes& w_;
    };

    void writeUnsigned(const QString& name, uint32_t v) { add(name, QVariant::fromValue(v)); }
    void writeSigned(const QString& name, int32_t v) { add(name, QVariant::fromValue(v)); }
    void writeString(const QString& name, const QString& text) { add(name, text); }

    const std::vector<Value>& values() const { return values_; }

private:
    void add(const QString& name, QVariant v)
    {
        values_.push_back({name, std::move(v), together_ ? quantity_ : ++quantity_});
    }

    std::vector<Value> values_;
    uint32_t quantity_ = 0;
    bool together_ = false;
};

QString mapValueName(int map, const char* suffix)
{
    return QStringLiteral("MAP%1%2").arg(map).arg(QLatin1String(suffix));
}

// A float field's whole-number form: truncated (or rounded, for the altimeter setting in
// hundredths) into -2^31 .. 2^32 - 1; a value that is not finite keeps the field's default.
int64_t wholeNumber(float value, bool hundredths, uint32_t def)
{
    double v = hundredths ? std::round(static_cast<double>(value) * 100.0) : std::trunc(static_cast<double>(value));
    if (!std::isfinite(v)) return def;
    v = std::fmax(v, static_cast<double>(std::numeric_limits<int32_t>::min()));
    v = std::fmin(v, static_cast<double>(std::numeric_limits<uint32_t>::max()));
    return static_cast<int64_t>(v);
}

void writeWhole(Writes& w, const QString& name, int64_t v)
{
    if (v < 0) {
        w.writeSigned(name, static_cast<int32_t>(v));
    } else {
        w.writeUnsigned(name, static_cast<uint32_t>(v));
    }
}

void loadMapState(const Profile& p, uint8_t* cache)
{
    for (int m = 0; m < kMapCount; ++m) {
        uint8_t* record = cache + m * kMapSettingsSize;
        uint32_t word = 0;
        int32_t length = 0;
        for (const MapField& f : kMapFields) {
            uint32_t v = p.readNumber(mapValueName(m, f.suffix), f.def);
            if (f.width == 0) {
                length = static_cast<int32_t>(v);
            } else {
                word |= (v & ((1u << f.width) - 1u)) << f.shift;
            }
        }
        writeLeS32(record, length);
        writeLe32(record + 4, word);
        writeLeS32(record + 8, 0);
    }
}

void saveMapState(Writes& w, const uint8_t* bytes)
{
    for (int m = 0; m < kMapCount; ++m) {
        const uint8_t* record = bytes + m * kMapSettingsSize;
        uint32_t word = readLe32(record + 4);
        for (const MapField& f : kMapFields) {
            QString name = mapValueName(m, f.suffix);
            if (f.width == 0) {
                w.writeSigned(name, readLeS32(record));
            } else {
                w.writeUnsigned(name, (word >> f.shift) & ((1u << f.width) - 1u));
            }
        }
    }
}

// The float fields keep their fractions in a second value, "<name>Exact", beside the whole
// number (which older settings files hold alone). The exact value counts only while its whole
// form is still the whole number stored beside it, so a whole number changed by hand wins.
QString exactValueName(const char* name) { return QLatin1String(name) + QStringLiteral("Exact"); }

float exactOrWhole(const Profile& p, const SysModeField& f, uint32_t whole, float wholeValue)
{
    const QString text = p.readString(exactValueName(f.name), "").trimmed();
    bool ok = false;
    const float exact = text.toFloat(&ok);
    if (!ok || !std::isfinite(exact)) return wholeValue;
    const bool hundredths = f.kind == Field::Baro;
    return static_cast<uint32_t>(wholeNumber(exact, hundredths, f.def)) == whole ? exact : wholeValue;
}

void loadSysMode(const Profile& p, uint8_t* cache)
{
    std::memset(cache, 0, kSysModeSize);
    for (const SysModeField& f : kSysModeFields) {
        uint32_t v = p.readNumber(QLatin1String(f.name), f.def);
        uint8_t* at = cache + f.offset;
        switch (f.kind) {
        case Field::Baro: writeLeFloat(at, exactOrWhole(p, f, v, static_cast<float>(v) / 100.0f)); break;
        case Field::Byte: *at = static_cast<uint8_t>(v); break;
        case Field::Short: writeLe16(at, static_cast<uint16_t>(v)); break;
        case Field::Whole: writeLeFloat(at, exactOrWhole(p, f, v, static_cast<float>(v))); break;
        }
    }
}

void saveSysMode(Writes& w, const uint8_t* bytes)
{
    for (const SysModeField& f : kSysModeFields) {
        QLatin1String name(f.name);
        const uint8_t* at = bytes + f.offset;
        switch (f.kind) {
        case Field::Byte: w.writeUnsigned(name, *at); break;
        case Field::Short: w.writeSigned(name, readLeS16(at)); break;
        case Field::Baro:
        case Field::Whole: {
            // A float field's whole number and exact value are one quantity.
            const float value = readLeFloat(at);
            const Writes::Quantity together(w);
            writeWhole(w, name, wholeNumber(value, f.kind == Field::Baro, f.def));
            if (std::isfinite(value))
                w.writeString(exactValueName(f.name), QString::number(static_cast<double>(value), 'g', 9));
            break;
        }
        }
    }
}

// Item 47: int16 trip hours, uint8 minutes, uint8 seconds, float32 distance in nautical miles. A
// value out of its range (or a distance that is not a number from 0 up to 10,000,000) loads as 0.
constexpr char kTripHours[] = "TIMERSTripHours";
constexpr char kTripMinutes[] = "TIMERSTripMinutes";
constexpr char kTripSeconds[] = "TIMERSTripSeconds";
constexpr char kTripDistance[] = "TIMERSTripDistance";   // text, as many digits as the float needs
constexpr size_t kTripSize = 8;
constexpr double kTripDistanceLimit = 1.0e7;

uint32_t readBounded(const Profile& p, const char* name, uint32_t highest)
{
    const uint32_t v = p.readNumber(QLatin1String(name), 0);
    return v <= highest ? v : 0;
}

void loadTrip(const Profile& p, uint8_t* cache)
{
    std::memset(cache, 0, kTripSize);
    writeLe16(cache, static_cast<uint16_t>(readBounded(p, kTripHours, std::numeric_limits<int16_t>::max())));
    cache[2] = static_cast<uint8_t>(readBounded(p, kTripMinutes, 59));
    cache[3] = static_cast<uint8_t>(readBounded(p, kTripSeconds, 59));
    bool ok = false;
    const double nm = p.readString(QLatin1String(kTripDistance), "0").trimmed().toDouble(&ok);
    writeLeFloat(cache + 4, ok && std::isfinite(nm) && nm >= 0.0 && nm < kTripDistanceLimit ? static_cast<float>(nm) : 0.0f);
}

// The trip is one quantity: its time and distance are counted together, cleared together, and read
// as one record (one impossible field empties the trip).
void saveTrip(Writes& w, const uint8_t* bytes)
{
    const Writes::Quantity together(w);
    w.writeSigned(QLatin1String(kTripHours), readLeS16(bytes));
    w.writeUnsigned(QLatin1String(kTripMinutes), bytes[2]);
    w.writeUnsigned(QLatin1String(kTripSeconds), bytes[3]);
    w.writeString(QLatin1String(kTripDistance), QString::number(static_cast<double>(readLeFloat(bytes + 4)), 'g', 9));
}

// Item 51: the nearest page's runway limits {surface, lighting, minimum length}, three int32, so
// that the pilot's limits outlive a power-off; the page corrects values out of range when it loads
// them.
struct RunwayField {
    const char* name;
    uint32_t def;
};
constexpr RunwayField kRunwayFields[] = {{"NRST_RWY_SURFACE", 0}, {"NRST_RWY_LIGHTING", 1}, {"NRST_RWY_MIN_LENGTH", 0}};
constexpr size_t kRunwaySize = 12;

static_assert(kMapCount * kMapSettingsSize == 48, "item 38 size");
static_assert(kSysModeStored == 31 + 2, "the last stored field ends at byte 33");

// Fills item n's `size` bytes from the values in `p`.
void fillItem(int32_t n, const Profile& p, uint8_t* cache, uint16_t size)
{
    const ItemForm& item = kItemForms[n];
    switch (item.form) {
    case Form::Number: {
        uint32_t v = p.readNumber(QLatin1String(item.name), item.number);
        std::memset(cache, 0, size);
        for (uint16_t i = 0; i < size && i < 4; ++i) cache[i] = static_cast<uint8_t>(v >> (8 * i));
        break;
    }
    case Form::String: {
        QByteArray text = p.readString(QLatin1String(item.name), item.text).toLatin1();
        std::memset(cache, 0, size);
        std::memcpy(cache, text.constData(), std::min<size_t>(size, static_cast<size_t>(text.size())));
        break;
    }
    case Form::MapState:
        if (size >= kMapCount * kMapSettingsSize) loadMapState(p, cache);
        break;
    case Form::SysMode:
        if (size >= kSysModeSize) loadSysMode(p, cache);
        break;
    case Form::Trip:
        if (size >= kTripSize) loadTrip(p, cache);
        break;
    case Form::Runway:
        if (size >= kRunwaySize) {
            for (size_t i = 0; i < std::size(kRunwayFields); ++i)
                writeLe32(cache + 4 * i, p.readNumber(QLatin1String(kRunwayFields[i].name), kRunwayFields[i].def));
        }
        break;
    case Form::Zero:
        std::memset(cache, 0, size);
        break;
    case Form::Fixed:
        E2PromStoreDefault(n, cache);
        break;
    case Form::Channels:
        // The store default under each value that is missing.
        E2PromStoreDefault(n, cache);
        if (size >= 2 * kChannelValues) {
            for (int i = 0; i < kChannelValues; ++i) {
                const QString name = QLatin1String(item.name) + QString::number(i);
                writeLe16(cache + 2 * i, static_cast<uint16_t>(p.readNumber(name, readLe16(cache + 2 * i))));
            }
        }
        break;
    case Form::Untouched:
        break;
    }
}

// The values a save of item n's `size` bytes writes, in order; none for an item without a registry
// form.
void writesOf(int32_t n, const uint8_t* bytes, uint16_t size, Writes* w)
{
    const ItemForm& item = kItemForms[n];
    switch (item.form) {
    case Form::Number: {
        uint32_t v = 0;
        for (uint16_t i = 0; i < size && i < 4; ++i) v |= static_cast<uint32_t>(bytes[i]) << (8 * i);
        w->writeUnsigned(QLatin1String(item.name), v);
        break;
    }
    case Form::String: {
        size_t length = strnlen(reinterpret_cast<const char*>(bytes), size);
        w->writeString(QLatin1String(item.name),
                       QString::fromLatin1(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(length)));
        break;
    }
    case Form::MapState:
        if (size >= kMapCount * kMapSettingsSize) saveMapState(*w, bytes);
        break;
    case Form::SysMode:
        if (size >= kSysModeSize) saveSysMode(*w, bytes);
        break;
    case Form::Trip:
        if (size >= kTripSize) saveTrip(*w, bytes);
        break;
    case Form::Runway:
        if (size >= kRunwaySize)
            for (size_t i = 0; i < std::size(kRunwayFields); ++i)
                w->writeSigned(QLatin1String(kRunwayFields[i].name), readLeS32(bytes + 4 * i));
        break;
    case Form::Channels:
        // A recent list is one quantity: it is read as one (one code that is no channel gives the
        // default list), and a list with part of another's in it would hold a channel twice.
        if (size >= 2 * kChannelValues) {
            const Writes::Quantity together(*w);
            for (int i = 0; i < kChannelValues; ++i)
                w->writeUnsigned(QLatin1String(item.name) + QString::number(i), readLe16(bytes + 2 * i));
        }
        break;
    case Form::Zero:
    case Form::Fixed:
    case Form::Untouched:
        break;
    }
}

}  // namespace


void RegistrySettingsBacking::beginLoads()
{
    for (std::vector<uint8_t>& item : asRead_) item.clear();
    readFrom_ = simulatorSettingsFile();
    loads_ = openSimulatorSettings();
    loads_->read();
}

void RegistrySettingsBacking::endLoads() { loads_.reset(); }

int32_t RegistrySettingsBacking::loadItem(int32_t n, uint8_t* cache, uint16_t size)
{
    if (n < 0 || n >= kE2ItemCount) return kE2BadItem;
    // A load outside a power-on's loads reads the file for itself (and what was read of another
    // file no longer counts).
    std::unique_ptr<SimulatorSettings> own;
    if (!loads_) {
        own = openSimulatorSettings();
        const std::string path = simulatorSettingsFile();
        if (path != readFrom_) {
            for (std::vector<uint8_t>& item : asRead_) item.clear();
            readFrom_ = path;
        }
    }
    const Profile p(loads_ ? *loads_ : *own);
    fillItem(n, p, cache, size);
    asRead_[static_cast<size_t>(n)].assign(cache, cache + size);
    return 0;
}

int32_t RegistrySettingsBacking::saveItem(int32_t n, const uint8_t* bytes, uint16_t size)
{
    if (n < 0 || n >= kE2ItemCount) return kE2BadItem;
    Writes writes;
    writesOf(n, bytes, size, &writes);
    if (writes.values().empty()) return 0;   // no registry form: nothing is written
    // Only the quantities this unit changed go in: another program's quantity saved meanwhile stays
    // where this unit holds what it read (or what it saved last). A quantity of several values is
    // written whole when any of them changed.
    QHash<QString, QVariant> known;
    std::vector<uint8_t>& asRead = asRead_[static_cast<size_t>(n)];
    const bool readHere = asRead.size() == size && readFrom_ == simulatorSettingsFile();
    if (readHere) {
        Writes before;
        writesOf(n, asRead.data(), size, &before);
        for (const Writes::Value& v : before.values()) known.insert(v.name, v.value);
    }
    QSet<uint32_t> changed;
    for (const Writes::Value& v : writes.values()) {
        const auto at = known.constFind(v.name);
        if (at == known.constEnd() || at.value() != v.value) changed.insert(v.quantity);
    }
    const std::unique_ptr<SimulatorSettings> settings = openSimulatorSettings();
    for (const Writes::Value& v : writes.values()) {
        if (changed.contains(v.quantity)) settings->setValue(v.name, v.value);
    }
    if (!settings->commit()) return 1;
    if (readHere) asRead.assign(bytes, bytes + size);
    return 0;
}

RegistrySettingsBacking& registrySettingsBacking()
{
    static RegistrySettingsBacking backing;
    return backing;
}

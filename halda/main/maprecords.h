// Record encoders shared by the unit's two external display outputs, the moving-map output
// (mapcom) and the display link (navzd): the bounded record buffer both build their writes in,
// the 7-byte position, the two-character radio frequency, and the text records the two formats
// have in common (position, ground speed, distance, cross-track, courses, variation, pressure
// altitude). Each encoder appends whole records: a record that would not fit is not written at all
// and the buffer remembers that it overflowed, so a short buffer never sends a cut record.
//
// Threads: none of its own; a buffer belongs to the thread that fills it. No state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geo_types.h"

struct GpsData;

// A record buffer over caller-owned bytes. The bytes are cleared when the buffer is made, so
// nothing of an earlier use can follow the records written.
class MapRecordBuffer {
public:
    MapRecordBuffer(uint8_t* bytes, size_t capacity);
    MapRecordBuffer(const MapRecordBuffer&) = delete;
    MapRecordBuffer& operator=(const MapRecordBuffer&) = delete;

    // Appends one formatted text record (printf conventions, no terminator kept). false, and
    // nothing appended, when it does not fit.
    bool text(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Appends raw bytes, all or nothing.
    bool bytes(const void* data, size_t count);

    const uint8_t* data() const { return bytes_; }
    size_t size() const { return used_; }
    // The count as the outputs' write calls take it.
    int32_t count() const { return static_cast<int32_t>(used_); }
    size_t capacity() const { return capacity_; }
    // true once a record was refused for want of room.
    bool overflowed() const { return overflowed_; }

private:
    uint8_t* bytes_;
    size_t capacity_;
    size_t used_ = 0;
    bool overflowed_ = false;
};

// A fixed-size record buffer with its own storage.
template <size_t N>
class MapRecordStore : public MapRecordBuffer {
public:
    MapRecordStore() : MapRecordBuffer(storage_, N) {}

private:
    uint8_t storage_[N] = {};
};

// ---- binary encodings --------------------------------------------------------------------------

constexpr size_t kMapLatLonBytes = 7;

// The 7-byte position of the route and leg records, from semicircles:
//   0 whole degrees of |latitude| (0-90), bit 7 set for south
//   1 whole minutes, 2 hundredths of a minute
//   3 0x80 for west, else 0
//   4 whole degrees of |longitude| (0-180), 5 whole minutes, 6 hundredths of a minute
// Every step truncates toward zero.
void MapComEncodeLatLon(uint8_t out[kMapLatLonBytes], Semicircle latitude, Semicircle longitude);

// The two-character frequency of the radio sentences, as one word: high byte MHz - 48, low byte
// '0' + kHz / 25. The text is "MHz.fraction"; a fraction of two digits or fewer in a text of at
// most 6 characters is in tens of kHz ("118.30" is 300 kHz, "118.025" is 25 kHz). 0 when the text
// is not a frequency that fits the two characters (no digits, MHz outside 48..303, a fraction of
// more than three digits): such an entry has no encoding and is not sent.
uint16_t MapComParseFreq(const char* text);

// The letter of a route point in both formats' route records: "A" for an initial and final
// approach fix (approach-fix bits 3 and 4), "I" bit 3, "F" bit 4, "M" bit 2 (missed approach
// point), "H" bit 1 (missed approach holding fix); else by the point's waypoint type: "i", "a",
// "v", "n" for an intersection, airport, VOR, NDB, "u" a user waypoint, "p" a user point, "P" any
// other.
char MapRecPointLetter(uint16_t fixBits, int16_t pointType);

// ---- shared text records ------------------------------------------------------------------------

// Half-up rounding of a non-negative quantity to an integer, limited to 0..max (non-finite: 0).
int32_t MapRoundedUnits(double value, int32_t max);

// Ground speed in whole knots from centimetres per second, rounded.
int32_t MapGroundSpeedKnots(uint16_t centimetresPerSecond);

// "A%c %02d %02d%02d\r" and "B%c %03d %02d%02d\r": hemisphere letter, degrees, minutes and
// hundredths of a minute (seconds x 100 / 60) of the GPS record.
bool MapRecPosition(MapRecordBuffer& out, const GpsData& gps);
// "D%03d\r": ground speed in knots.
bool MapRecGroundSpeed(MapRecordBuffer& out, const GpsData& gps);
// "E%05d\r" distance to the active waypoint in tenths of a nm, or "E-----\r".
bool MapRecWaypointDistance(MapRecordBuffer& out, bool valid, float nm);
// "GL%04d\r" (0 or more) / "GR%04d\r" (negative): |cross-track| in hundredths of a nm, at most
// 9999; or "G-----\r".
bool MapRecCrossTrack(MapRecordBuffer& out, bool valid, float nm);
// "<letter>%04d\r" a course in tenths of a degree (the I and L records), or the letter and "----".
bool MapRecCourse(MapRecordBuffer& out, char letter, bool valid, uint16_t tenths);
// "Q%c%03d\rT---------\r" variation letter and tenths of a degree, or "Q----\rT---A-----\r".
bool MapRecVariation(MapRecordBuffer& out, bool valid, const GpsData& gps);
// "p%+05d\r" pressure altitude in tens of feet (truncated), or "p-----\r".
bool MapRecPressureAltitude(MapRecordBuffer& out, bool valid, float feet);

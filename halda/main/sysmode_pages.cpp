// The owner's name and the GPS status page of the system pages (see sysmode.h). No state; the
// drawing touches only the context it is given.
#include "sysmode.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "E2Prom.h"
#include "e2_ids.h"
#include "geotext.h"
#include "gfx.h"
#include "gps.h"
#include "numutil.h"

namespace {

// Owner-name rows and styles.
constexpr int32_t kOwnerRow = 20;
constexpr int32_t kOwnerRowPitch = 18;

// GPS status page layout.
constexpr int32_t kSkyX = 72;
// The frame lines in SysModeDrawGpsStatus are literals worked out from this centre and radius (72
// - 60 = 12, 65 + 60 = 125), so a change here has to be made there too.
constexpr int32_t kSkyY = 65;
constexpr int32_t kSkyRadius = 60;
// Full-scale bar in pixels; the grid drawn from x 170 to 210 spans exactly this length.
constexpr int32_t kBarLength = 40;
constexpr int32_t kBarHeight = 7;
constexpr int32_t kBarPitch = 12;
constexpr uint8_t kLineColour = 7;
constexpr uint8_t kLabelColour = 39;
constexpr uint8_t kNoFixColour = 31;

struct Satellite {
    uint8_t id;
    uint8_t signal;
    uint8_t mode;
    uint16_t elevation;
    uint16_t azimuth;
    int32_t visible;
};

// Decodes one raw satellite entry by byte offset, which avoids unaligned access to its multi-byte
// fields. Bytes 3 to 6 are not used. The caller keeps i below kGpsSatelliteCount; nothing is
// checked here.
Satellite satelliteAt(const GpsData& gps, size_t i)
{
    const uint8_t* e = gps.satellites[i];
    return {e[0], e[1], e[2], readLe16(e + 7), readLe16(e + 9), readLeS32(e + 11)};
}

void drawText(DisplayContext* dc, int32_t x, int32_t y, const char* text, uint8_t font, uint8_t colour,
              int32_t flags = 0, int32_t boxWidth = 0)
{
    TextStyle style{font, colour, flags, boxWidth, 0};
    gfxDrawText(dc, x, y, text, style);
}

}  // namespace

// ---- owner's name -----------------------------------------------------------------------------

int32_t SysModeWriteOwner(const char name[kOwnerNameSize])
{
    char buffer[kOwnerNameSize];
    std::memcpy(buffer, name, kOwnerNameSize);
    return E2PromWrite(buffer, E2_OWNERS_NAME);
}

void SysModeReadOwner(char name[kOwnerNameSize])
{
    // The read goes to a local buffer, so whatever a failed read leaves there never reaches the
    // caller's name.
    char buffer[kOwnerNameSize];
    if (E2PromRead(buffer, E2_OWNERS_NAME) == 0) std::memcpy(name, buffer, kOwnerNameSize);
}

// The cycle closes on itself in both directions: up runs Z, 0 and 9, blank, A; down runs A, blank,
// 9 and 0, Z. Only these edges are special cases, every other character moves by one code. A null
// text or a position outside the name changes nothing.
void SysModeSpinChar(char* text, int32_t down, int32_t position)
{
    if (!text || position < 0 || position >= static_cast<int32_t>(kOwnerNameSize)) return;
    char& c = text[position];
    if (!down) {
        if (c == 'Z') c = '0';
        else if (c == '9') c = ' ';
        else if (c == ' ') c = 'A';
        else c = static_cast<char>(c + 1);
    } else {
        if (c == 'A') c = ' ';
        else if (c == ' ') c = '9';
        else if (c == '0') c = 'Z';
        else c = static_cast<char>(c - 1);
    }
}

void SysModeDrawOwner(DisplayContext* dc, int32_t x, int32_t y, char name[kOwnerNameSize], int32_t cursor)
{
    for (size_t i = 0; i < kOwnerNameSize; ++i) {
        if (name[i] == '\0') name[i] = ' ';
    }
    for (int32_t row = 0; row < 2; ++row) {
        int32_t cx = x;
        for (int32_t i = 0; i < kOwnerRow; ++i) {
            const int32_t index = row * kOwnerRow + i;
            TextStyle style{5, 7, index == cursor ? 0x2004 : 0x2000, 0, 0};
            // The column advances by what the draw call returns, not by a fixed pitch. A cursor
            // outside 0 to 39 matches no index, so no character gets the cursor style.
            cx += gfxDrawCharBoxed(dc, cx, y + row * kOwnerRowPitch, static_cast<uint8_t>(name[index]), style);
        }
    }
}

// ---- GPS status page --------------------------------------------------------------------------

uint8_t SysModeSignalColour(uint8_t mode)
{
    if (mode > 10) return 11;
    if (mode < 6) return 7;
    return 31;
}

void SysModeDrawSignalBar(DisplayContext* dc, int32_t x, int32_t y, uint8_t signal)
{
    // Dividing by 255.0 keeps the fraction that integer division would lose: 255 gives 40 pixels,
    // 128 gives 20, and anything below 7 truncates to 0 and draws no bar.
    const auto width = static_cast<int32_t>(signal / 255.0 * kBarLength);
    if (width == 0) return;
    const PenStyle pen{kPenFilled, 1, kLineColour, 0};
    gfxDrawRect(dc, x, y, width, kBarHeight, pen);
}

void SysModeDrawGpsStatus(DisplayContext* dc, const GpsData& gps)
{
    const PenStyle solid{0, 1, kLineColour, 0};
    const PenStyle dashed{kPenPatterned, 1, kLineColour, 2};
    // Sky plot frame.
    gfxResetLinePattern();
    gfxDrawLine(dc, 12, 65, 132, 65, dashed);
    gfxDrawLine(dc, 72, 5, 72, 125, dashed);
    // Diagonal ends lie 43 pixels from the centre on each axis, about 60 * cos 45 degrees, so they
    // meet the outer circle.
    gfxDrawLine(dc, 29, 22, 115, 108, dashed);
    gfxDrawLine(dc, 115, 22, 29, 108, dashed);
    // The cast is needed where char is signed: 0x84 does not fit, and brace initialisation rejects
    // the narrowing.
    const char north[2] = {static_cast<char>(0x84), '\0'};
    drawText(dc, 4, 1, north, 1, 11);
    drawText(dc, 5, 14, "N", 1, 11);
    // Signal-bar grid.
    for (int32_t i = 0; i < 5; ++i) {
        // Lines stand 10 pixels apart, each a quarter of full signal scale.
        const int32_t x = 170 + 10 * i;
        if (i == 0 || i == 4) {
            gfxDrawLine(dc, x, 0, x, 184, solid);
        } else {
            gfxResetLinePattern();
            gfxDrawLine(dc, x, 0, x, 184, dashed);
        }
    }
    for (int32_t r : {20, 40, 60}) gfxDrawCircle(dc, kSkyX, kSkyY, r, solid);
    // Satellites in the sky, then their signal bars.
    char text[16];
    for (size_t i = 0; i < kGpsSatelliteCount; ++i) {
        const Satellite s = satelliteAt(gps, i);
        // This test affects the sky plot only; a satellite skipped here still gets a bar below if
        // it has a signal.
        if (!s.visible || s.elevation == 0) continue;
        constexpr double kRad = 0.017453292519943295;
        // The horizon falls on the rim and the zenith at the centre; elevation 60 gives a radius
        // of 30.
        const double r = std::cos(s.elevation * kRad) * kSkyRadius;
        // Screen y grows downwards, so subtracting 90 puts azimuth 0 at the top and 90 at the
        // right. Azimuth 90 with elevation 60 lands at (102, 65).
        const double a = (s.azimuth - 90.0) * kRad;
        std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(s.id));
        drawText(dc, kSkyX + TruncToInt32(r * std::cos(a)), kSkyY + TruncToInt32(r * std::sin(a)),
                 text, 0, SysModeSignalColour(s.mode), 0x1189, 12);
    }
    int32_t y = 5;
    for (size_t i = 0; i < kGpsSatelliteCount; ++i) {
        const Satellite s = satelliteAt(gps, i);
        // Satellites without signal take no row, so the list closes up. Signals 1 to 6 still show
        // their number, with no bar.
        if (s.signal == 0) continue;
        std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(s.id));
        drawText(dc, 168, y, text, 0, SysModeSignalColour(s.mode), kTextRightAlign);
        SysModeDrawSignalBar(dc, 170, y, s.signal);
        y += kBarPitch;
    }
    // WAAS and time.
    drawText(dc, 1, 138, "WAAS:", 1, kLabelColour);
    drawText(dc, 2, 153, "TIME:", 1, kLabelColour);
    drawText(dc, 52, 138, gps.waasStandby != 0 ? "Standby" : "In Use", 1, kLineColour);
    // The remainders hold each field to two digits, so the text always fits the buffer.
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", static_cast<unsigned>(gps.hour % 100u),
                  static_cast<unsigned>(gps.minute % 100u), static_cast<unsigned>(gps.second % 100u));
    drawText(dc, 52, 153, text, 1, kLineColour);
    // WAAS state and time are already drawn at this point; accuracy figures and position appear
    // only with a valid fix from the engine source.
    if (gps.fixValid == 0 || gps.source != POSITION_SOURCE_ENGINE) {
        drawText(dc, 45, 176, "NO", 8, kNoFixColour);
        drawText(dc, 5, 198, "POSITION FIX", 8, kNoFixColour);
        return;
    }
    drawText(dc, 2, 168, "EPU:", 1, kLabelColour);
    drawText(dc, 2, 183, "HPL:", 1, kLabelColour);
    drawText(dc, 75, 183, "VPL:", 1, kLabelColour);
    // The one text buffer serves all three figures in turn, so each must be drawn before the next
    // is formatted.
    std::snprintf(text, sizeof text, "%d", static_cast<int>(gps.epu));
    drawText(dc, 35, 168, gps.epuValid ? text : "---", 1, kLineColour);
    // HPL and VPL are shown at half their stored value, truncated (25 shows as 12), while EPU is
    // shown unscaled.
    std::snprintf(text, sizeof text, "%d", TruncToInt32(gps.hpl * 0.5));
    drawText(dc, 35, 183, gps.hplValid ? text : "---", 1, kLineColour);
    std::snprintf(text, sizeof text, "%d", TruncToInt32(gps.vpl * 0.5));
    drawText(dc, 108, 183, gps.vplValid ? text : "---", 1, kLineColour);
    char lat[kGeoTextSize];
    char lon[kGeoTextSize];
    GeoPosToText(gps.latitude, gps.longitude, lat, lon);
    drawText(dc, 2, 202, lat, 1, kLineColour);
    drawText(dc, 86, 202, lon, 1, kLineColour);
}

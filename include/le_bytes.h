// Little-endian, unaligned field access for records that are file formats, wire formats, signal
// payloads or read by offset. Every such field is read and written through these helpers (never
// through a cast pointer), so unaligned offsets and the host's byte order never matter.
// Pure functions; no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

inline uint8_t readLe8(const void* p) { return *static_cast<const uint8_t*>(p); }

inline uint16_t readLe16(const void* p)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

inline uint32_t readLe24(const void* p)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16);
}

inline uint32_t readLe32(const void* p)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

inline int16_t readLeS16(const void* p) { return static_cast<int16_t>(readLe16(p)); }
inline int32_t readLeS32(const void* p) { return static_cast<int32_t>(readLe32(p)); }

// Signed 24-bit value (two's complement in three bytes), sign-extended.
inline int32_t readLeS24(const void* p)
{
    uint32_t v = readLe24(p);
    return (v & 0x800000u) ? static_cast<int32_t>(v | 0xFF000000u) : static_cast<int32_t>(v);
}

inline uint64_t readLe64(const void* p)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return static_cast<uint64_t>(readLe32(b)) | (static_cast<uint64_t>(readLe32(b + 4)) << 32);
}

inline double readLeDouble(const void* p)
{
    uint64_t bits = readLe64(p);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

inline float readLeFloat(const void* p)
{
    uint32_t bits = readLe32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

inline void writeLe8(void* p, uint8_t v) { *static_cast<uint8_t*>(p) = v; }

inline void writeLe16(void* p, uint16_t v)
{
    uint8_t* b = static_cast<uint8_t*>(p);
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
}

inline void writeLe24(void* p, uint32_t v)
{
    uint8_t* b = static_cast<uint8_t*>(p);
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
    b[2] = static_cast<uint8_t>(v >> 16);
}

inline void writeLe32(void* p, uint32_t v)
{
    uint8_t* b = static_cast<uint8_t*>(p);
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
    b[2] = static_cast<uint8_t>(v >> 16);
    b[3] = static_cast<uint8_t>(v >> 24);
}

inline void writeLeS16(void* p, int16_t v) { writeLe16(p, static_cast<uint16_t>(v)); }
inline void writeLeS32(void* p, int32_t v) { writeLe32(p, static_cast<uint32_t>(v)); }

inline void writeLe64(void* p, uint64_t v)
{
    uint8_t* b = static_cast<uint8_t*>(p);
    writeLe32(b, static_cast<uint32_t>(v));
    writeLe32(b + 4, static_cast<uint32_t>(v >> 32));
}

inline void writeLeDouble(void* p, double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    writeLe64(p, bits);
}

inline void writeLeFloat(void* p, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    writeLe32(p, bits);
}

// Packed records: declare with QOR_PACKED and assert every size and relied-on offset next to the
// definition, e.g.
//   struct QOR_PACKED SignalHeader { int32_t sender; int32_t signal; uint16_t instance; };
//   static_assert(sizeof(SignalHeader) == 10);
//   static_assert(offsetof(SignalHeader, instance) == 8);
// Fields of packed records are read by value (never by reference or pointer to the member).
#define QOR_PACKED __attribute__((packed))

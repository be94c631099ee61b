// Fake devices behind the transponder and companion links: "XPDR", "QORCOM" and "DISCRETE" in the
// device table. Each records what the unit writes (one entry per write call) and keeps the receive
// routine its link opened it with, so a test delivers bytes as the serial driver would; bytes set
// in `atOpen` are delivered during the open itself, as a peer that is already talking.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "cio.h"

struct XpdrFakeDevices {
    using Receive = void (*)(const uint8_t*, int32_t);
    enum Device : int32_t { XPDR = 1, QORCOM = 2, DISCRETE = 3 };

    std::mutex mutex;
    std::vector<std::string> writes[4];
    Receive receive[4] = {};
    bool refuse[4] = {};   // the open fails (the device is missing)
    std::string atOpen[4];

    static XpdrFakeDevices& instance()
    {
        static XpdrFakeDevices devices;
        return devices;
    }
    static int32_t open(int32_t value, void* argument, int32_t* error)
    {
        XpdrFakeDevices& d = instance();
        if (d.refuse[value]) {
            *error = CIO_OPEN_ERROR;
            return -1;
        }
        d.receive[value] = reinterpret_cast<Receive>(argument);
        *error = CIO_OK;
        if (!d.atOpen[value].empty()) deliver(static_cast<Device>(value), d.atOpen[value]);
        return value;
    }
    static void write(int32_t value, const void* bytes, int32_t length, int32_t* error)
    {
        XpdrFakeDevices& d = instance();
        std::lock_guard<std::mutex> lk(d.mutex);
        d.writes[value].emplace_back(static_cast<const char*>(bytes), static_cast<size_t>(length));
        *error = CIO_OK;
    }
    // Clears the records and installs the three devices (after cioInit).
    static void install()
    {
        XpdrFakeDevices& d = instance();
        for (int i = 0; i < 4; ++i) {
            d.writes[i].clear();
            d.receive[i] = nullptr;
            d.refuse[i] = false;
            d.atOpen[i].clear();
        }
        cioInstall("XPDR", XPDR, open, nullptr, nullptr, nullptr, write, nullptr);
        cioInstall("QORCOM", QORCOM, open, nullptr, nullptr, nullptr, write, nullptr);
        cioInstall("DISCRETE", DISCRETE, open, nullptr, nullptr, nullptr, write, nullptr);
    }
    static std::vector<std::string> written(Device device)
    {
        XpdrFakeDevices& d = instance();
        std::lock_guard<std::mutex> lk(d.mutex);
        return d.writes[device];
    }
    static void clearWrites()
    {
        XpdrFakeDevices& d = instance();
        std::lock_guard<std::mutex> lk(d.mutex);
        for (auto& w : d.writes) w.clear();
    }
    static void deliver(Device device, const std::string& bytes)
    {
        instance().receive[device](reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    }
};

// A whole frame: start, body, the checksum as two upper-case hexadecimal digits, carriage return.
inline std::string hashFrame(char start, const std::string& body)
{
    unsigned sum = static_cast<unsigned char>(start);
    for (unsigned char c : body) sum += c;
    static constexpr char kHex[] = "0123456789ABCDEF";
    return std::string(1, start) + body + kHex[(sum >> 4) & 0xF] + kHex[sum & 0xF] + "\r";
}

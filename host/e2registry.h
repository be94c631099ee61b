// The registry backing of the settings store: each settings item is kept as one or more values
// of the section "Settings" in the application's settings file, VEMAR/QORSimulator.ini in the
// user's configuration directory (INI format, so a user can read and edit it; no other file is
// read). Numbers are 32-bit values, two items are strings, the map setups (item 38), the trip of the
// timers page (item 47), the system mode (item 50) and the runway limits (item 51) are one value
// per field; items without a value get fixed contents on load and are never saved.
//
// A value that is missing, empty or not a number loads as that value's default, so a damaged
// file never stops the unit. Loading never fails; a save with values to write fails (status 1)
// when the settings file is not used or cannot be written. The settings file, how it is read and
// saved, when it is not used and what is told then: settingsfile.h.
// A power-on reads it once for all its items (beginLoads), so that one power-on never mixes two
// versions of the file; a load outside a power-on's loads reads it for that load.
//
// A save puts in only the values that differ from what this unit read of the item (or saved of it
// since): a value the unit never changed is left as the file holds it, so that two units on one
// file each keep the values they changed, and a save that changes no value writes nothing. Values
// read as one quantity are written together when any of them differs: a float of the system mode
// with its exact value, the trip's time and distance, a recent-channel list; the other fields of
// an item (the map setups, the runway limits, the other system-mode fields) are settings of their
// own. An item not read from the same file (a save with no load before it) is written whole.
//
// Threads: called by the settings store with its lock "E2DATA" held, on whichever thread uses the
// store; the items as read are kept under that lock.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "E2Prom.h"
#include "settingsfile.h"

class RegistrySettingsBacking : public E2PromBacking {
public:
    void beginLoads() override;
    void endLoads() override;
    int32_t loadItem(int32_t n, uint8_t* cache, uint16_t size) override;
    int32_t saveItem(int32_t n, const uint8_t* bytes, uint16_t size) override;

private:
    std::unique_ptr<SimulatorSettings> loads_;   // the file as read for this power-on's loads
    std::string readFrom_;                       // the settings file the items below were read from
    // Each item as loaded from readFrom_, then as saved there; empty for an item not loaded.
    std::array<std::vector<uint8_t>, kE2ItemCount> asRead_;
};

// The backing the window and the headless runner install with E2PromSetBacking before power-on.
RegistrySettingsBacking& registrySettingsBacking();

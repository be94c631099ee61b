// Test support for the message process: the shared data it reads (the system modes and the
// altimeter setting, 29.92 inHg) and the posts and keys a test sends it, each settled at once.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bounded_text.h"
#include "cdts.h"
#include "msg.h"
#include "navrecords.h"
#include "sig_ids.h"
#include "sysmode.h"
#include "task_ids.h"
#include "ui_process_fixture.h"

class MsgProcessTest : public UiProcessTest {
protected:
    // Registers and publishes the system modes and the altitude data (call from SetUp).
    void registerSharedData()
    {
        sysMode_ = SysModeData{};
        altitude_ = AltitudeData{};
        altitude_.altimeterSetting = 29.92f;
        ASSERT_EQ(RegisterCommonData(CDTS_SYSMODE, &sysMode_, &sysModeShared_, sizeof sysMode_, 0), 1);
        ASSERT_EQ(RegisterCommonData(CDTS_ALTITUDE, &altitude_, &altitudeShared_, sizeof altitude_, 0), 1);
        publish();
    }
    void publish()
    {
        UpdateCommonData(CDTS_SYSMODE);
        UpdateCommonData(CDTS_ALTITUDE);
    }
    void post(uint8_t number, uint8_t kind, uint8_t action, const char* a = "", const char* b = "", const char* c = "")
    {
        std::vector<uint8_t> payload(sizeof(MessagePost) - kSignalPayload, 0);
        payload[0] = number;
        payload[1] = kind;
        payload[2] = action;
        const char* lines[3] = {a, b, c};
        for (size_t i = 0; i < 3; ++i)
            copyBoundedText(reinterpret_cast<char*>(payload.data() + 3 + i * kMessageLineSize), kMessageLineSize, lines[i]);
        send(TASK_MSG, SIG_POST_MESSAGE, payload);
        settle();
    }
    void key(uint8_t code)
    {
        send(TASK_MSG, SIG_KEY, {code}, makePid(TASK_UI_MAI, 1));
        settle();
    }

    SysModeData sysMode_{}, sysModeShared_{};
    AltitudeData altitude_{}, altitudeShared_{};
};

// Test support for the message process: the shared data it reads (the system modes and the
// altimeter setting, 29.92 inHg) and the posts and keys a test sends it, each settled at once.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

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
    // A post as a sender makes it (postPilotMessage).
    void post(uint8_t number, uint8_t kind, uint8_t action, const char* a = "", const char* b = "", const char* c = "")
    {
        postPilotMessage(number, kind, action, a, b, c);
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

// Operator bodies of the process models (see g2_ops.h). No state.
#include "g2_ops.h"

#include <cstring>

#include "bsp.h"
#include "key_codes.h"

namespace {

constexpr uint8_t kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr const char* kMonthNames[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

constexpr int kLampChannelOff = 0;
constexpr int kLampChannelPanel = 1;
constexpr uint16_t kLampFull = 1023;
constexpr uint16_t kLampLow = 256;

// opIsGlobalKey and opKeyToPageIndex both search this table, so a new entry makes its key global
// and gives it a page index at once.
struct PageKey {
    uint8_t key;
    uint8_t page;   // page index of the UI main process
};
// Page keys in page-index order; the map key is a page key without an index of its own.
constexpr PageKey kPageKeys[] = {
    {KEY_PAGE_MSG, 0}, {KEY_PAGE_PROC, 1}, {KEY_PAGE_FPL, 2}, {KEY_PAGE_PAN, 3}, {KEY_PAGE_TMR, 4},
    {KEY_PAGE_USER, 5}, {KEY_PAGE_SYS, 6}, {KEY_PAGE_PTK, 7}, {KEY_PAGE_CHK, 8}, {KEY_COM, 9},
    {KEY_VOR, 10}, {KEY_XPDR, 11}, {KEY_DIRECT, 12}, {KEY_NRST, 13}, {KEY_INFO, 14}, {KEY_MAP, 15},
};
// Equal to the index in the map key's entry, so the index alone cannot tell the map key from a key
// that is not in the table; opIsGlobalKey can.
constexpr uint8_t kNoPage = 15;

// 2000 and 2024 are leap years, 1900 and 2023 are not.
bool isLeapYear(uint16_t year) { return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0); }

}  // namespace

void opDaysInMonth(const void*, void*, uint8_t month, uint16_t year, uint8_t* days)
{
    if (month < 1 || month > 12) return;
    *days = (month == 2 && isLeapYear(year)) ? 29 : kDaysInMonth[month - 1];
}

void opClampDay(const void* signal, void* context, uint8_t month, uint16_t year, uint8_t* day)
{
    // Starting from the day itself keeps it unchanged when opDaysInMonth rejects the month and
    // writes nothing. Otherwise day 31 in month 4 becomes 30.
    uint8_t days = *day;
    opDaysInMonth(signal, context, month, year, &days);
    if (*day > days) *day = days;
}

void opStepDateField(const void*, void*, uint8_t* value, uint8_t key, uint8_t smallStep, uint8_t largeStep,
                     uint8_t modulus)
{
    if (modulus == 0) return;
    // Sixteen bits hold sums that would overflow the field's own byte, such as 200 + 100.
    uint16_t stepped = *value;
    switch (key) {
    // Adding the modulus first keeps a step down from going below zero: value 0, modulus 12, step
    // 1 gives 11. This needs a step no larger than value + modulus.
    case KEY_INNER_LEFT: stepped = static_cast<uint16_t>(*value + modulus - smallStep); break;
    case KEY_INNER_RIGHT: stepped = static_cast<uint16_t>(*value + smallStep); break;
    case KEY_INNER_LEFT_FAST: stepped = static_cast<uint16_t>(*value + modulus - largeStep); break;
    case KEY_INNER_RIGHT_FAST: stepped = static_cast<uint16_t>(*value + largeStep); break;
    // The modulo below still applies to other keys, so a value of 12 with modulus 12 becomes 0.
    default: break;
    }
    *value = static_cast<uint8_t>(stepped % modulus);
}

void opMonthName(const void*, void*, uint8_t month, char* out)
{
    if (month < 1 || month > 12) return;
    // Four bytes include the terminating NUL, so out needs room for at least four.
    std::memcpy(out, kMonthNames[month - 1], 4);
}

void opLampsFull(const void*, void*, int32_t on) { bspSetLampLevel(kLampChannelPanel, on ? kLampFull : 0); }
void opLampsLow(const void*, void*, int32_t on) { bspSetLampLevel(kLampChannelPanel, on ? kLampLow : 0); }
void opLampsOff(const void*, void*) { bspSetLampLevel(kLampChannelOff, 0); }

uint8_t opIsGlobalKey(const void*, void*, uint8_t key, int32_t* flag)
{
    *flag = 0;
    for (const PageKey& p : kPageKeys) {
        if (p.key == key) *flag = 1;
    }
    return key;
}

void opKeyToPageIndex(const void*, void*, uint8_t key, uint8_t* index)
{
    *index = kNoPage;
    for (const PageKey& p : kPageKeys) {
        if (p.key == key) *index = p.page;
    }
}

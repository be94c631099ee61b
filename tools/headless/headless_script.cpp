// The headless runner's script parser and line reader (see headless_script.h).
#include "headless_script.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "bezel.h"

namespace {

struct KeyName {
    const char* name;
    uint8_t code;
    bool knob;   // posted after KEY_EXTENDED_PREFIX
};

// The bezel's codes (bezel.h): the buttons' scan codes, and the knob halves' codes that follow the
// extended prefix.
constexpr KeyName kKeyNames[] = {
    {"COM", KEY_COM, false},          {"VOR", KEY_VOR, false},
    {"XPDR", KEY_XPDR, false},        {"CDI", KEY_CDI, false},
    {"OBS", KEY_OBS, false},          {"FUNC", KEY_FUNC, false},
    {"SOFT1", KEY_SOFT1, false},      {"SOFT2", KEY_SOFT2, false},
    {"SOFT3", KEY_SOFT3, false},      {"SOFT4", KEY_SOFT4, false},
    {"LINE1", KEY_LINE1, false},      {"LINE2", KEY_LINE2, false},
    {"LINE3", KEY_LINE3, false},      {"LINE4", KEY_LINE4, false},
    {"LINE5", KEY_LINE5, false},      {"ENTER", KEY_ENTER, false},
    {"MAP", KEY_MAP, false},          {"DIRECT", KEY_DIRECT, false},
    {"NRST", KEY_NRST, false},        {"INFO", KEY_INFO, false},
    {"CLR", KEY_CLR, false},          {"CRSR", KEY_CRSR, false},
    {"INNER_LEFT", kKnobInnerLeft, true},   {"INNER_RIGHT", kKnobInnerRight, true},
    {"OUTER_LEFT", kKnobOuterLeft, true},   {"OUTER_RIGHT", kKnobOuterRight, true},
};

std::string upper(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool parseNumber(const std::string& text, unsigned long limit, unsigned long& out)
{
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    unsigned long v = std::strtoul(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || text[0] == '-' || v > limit) return false;
    out = v;
    return true;
}

}  // namespace

std::vector<uint16_t> keyNameCodes(const std::string& name)
{
    std::string n = upper(name);
    if (n.rfind("KEY_", 0) == 0) n = n.substr(4);
    for (const KeyName& k : kKeyNames) {
        if (n == k.name) {
            if (k.knob) return {KEY_EXTENDED_PREFIX, k.code};
            return {k.code};
        }
    }
    return {};
}

bool parseScriptLine(const std::string& line, ScriptCommand& out, std::string& error)
{
    out = ScriptCommand{};
    std::string text = line.substr(0, line.find('#'));
    std::istringstream in(text);
    std::string command;
    if (!(in >> command)) return true;   // blank or comment
    command = upper(command);
    std::vector<std::string> args;
    for (std::string a; in >> a;) args.push_back(a);

    if (command == "KEY") {
        if (args.empty()) {
            error = "key needs at least one key name or code";
            return false;
        }
        out.kind = ScriptCommand::Kind::Key;
        for (const std::string& a : args) {
            std::vector<uint16_t> codes = keyNameCodes(a);
            unsigned long v;
            if (codes.empty() && parseNumber(a, 0xFF, v)) codes.push_back(static_cast<uint16_t>(v));
            if (codes.empty()) {
                error = "unknown key " + quoteScriptText(a);
                return false;
            }
            out.codes.insert(out.codes.end(), codes.begin(), codes.end());
        }
        return true;
    }
    if (command == "WAIT") {
        unsigned long v;
        if (args.size() != 1 || !parseNumber(args[0], 3600000ul, v)) {
            error = "wait needs one number of milliseconds (at most 3600000)";
            return false;
        }
        out.kind = ScriptCommand::Kind::Wait;
        out.milliseconds = static_cast<uint32_t>(v);
        return true;
    }
    if (command == "SHOT") {
        if (args.size() != 1) {
            error = "shot needs one file name";
            return false;
        }
        out.kind = ScriptCommand::Kind::Shot;
        out.argument = args[0];
        return true;
    }
    if (command == "CONSOLE") {
        if (args.empty()) {
            error = "console needs a command set and its command (console graphics HELP)";
            return false;
        }
        out.kind = ScriptCommand::Kind::Console;
        out.argument = args[0];
        // The command keeps its own spacing: everything after the set's name.
        const size_t setAt = text.find(args[0], text.find_first_not_of(" \t") + command.size());
        const size_t restAt = text.find_first_not_of(" \t", setAt + args[0].size());
        const size_t restEnd = text.find_last_not_of(" \t\r\n");
        if (restAt != std::string::npos && restEnd >= restAt) out.text = text.substr(restAt, restEnd - restAt + 1);
        return true;
    }
    if (command == "QUIT") {
        if (!args.empty()) {
            error = "quit takes no argument";
            return false;
        }
        out.kind = ScriptCommand::Kind::Quit;
        return true;
    }
    error = "unknown command " + quoteScriptText(command);
    return false;
}

namespace {

// The length of the UTF-8 character that starts at text[at], or 0 when the bytes there form none
// (a stray continuation byte, a lead byte without all its continuation bytes, an overlong form, a
// surrogate, a code point past U+10FFFF).
size_t utf8CharLength(const std::string& text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    // The second byte's range rules out the overlong forms, the surrogates and past U+10FFFF.
    struct LeadRule {
        unsigned char first, last;
        size_t length;
        unsigned char secondLow, secondHigh;
    };
    constexpr LeadRule kLeads[] = {
        {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
        {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
        {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
    };
    for (const LeadRule& r : kLeads) {
        if (lead < r.first || lead > r.last) continue;
        if (text.size() - at < r.length || byte(at + 1) < r.secondLow || byte(at + 1) > r.secondHigh) return 0;
        for (size_t i = 2; i < r.length; ++i) {
            if ((byte(at + i) & 0xC0) != 0x80) return 0;
        }
        return r.length;
    }
    return 0;
}

// A control character: C0 but the tab, DEL, and C1 (U+0080..U+009F, C2 80..C2 9F).
bool isControl(const std::string& text, size_t at, size_t length)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    if (length == 1) return (lead < 0x20 && lead != '\t') || lead == 0x7F;
    return length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
}

}  // namespace

bool parseRunDate(const std::string& text, std::tm& out, std::string& error)
{
    error = "a date YYYY-MM-DD from 2000-01-01 to 2099-12-31, not " + quoteScriptText(text);
    const auto digits = [&text](size_t at, size_t n) {
        int value = 0;
        for (size_t i = at; i < at + n; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    const int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
    if (year < 2000 || year > 2099 || month < 1 || month > 12 || day < 1) return false;
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0;   // 2000 is a leap year, and no other century year is in range
    if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
    out = std::tm{};
    out.tm_year = year - 1900;
    out.tm_mon = month - 1;
    out.tm_mday = day;
    out.tm_hour = 12;
    out.tm_isdst = -1;
    error.clear();
    return true;
}

std::string quoteScriptText(const std::string& text)
{
    std::string quoted;
    size_t at = 0;
    while (at < text.size()) {
        const size_t length = utf8CharLength(text, at);
        // A character is quoted whole or not at all; a byte that forms none counts as one.
        const size_t taken = length == 0 ? 1 : length;
        if (at + taken > kQuotedLineBytes) break;
        if (length == 0 || isControl(text, at, length)) {
            quoted += '?';
        } else {
            quoted.append(text, at, length);
        }
        at += taken;
    }
    if (at < text.size()) quoted += "...";
    return quoted;
}

ScriptLineReader::Result ScriptLineReader::next(std::string& line)
{
    line.clear();
    for (;;) {
        if (start_ < end_) {
            const char* from = buffer_ + start_;
            const size_t unread = end_ - start_;
            const auto* lineEnd = static_cast<const char*>(std::memchr(from, '\n', unread));
            const size_t take = lineEnd ? static_cast<size_t>(lineEnd - from) : unread;
            if (line.size() + take > kMaxScriptLineBytes) {
                // The run ends here: the rest of the line is never read.
                line.append(from, kMaxScriptLineBytes - line.size());
                start_ = end_ = 0;
                return Result::TooLong;
            }
            line.append(from, take);
            start_ += take;
            if (lineEnd) {
                ++start_;
                return Result::Line;
            }
        }
        if (ended_) return line.empty() ? Result::End : Result::Line;
        if (wakeFd_ >= 0) {
            // A script that may wait (a pipe, a terminal) is read only once it has bytes or has
            // ended, so that the wake descriptor can end the wait.
            pollfd ready[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
            if (::poll(ready, 2, -1) < 0) {
                if (errno == EINTR) continue;
                error_ = errno;
                return Result::Failed;
            }
            if (ready[1].revents != 0 && (wakeEnds_ == nullptr || wakeEnds_())) return Result::Woken;
            if (ready[0].revents == 0) continue;
        }
        const ssize_t got = ::read(fd_, buffer_, sizeof buffer_);
        if (got < 0) {
            // A descriptor that does not wait, whose bytes another reader took first: wait again.
            if (errno == EINTR || (wakeFd_ >= 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) continue;
            error_ = errno;
            return Result::Failed;
        }
        start_ = 0;
        end_ = static_cast<size_t>(got);
        ended_ = got == 0;
    }
}

// The headless runner's script language: one command per line. Pure parsing, no side effects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ScriptCommand {
    enum class Kind { Empty, Key, Wait, Shot, Console, Quit };
    Kind kind = Kind::Empty;
    std::vector<uint16_t> codes;   // Key: the codes to post, in order
    uint32_t milliseconds = 0;     // Wait
    std::string argument;          // Shot: the file; Console: the command set ("graphics")
    std::string text;              // Console: the command line for the set, as written
};

// Parses one line; false with a message for an unknown command or a bad argument.
bool parseScriptLine(const std::string& line, ScriptCommand& out, std::string& error);

// The codes a key name posts (knob names post 0xE0 first); empty when the name is unknown.
std::vector<uint16_t> keyNameCodes(const std::string& name);

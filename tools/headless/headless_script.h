// The headless runner's script language: one command per line, read with a bounded line reader.
// Parsing is pure; the reader owns only its buffer and reads the descriptor it is given (the
// runner's main thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// The longest line a script may hold, without its line end (256 KiB). The longest a script needs
// is a burst of keys posted at one instant, tens of thousands of knob detents on one "key" line
// (12000 take 132 KB); a console command or a file name is far shorter. A longer line ends the run,
// so that an endless one (a device as the script) is refused with bounded memory.
constexpr size_t kMaxScriptLineBytes = 256 * 1024;
// How much of a line (or of a word from it) a message quotes.
constexpr size_t kQuotedLineBytes = 80;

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

// What a message quotes of script text: at most its first kQuotedLineBytes bytes (a UTF-8
// character whole or not at all), "..." after them when more followed, control characters (C0 but
// the tab, DEL, C1) and each byte that forms no UTF-8 character shown as '?'.
std::string quoteScriptText(const std::string& text);

// The unit's date a run starts on (--date): "YYYY-MM-DD", a day of the years 2000 to 2099 (the
// unit's clock keeps the year within the century), as a local time at 12:00; false with a message
// for anything else.
bool parseRunDate(const std::string& text, std::tm& out, std::string& error);

// Reads a script's lines from a descriptor (not closed here), each without its '\n'; the last
// line may lack it. Holds at most kMaxScriptLineBytes of a line and one read's worth of buffer.
// With a wake descriptor, a read waits only until that one can be read too (the runner's signal
// pipe): next() then returns Woken, when `wakeEnds` (if given) says that the wake is an end; a wake
// that is none (a byte in the pipe that no signal put there) lets the read go on, the line read so
// far kept. With a wake descriptor the script's may be one that does not wait (O_NONBLOCK): it is
// read only once it has bytes or has ended.
class ScriptLineReader {
public:
    enum class Result {
        Line,      // `line` holds the next line
        End,       // the script has ended
        TooLong,   // the next line is longer than kMaxScriptLineBytes; `line` holds its start
        Failed,    // a read failed; error() is its errno
        Woken,     // the wake descriptor became readable before the line was whole
    };
    explicit ScriptLineReader(int fd, int wakeFd = -1, bool (*wakeEnds)() = nullptr)
        : fd_(fd), wakeFd_(wakeFd), wakeEnds_(wakeEnds)
    {
    }
    Result next(std::string& line);
    int error() const { return error_; }

private:
    int fd_;
    int wakeFd_;
    bool (*wakeEnds_)();
    int error_ = 0;
    bool ended_ = false;
    char buffer_[4096];
    size_t start_ = 0;   // the unread bytes are buffer_[start_, end_)
    size_t end_ = 0;
};

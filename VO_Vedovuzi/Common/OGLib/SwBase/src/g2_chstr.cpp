// Charstrings (see g2_chstr.h). Every operator builds its result in a local copy first, so a
// destination that is also a source is read before it is written. No state.
#include "g2_chstr.h"

#include <cstring>
#include <string>

#include "c_declar.h"

namespace {

// Report of a string operator: level 2, Pid 0, the operator's code and the value.
void reportChstr(unsigned code, const char* message, long value)
{
    g2ReportError(REPORT_SDL, 0, code, message, value, __FILE__, __LINE__);
}

size_t boundOf(int32_t max) { return max > 0 ? static_cast<size_t>(max) : 0; }

// Writes `text` (at most max characters) into dst: max + 1 bytes, NUL-filled after the text.
char* storeBounded(char* dst, size_t max, const std::string& text)
{
    const size_t n = text.size() < max ? text.size() : max;
    std::memset(dst, 0, max + 1);
    std::memcpy(dst, text.data(), n);
    return dst;
}

// Whether positions start .. start + length - 1 (counting from 1) lie within s.
bool inScope(const std::string& s, int32_t start, int32_t length)
{
    return length >= 0 && start >= 1 &&
           static_cast<int64_t>(s.size()) >= static_cast<int64_t>(start) + length - 1;
}

}  // namespace

char* g2c_concat(const char* a, const char* b, char* out)
{
    std::string text(a, strnlen(a, kCharstringMax));
    text.append(b, strnlen(b, kCharstringMax - text.size()));
    return storeBounded(out, kCharstringMax, text);
}

char* g2c_substring(const char* s, int32_t start, int32_t length, char* out)
{
    const std::string text(s);
    if (!inScope(text, start, length)) {
        reportChstr(129, "(G2M_SUBS_STR) SubString is not in Chartring scope. String length = ",
                    static_cast<long>(text.size()));
        out[0] = '\0';
        return out;
    }
    std::string part = text.substr(static_cast<size_t>(start - 1), kCharstringMax);
    if (length < static_cast<int32_t>(kCharstringSize) && part.size() > static_cast<size_t>(length)) {
        part.resize(static_cast<size_t>(length));
    }
    std::memcpy(out, part.c_str(), part.size() + 1);
    return out;
}

char* g2c_copy_vstr(char* dst, int32_t max, const char* src)
{
    const size_t bound = boundOf(max);
    const std::string text(src);
    if (text.size() > bound) {
        reportChstr(136, "(G2M_COPY_VSTR) Charstring is out of bounds, maximum length = ", static_cast<long>(max));
    }
    return storeBounded(dst, bound, text);
}

char* g2c_append_vstr(const char* a, const char* b, int32_t max, char* dst)
{
    const size_t bound = boundOf(max);
    const std::string text = std::string(a) + b;
    if (text.size() > bound) {
        reportChstr(133, "(G2M_APPE_VSTR) Charstring is out of bounds, maximum length = ", static_cast<long>(max));
    }
    return storeBounded(dst, bound, text);
}

char* g2c_substring_vstr(const char* s, int32_t start, int32_t length, int32_t max, char* dst)
{
    const size_t bound = boundOf(max);
    const std::string text(s);
    if (length > max) {
        reportChstr(135, "(G2M_SUBS_VSTR) Charstring is out of bounds, maximum length = ", static_cast<long>(max));
        return storeBounded(dst, bound, std::string());
    }
    if (!inScope(text, start, length)) {
        reportChstr(129, "(G2M_SUBS_VSTR) SubString is not in String scope. String length = ",
                    static_cast<long>(text.size()));
        return storeBounded(dst, bound, std::string());
    }
    return storeBounded(dst, bound, text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(length)));
}

char* g2c_modify_vstr(const char* s, int32_t index, char character, int32_t max, char* dst)
{
    const size_t bound = boundOf(max);
    std::string text(s);
    if (text.size() > bound) {
        reportChstr(134, "(G2M_MOD_VSTR) Charstring is out of bounds, maximum length = ", static_cast<long>(max));
        text.resize(bound);
    }
    // Positions count from 1: position 0 and positions past the text change nothing.
    if (index >= 1 && static_cast<size_t>(index) <= text.size()) text[static_cast<size_t>(index - 1)] = character;
    return storeBounded(dst, bound, text);
}

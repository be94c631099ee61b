// fontgen: builds the unit's ten bitmap fonts and writes them as the C++ source
// platform/gfxfontdata.cpp, which is committed, so a normal build needs no font package.
//
//   fontgen <art directory> <output .cpp>
//   fontgen --dump <art directory> <font> <code>   prints a glyph as a fix block to correct by hand
//
// Text fonts 0, 1, 2, 5 and 8 are rendered with FreeType from DejaVu Sans (Debian's
// fonts-dejavu-core; font 2, the values and the side menu, from its condensed bold face in
// fonts-dejavu-extra, so that the menu's longest labels such as "FLIGHTPLAN" fit beside the line
// keys) at their pixel heights, reduced to the four strip levels (0 transparent,
// 1 dark edge, 2 half shade, 3 body) and then corrected by hand where a small size reads badly
// (art/fixes.txt). "&" and "@" of every text font are the face's degree sign. The digit fonts 3
// and 4 and the symbol fonts 6, 7 and 9 are hand-drawn text art (art/font<n>.txt).
//
// Text art: one character per pixel, '.' transparent, '+' dark edge, 'o' half shade, '#' body.
//   font <n> height <h> digit <0|1>
//   glyph <code> width <w>  # what it shows
//   <h rows of w characters>
// art/fixes.txt holds "fix <font> <code> width <w>" blocks that replace rendered glyphs; a fix
// drawn without '+' gets the dark edge added.
//
// The source is replaced whole (hostfiles.h): a write that fails leaves the old one as it was, and
// anything but a regular file under its name is refused.
//
// Statuses: 0 done; 1 art that cannot be used, a source that cannot be written (told with the
// reason); 2 a bad argument (one starting with "-" that is no option) or an art file that cannot
// be read (missing, no regular file, over 1 MiB); 4 --dump's standard output not written.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "hostfiles.h"
#include "hoststdio.h"

namespace {

// The most an art file may hold (the largest is about 40 KB).
constexpr uint64_t kArtMaxBytes = 1 << 20;

constexpr int kSlots = 90;
constexpr const char* kFaceDir = "/usr/share/fonts/truetype/dejavu/";

struct Glyph {
    int width = 0;
    std::vector<std::vector<int>> rows;   // height x width levels
};

struct Font {
    int number = 0;
    int height = 0;
    int digit = 0;
    std::vector<Glyph> glyphs;   // in glyph-index order
};

// Rendering recipe of a text font.
struct TextFontRecipe {
    int number;
    int height;
    const char* face;
    int pixelSize;
    double xScale;       // horizontal squeeze (1.0: none)
    int baseline;        // strip row of the baseline
    int spacing;         // pixels added to the face's advance
    int pitch;           // fixed pitch (0: proportional)
    std::map<char, int> widths;   // advances the unit's layouts rely on
};

const std::vector<TextFontRecipe>& textFonts()
{
    static const std::vector<TextFontRecipe> recipes = {
        {0, 9, "DejaVuSans.ttf", 9, 1.0, 7, 0, 0,
         {{'0', 7}, {'1', 7}, {'2', 7}, {'3', 7}, {'4', 7}, {'5', 7}, {'6', 7}, {'7', 7}, {'8', 7}, {'9', 7},
          {'.', 3}, {'A', 8}, {'W', 9}}},
        {1, 12, "DejaVuSans-Bold.ttf", 12, 1.0, 10, 0, 0,
         {{'0', 9}, {'1', 9}, {'2', 9}, {'3', 9}, {'4', 9}, {'5', 9}, {'6', 9}, {'7', 9}, {'8', 9}, {'9', 9},
          {'.', 4}, {'A', 11}, {'W', 14}}},
        {2, 19, "DejaVuSansCondensed-Bold.ttf", 18, 0.82, 15, 1, 0,
         {{'0', 10}, {'1', 10}, {'2', 10}, {'3', 10}, {'4', 10}, {'5', 10}, {'6', 10}, {'7', 10}, {'8', 10},
          {'9', 10}, {'.', 3}, {'A', 12}, {'W', 15}}},
        {5, 17, "DejaVuSansMono-Bold.ttf", 16, 1.0, 13, 0, 10, {}},
        {8, 20, "DejaVuSans-Bold.ttf", 16, 0.94, 16, 1, 0,
         {{'0', 10}, {'1', 10}, {'2', 10}, {'3', 10}, {'4', 10}, {'5', 10}, {'6', 10}, {'7', 10}, {'8', 10},
          {'9', 10}, {'.', 4}, {'A', 12}, {'W', 16}}},
    };
    return recipes;
}

// Font 5 is nearly fixed pitch: narrow marks take 9, the widest letters 11, all else 10.
int font5Width(char c)
{
    static const std::string narrow = ".,:;!'|`";
    static const std::string wide = "MWmw";
    if (narrow.find(c) != std::string::npos) return 9;
    if (wide.find(c) != std::string::npos) return 11;
    return 10;
}

[[noreturn]] void fail(const std::string& what, int status = 1)
{
    std::fprintf(stderr, "fontgen: %s\n", what.c_str());
    std::exit(status);
}

int levelOf(char c)
{
    switch (c) {
    case '.': return 0;
    case '+': return 1;
    case 'o': return 2;
    case '#': return 3;
    default: fail(std::string("bad art character '") + c + "'");
    }
}

// A dark edge on the transparent pixels beside the ink (the same rule as the art seeder).
void addEdge(Glyph& g)
{
    const int h = static_cast<int>(g.rows.size());
    const int w = g.width;
    std::vector<std::vector<int>> out = g.rows;
    const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (g.rows[y][x]) continue;
            for (int k = 0; k < 4; ++k) {
                const int nx = x + dx[k], ny = y + dy[k];
                if (nx >= 0 && nx < w && ny >= 0 && ny < h && g.rows[ny][nx] >= 2) {
                    out[y][x] = 1;
                    break;
                }
            }
        }
    g.rows = out;
}

// Coverage to strip levels, then the dark edge.
void toLevels(const std::vector<std::vector<int>>& coverage, Glyph& g)
{
    const int h = static_cast<int>(coverage.size());
    const int w = g.width;
    g.rows.assign(h, std::vector<int>(w, 0));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int c = coverage[y][x];
            g.rows[y][x] = c >= 150 ? 3 : c >= 80 ? 2 : c >= 30 ? 1 : 0;
        }
    addEdge(g);
}

Glyph renderGlyph(FT_Face face, const TextFontRecipe& recipe, unsigned long charCode, int width)
{
    if (FT_Load_Char(face, charCode, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT)) fail("cannot render a glyph");
    const FT_Bitmap& bm = face->glyph->bitmap;
    Glyph g;
    g.width = width;
    std::vector<std::vector<int>> coverage(recipe.height, std::vector<int>(width, 0));
    // Centre the ink in the advance cell; sit it on the baseline.
    const int left = (width - static_cast<int>(bm.width)) / 2;
    const int top = recipe.baseline - face->glyph->bitmap_top;
    for (unsigned r = 0; r < bm.rows; ++r) {
        for (unsigned c = 0; c < bm.width; ++c) {
            const int x = left + static_cast<int>(c), y = top + static_cast<int>(r);
            if (x < 0 || x >= width || y < 0 || y >= recipe.height) continue;
            coverage[y][x] = bm.buffer[r * bm.pitch + c];
        }
    }
    toLevels(coverage, g);
    return g;
}

Font renderTextFont(FT_Library lib, const TextFontRecipe& recipe)
{
    FT_Face face;
    const std::string path = std::string(kFaceDir) + recipe.face;
    if (FT_New_Face(lib, path.c_str(), 0, &face)) fail("cannot open " + path + " (install fonts-dejavu-core and fonts-dejavu-extra)");
    FT_Set_Pixel_Sizes(face, 0, recipe.pixelSize);
    FT_Matrix squeeze{static_cast<FT_Fixed>(recipe.xScale * 65536.0), 0, 0, 0x10000};
    FT_Set_Transform(face, &squeeze, nullptr);
    Font font;
    font.number = recipe.number;
    font.height = recipe.height;
    for (int i = 0; i < kSlots; ++i) {
        const char c = static_cast<char>(33 + i);
        // "&" and "@" are the degree sign: the pages write "%3d@" for degrees.
        const unsigned long code = (c == '&' || c == '@') ? 0xB0 : static_cast<unsigned char>(c);
        if (FT_Load_Char(face, code, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT)) fail("cannot load a glyph");
        int width = static_cast<int>(std::lround(face->glyph->advance.x / 64.0)) + recipe.spacing;
        if (recipe.pitch) width = font5Width(c);
        if (auto it = recipe.widths.find(c); it != recipe.widths.end()) width = it->second;
        font.glyphs.push_back(renderGlyph(face, recipe, code, width));
    }
    FT_Done_Face(face);
    return font;
}

// The lines of an art file: a regular file of at most kArtMaxBytes, read whole (a FIFO is refused,
// not waited on). Empty for a missing file when `mayBeMissing`.
std::vector<std::string> readLines(const std::string& path, bool mayBeMissing = false)
{
    std::string text;
    const HostFileVerdict verdict = readHostFile(path.c_str(), kArtMaxBytes, &text);
    if (verdict == HostFileVerdict::Missing && mayBeMissing) return {};
    if (verdict != HostFileVerdict::Usable) {
        fail("cannot read " + path + ": " + hostFileRefusal(verdict, kArtMaxBytes), 2);
    }
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Reads "<keyword> ... width <w>" blocks of art, each heightOf(header words) rows high; calls
// take(header words, glyph).
template <class HeightOf, class Take>
void readArtBlocks(const std::vector<std::string>& lines, const char* keyword, HeightOf heightOf, Take take)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        std::istringstream words(lines[i]);
        std::string first;
        words >> first;
        if (first != keyword) continue;
        std::vector<std::string> header;
        for (std::string w; words >> w && w != "#";) header.push_back(w);
        int width = -1;
        for (size_t k = 0; k + 1 < header.size(); ++k)
            if (header[k] == "width") width = std::atoi(header[k + 1].c_str());
        if (width <= 0) fail("art block without a width: " + lines[i]);
        const int height = heightOf(header);
        Glyph g;
        g.width = width;
        for (int r = 0; r < height; ++r) {
            if (i + 1 + r >= lines.size()) fail("art block cut short: " + lines[i]);
            const std::string& row = lines[i + 1 + r];
            if (static_cast<int>(row.size()) != width) fail("art row of the wrong width after: " + lines[i]);
            std::vector<int> levels;
            for (char c : row) levels.push_back(levelOf(c));
            g.rows.push_back(levels);
        }
        take(header, g);
        i += height;
    }
}

Font readArtFont(const std::string& path)
{
    const std::vector<std::string> lines = readLines(path);
    Font font;
    for (const std::string& line : lines) {
        if (std::sscanf(line.c_str(), "font %d height %d digit %d", &font.number, &font.height, &font.digit) == 3) break;
    }
    if (font.height <= 0) fail("no font line in " + path);
    readArtBlocks(
        lines, "glyph", [&](const std::vector<std::string>&) { return font.height; },
        [&](const std::vector<std::string>&, const Glyph& g) {
        font.glyphs.push_back(g);
    });
    return font;
}

void applyFixes(const std::string& path, std::vector<Font>& fonts)
{
    const std::vector<std::string> lines = readLines(path, true);   // none: no corrections
    auto fontOf = [&](const std::vector<std::string>& header) -> Font& {
        const int n = header.empty() ? -1 : std::atoi(header[0].c_str());
        if (n < 0 || n >= static_cast<int>(fonts.size()) || fonts[n].height == 0) fail("fix for an unknown font");
        return fonts[n];
    };
    readArtBlocks(
        lines, "fix", [&](const std::vector<std::string>& header) { return fontOf(header).height; },
        [&](const std::vector<std::string>& header, const Glyph& g) {
            Font& f = fontOf(header);
            const int code = header.size() > 1 ? std::atoi(header[1].c_str()) : 0;
            const int index = code - 33;
            if (index < 0 || index >= static_cast<int>(f.glyphs.size())) fail("fix for a glyph the font lacks");
            Glyph fixed = g;
            // A fix drawn without edge pixels gets the usual dark edge.
            bool hasEdge = false;
            for (const auto& row : fixed.rows)
                for (int v : row) hasEdge = hasEdge || v == 1;
            if (!hasEdge) addEdge(fixed);
            f.glyphs[index] = fixed;
        });
}

void writeSource(const std::string& path, const std::vector<Font>& fonts)
{
    std::ostringstream out;
    out << "// The unit's ten bitmap fonts. Generated by tools/fontgen from DejaVu Sans (text fonts 0, 1, 2,\n"
           "// 5, 8) and the hand-drawn text art in tools/fontgen/art (fonts 3, 4, 6, 7, 9 and the hand\n"
           "// corrections). Do not edit: change the art or the recipe and run fontgen again.\n"
           "#include \"gfx.h\"\n\nnamespace {\n";
    for (const Font& f : fonts) {
        int stripWidth = 0;
        for (const Glyph& g : f.glyphs) stripWidth += g.width;
        out << "\n// Font " << f.number << ": height " << f.height << ", strip width " << stripWidth << ".\n";
        out << "const uint8_t kStrip" << f.number << "[] = {\n";
        for (int r = 0; r < f.height; ++r) {
            for (const Glyph& g : f.glyphs)
                for (int v : g.rows[r]) out << v << ',';
            out << '\n';
        }
        out << "};\n";
    }
    out << "\n}  // namespace\n\nconst FontRecord kFonts[kFontCount] = {\n";
    for (const Font& f : fonts) {
        int stripWidth = 0;
        std::ostringstream offsets, widths;
        for (int i = 0; i < kSlots; ++i) {
            const bool present = i < static_cast<int>(f.glyphs.size());
            offsets << (present ? stripWidth : 0) << (i + 1 < kSlots ? ", " : "");
            widths << (present ? f.glyphs[i].width : 0) << (i + 1 < kSlots ? ", " : "");
            if (present) stripWidth += f.glyphs[i].width;
        }
        out << "    {" << f.height << ", " << stripWidth << ", " << f.glyphs.size() << ", " << f.digit << ",\n     {"
            << offsets.str() << "},\n     {" << widths.str() << "},\n     kStrip" << f.number << "},\n";
    }
    out << "};\n";
    // Replaced whole: a write that fails part-way leaves the committed source as it was.
    const std::string text = out.str();
    std::string why;
    if (!replaceHostFile(path.c_str(), text.data(), text.size(), &why)) fail("cannot write " + path + ": " + why);
}

}  // namespace

void dumpGlyph(const std::vector<Font>& fonts, int number, int code)
{
    if (number < 0 || number >= static_cast<int>(fonts.size())) fail("no such font");
    const Font& f = fonts[number];
    const int index = code - 33;
    if (index < 0 || index >= static_cast<int>(f.glyphs.size())) fail("no such glyph");
    const Glyph& g = f.glyphs[index];
    std::printf("fix %d %d width %d  # '%c'\n", number, code, g.width, code);
    for (const auto& row : g.rows) {
        for (int v : row) std::putchar(".+o#"[v]);
        std::putchar('\n');
    }
}

int main(int argc, char** argv)
{
    // Before anything opens a descriptor: nothing it opens may take the number of a closed standard one.
    if (!hostOpenClosedStandardDescriptors()) return 1;
    const bool dump = argc == 5 && std::string(argv[1]) == "--dump";
    auto isName = [](const char* a) { return a[0] != '\0' && a[0] != '-'; };
    int number = 0, code = 0;
    auto isNumber = [](const char* a, int* value) {
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(a, &end, 10);
        if (errno != 0 || end == a || *end != '\0' || v < 0 || v > 255) return false;
        *value = static_cast<int>(v);
        return true;
    };
    const bool fits = dump ? isName(argv[2]) && isNumber(argv[3], &number) && isNumber(argv[4], &code)
                           : argc == 3 && isName(argv[1]) && isName(argv[2]);
    if (!fits) {
        std::fprintf(stderr, "usage: fontgen <art directory> <output .cpp>\n"
                             "       fontgen --dump <art directory> <font> <code>\n");
        return 2;
    }
    const std::string art = argv[dump ? 2 : 1];
    FT_Library lib;
    if (FT_Init_FreeType(&lib)) fail("FreeType did not start");
    std::vector<Font> fonts(10);
    for (const TextFontRecipe& recipe : textFonts()) fonts[recipe.number] = renderTextFont(lib, recipe);
    for (int n : {3, 4, 6, 7, 9}) {
        fonts[n] = readArtFont(art + "/font" + std::to_string(n) + ".txt");
        if (fonts[n].number != n) fail("art file of font " + std::to_string(n) + " names another font");
    }
    applyFixes(art + "/fixes.txt", fonts);
    FT_Done_FreeType(lib);
    if (dump) {
        dumpGlyph(fonts, number, code);
        return hostStandardOutputWritten("fontgen") ? 0 : 4;
    }
    writeSource(argv[2], fonts);
    return 0;
}

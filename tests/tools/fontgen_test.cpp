// The font generator run on small fonts made up here, well-formed and broken.
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>

#include "support/headless_fixture.h"

#ifndef KV_FONTGEN
#error "KV_FONTGEN must name the font generator"
#endif

namespace {

class FontgenTest : public kvtest::HeadlessTest {
  protected:
    struct Run {
        int status;
        std::string errors;
    };
    // Runs the generator in the test directory; its output goes to out.cpp.
    Run run(const std::string& psf, const std::string& jhf) {
        std::string cmd =
            std::string("'") + KV_FONTGEN + "' '" + psf + "' '" + jhf + "' out.cpp 2> errors.txt";
        int raw = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(raw)) << "the generator did not exit normally";
        return Run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file("errors.txt")};
    }
    // The generated initialiser of a row of `table`: "{...},  // <code>".
    std::string row(const std::string& output, const std::string& table, int code) {
        const size_t start = output.find(table + "[");
        if (start == std::string::npos) {
            return "(no table " + table + ")";
        }
        std::smatch m;
        std::regex re("\\{([^{}]*)\\},  // " + std::to_string(code) + "\n");
        const std::string rest = output.substr(start);
        return std::regex_search(rest, m, re) ? m[1].str() : "(none)";
    }
};

void put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}
void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// A PSF1 font of 256 glyphs; glyph i's rows are all i and its Unicode entry is `entry(i)`.
template <typename Entry>
std::string psf1(Entry entry, uint8_t mode = 0x02, uint8_t height = 8) {
    std::string s = {'\x36', '\x04', static_cast<char>(mode), static_cast<char>(height)};
    for (int i = 0; i < 256; ++i) {
        s += std::string(height, static_cast<char>(i));
    }
    for (int i = 0; i < 256; ++i) {
        s += entry(i);
    }
    return s;
}

std::string psf1_entry(std::initializer_list<uint32_t> code_points) {
    std::string e;
    for (uint32_t cp : code_points) {
        put16(e, cp);
    }
    put16(e, 0xFFFF);
    return e;
}

// A PSF2 font of `glyphs` 8 x 8 glyphs, glyph i's rows all i, then `table`.
std::string psf2(uint32_t glyphs, const std::string& table, uint32_t glyph_bytes_present = ~0u) {
    std::string s = "\x72\xb5\x4a\x86";
    put32(s, 0);       // version
    put32(s, 32);      // header size
    put32(s, 1);       // flags: Unicode table
    put32(s, glyphs);  // glyphs
    put32(s, 8);       // bytes a glyph
    put32(s, 8);       // height
    put32(s, 8);       // width
    for (uint32_t i = 0; i < glyphs; ++i) {
        s += std::string(8, static_cast<char>(i));
    }
    if (glyph_bytes_present != ~0u) {
        return s.substr(0, 32 + glyph_bytes_present);
    }
    return s + table;
}

std::string identity_psf1() {
    return psf1([](int i) { return psf1_entry({static_cast<uint32_t>(i)}); });
}

// A JHF font of 95 records: character c has margins -8..8 and one vertical stroke whose
// length depends on c.
std::string jhf_record(int number, const std::string& pairs) {
    char head[16];
    std::snprintf(head, sizeof head, "%5d%3d", number, static_cast<int>(pairs.size() / 2));
    return head + pairs + "\n";
}
std::string simple_jhf(int records = 95) {
    std::string s;
    for (int i = 0; i < records; ++i) {
        s += jhf_record(1000 + i, std::string("JZ") + "RF" + "R" + static_cast<char>('G' + i % 20));
    }
    return s;
}

TEST_F(FontgenTest, Psf2GlyphsAreMappedThroughTheUnicodeTable) {
    // 100 glyphs, rows all equal to the glyph number; glyph i is ASCII 126 - i, glyph 95 is
    // U+00E9 (code page 437's 130, UTF-8 C3 A9) with a combining sequence after it, 96-99
    // have no code point.
    std::string table;
    for (int i = 0; i < 95; ++i) {
        table += static_cast<char>(126 - i);
        table += '\xFF';
    }
    table +=
        "\xC3\xA9\xFE"
        "e\xCC\x81\xFF";
    table += "\xFF\xFF\xFF\xFF";
    const std::string s = psf2(100, table);
    write_file("font.psf", s);
    write_file("font.jhf", simple_jhf());

    Run r = run("font.psf", "font.jhf");
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::string out = read_file("out.cpp");
    EXPECT_EQ(row(out, "kBitmap", 65),
              "0x3D, 0x3D, 0x3D, 0x3D, 0x3D, 0x3D, 0x3D, 0x3D");  // 126 - 65
    EXPECT_EQ(row(out, "kBitmap", 126), "0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00");
    EXPECT_EQ(row(out, "kBitmap", 130), "0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F");
    EXPECT_EQ(row(out, "kBitmap", 131), "0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00");  // none
}

TEST_F(FontgenTest, JhfRecordsMayRunOverSeveralLines) {
    // '!' is drawn with two strokes, a pen lift between them, and its record is broken over
    // three lines; a blank line between records is allowed.
    std::string s = jhf_record(500, "JZ");  // ' ': no strokes
    std::string bang = jhf_record(501, "LXRFR[ RPFT[");
    bang.insert(12, "\n");
    bang.insert(19, "\r\n");
    s += bang + "\n";
    std::string rest = simple_jhf(95);
    s += rest.substr(rest.find('\n') + 1);  // records for '"' onwards
    write_file("font.psf", identity_psf1());
    write_file("font.jhf", s);

    Run r = run("font.psf", "font.jhf");
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::string out = read_file("out.cpp");
    // Advance 12 (-6..6); vertices (6, 0), (6, 21), lift, (4, 0), (8, 21), the font's top at
    // y -12 being row 0.
    EXPECT_EQ(row(out, "kStrokeGlyphs", 32), "16, 0, 0");
    EXPECT_EQ(row(out, "kStrokeGlyphs", 33), "12, 0, 5");
    EXPECT_NE(out.find("const int kStrokeHeight = 21;"), std::string::npos);
    EXPECT_NE(out.find("    {6, 0},\n    {6, 21},\n    {255, 255},\n    {4, 0},\n    {8, 21},\n"),
              std::string::npos)
        << out.substr(out.find("kStrokePoints"), 300);
}

TEST_F(FontgenTest, MarginsThatCutIntoAGlyphAreWidened) {
    std::string s = simple_jhf(95);
    // 'J' (the 43rd record) with its right margin equal to its left, as in rowmant.jhf.
    size_t line = 0;
    for (int i = 0; i < 42; ++i) {
        line = s.find('\n', line) + 1;
    }
    const size_t end = s.find('\n', line);
    s.replace(line, end - line, " 3010  3JJLFXF");  // ink x -6..6, margins -8..-8
    write_file("font.psf", identity_psf1());
    write_file("font.jhf", s);
    Run r = run("font.psf", "font.jhf");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.errors.find("glyph 3010 ('J')"), std::string::npos) << r.errors;
    EXPECT_EQ(row(read_file("out.cpp"), "kStrokeGlyphs", 'J').substr(0, 4), "16, ");  // -8..8
}

TEST_F(FontgenTest, BrokenFilesAreRefusedWithAClearMessage) {
    const std::string good_psf = identity_psf1();
    const std::string good_jhf = simple_jhf();
    const std::string psf2_truncated = psf2(300, "", 100);
    const std::string bad_utf8 = psf2(1, "\x80\xFF");

    struct Case {
        const char* name;
        std::string psf, jhf;
        const char* message;
    };
    const Case cases[] = {
        {"not a font", "hello, world", good_jhf, "not a PC screen font"},
        {"gzip", "\x1f\x8b\x08\x00 rest of a gzip file", good_jhf, "gzip-compressed"},
        {"psf1 cut short", good_psf.substr(0, 1000), good_jhf, "ends inside its glyphs"},
        {"psf2 cut short", psf2_truncated, good_jhf, "ends inside its glyphs"},
        {"8 x 16", psf1([](int i) { return psf1_entry({static_cast<uint32_t>(i)}); }, 0x02, 16),
         good_jhf, "8 x 8 font is needed"},
        {"no table", psf1([](int) { return std::string(); }, 0x00), good_jhf, "no Unicode table"},
        {"table cut short", good_psf.substr(0, good_psf.size() - 3), good_jhf,
         "Unicode table ends inside the entry of glyph 255"},
        {"bad UTF-8", bad_utf8, good_jhf, "bad UTF-8"},
        {"no 'A'",
         psf1([](int i) { return psf1_entry({i == 'A' ? 0x391u : static_cast<uint32_t>(i)}); }),
         good_jhf, "no glyph for 'A' (ASCII 65)"},
        {"too few glyphs", good_psf, simple_jhf(94), "holds 94 glyphs; 95 are needed"},
        {"record cut short", good_psf, good_jhf + " 2000 10JZRFR", "ends inside a glyph record"},
        {"bad count", good_psf, " 2000 1xJZRFRG\n" + good_jhf, "vertex count field \" 1x\""},
        {"bad number", good_psf, "  2a0  2JZRF\n" + good_jhf, "glyph number field"},
        {"zero count", good_psf, " 2000  0\n" + good_jhf, "vertex count 0"},
        {"extra coordinates", good_psf, " 2000  2JZRFRG\n" + good_jhf, "more coordinates"},
        {"control byte", good_psf, " 2000  2JZR\x01\n" + good_jhf, "unexpected byte 1"},
        {"inverted margins", good_psf, " 2000  1ZJ\n" + good_jhf.substr(good_jhf.find('\n') + 1),
         "right margin left of its left margin"},
        {"empty", good_psf, "", "holds 0 glyphs"},
    };
    for (const Case& c : cases) {
        write_file("font.psf", c.psf);
        write_file("font.jhf", c.jhf);
        std::remove("out.cpp");
        Run r = run("font.psf", "font.jhf");
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.errors.find("fontgen: error: font."), std::string::npos)
            << c.name << ": " << r.errors;
        EXPECT_NE(r.errors.find(c.message), std::string::npos) << c.name << ": " << r.errors;
        EXPECT_FALSE(file_present("out.cpp")) << c.name;
    }

    Run missing = run("nowhere.psf", "font.jhf");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.errors.find("nowhere.psf: cannot open the file"), std::string::npos)
        << missing.errors;
}

}  // namespace

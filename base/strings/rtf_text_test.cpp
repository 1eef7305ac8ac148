#include "base/strings/rtf_text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/testing/run_program.h"

namespace vopa {
namespace {

struct RtfCase {
    const char* what;
    std::string rtf;
    std::string text;
};

std::string Nested(size_t depth, const std::string& centre) {
    return "{\\rtf1 " + std::string(depth, '{') + centre + std::string(depth, '}') + "}";
}

TEST(RtfToTextTest, VisibleTextOfSmallDocuments) {
    const RtfCase cases[] = {
        {"plain", "{\\rtf1\\ansi Hello, world.}", "Hello, world."},
        {"paragraphs and lines", "{\\rtf1 one\\par two\\line three\\par}", "one\ntwo\nthree\n"},
        {"a backslash before a line end is a paragraph", "{\\rtf1 a\\\r\nb}", "a\nb"},
        {"raw line ends are not text", "{\\rtf1 a\r\nb\nc}", "abc"},
        {"tabs, spaces and hyphens", "{\\rtf1 a\\tab b\\~c\\-d\\_e}", "a\tb\xC2\xA0" "cd-e"},
        {"escaped characters", "{\\rtf1 \\{x\\} \\\\}", "{x} \\"},
        {"one space after a word is its delimiter", "{\\rtf1\\b  bold\\b0 text}", " boldtext"},
        {"\\'e9 in 1252", "{\\rtf1\\ansi\\ansicpg1252 caf\\'e9 \\'80}", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"1252 without \\ansicpg", "{\\rtf1 caf\\'e9}", "caf\xC3\xA9"},
        {"another code page", "{\\rtf1\\ansi\\ansicpg1251 \\'c4\\'e0}", "\xD0\x94\xD0\xB0"},
        {"two bytes of a double-byte code page", "{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0}", "\xE3\x81\x82"},
        {"an unknown code page reads as 1252", "{\\rtf1\\ansicpg4242 \\'e9}", "\xC3\xA9"},
        {"\\u8364 with \\uc1 drops one fallback", "{\\rtf1\\uc1 \\u8364?x}", "\xE2\x82\xAC" "x"},
        {"\\u with a \\'hh fallback", "{\\rtf1\\uc1\\u233\\'e9!}", "\xC3\xA9!"},
        {"\\uc2 drops two", "{\\rtf1\\uc2\\u8364 ab c}", "\xE2\x82\xAC" " c"},
        {"\\uc0 drops none", "{\\rtf1\\uc0\\u8364 ab}", "\xE2\x82\xAC" "ab"},
        {"negative \\u", "{\\rtf1\\u-4064?}", "\xEF\x80\xA0"},
        {"a surrogate pair", "{\\rtf1\\u-10179?\\u-8704?}", "\xF0\x9F\x98\x80"},
        {"the fallback ends with its group", "{\\rtf1{\\uc3\\u8364 a}b}", "\xE2\x82\xAC" "b"},
        {"\\uc belongs to its group", "{\\rtf1{\\uc0 x}\\u8364?y}", "x\xE2\x82\xAC" "y"},
        {"tables and styles skipped",
         "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red1\\green2\\blue3;}{\\stylesheet{\\s0 Normal;}}"
         "{\\info{\\title Title}{\\author Ada}}text}",
         "text"},
        {"ignorable destinations skipped", "{\\rtf1 a{\\*\\generator Writer;}{\\*\\unknown {nested} words}b}", "ab"},
        {"a field's result stays, its instruction goes",
         "{\\rtf1 see {\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt the link}}.}", "see the link."},
        {"a picture skipped", "{\\rtf1 a{\\pict\\pngblip 89504e47{\\x y}}b}", "ab"},
        {"\\bin skipped by its count, braces and all", "{\\rtf1 a{\\pict\\bin5 }{\\}x}b}", "ab"},
        {"\\bin outside a picture", "{\\rtf1 a\\bin3 xyzb}", "ab"},
        {"\\bin longer than the input", "{\\rtf1 a\\bin99 xyz", "a"},
        {"nested destinations", "{\\rtf1 a{\\*\\x{\\fonttbl{\\f0 F;}}{\\info t}}{{{b}}}}", "ab"},
        {"text after the document is not read", "{\\rtf1 in}out", "in"},
        {"an unclosed document gives what it holds", "{\\rtf1 open {\\b bold", "open bold"},
        {"a cut escape", "{\\rtf1 a\\'e", "a"},
        {"a bad hex escape", "{\\rtf1 a\\'zz b}", "azz b"},
        {"symbols", "{\\rtf1 \\bullet\\emdash\\endash\\lquote\\rquote\\ldblquote\\rdblquote}",
         "\xE2\x80\xA2\xE2\x80\x94\xE2\x80\x93\xE2\x80\x98\xE2\x80\x99\xE2\x80\x9C\xE2\x80\x9D"},
        {"cells and rows", "{\\rtf1\\trowd a\\cell b\\cell\\row c}", "a\tb\t\nc"},
        {"UTF-8 in the document stays, broken bytes go", "{\\rtf1 gr\xC3\xBC\xC3\x9F \xFF\xC3!}", "gr\xC3\xBC\xC3\x9F !"},
        {"control characters from \\u and \\'hh go", "{\\rtf1 a\\u0?b\\'00c\\u9?d}", "abc\td"},
        {"a long parameter is cut, not overflowed", "{\\rtf1\\uc99999999999999999999\\u65 AB}", "A"},
        {"not RTF: the text itself", "just \xC3\xA9 text \xFF", "just \xC3\xA9 text "},
        {"empty", "", ""},
        {"10,000 nested groups: the text before the limit", Nested(10000, "deep") + "after", ""},
        {"nesting within the limit", Nested(kMaxRtfGroupDepth - 1, "deep"), "deep"},
    };
    for (const RtfCase& c : cases) {
        const std::string text = RtfToText(c.rtf);
        EXPECT_EQ(text, c.text) << c.what;
        EXPECT_LE(text.size(), c.rtf.size()) << c.what;
    }
}

// Runs of white space as one space: the two readers lay out lines and tabs
// their own ways.
std::string Collapsed(const std::string& text) {
    std::string collapsed;
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!collapsed.empty() && collapsed.back() != ' ') collapsed += ' ';
        } else {
            collapsed += c;
        }
    }
    if (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
    return collapsed;
}

// unrtf's text without its header (up to a line of dashes) and its "###"
// remarks, which it also puts inside lines.
std::string UnrtfBody(std::string text) {
    const size_t rule = text.find("-----------------\n");
    if (rule != std::string::npos) text.erase(0, rule + 18);
    for (size_t remark; (remark = text.find("###")) != std::string::npos;) {
        const size_t end = text.find('\n', remark);
        text.erase(remark, end == std::string::npos ? std::string::npos : end - remark + 1);
    }
    return text;
}

TEST(RtfToTextTest, DocumentsReadAsUnrtfReadsThem) {
    for (const char* name : {"wordpad_letter.rtf", "word_report.rtf", "libreoffice_notes.rtf"}) {
        const std::string path = std::string(VOPA_SOURCE_DIR "/fuzz/corpus/rtf_text/") + name;
        std::stringstream document;
        document << std::ifstream(path).rdbuf();
        ASSERT_FALSE(document.str().empty()) << path;
        const std::optional<platform::testing::ProgramResult> unrtf =
            platform::testing::RunProgram({"unrtf", "--text", "--nopict", path});
        ASSERT_TRUE(unrtf && unrtf->exitCode == 0) << "unrtf (Debian's unrtf package) on " << name;
        const std::string expected = Collapsed(UnrtfBody(unrtf->output));
        EXPECT_GT(expected.size(), 200u) << name;
        EXPECT_EQ(Collapsed(RtfToText(document.str())), expected) << name;
    }
}

}  // namespace
}  // namespace vopa

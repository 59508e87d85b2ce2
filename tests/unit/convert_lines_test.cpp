// A document's lines as the conversions read them: a block at a time from a file, from
// memory, and the text form's walk that also tells which lines hold an anchor byte; each
// against the line rule read plainly (a line ends at CR LF, a lone LF or a lone CR; a
// break at the very end starts no further line).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "client/convert/cp949_text.h"
#include "client/convert/document_reader.h"
#include "client/convert/text_form_lines.h"
#include "client/core/errors.h"
#include "client/os/file.h"
#include "tests/fuzz/fuzz_body.h"
#include "tests/unit/convert_fixtures.h"

using namespace orufax;
using namespace orufax::convert;

namespace {

// The line rule, a byte at a time: the fuzz targets' plain form of it.
std::vector<std::string> PlainLines(std::string_view b) { return orufax::fuzz::ref::Lines(b); }

std::vector<std::string> ReadAll(DocumentReader& reader) {
    std::vector<std::string> lines;
    for (std::string_view line; reader.Next(line);) {
        lines.emplace_back(line);
        EXPECT_EQ(reader.Count(), lines.size());
    }
    return lines;
}

// Random documents: text of every length, Korean bytes, anchor bytes, every kind of break.
// With `rareAnchors`, most lines hold no anchor byte, as in the text of a fax.
std::string RandomDocument(std::mt19937& rng, bool rareAnchors = false) {
    static const char* const breaks[] = {"\r\n", "\n", "\r", "\n\r", "\r\r\n", "\r\n\n"};
    static const char* const pieces[] = {"a", "text ", "\xB0\xA1", "\xA6\xA2", "9", " ", ":", ".", ",", "<"};
    constexpr std::size_t kPlainPieces = 6;  // the pieces before the anchor bytes
    std::string doc;
    const int lines = static_cast<int>(rng() % 12);
    for (int l = 0; l < lines; ++l) {
        const std::size_t length = rng() % 4 == 0 ? rng() % 90 : rng() % 12;
        const bool plain = rareAnchors && rng() % 8 != 0;
        std::string line;
        while (line.size() < length) line += pieces[rng() % (plain ? kPlainPieces : std::size(pieces))];
        doc += line;
        if (l + 1 < lines || rng() % 2) doc += breaks[rng() % std::size(breaks)];
    }
    return doc;
}

}  // namespace

TEST(DocumentReader, ChosenCases) {
    struct Case {
        std::string doc;
        std::vector<std::string> want;
    } cases[] = {
        {"", {}},
        {"\r\n", {""}},
        {"a", {"a"}},
        {"a\r", {"a"}},
        {"a\r\n", {"a"}},
        {"a\n\r", {"a", ""}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\r\n\nb\r", {"a", "", "b"}},
        {"\n\n", {"", ""}},
        {"x\xB0\ny", {"x\xB0", "y"}},  // a lead byte without its trail byte ends no differently
    };
    for (const auto& c : cases) {
        DocumentReader inMemory(c.doc);
        EXPECT_EQ(ReadAll(inMemory), c.want) << DisplayText(c.doc);
        for (std::size_t block : {1, 2, 3, 64})
            for (bool readAhead : {false, true}) {
                DocumentReader inBlocks(c.doc, block, readAhead);
                EXPECT_EQ(inBlocks.AtEnd(), c.want.empty());
                EXPECT_EQ(ReadAll(inBlocks), c.want) << DisplayText(c.doc) << " in blocks of " << block;
            }
        std::vector<std::string> walked;
        orufax::fuzz::ref::WalkTextFormLines(c.doc,
                                             [&](const std::string& line, bool) { walked.push_back(line); });
        EXPECT_EQ(walked, c.want) << DisplayText(c.doc);
    }
}

TEST(DocumentReader, SameLinesAsTheRuleInEveryBlockSize) {
    std::mt19937 rng(1949);
    for (int round = 0; round < 2000; ++round) {
        // Now and then several documents in one, so that runs of lines cross many blocks.
        const bool rareAnchors = round % 2 == 1;
        std::string doc = RandomDocument(rng, rareAnchors);
        if (round % 4 < 2)
            for (int more = 0; more < 12; ++more) doc += "\n" + RandomDocument(rng, rareAnchors);
        const std::vector<std::string> want = PlainLines(doc);
        DocumentReader inMemory(doc);
        ASSERT_EQ(ReadAll(inMemory), want) << "round " << round;
        const std::size_t block = 1 + rng() % 40;
        DocumentReader inBlocks(doc, block, round % 2 == 0);
        ASSERT_EQ(ReadAll(inBlocks), want) << "round " << round << ", blocks of " << block;

        std::size_t k = 0;
        orufax::fuzz::ref::WalkTextFormLines(doc, [&](const std::string& line, bool anchored) {
            ASSERT_LT(k, want.size()) << "round " << round;
            ASSERT_EQ(line, want[k]) << "round " << round << ", line " << k;
            ASSERT_EQ(anchored, want[k].find_first_of(":.,<") != std::string::npos)
                << "round " << round << ", line " << k;
            ++k;
        });
        ASSERT_EQ(k, want.size()) << "round " << round;
    }
}

TEST(DocumentReader, ReadsAFileABlockAtATime) {
    test::TempDir dir;
    std::mt19937 rng(7);
    std::string small;
    for (int i = 0; i < 30; ++i) small += RandomDocument(rng) + "\r\n";
    // Lines longer than the room kept in front of a block for the end of the last one.
    const std::string large =
        small + std::string(70000, 'x') + "\r\n" + std::string(150000, 'y') + "\r" + std::string(100, 'z');
    struct Case {
        const std::string& doc;
        std::size_t block;
    } cases[] = {{small, 1}, {small, 7}, {large, 4096}, {large, 100000}};
    for (const Case& c : cases)
        for (bool readAhead : {false, true}) {
            test::WriteBytes(dir / "doc.txt", c.doc);
            std::error_code ec;
            os::File file = os::File::Open(dir / "doc.txt", {}, ec);
            ASSERT_FALSE(ec) << ec.message();
            DocumentReader reader(file, "doc.txt", c.block, readAhead);
            EXPECT_EQ(ReadAll(reader), PlainLines(c.doc)) << "blocks of " << c.block;
        }
    // A folder cannot be read: the error names it. (Windows does not even open one as a
    // file; the conversion turns a folder away before it reads.)
    std::error_code ec;
    os::File folder = os::File::Open(dir.path(), {}, ec);
    if (ec) return;
    DocumentReader reader(folder, "the folder", 16);
    std::string_view line;
    try {
        reader.Next(line);
        ADD_FAILURE() << "a folder read as a document";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("the folder"), std::string::npos) << e.what();
    }
}

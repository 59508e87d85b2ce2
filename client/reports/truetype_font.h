#pragma once
// A TrueType face as a PDF embeds it: its metrics, and a copy of it that holds only the
// glyphs a document draws. Glyph numbers stay as they are in the face, so that the
// document can name glyphs by their number in the face before it knows which it will use.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orufax::reports {

// One table of the face by its four-letter tag ("glyf", "head", ...), empty when the face
// has no such table.
using FontTableReader = std::function<std::string(std::string_view tag)>;

class TrueTypeFont {
public:
    // Reads what the tables "head", "hhea", "maxp", "hmtx", "loca", "glyf" and "name" hold.
    // Throws Error when one of them is missing or does not fit (a CFF face has no "glyf").
    explicit TrueTypeFont(FontTableReader tables);

    const std::string& PostScriptName() const { return postScriptName_; }
    int UnitsPerEm() const { return unitsPerEm_; }
    int Ascent() const { return ascent_; }    // font units
    int Descent() const { return descent_; }  // font units, below the baseline negative
    const int16_t* BoundingBox() const { return bbox_; }
    int GlyphCount() const { return glyphCount_; }
    // The advance of a glyph in font units.
    int Advance(uint16_t glyph) const;

    // The face as a font file with the outlines of `glyphs` (and glyph 0, and the parts
    // of composite glyphs) and no other: every other glyph is empty.
    std::string Subset(const std::set<uint16_t>& glyphs) const;

private:
    uint32_t GlyphOffset(uint32_t glyph) const;
    void AddComponents(uint16_t glyph, std::set<uint16_t>& into, int depth) const;

    FontTableReader tables_;
    std::string head_, hhea_, maxp_, hmtx_, loca_, glyf_;
    std::string postScriptName_;
    int unitsPerEm_ = 1000, ascent_ = 0, descent_ = 0, glyphCount_ = 0, longMetrics_ = 0;
    bool longLoca_ = false;
    int16_t bbox_[4] = {};
};

}  // namespace orufax::reports

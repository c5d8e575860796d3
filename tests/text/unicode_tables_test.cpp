#include "text/unicode_tables.hpp"

#include <gtest/gtest.h>

namespace tallimo::text {
namespace {

struct CategoryCase {
  char32_t CodePoint;
  GeneralCategory Category;
};

// ASCII, a First/Last range of UnicodeData, the edges of ranges and unassigned code points.
constexpr CategoryCase categoryCases[] = {
    {U'A', GeneralCategory::Lu},     {U'z', GeneralCategory::Ll},
    {U'7', GeneralCategory::Nd},     {U'_', GeneralCategory::Pc},
    {0x00, GeneralCategory::Cc},     {0x7F, GeneralCategory::Cc},
    {0x85, GeneralCategory::Cc},     {0xAD, GeneralCategory::Cf},
    {0x01C5, GeneralCategory::Lt},   {0x0301, GeneralCategory::Mn},
    {0x20DD, GeneralCategory::Me},   {0x0378, GeneralCategory::Cn},
    {0x3400, GeneralCategory::Lo},   {0x4DBF, GeneralCategory::Lo},
    {0x4E00, GeneralCategory::Lo},   {0x7F8E, GeneralCategory::Lo},
    {0x9FFF, GeneralCategory::Lo},   {0xAC00, GeneralCategory::Lo},
    {0xD7A3, GeneralCategory::Lo},   {0xD7A4, GeneralCategory::Cn},
    {0xD800, GeneralCategory::Cs},   {0xDFFF, GeneralCategory::Cs},
    {0xE000, GeneralCategory::Co},   {0xF8FF, GeneralCategory::Co},
    {0x2028, GeneralCategory::Zl},   {0x2029, GeneralCategory::Zp},
    {0x3000, GeneralCategory::Zs},   {0xFE0F, GeneralCategory::Mn},
    {0xFEFF, GeneralCategory::Cf},   {0xFF21, GeneralCategory::Lu},
    {0xFFFE, GeneralCategory::Cn},   {0x1F600, GeneralCategory::So},
    {0x2A6DF, GeneralCategory::Lo},  {0x2A6E0, GeneralCategory::Cn},
    {0x10FFFD, GeneralCategory::Co}, {0x10FFFF, GeneralCategory::Cn},
    {0x110000, GeneralCategory::Cn}, {0x1E4EC, GeneralCategory::Mn},  // added in Unicode 15.0
    {0x10EFC, GeneralCategory::Cn},  // a mark first encoded in Unicode 16.0
};

TEST(UnicodeTables, GivesTheGeneralCategoryOfUnicode15) {
  for (const CategoryCase& c : categoryCases) {
    SCOPED_TRACE(static_cast<unsigned>(c.CodePoint));
    EXPECT_EQ(GeneralCategoryOf(c.CodePoint), c.Category);
  }
}

struct WidthCase {
  char32_t CodePoint;
  EastAsianWidth Width;
};

constexpr WidthCase widthCases[] = {
    {0x00, EastAsianWidth::Neutral},
    {U'a', EastAsianWidth::Narrow},
    {0x7F, EastAsianWidth::Neutral},
    {0xA1, EastAsianWidth::Ambiguous},
    {0xB7, EastAsianWidth::Ambiguous},
    {0xE9, EastAsianWidth::Ambiguous},
    {0x0100, EastAsianWidth::Neutral},
    {0x2500, EastAsianWidth::Ambiguous},
    {0x3000, EastAsianWidth::Fullwidth},
    {0x7F8E, EastAsianWidth::Wide},
    {0xFF61, EastAsianWidth::Halfwidth},
    {0xFF01, EastAsianWidth::Fullwidth},
    {0xFFFD, EastAsianWidth::Ambiguous},
    {0x1F600, EastAsianWidth::Wide},
    {0x1F1E6, EastAsianWidth::Neutral},
    {0x2A6E0, EastAsianWidth::Wide},
    {0x3FFFD, EastAsianWidth::Wide},
    {0x10FFFD, EastAsianWidth::Ambiguous},
    {0x110000, EastAsianWidth::Neutral},
    {0x31EF, EastAsianWidth::Wide},  // assigned after Unicode 15.0
};

TEST(UnicodeTables, GivesTheEastAsianWidthOfUnicode17) {
  for (const WidthCase& c : widthCases) {
    SCOPED_TRACE(static_cast<unsigned>(c.CodePoint));
    EXPECT_EQ(EastAsianWidthOf(c.CodePoint), c.Width);
  }
}

TEST(UnicodeTables, KnowsTheWhiteSpaceProperty) {
  for (char32_t cp :
       {0x09, 0x0A, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028, 0x202F, 0x3000}) {
    SCOPED_TRACE(static_cast<unsigned>(cp));
    EXPECT_TRUE(IsWhiteSpace(cp));
  }
  for (char32_t cp : {0x08, 0x0E, 0x1F, 0x21, 0x180E, 0x200B, 0x2060, 0xFEFF, 0x110000}) {
    SCOPED_TRACE(static_cast<unsigned>(cp));
    EXPECT_FALSE(IsWhiteSpace(cp));
  }
}

struct MappingCase {
  char32_t From;
  char32_t To;
};

// Strided runs (U+0100..), single mappings, non-letters and code points without a mapping.
constexpr MappingCase upperCases[] = {
    {U'a', U'A'},     {U'A', U'A'},       {U'1', U'1'},     {0xE9, 0xC9},         {0xFF, 0x0178},
    {0xDF, 0xDF},     {0x0101, 0x0100},   {0x0100, 0x0100}, {0x012F, 0x012E},     {0x017F, U'S'},
    {0x01C5, 0x01C4}, {0x01C6, 0x01C4},   {0x03C2, 0x03A3}, {0x0450, 0x0400},     {0x1E9E, 0x1E9E},
    {0xFF41, 0xFF21}, {0x10428, 0x10400}, {0x7F8E, 0x7F8E}, {0x110000, 0x110000},
};

TEST(UnicodeTables, MapsToSimpleUpperCase) {
  for (const MappingCase& c : upperCases) {
    SCOPED_TRACE(static_cast<unsigned>(c.From));
    EXPECT_EQ(SimpleUpperCase(c.From), c.To);
  }
}

// Where lower-casing and folding part: U+0130 lower-cases to "i" but has no simple folding,
// U+03C2 stays while it folds to U+03C3, and Cherokee U+13A0 lower-cases to U+AB70 although
// folding goes the other way.
constexpr MappingCase lowerCases[] = {
    {U'A', U'a'},     {U'a', U'a'},       {U'1', U'1'},     {0x212A, U'k'},       {0x212B, 0xE5},
    {0xC9, 0xE9},     {0x0178, 0xFF},     {0x0100, 0x0101}, {0x0101, 0x0101},     {0x0130, U'i'},
    {0x01C5, 0x01C6}, {0x03A3, 0x03C3},   {0x03C2, 0x03C2}, {0x1E9E, 0xDF},       {0x13A0, 0xAB70},
    {0xFF21, 0xFF41}, {0x10400, 0x10428}, {0x7F8E, 0x7F8E}, {0x110000, 0x110000},
};

TEST(UnicodeTables, MapsToSimpleLowerCase) {
  for (const MappingCase& c : lowerCases) {
    SCOPED_TRACE(static_cast<unsigned>(c.From));
    EXPECT_EQ(SimpleLowerCase(c.From), c.To);
  }
}

constexpr MappingCase foldCases[] = {
    {U'K', U'k'},     {U'k', U'k'},     {0x017F, U's'},     {0x212A, U'k'},
    {0x212B, 0xE5},   {0xC9, 0xE9},     {0x0100, 0x0101},   {0x0101, 0x0101},
    {0x1E9E, 0xDF},   {0xDF, 0xDF},     {0x03A3, 0x03C3},   {0x03C2, 0x03C3},
    {0x13F8, 0x13F0}, {0xFF21, 0xFF41}, {0x10400, 0x10428}, {0x7F8E, 0x7F8E},
};

TEST(UnicodeTables, FoldsCaseWithSimpleFoldings) {
  for (const MappingCase& c : foldCases) {
    SCOPED_TRACE(static_cast<unsigned>(c.From));
    EXPECT_EQ(SimpleCaseFold(c.From), c.To);
  }
}

}  // namespace
}  // namespace tallimo::text

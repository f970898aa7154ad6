// Scalar objects, names, strings, cross-reference entries and the per-object write frame.
#include <gtest/gtest.h>

#include <type_traits>

#include "support/PDObjectsSupport.h"
#include "core/PDBaseExceptions.h"
#include "core/PDBoolean.h"
#include "core/PDCommand.h"
#include "core/PDEOF.h"
#include "core/PDError.h"
#include "core/PDIndirectRef.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDNull.h"
#include "core/PDReal.h"
#include "core/PDString.h"
#include "core/PDTypes.h"
#include "core/PDXRef.h"

using namespace qv;
using qvtest::SaveText;

// A swapped object/generation pair must not compile.
static_assert(std::is_constructible_v<TqvPDInteger, int64_t, TqvObjNum, TqvGenNum>);
static_assert(!std::is_constructible_v<TqvPDInteger, int64_t, TqvGenNum, TqvObjNum>);
// Bare integers are refused as well, so a caller has to say which number is which.
static_assert(!std::is_constructible_v<TqvPDInteger, int64_t, uint32_t, uint32_t>);
static_assert(!std::is_constructible_v<TqvPDIndirectRef, TqvGenNum, TqvObjNum>);
static_assert(!std::is_constructible_v<TqvPDIndirectRef, uint32_t, uint32_t>);
// The offset may be a plain integer, but the generation must carry its own type.
static_assert(!std::is_constructible_v<TqvPDXRefEntry, uint64_t, uint32_t, TqvPDXRefEntrytype>);

TEST(PDScalars, DirectValuesAreWrittenAsPDFText)
{
    struct Case {
        std::unique_ptr<TqvPDBaseObject> obj;
        std::string text;
    };
    std::vector<Case> cases;
    // Takes ownership of the raw pointer. The cases are added one by one because an initializer
    // list would have to copy them, and a unique_ptr cannot be copied.
    auto add = [&](TqvPDBaseObject* o, const std::string& t) { cases.push_back({std::unique_ptr<TqvPDBaseObject>(o), t}); };
    add(new TqvPDReal(1.0), "1");
    add(new TqvPDReal(0.1234567), "0.123457");
    add(new TqvPDReal(-3.5), "-3.5");
    // Too small for the digits that are written, so it comes out as a plain 0 with no exponent,
    // which PDF numbers do not allow.
    add(new TqvPDReal(0.0000001), "0");
    add(new TqvPDReal(-0.25), "-0.25");
    add(new TqvPDInteger(int32_t(-1)), "-1");
    add(new TqvPDInteger(INT64_MAX), "9223372036854775807");
    // The positive of this value does not fit in int64_t, so code that negated first and printed
    // the sign separately would overflow.
    add(new TqvPDInteger(INT64_MIN), "-9223372036854775808");
    add(new TqvPDBoolean(true), "true");
    add(new TqvPDBoolean(false), "false");
    add(new TqvPDNull(), "null");
    add(new TqvPDName("A B#C"), "/A#20B#23C");
    add(new TqvPDName("No#42"), "/No#2342"); // a "#" of the value is a byte, never an escape
    add(new TqvPDName("#ce#b1"), "/#23ce#23b1");
    add(new TqvPDName("caf\xE9"), "/caf#E9");
    // The length is given because a zero byte would otherwise end the text after "a".
    add(new TqvPDName(std::string("a\0b", 3)), "/a#00b");
    // Delimiters, the percent sign and the byte 7F would end or corrupt the name if written as
    // they are, so each becomes "#" and two hex digits.
    add(new TqvPDName("x\x7F()<>[]{}/%"), "/x#7F#28#29#3C#3E#5B#5D#7B#7D#2F#25");
    // A name made only of blanks is written unescaped, while the space inside "A B#C" above
    // becomes #20.
    add(new TqvPDName("   "), "/   ");
    add(new TqvPDName(""), "/");
    add(new TqvPDString("a(b)c\\\n", false), "(a\\(b\\)c\\\\\\n)");
    add(new TqvPDString("\b\t\f\r", false), "(\\b\\t\\f\\r)");
    // Bytes without a short escape go out raw, even zero. The expected length of 5 is the three
    // bytes and two parentheses.
    add(new TqvPDString(std::string("\0\x01\xFF", 3), false), std::string("(\0\x01\xFF)", 5));
    add(new TqvPDString("4865", true), "<4865>");
    // The reference holds generation 2 but is written with 0 here, as in a full save, where
    // objects get generation 0.
    add(new TqvPDIndirectRef(TqvObjNum(12), TqvGenNum(2)), "12 0 R");
    // Commands, end markers and errors have no text of their own, so saving them adds nothing.
    add(new TqvPDCommand("BT"), "");
    add(new TqvPDEOF(), "");
    add(new TqvPDError(), "");
    for (auto& c : cases) {
        // Written twice: writing does not change the stored value.
        EXPECT_EQ(SaveText(c.obj.get()), c.text) << c.obj->GetTypeName();
        EXPECT_EQ(SaveText(c.obj.get()), c.text) << c.obj->GetTypeName();
    }
}

TEST(PDScalars, DecodeNameIsOneLeftToRightPass)
{
    // In "#2341" the pair #23 gives "#", and the 41 after it is not looked at again. In "##41" the
    // first "#" has no two hex digits behind it and stays, then #41 gives "A". Broken or cut
    // escapes are kept as they stand.
    const std::pair<std::string, std::string> cases[] = {
        {"A#41B", "AAB"},   {"A#23B", "A#B"},   {"#2341", "#41"}, {"##41", "#A"},
        {"A#2", "A#2"},     {"A#", "A#"},       {"A#zzB", "A#zzB"}, {"A#4g", "A#4g"},
        {"#e9#E9", "\xE9\xE9"}, {"plain", "plain"}, {"", ""},
    };
    for (const auto& [text, decoded] : cases)
        EXPECT_EQ(TqvPDName::DecodeName(text), decoded) << text;
    // A name object holds its bytes: only the lexer reads escapes.
    EXPECT_EQ(TqvPDName("A#41B").GetValue(), "A#41B");
    EXPECT_TRUE(TqvPDName("A#41B").IsName("A#41B"));
    EXPECT_FALSE(TqvPDName("A#41B").IsName("AAB"));
    EXPECT_FALSE(TqvPDName("AAB").IsName("A#41B"));
    EXPECT_TRUE(TqvPDName("Page").IsName("Page"));
    EXPECT_FALSE(TqvPDName("Page").IsName("page"));
}

TEST(PDScalars, EveryNameSurvivesEncodeAndDecode)
{
    std::string all;
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        all += one;
        // Zero and the vertical tab are not in this set, so they take the escaped path below.
        const bool blank = b == ' ' || b == '\t' || b == '\n' || b == '\f' || b == '\r';
        if (blank) {
            EXPECT_EQ(TqvPDName::EncodeName(one), one); // the signature placeholder's blank key
            continue;
        }
        const std::string x = "x" + one + "#";
        EXPECT_EQ(TqvPDName::DecodeName(TqvPDName::EncodeName(x)), x) << b;
        // Whatever the byte, the encoded form holds visible ASCII only, so no blank or control
        // byte can end the name early.
        for (unsigned char c : TqvPDName::EncodeName(x))
            EXPECT_TRUE(c >= 33 && c <= 126) << b;
    }
    // Here the blanks skipped above are covered too: among other bytes they are escaped like the
    // rest.
    EXPECT_EQ(TqvPDName::DecodeName(TqvPDName::EncodeName(all)), all);
}

// Names written in UTF-8 read as their text; other bytes as the ANSI code page, as before. Text
// made a name reads back as that text.
TEST(PDScalars, NameBytesReadAsUtf8TextOrAnsi)
{
    struct Case {
        std::string Bytes;
        std::u16string Text;
    };
    const Case cases[] = {
        {"Yes", u"Yes"},
        {"S\xC3\xAD", u"S\u00ED"},                               // UTF-8
        {"\xCE\xB2\xCE\xB7\xCF\x84\xCE\xB1", u"\u03B2\u03B7\u03C4\u03B1"}, // UTF-8, Greek
        {"\xE4\xB8\xAD", u"\u4E2D"},                              // UTF-8, three bytes
        {"\xF0\x9F\x98\x80", u"\U0001F600"},                     // UTF-8, four bytes
        {"S\xED", u"S\u00ED"},                                     // ANSI: a lead byte without continuation
        {"\x80uro", u"\u20ACuro"},                                 // ANSI: a stray continuation byte
        {"\xC0\xAF", u"\u00C0\u00AF"},                             // ANSI: an overlong form
        {"\xED\xA0\x80", u"\u00ED\u00A0\u20AC"},                  // ANSI: a surrogate
        {"\xF4\x90\x80\x80", u"\u00F4\u0090\u20AC\u20AC"},        // ANSI: above U+10FFFF
        {"\xE4\xB8", u"\u00E4\u00B8"},                             // ANSI: cut short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Bytes);
        EXPECT_EQ(PDNameText(c.Bytes), c.Text);
        EXPECT_EQ(PDNameText(PDNameBytes(c.Text)), c.Text);
    }
    // The ANSI code page where it reads back, UTF-8 where it would not.
    EXPECT_EQ(PDNameBytes(u"S\u00ED"), "S\xED");
    EXPECT_EQ(PDNameBytes(u"\u03B2"), "\xCE\xB2");
    EXPECT_EQ(PDNameBytes(u"\u00C3\u00AD"), "\xC3\x83\xC2\xAD"); // its ANSI bytes would read as UTF-8
}

TEST(PDScalars, HexStringsDecodeOnlyHexText)
{
    TqvPDString hex("48656c6C", true);
    EXPECT_EQ(hex.HexToString(), "Hell");
    // One character that is not a hex digit leaves the whole text undecoded.
    EXPECT_EQ(TqvPDString("4G", true).HexToString(), "4G");
    // raw bytes: an odd last digit is followed by 0, and UTF-16 text is not converted
    EXPECT_EQ(TqvPDString("901FA", true).HexToString(), std::string("\x90\x1F\xA0"));
    EXPECT_EQ(TqvPDString("FEFF00E9", true).HexToString(), std::string("\xFE\xFF\x00\xE9", 4));
    // The digits are decoded only when the string is marked as hex.
    EXPECT_EQ(TqvPDString("48", false).HexToString(), "48");
    hex.SetHexToString("AB");
    // A hex string stores the text as digits of big-endian UTF-16 behind the mark FEFF: "A" is
    // 0041 and "B" is 0042. The literal below takes the same text unchanged.
    EXPECT_EQ(hex.GetString(), "FEFF00410042");
    TqvPDString literal("x", false);
    literal.SetHexToString("AB");
    EXPECT_EQ(literal.GetString(), "AB");
    auto made = TqvPDString::CreateForHex(AnsiString("A\xE9"));
    EXPECT_TRUE(made->IsHexString());
    // The ANSI byte E9 widens to the code unit 00E9.
    EXPECT_EQ(made->GetString(), "FEFF004100E9");
    EXPECT_TRUE(made->IsDirect());
}

TEST(PDScalars, TypeTestsAndNames)
{
    TqvPDBoolean b(true);
    TqvPDInteger i(1);
    TqvPDReal r(1.5);
    TqvPDString s("x", false);
    TqvPDName n("N");
    TqvPDCommand c("obj");
    TqvPDNull z;
    TqvPDEOF e;
    TqvPDError err;
    TqvPDIndirectRef ref(TqvObjNum(1), TqvGenNum(0));
    const std::tuple<TqvPDBaseObject*, TqvPDObjTypes, const char*> cases[] = {
        {&b, otBoolean, "boolean"}, {&i, otInteger, "integer"}, {&r, otReal, "real"},
        {&s, otString, "AnsiString"}, {&n, otName, "name"}, {&c, otCommand, "command"},
        {&z, otNull, "null"}, {&e, otEOF, "eof"}, {&err, otError, "error"},
        {&ref, otIndirectRef, "indirect ref"},
    };
    for (auto [obj, type, name] : cases) {
        EXPECT_EQ(obj->GetType(), type);
        EXPECT_EQ(obj->GetTypeName(), name);
    }
    EXPECT_TRUE(i.IsNumber() && r.IsNumber() && !s.IsNumber());
    EXPECT_DOUBLE_EQ(i.GetNumberValue(), 1.0);
    EXPECT_DOUBLE_EQ(r.GetNumberValue(), 1.5);
    EXPECT_TRUE(c.IsCommand("obj"));
    EXPECT_FALSE(c.IsCommand("endobj"));
    EXPECT_EQ(c.GetObjNumber(), 0u);
    // A direct object reports the marker kDirect, not 0, so a zero number must not be used to test
    // for directness.
    EXPECT_EQ(z.GetObjNumber(), TqvPDBaseObject::kDirect);
    EXPECT_FALSE(i.GetIsChanged());
}

TEST(PDScalars, CloneAndAssignKeepValuesAndNumbers)
{
    // 2 to the power 40 plus 5: cut to 32 bits, only the 5 would be left.
    const int64_t big = (int64_t(1) << 40) + 5;
    TqvPDInteger i(-big, TqvObjNum(3), TqvGenNum(1));
    auto ci = i.Clone();
    EXPECT_EQ(static_cast<TqvPDInteger*>(ci.get())->GetValue(), -big);
    EXPECT_EQ(ci->GetObjNumber(), 3u);
    EXPECT_EQ(ci->GetGenNumber(), 1u);

    // A name's value is its bytes: cloning keeps a "#" in them.
    TqvPDName n("#41");
    n.SetIsChanged(true);
    auto cn = n.Clone();
    EXPECT_EQ(static_cast<TqvPDName*>(cn.get())->GetValue(), "#41");
    EXPECT_TRUE(cn->GetIsChanged());

    TqvPDString s("ab", TqvObjNum(7), TqvGenNum(0), true);
    // The flags are copied along with the value, so a clone of a written object counts as written
    // too.
    s.SetIsWritten(true);
    auto cs = s.Clone();
    EXPECT_TRUE(static_cast<TqvPDString*>(cs.get())->IsHexString());
    EXPECT_TRUE(cs->GetIsWritten());

    TqvPDBoolean target(false, TqvObjNum(9), TqvGenNum(0));
    TqvPDBoolean source(true, TqvObjNum(4), TqvGenNum(0));
    target.Assign(&source);
    EXPECT_TRUE(target.GetValue());
    EXPECT_EQ(target.GetObjNumber(), 9u); // booleans take the value only

    TqvPDInteger ti(0);
    ti.Assign(&i);
    EXPECT_EQ(ti.GetValue(), -big);
    // Unlike the boolean above, an integer takes over the number of its source as well.
    EXPECT_EQ(ti.GetObjNumber(), 3u);

    TqvPDIndirectRef ref(TqvObjNum(12), TqvGenNum(2));
    auto cr = ref.Clone();
    EXPECT_TRUE(cr->IsIndirectRef());
    EXPECT_EQ(cr->GetObjNumber(), 12u);
    EXPECT_TRUE(TqvPDNull(TqvObjNum(5), TqvGenNum(0)).Clone()->IsDirect()); // a new direct null
}

TEST(PDScalars, IndirectScalarTakesTheNextNumber)
{
    TqvPDXRef xref(nullptr, nullptr);
    xref.SetLastObjectNumber(4);
    TqvPDInteger i(42, TqvObjNum(17), TqvGenNum(3));
    // The counter stood at 4, so the object becomes 5. Its old number 17 and generation 3 are
    // dropped.
    EXPECT_EQ(SaveText(&i, false, &xref), "5 0 obj\r\n42\r\nendobj\r\n");
    EXPECT_EQ(i.GetObjNumber(), 5u);
    EXPECT_EQ(i.GetGenNumber(), 0u);
    EXPECT_TRUE(i.GetIsWritten());
    EXPECT_EQ(xref.GetLastObjectNumber(), 5u);
    const TqvPDXRefEntry& entry = xref.GetEntry(5);
    // The entry records where the object's header starts, which is 0 because nothing was written
    // before it.
    EXPECT_EQ(entry.GetOffset(), 0u);
    EXPECT_EQ(entry.GetGenNum(), 0u);
    EXPECT_EQ(entry.GetEntryType(), xeUnCompressed);

    // Incremental: an unchanged scalar writes nothing and takes no number.
    TqvPDName n("N", TqvObjNum(8), TqvGenNum(0));
    EXPECT_EQ(SaveText(&n, true, &xref), "");
    EXPECT_EQ(xref.GetLastObjectNumber(), 5u);
    EXPECT_EQ(n.GetObjNumber(), 8u);

    TqvPDIndirectRef ref(TqvObjNum(12), TqvGenNum(2));
    // A reference saved by itself follows the same rule and gives no text while unchanged.
    EXPECT_EQ(SaveText(&ref, true, &xref), "");
    // A missing stream is reported by an exception, not skipped silently.
    EXPECT_THROW(TqvPDBoolean(true).SaveToStream(nullptr, false, &xref), PDBaseExceptions::ExInvalidStream);
}

TEST(PDXRefStore, EntriesAndGrowth)
{
    TqvPDXRefEntry fresh;
    EXPECT_EQ(fresh.GetOffset(), 4294967295u);
    EXPECT_EQ(fresh.GetGenNum(), 65535u);
    EXPECT_EQ(fresh.GetEntryType(), xeFree);
    TqvPDXRefEntry big(10, TqvGenNum(70000), xeUnCompressed);
    // A generation that is too large is held at the limit. Cutting 70000 to 16 bits would give
    // 4464, a different but plausible generation.
    EXPECT_EQ(big.GetGenNum(), 65535u);

    TqvPDXRef xref(nullptr, nullptr);
    EXPECT_FALSE(xref.GetChanged());
    TqvPDXRefEntry given(1234, TqvGenNum(2), xeCompressed);
    xref.SetEntry(5, given);
    // Writing past the end grows the table to the index plus 1024, here 1029. The skipped
    // positions below 5 are filled with free entries.
    EXPECT_EQ(xref.GetSize(), 5u + 1024u);
    EXPECT_TRUE(xref.GetChanged());
    EXPECT_EQ(xref.GetEntry(5).GetOffset(), 1234u);
    EXPECT_EQ(xref.GetEntry(5).GetEntryType(), xeCompressed);
    EXPECT_TRUE(xref.IsEntryFree(4));
    given.SetOffset(1); // the table keeps its own copy
    EXPECT_EQ(xref.GetEntry(5).GetOffset(), 1234u);
    xref.SetEntry(6, given); // inside the table: no growth
    EXPECT_EQ(xref.GetSize(), 5u + 1024u);
    xref.AddDefaultEntries(10);
    // Ten entries are already there, so nothing is added and nothing is lost.
    EXPECT_EQ(xref.GetSize(), 5u + 1024u);
    // The size itself is one past the last valid index. Reading does not grow the table as
    // SetEntry does.
    EXPECT_THROW(xref.GetEntry(xref.GetSize()), std::out_of_range);
    // The limit itself is refused, so a huge object number cannot make the table grow without
    // bound.
    EXPECT_THROW(xref.SetEntry(TqvPDXRef::kMaxEntries, given), PDBaseExceptions::ExInvalidObject);
}

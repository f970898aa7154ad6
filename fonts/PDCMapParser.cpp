/*
 * Reads the text of a CMap into sorted tables and answers which CID or Unicode text a code maps
 * to. The parser's constructor does the whole parse: a tokenizer local to it cuts the stream into
 * tokens, the section methods append mappings to lists in file order, and BuildIndex turns those
 * lists into sorted arrays. Lookups binary-search the arrays, so they depend on BuildIndex having
 * run last. For one code a single mapping wins over a range, and a later entry over an earlier one
 * of its kind. Unreadable entries are skipped without an error.
 */
#include "fonts/PDCMapParser.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

#include "core/Utils/qvMethods.h"

namespace qv {

// ---------------------------------------------------------------------------------------------
// Tokenizer

TqvPSTokenizer::TqvPSTokenizer(TStream* Stream) : FStream(Stream) {}

// Makes Count unread bytes available and returns how many there really are, which is fewer only at
// the end of the stream. Count has to fit in FBuffer; the callers ask for one or two.
size_t TqvPSTokenizer::Ensure(size_t Count)
{
    size_t available = FBufferLength - FCurrentIndex;
    if (available >= Count || FAtEnd || !FStream)
        return available;
    // Keep the unread bytes at the front and fill the rest.
    std::memmove(FBuffer.data(), FBuffer.data() + FCurrentIndex, available);
    FCurrentIndex = 0;
    FBufferLength = available;
    while (FBufferLength < Count) {
        const int64_t got = FStream->Read(FBuffer.data() + FBufferLength,
                                          static_cast<int64_t>(FBuffer.size() - FBufferLength));
        // An empty or failed read counts as the end for good: FAtEnd keeps later calls from
        // reading the stream again.
        if (got <= 0) {
            FAtEnd = true;
            break;
        }
        FBufferLength += static_cast<size_t>(got);
    }
    return FBufferLength - FCurrentIndex;
}

int TqvPSTokenizer::GetChar()
{
    if (Ensure(1) < 1)
        return -1;
    return FBuffer[FCurrentIndex++];
}

// Peeks at the next byte, or gives -1 at the end. A zero byte before a nonzero one is stepped
// over, so a name written as 00 41 00 42 reads as "AB".
int TqvPSTokenizer::LookChar()
{
    const size_t available = Ensure(2);
    if (available < 1)
        return -1;
    if (FBuffer[FCurrentIndex] == 0 && available >= 2 && FBuffer[FCurrentIndex + 1] != 0)
        ++FCurrentIndex;
    return FBuffer[FCurrentIndex];
}

// False only when the input ends before a token starts; a token cut short by the end is still
// returned. Bytes past kMaxTokenLength are consumed but not kept, so the next token still starts
// in the right place.
bool TqvPSTokenizer::GetNextToken(AnsiString& Token)
{
    Token.clear();
    auto append = [&Token](int C) {
        if (Token.size() < kMaxTokenLength)
            Token.push_back(static_cast<char>(C));
    };

    int c;
    for (;;) {
        c = GetChar();
        if (c < 0)
            return false;
        // A comment runs to the end of its line and separates tokens like whitespace does.
        if (c == '%') {
            do
                c = GetChar();
            while (c >= 0 && c != '\r' && c != '\n');
            if (c < 0)
                return false;
            continue;
        }
        if (PDFCharClasses[c] != 1)
            break;
    }

    append(c);
    // A string keeps its parentheses and its whitespace, and ends at a ')' that does not directly
    // follow a backslash.
    if (c == '(') {
        int previous = c;
        while ((c = GetChar()) >= 0) {
            append(c);
            if (c == ')' && previous != '\\')
                break;
            previous = c;
        }
    } else if (c == '<') {
        // Whitespace inside a hexadecimal token is dropped, so "<00 41>" comes out as "<0041>";
        // the number helpers count digits and rely on this.
        while ((c = GetChar()) >= 0) {
            if (PDFCharClasses[c] == 1)
                continue;
            append(c);
            if (c == '>')
                break;
        }
    } else if (c != '[' && c != ']') {
        // A bracket stays a token of its own, so "[<0041>" gives "[" and then "<0041>", which
        // ParseRanges needs to recognise a list.
        while ((c = LookChar()) >= 0 && PDFCharClasses[c] == 0) {
            append(c);
            ++FCurrentIndex;
        }
        // A zero byte that ended the token is consumed with it; any other ending byte is left for
        // the next token.
        if (c == 0)
            ++FCurrentIndex;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Numbers

namespace {

bool IsHexToken(const AnsiString& Token)
{
    return Token.find('<') != AnsiString::npos;
}

// The digits of a hexadecimal token (every < and > removed).
AnsiString HexDigits(const AnsiString& Token)
{
    AnsiString digits;
    for (char ch : Token)
        if (ch != '<' && ch != '>')
            digits.push_back(ch);
    return digits;
}

// Sixteen digits are the most that fit in 64 bits; longer input, no digits or a character that is
// not a digit gives no value.
std::optional<uint64_t> ParseHex(const AnsiString& Digits)
{
    if (Digits.empty() || Digits.size() > 16)
        return std::nullopt;
    uint64_t value = 0;
    for (char ch : Digits) {
        int d;
        if (ch >= '0' && ch <= '9')
            d = ch - '0';
        else if (ch >= 'a' && ch <= 'f')
            d = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F')
            d = ch - 'A' + 10;
        else
            return std::nullopt;
        value = (value << 4) | static_cast<uint64_t>(d);
    }
    return value;
}

std::optional<int32_t> ParseDecimal(const AnsiString& Token)
{
    size_t i = 0;
    bool negative = false;
    if (i < Token.size() && (Token[i] == '+' || Token[i] == '-'))
        negative = Token[i++] == '-';
    if (i == Token.size())
        return std::nullopt;
    int64_t value = 0;
    for (; i < Token.size(); ++i) {
        if (Token[i] < '0' || Token[i] > '9')
            return std::nullopt;
        value = value * 10 + (Token[i] - '0');
        // Checking at each digit keeps the 64-bit sum from overflowing. 2147483648 itself passes
        // here because it is valid with a minus sign; the check after the loop refuses it without
        // one.
        if (value > int64_t{1} << 31)
            return std::nullopt;
    }
    value = negative ? -value : value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

// A number of a range: hexadecimal ones whole (kept as their low 32 bits), others decimal.
std::optional<int32_t> RangeNumber(const AnsiString& Token)
{
    if (!IsHexToken(Token))
        return ParseDecimal(Token);
    // Codes from <80000000> up become negative here. TqvPDCMap::GetCID casts its codes the same
    // way, so both sides still match.
    if (auto v = ParseHex(HexDigits(Token)))
        return static_cast<int32_t>(static_cast<uint32_t>(*v));
    return std::nullopt;
}

// The UTF-16 units of a hexadecimal value; empty when it is not one.
WideString HexUnits(const AnsiString& Token)
{
    WideString units;
    const AnsiString digits = HexDigits(Token);
    if (digits.empty() || digits.size() > 512)
        return units;
    // Units are four digits each, so "<00660069>" gives 0066 and 0069, while six digits give
    // nothing and leave the choice to the caller.
    if (digits.size() % 4 != 0)
        return units;
    for (size_t i = 0; i < digits.size(); i += 4) {
        auto v = ParseHex(digits.substr(i, 4));
        if (!v)
            return {};
        units.push_back(static_cast<char16_t>(*v));
    }
    return units;
}

// One value of UTF-16 units as a number: a surrogate pair is its character, otherwise the first unit.
int32_t FirstCharacter(const WideString& Units)
{
    // For example D840 DC3E gives 0x10000 + 0x10000 + 0x3E = 0x2003E. Without units the result is
    // -1, the same value that stands for an unmapped code.
    if (Units.size() >= 2 && Units[0] >= 0xD800 && Units[0] <= 0xDBFF && Units[1] >= 0xDC00 && Units[1] <= 0xDFFF)
        return 0x10000 + ((Units[0] - 0xD800) << 10) + (Units[1] - 0xDC00);
    return Units.empty() ? -1 : Units[0];
}

// The character a range of text stands for as a number: the first after any leading U+0000 units
// (writers that mean 32-bit values put them there).
int32_t LeadCharacter(const WideString& Units)
{
    size_t zeros = 0;
    // The last unit is always kept, so 0000 0041 gives 0x41 and units that are all zero give 0.
    while (zeros + 1 < Units.size() && Units[zeros] == 0)
        ++zeros;
    return FirstCharacter(Units.substr(zeros));
}

// Appends a character (a unit up to U+FFFF, a surrogate pair beyond); nothing past U+10FFFF.
void AppendCharacter(WideString& Text, int64_t C)
{
    // The -1 of an unmapped code also ends here and leaves Text as it was.
    if (C < 0 || C > 0x10FFFF)
        return;
    if (C <= 0xFFFF) {
        Text.push_back(static_cast<char16_t>(C));
        return;
    }
    // For 0x2003E, u is 0x1003E: its upper bits 0x40 give D840 and its lower ten bits 0x3E give
    // DC3E.
    const int64_t u = C - 0x10000;
    Text.push_back(static_cast<char16_t>(0xD800 + (u >> 10)));
    Text.push_back(static_cast<char16_t>(0xDC00 + (u & 0x3FF)));
}

// The value of a mapping: a decimal CID, or a hexadecimal value whose UTF-16 text goes to Text
// when it is longer than one unit.
std::optional<int32_t> CharValue(const AnsiString& Token, WideString& Text)
{
    Text.clear();
    if (!IsHexToken(Token))
        return ParseDecimal(Token);
    const AnsiString digits = HexDigits(Token);
    // Up to four digits are one number, so "<41>" and "<0041>" are both 0x41 and leave Text empty.
    if (digits.size() <= 4) {
        if (auto v = ParseHex(digits))
            return static_cast<int32_t>(*v);
        return std::nullopt;
    }
    Text = HexUnits(Token);
    // "<004100>" for example gives 0x41. Values too long for HexUnits, or with a bad digit after
    // the first unit, also come here.
    if (Text.empty()) {
        // Not whole units: the first unit alone.
        if (auto v = ParseHex(digits.substr(0, 4)))
            return static_cast<int32_t>(*v);
        return std::nullopt;
    }
    return FirstCharacter(Text);
}

void RemoveParentheses(AnsiString& S)
{
    std::erase_if(S, [](char ch) { return ch == '(' || ch == ')'; });
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Parser

TqvPDCMapParser::TqvPDCMapParser(TStream* Stream)
{
    // The stream is read only while the constructor runs, through this local tokenizer.
    TqvPSTokenizer tokenizer(Stream);
    AnsiString token, previous;
    while (!FEndCMAP && tokenizer.GetNextToken(token)) {
        if (token == "endcmap")
            break;
        if (token == "usecmap") {
            // The operator follows its operand, as in "/Base usecmap", so the name is the token
            // before it, stored without its slash.
            if (previous.size() > 1 && previous[0] == '/')
                FUseCMap = previous.substr(1);
        } else if (token == "/Registry" || token == "/Ordering" || token == "/Supplement") {
            AnsiString value;
            tokenizer.GetNextToken(value);
            (token == "/Registry" ? FRegistry : token == "/Ordering" ? FOrdering : FSupplement) = value;
        } else if (token == "/WMode") {
            AnsiString value;
            tokenizer.GetNextToken(value);
            // A value that is not a number counts as 0, which TqvPDCMap takes as horizontal.
            FWMode = ParseDecimal(value).value_or(0);
        } else if (token == "begincodespacerange") {
            ParseCodeSpaces(tokenizer);
        } else if (token == "begincidrange" || token == "beginbfrange") {
            // CID and bf sections fill the same lists, which is why GetCID also answers from a map
            // that holds Unicode values.
            ParseRanges(tokenizer, FCIDList);
        } else if (token == "begincidchar" || token == "beginbfchar") {
            ParseCodeMappings(tokenizer, FCodeList);
        }
        // The moved-from token is cleared by GetNextToken before it is filled again.
        previous = std::move(token);
    }
    RemoveParentheses(FRegistry);
    RemoveParentheses(FOrdering);
    // Has to come after the last section, since the lookups read the indexes and not the lists.
    BuildIndex();
}

// Reads pairs of code and value up to the end operator. An "endcmap" met inside the section sets
// FEndCMAP, which stops the constructor's loop as well.
void TqvPDCMapParser::ParseCodeMappings(TqvPSTokenizer& Tokenizer, std::vector<TqvCIDCode>& List)
{
    AnsiString source, value;
    while (Tokenizer.GetNextToken(source)) {
        if (source.find("endcmap") != AnsiString::npos) {
            FEndCMAP = true;
            return;
        }
        if (source.find("endcidchar") != AnsiString::npos || source.find("endbfchar") != AnsiString::npos)
            return;
        if (!Tokenizer.GetNextToken(value))
            return;
        // Codes are whole (up to four bytes); a value of several units is kept as text too.
        WideString text;
        auto code = RangeNumber(source);
        auto mapped = CharValue(value, text);
        // Both tokens are already consumed, so skipping an unreadable pair does not shift the
        // pairs after it.
        if (code && mapped) {
            List.push_back(TqvCIDCode{*mapped, *code});
            // FStrings has to agree with the last mapping of a code, the one BuildIndex keeps. If
            // <01> maps to <00660069> and later to <0041>, the older text must go, or
            // GetUnicodeString would still return it.
            if (text.size() > 1)
                FStrings[*code] = text;
            else
                FStrings.erase(*code);
        }
    }
}

void TqvPDCMapParser::ParseCodeSpaces(TqvPSTokenizer& Tokenizer)
{
    AnsiString low, high;
    while (Tokenizer.GetNextToken(low)) {
        if (low == "endcodespacerange" || low == "endcmap")
            return;
        if (!Tokenizer.GetNextToken(high))
            return;
        const AnsiString lo = HexDigits(low), hi = HexDigits(high);
        const auto l = ParseHex(lo), h = ParseHex(hi);
        // Codes have at most four bytes, so bounds of more than eight digits are skipped, as are
        // pairs that are not hexadecimal.
        if (!IsHexToken(low) || !l || !h || lo.size() > 8 || hi.size() > 8)
            continue;
        // The longer bound sets the code length, rounded up to whole bytes: <00> <80> is one byte,
        // <8140> <9FFC> two. TqvPDCMap::GetCID tries lengths 1 to 4 against it.
        const int bytes = static_cast<int>((std::max(lo.size(), hi.size()) + 1) / 2);
        if (FCodeSpaces.size() < 256)
            FCodeSpaces.push_back(TqvCodeSpaceRange{static_cast<uint32_t>(*l), static_cast<uint32_t>(*h), bytes});
    }
}

WideString TqvPDCMapParser::GetUnicodeString(int32_t Code) const
{
    // A single mapping of the code wins over ranges; its text when it has several units.
    auto it = std::lower_bound(FCodeIndex.begin(), FCodeIndex.end(), Code,
                               [](const auto& E, int32_t C) { return E.first < C; });
    // A single mapping without stored text skips the range branch and gets its value from GetCID
    // below, so a range that covers the same code cannot override it.
    if (it != FCodeIndex.end() && it->first == Code) {
        if (auto text = FStrings.find(Code); text != FStrings.end())
            return text->second;
    } else if (const TSegment* segment = FindSegment(Code); segment && segment->Text >= 0) {
        return RangeText(*segment, Code);
    }
    WideString out;
    // An unmapped code gives -1 here, and so an empty string.
    AppendCharacter(out, GetCID(Code));
    return out;
}

// Reads triples of low code, high code and destination, where the destination is a number, a text
// or a bracketed list with one value per code.
void TqvPDCMapParser::ParseRanges(TqvPSTokenizer& Tokenizer, std::vector<TqvCIDRange>& List)
{
    AnsiString low, high, destination;
    while (Tokenizer.GetNextToken(low)) {
        if (low == "endcidrange" || low == "endbfrange" || low == "endcodespacerange")
            return;
        if (!Tokenizer.GetNextToken(high) || !Tokenizer.GetNextToken(destination))
            return;
        const auto lo = RangeNumber(low);
        const auto hi = RangeNumber(high);
        // Two hexadecimal digits in the upper bound mark one-byte codes. They are noted whatever
        // the destination is, and IsSingleByteCodeRange answers from them.
        if (lo && hi && IsHexToken(high) && HexDigits(high).size() == 2)
            FCodeSpaceRangeList.push_back(TqvCIDRange{*hi, *lo, 0});

        // A value of several UTF-16 units (a conjunct, a ligature, a surrogate pair) is text: the
        // whole of it for the first code, its last unit raised by one for each code after.
        // Past kMaxRangeTexts such ranges keep their first character only.
        auto addText = [&](int32_t From, int32_t To, const WideString& Units) {
            // A text index of -1 marks a range that counts up numerically from its first value.
            int32_t text = -1;
            if (FRangeTexts.size() < kMaxRangeTexts) {
                FRangeTexts.push_back(Units);
                text = static_cast<int32_t>(FRangeTexts.size() - 1);
            }
            List.push_back(TqvCIDRange{To, From, LeadCharacter(Units), text});
        };
        if (destination != "[") {
            const WideString units = IsHexToken(destination) ? HexUnits(destination) : WideString();
            if (units.size() > 1) {
                if (lo && hi)
                    addText(*lo, *hi, units);
                // The triple is used up even when its bounds are unreadable; falling through would
                // add it a second time as a plain number.
                continue;
            }
            const auto code = RangeNumber(destination);
            if (lo && hi && code)
                List.push_back(TqvCIDRange{*hi, *lo, *code});
            continue;
        }
        // One destination per code; each is a whole value like that of a single mapping.
        // Entries past the range's upper end would map codes outside it and are dropped.
        AnsiString item;
        // 64 bits wide, so counting past the largest 32-bit code cannot overflow.
        int64_t next = lo ? *lo : 0;
        // The list is read to its "]" even when the bounds are unreadable, so that the next triple
        // starts in the right place.
        while (Tokenizer.GetNextToken(item) && item != "]") {
            WideString text;
            const auto code = CharValue(item, text);
            // With <10> <12> and four items, codes 10, 11 and 12 take the first three and the
            // fourth is dropped.
            if (lo && hi && code && next <= *hi) {
                const int32_t at = static_cast<int32_t>(next);
                if (text.size() > 1)
                    addText(at, at, text);
                else
                    List.push_back(TqvCIDRange{at, at, *code});
            }
            // An unreadable item still uses up its code, so the items after it keep their places.
            ++next;
        }
    }
}

void TqvPDCMapParser::BuildIndex()
{
    // Single mappings: a stable sort keeps file order among equal codes, so the last one wins.
    FCodeIndex.reserve(FCodeList.size());
    // FCID is the key that lookups search for and FCode the result they return. In ranges
    // likewise, FCIDStart and FCIDEnd bound the codes and FCode is the value of the first.
    for (const auto& c : FCodeList)
        FCodeIndex.emplace_back(c.FCID, c.FCode);
    std::stable_sort(FCodeIndex.begin(), FCodeIndex.end(),
                     [](const auto& A, const auto& B) { return A.first < B.first; });
    size_t out = 0;
    // Compacts in place: out never runs ahead of i, so no entry is overwritten before it is read.
    for (size_t i = 0; i < FCodeIndex.size(); ++i) {
        if (out > 0 && FCodeIndex[out - 1].first == FCodeIndex[i].first)
            FCodeIndex[out - 1] = FCodeIndex[i];
        else
            FCodeIndex[out++] = FCodeIndex[i];
    }
    FCodeIndex.resize(out);

    // Ranges. Most CMaps list disjoint ranges: sorted by start they need no painting.
    std::vector<std::pair<int64_t, TSegment>> sorted;
    sorted.reserve(FCIDList.size());
    for (const auto& r : FCIDList)
        if (r.FCIDStart <= r.FCIDEnd)
            sorted.emplace_back(r.FCIDStart, TSegment{r.FCIDEnd, r.FCIDStart, r.FCode, r.FText});
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    bool disjoint = true;
    // Comparing neighbours is enough, because the ranges are sorted by start and those before are
    // already known not to overlap.
    for (size_t i = 1; i < sorted.size() && disjoint; ++i)
        disjoint = sorted[i].first > sorted[i - 1].second.End;
    if (disjoint)
        FRangeIndex = std::move(sorted);
    else
        PaintRanges();

    std::vector<std::pair<int64_t, int64_t>> singles;
    for (const auto& r : FCodeSpaceRangeList)
        if (r.FCIDStart <= r.FCIDEnd)
            singles.emplace_back(r.FCIDStart, r.FCIDEnd);
    std::sort(singles.begin(), singles.end());
    // Overlapping or adjacent ranges merge, so 00-7F and 80-9F become 00-9F. This leaves at most
    // one candidate for a lookup to check.
    for (const auto& s : singles) {
        if (!FSingleByteIndex.empty() && s.first <= FSingleByteIndex.back().second + 1)
            FSingleByteIndex.back().second = std::max(FSingleByteIndex.back().second, s.second);
        else
            FSingleByteIndex.push_back(s);
    }
}

void TqvPDCMapParser::PaintRanges()
{
    // Later ranges are painted over earlier ones, leaving disjoint segments.
    std::map<int64_t, TSegment> segments;
    // Cuts the segment that covers X in two, so that one starts exactly at X. The right part keeps
    // its CIDStart, from which its values are still counted.
    auto splitAt = [&segments](int64_t X) {
        auto it = segments.upper_bound(X);
        if (it == segments.begin())
            return;
        --it;
        if (it->first < X && it->second.End >= X) {
            TSegment right = it->second;
            it->second.End = X - 1;
            segments.emplace(X, right);
        }
    };
    for (const auto& r : FCIDList) {
        const int64_t lo = r.FCIDStart;
        const int64_t hi = r.FCIDEnd;
        if (lo > hi)
            continue;
        // Painting 14-17 over 10-1F first cuts it into 10-13, 14-17 and 18-1F, and then replaces
        // the middle part. After both cuts each segment that starts within lo to hi also ends
        // there, so erasing by start is exact.
        splitAt(lo);
        splitAt(hi + 1);
        segments.erase(segments.lower_bound(lo), segments.upper_bound(hi));
        segments.emplace(lo, TSegment{hi, r.FCIDStart, r.FCode, r.FText});
    }
    // The map is ordered by start, which gives FindSegment the sorted, disjoint array it needs.
    FRangeIndex.assign(segments.begin(), segments.end());
}

// Returns -1 when nothing maps the code, on which TqvPDCMap::Lookup goes on to the next CMap.
int32_t TqvPDCMapParser::GetCID(int32_t Code) const
{
    auto it = std::lower_bound(FCodeIndex.begin(), FCodeIndex.end(), Code,
                               [](const auto& E, int32_t C) { return E.first < C; });
    if (it != FCodeIndex.end() && it->first == Code)
        return it->second;
    return LookupRangeCID(Code);
}

// Finds the last segment that starts at or before Code. As segments are disjoint, no other can
// hold the code, and one check of its end decides.
const TqvPDCMapParser::TSegment* TqvPDCMapParser::FindSegment(int32_t Code) const
{
    auto it = std::upper_bound(FRangeIndex.begin(), FRangeIndex.end(), int64_t{Code},
                               [](int64_t C, const auto& E) { return C < E.first; });
    if (it == FRangeIndex.begin())
        return nullptr;
    --it;
    return Code > it->second.End ? nullptr : &it->second;
}

// Needs a segment whose Text is not negative. Such texts have at least two units, so back() is
// valid. With <10> mapped to 0066 0069, code 12 gives 0066 006B.
WideString TqvPDCMapParser::RangeText(const TSegment& Segment, int32_t Code) const
{
    WideString text = FRangeTexts[static_cast<size_t>(Segment.Text)];
    // Raised past U+FFFF the last unit becomes the character it counts to, as other readers
    // raise it.
    const int64_t last = text.back() + (static_cast<int64_t>(Code) - Segment.CIDStart);
    text.pop_back();
    AppendCharacter(text, last);
    return text;
}

// A plain range adds the distance from its start: if <20> to <7E> start at CID 1, code 41 gives
// 0x41 + 1 - 0x20 = 34.
int32_t TqvPDCMapParser::LookupRangeCID(int32_t Code) const
{
    const TSegment* segment = FindSegment(Code);
    if (!segment)
        return -1;
    // The text is raised first and read as a character afterwards, so a surrogate pair moves as a
    // whole: D840 DC3E raised by one gives 0x2003F.
    if (segment->Text >= 0)
        return LeadCharacter(RangeText(*segment, Code));
    // Values wrap like the 32-bit integers they are stored in.
    return static_cast<int32_t>(static_cast<int64_t>(Code) + segment->Code - segment->CIDStart);
}

// Finds the last merged range that starts at or before Code; its upper end is inclusive.
bool TqvPDCMapParser::IsSingleByteCodeRange(int32_t Code) const
{
    auto it = std::upper_bound(FSingleByteIndex.begin(), FSingleByteIndex.end(), int64_t{Code},
                               [](int64_t C, const auto& E) { return C < E.first; });
    if (it == FSingleByteIndex.begin())
        return false;
    --it;
    return Code <= it->second;
}

} // namespace qv

#include "graphics/PDInlineImage.h"

#include <algorithm>
#include <cstring>

#include "core/PDDictionary.h"
#include "core/PDName.h"
#include "core/PDParser.h"
#include "core/PDStream.h"
#include "core/Stream.h"
#include "graphics/PDImage.h"

namespace qv {
namespace PDInlineImage {

namespace {

bool IsWhite(int C)
{
    return C == 0 || C == '\t' || C == '\n' || C == '\f' || C == '\r' || C == ' ';
}

// What may follow an operator: white space, a delimiter or the end of the data.
bool EndsToken(int C)
{
    return C < 0 || IsWhite(C) || (C != 0 && std::strchr("()<>[]{}/%", C) != nullptr);
}

// Reads up to the first white space, E, I and token end; the bytes before that white space go
// to AData while Keep is set. AKept turns false once kMaxInlineBytes would be passed.
void ScanToEI(TqvStream& ASource, Bytes& AData, bool Keep, bool& AKept)
{
    int prev = ' ';
    auto keep = [&](int C) {
        if (!Keep)
            return;
        if (AData.size() < kMaxInlineBytes)
            AData.push_back(static_cast<uint8_t>(C));
        else
            AKept = false;
    };
    for (;;) {
        const int c = ASource.GetChar();
        if (c < 0)
            return;
        if (c == 'E' && IsWhite(prev) && ASource.LookChar() == 'I') {
            ASource.GetChar();
            if (EndsToken(ASource.LookChar())) {
                if (Keep && !AData.empty() && IsWhite(AData.back()))
                    AData.pop_back();
                return;
            }
            keep('E');
            keep('I');
            prev = 'I';
            continue;
        }
        keep(c);
        prev = c;
    }
}

} // namespace

std::unique_ptr<TqvPDDictionary> ReadInlineImageDict(TqvPDParser& Parser)
{
    auto dict = std::make_unique<TqvPDDictionary>(Parser.GetDoc());
    for (int entries = 0;;) {
        std::unique_ptr<TqvPDBaseObject> obj = Parser.GetObject();
        if (!obj || obj->IsEOF())
            return nullptr;
        if (obj->IsCommand("ID"))
            return dict;
        if (!obj->IsName())
            continue;
        std::unique_ptr<TqvPDBaseObject> value = Parser.GetObject();
        if (!value || value->IsEOF())
            return nullptr;
        if (value->IsCommand("ID"))
            return dict;
        // A value that cannot be read drops its key; reading goes on to ID.
        if (value->IsError() || value->IsCommand() || entries >= kMaxInlineEntries)
            continue;
        dict->Add(static_cast<TqvPDName*>(obj.get())->GetValue(), std::move(value));
        ++entries;
    }
}

bool ReadInlineImageData(TqvStream& ASource, int64_t AExpected, Bytes& AData)
{
    AData.clear();
    bool kept = true;
    if (AExpected < 0) {
        ScanToEI(ASource, AData, true, kept);
        return kept;
    }
    if (uint64_t(AExpected) > kMaxInlineBytes) {
        ScanToEI(ASource, AData, false, kept);
        return false;
    }
    AData.reserve(static_cast<size_t>(std::min<int64_t>(AExpected, 1 << 16)));
    for (int64_t i = 0; i < AExpected; ++i) {
        const int c = ASource.GetChar();
        if (c < 0)
            return true;
        AData.push_back(static_cast<uint8_t>(c));
    }
    // The usual case: white space, then EI.
    while (IsWhite(ASource.LookChar()))
        ASource.GetChar();
    if (ASource.LookChar() == 'E') {
        ASource.GetChar();
        if (ASource.LookChar() == 'I') {
            ASource.GetChar();
            if (EndsToken(ASource.LookChar()))
                return true;
        }
    }
    // More data than the dictionary says: skip it up to EI, keeping the expected bytes.
    ScanToEI(ASource, AData, false, kept);
    return true;
}

TqvInlineImage ReadInlineImage(TqvPDParser& Parser, TqvPDElementDoc* ADoc, TqvPDElement* AResource)
{
    TqvInlineImage out;
    std::unique_ptr<TqvPDDictionary> dict = ReadInlineImageDict(Parser);
    TqvStream* source = Parser.GetStream();
    if (!dict || !source)
        return out;
    auto stream = std::make_unique<TqvPDStream>(Parser.GetDoc());
    stream->SetDict(std::move(dict));
    auto image = std::make_unique<TqvPDImage>(ADoc, stream.get(), AResource);
    const bool filtered = stream->Dict()->LookUp("Filter") || stream->Dict()->LookUp("F");
    Bytes data;
    if (!ReadInlineImageData(*source, filtered ? -1 : image->GetDataLength(), data))
        return out;
    try {
        stream->SetEncodedData(std::move(data));
    } catch (...) {
        // A filter chain that cannot be built leaves no image; the data is skipped already.
        return out;
    }
    if (!stream->GetStream())
        return out;
    image->SetIsInlineImage(true);
    out.Stream = std::move(stream);
    out.Image = std::move(image);
    return out;
}

} // namespace PDInlineImage
} // namespace qv

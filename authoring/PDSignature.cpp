/*
 * Checks a PDF signature against the file bytes it covers. The hex text of /Contents is decoded
 * and cut to its DER message, the four offsets are tested against the file size, and the two
 * ranges are then streamed in pieces to the PKCS #7 or SHA-1 check. The result lands in FIsValid
 * and the signer in the certificate object, whose getters supply names and dates. Contents,
 * SubFilter and the byte offsets must be set before Validate is called.
 */
#include "authoring/PDSignature.h"

#include <algorithm>
#include <ctime>

#include "core/PDBaseDoc.h"
#include "core/PDElementDoc.h"
#include "core/PDReader.h"
#include "platform/base/RtlStreams.h"
#include "platform/base/SignedMessage.h"

namespace qv {

AnsiString SigSubfilterName(TqvSigSubfilter Value)
{
    switch (Value) {
    case sfX509RsaSha1: return "adbe.x509.rsa_sha1";
    case sfPkcs7Detached: return "adbe.pkcs7.detached";
    case sfPkcs7Sha1: return "adbe.pkcs7.sha1";
    }
    return {};
}

namespace {

// The value of one hex digit, or -1 for another character, which HexDigits takes as a sign to skip
// it.
int HexDigit(char C)
{
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    return -1;
}

// Every hex digit of the text, in pairs (a lone last digit is followed by 0); other characters
// are skipped.
Bytes HexDigits(const AnsiString& Text)
{
    Bytes out;
    out.reserve(Text.size() / 2);
    // A high of -1 means no half byte is waiting. "4A 5" gives 0x4A, skips the space, and ends
    // with 0x50 from the lone 5.
    int high = -1;
    for (char c : Text) {
        const int d = HexDigit(c);
        if (d < 0)
            continue;
        if (high < 0)
            high = d;
        else {
            out.push_back(static_cast<uint8_t>(high * 16 + d));
            high = -1;
        }
    }
    if (high >= 0)
        out.push_back(static_cast<uint8_t>(high * 16));
    return out;
}

// Bytes of the two ranges of a file, handed out in pieces.
class TRangeSource {
public:
    // The offsets are start, length, start, length. Lengths must not be negative, which Validate
    // checks before it builds this object.
    TRangeSource(TStream& AFile, const int64_t (&Offsets)[4]) : FFile(AFile)
    {
        FStart[0] = Offsets[0];
        FLeft[0] = Offsets[1];
        FStart[1] = Offsets[2];
        FLeft[1] = Offsets[3];
    }
    int64_t Read(uint8_t* Buffer, int64_t Count)
    {
        // Steps over a range that is used up or was empty from the start, so a 0 from Read means
        // both ranges are done.
        while (FRange < 2 && FLeft[FRange] == 0)
            ++FRange;
        if (FRange >= 2)
            return 0;
        // One call never crosses from one range into the next. For ranges 0+100 and 300+50 and
        // requests of 80, full reads return 80, 20, 50 and then 0.
        const int64_t want = std::min(Count, FLeft[FRange]);
        if (FFile.Seek(FStart[FRange], TSeekOrigin::soBeginning) != FStart[FRange])
            return -1;
        const int64_t got = FFile.Read(Buffer, want);
        // Bytes are still due here, so an early end of the file is a failure. Returning 0 would
        // look like a normal end and hash too little.
        if (got <= 0)
            return -1;
        FStart[FRange] += got;
        FLeft[FRange] -= got;
        return got;
    }

private:
    TStream& FFile;
    int64_t FStart[2] = {0, 0};
    int64_t FLeft[2] = {0, 0};
    int FRange = 0;
};

constexpr int64_t kChunk = 1 << 16;

} // namespace

Bytes DerPrefix(const Bytes& Data)
{
    // 0x30 is the DER tag of a SEQUENCE. Anything else is handed back whole.
    if (Data.size() < 2 || Data[0] != 0x30)
        return Data;
    uint64_t length = 0;
    size_t header = 2;
    const uint8_t first = Data[1];
    if (first < 0x80)
        length = first;
    else {
        const size_t count = first & 0x7F;
        // Indefinite length (0x80) or a length too long to mean anything: the whole is kept.
        if (count == 0 || count > 8 || Data.size() < 2 + count)
            return Data;
        // The length bytes run from high to low. For 30 82 01 0A, count is 2, length becomes 266
        // and header 4, so 270 bytes are kept.
        for (size_t i = 0; i < count; ++i)
            length = (length << 8) | Data[2 + i];
        header += count;
    }
    // Written as a subtraction because header + length could wrap for a huge length. The header is
    // already known to fit in Data.
    if (length > Data.size() - header)
        return Data;
    return Bytes(Data.begin(), Data.begin() + static_cast<std::ptrdiff_t>(header + length));
}

// ---- certificate ----

AnsiString TqvSigCertificate::GetSigner()
{
    if (FSigner.empty() && FCertContext) {
        FSigner = FCertContext->SimpleDisplayName();
        const std::string email = FCertContext->EmailName();
        if (!email.empty() && email > FSigner)
            FSigner += " <" + email + ">";
    }
    return FSigner;
}

AnsiString TqvSigCertificate::GetSubject()
{
    if (FSubject.empty() && FCertContext)
        FSubject = FCertContext->SubjectNameText();
    return FSubject;
}

AnsiString TqvSigCertificate::GetIssuer()
{
    if (FIssuer.empty() && FCertContext)
        FIssuer = FCertContext->IssuerNameText();
    return FIssuer;
}

int64_t TqvSigCertificate::GetValidFrom()
{
    // One query fills both dates, so either getter refreshes the pair.
    if (FCertContext)
        FCertContext->ValidityPeriod(FNotBeforeDate, FNotAfterDate);
    return FNotBeforeDate;
}

int64_t TqvSigCertificate::GetValidTill()
{
    if (FCertContext)
        FCertContext->ValidityPeriod(FNotBeforeDate, FNotAfterDate);
    return FNotAfterDate;
}

bool TqvSigCertificate::GetIsExpired()
{
    // Local dates leave the kept ones alone. A certificate whose period has not begun also answers
    // true, while the two end moments themselves still count as inside.
    int64_t from = 0, till = 0;
    if (!FCertContext || !FCertContext->ValidityPeriod(from, till))
        return false;
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    return now < from || now > till;
}

// ---- signature ----

TqvPDSignature::TqvPDSignature()
{
    SetDefaults();
}

TqvPDSignature::TqvPDSignature(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
    : TqvPDElement(AParentDoc, AParentElement, ABaseObject)
{
    SetDefaults();
}

// Creates the certificate object itself because Validate uses FCertificate without a null test.
TqvPDSignature::TqvPDSignature(const AnsiString& AAuthorName, const AnsiString& AReason, const AnsiString& ALocation,
                               const AnsiString& AContactInfo, bool ACertifyDoc)
    : Author(AAuthorName),
      ContactInfo(AContactInfo),
      Location(ALocation),
      Reason(AReason),
      CertifyDocument(ACertifyDoc),
      FCertificate(std::make_unique<TqvSigCertificate>())
{
}

TqvPDSignature::~TqvPDSignature() = default;

void TqvPDSignature::SetDefaults()
{
    Handler = "Adobe.PPKLite";
    SubFilter = sfPkcs7Sha1;
    CertLevel = clFillFormFields;
    CertificateMode = qvcmPFXFile;
    SigDispOptions = kAllSigDisplayOptions;
    FCertificate = std::make_unique<TqvSigCertificate>();
}

void TqvPDSignature::GetByteOffset(int64_t& Offset1, int64_t& Offset2, int64_t& Offset3, int64_t& Offset4) const
{
    Offset1 = FOffset[0];
    Offset2 = FOffset[1];
    Offset3 = FOffset[2];
    Offset4 = FOffset[3];
}

void TqvPDSignature::SetByteOffset(int64_t Offset1, int64_t Offset2, int64_t Offset3, int64_t Offset4)
{
    FOffset[0] = Offset1;
    FOffset[1] = Offset2;
    FOffset[2] = Offset3;
    FOffset[3] = Offset4;
}

// For offsets 0, 100, 300, 50 the answer is true at a file size of 350. This looks at the extent
// alone and is independent of FIsValid.
bool TqvPDSignature::CoversWholeFile(uint64_t FileSize) const
{
    // The gap between the ranges is the /Contents string, delimiters included.
    return FOffset[0] == 0 && FOffset[1] >= 0 && FOffset[2] >= FOffset[1] && FOffset[3] >= 0 &&
           static_cast<uint64_t>(FOffset[2]) + static_cast<uint64_t>(FOffset[3]) == FileSize;
}

void TqvPDSignature::Validate()
{
    FIsValid = false;
    TqvPDElementDoc* doc = GetParentDoc();
    TqvPDBaseDoc* base = doc ? doc->GetBaseDoc() : nullptr;
    TStream* file = base && base->GetReader() ? base->GetReader()->GetFileStream() : nullptr;
    if (!file)
        return;
    // The stream belongs to the document's reader, so its position is put back after the check has
    // moved it.
    const int64_t position = file->GetPosition();
    Validate(*file);
    file->SetPosition(position);
}

void TqvPDSignature::Validate(TStream& AFile)
{
    // The old answer and signer are cleared first, so each early return below leaves the signature
    // invalid and without a signer.
    FIsValid = false;
    FCertificate->SetCertContext(nullptr);
    if (Contents.empty())
        return;
    // Bytes after the DER value, such as the zero padding of a reserved /Contents, are dropped
    // before the message is verified.
    const Bytes message = DerPrefix(HexDigits(Contents));
    FCertificate->SetContentString(message);
    // This sub-filter is not PKCS #7 data, so it ends here as not valid, with only the decoded
    // bytes kept.
    if (SubFilter == sfX509RsaSha1)
        return;
    // The ranges come first and second, in order, inside the file; sums cannot overflow with
    // every value checked non-negative and below the size first.
    const int64_t size = AFile.GetSize();
    const int64_t o1 = FOffset[0], o2 = FOffset[1], o3 = FOffset[2], o4 = FOffset[3];
    if (o1 < 0 || o2 < 0 || o3 < 0 || o4 < 0 || o1 > size || o2 > size - o1 || o3 < o1 + o2 || o3 > size ||
        o4 > size - o3)
        return;
    TRangeSource source(AFile, FOffset);
    // The cap keeps each piece at 65536 bytes or less, whatever the verifier asks for.
    TContentReader reader = [&](uint8_t* Buffer, int64_t Count) {
        return source.Read(Buffer, std::min(Count, kChunk));
    };
    TCertContext signer;
    if (SubFilter == sfPkcs7Detached) {
        FIsValid = VerifyPkcs7Detached(message.data(), message.size(), reader, &signer);
    } else {
        // Here the signed content is itself the 20-byte SHA-1 digest of the ranges. The message
        // must verify first, and its content must then equal the digest computed from the file.
        Bytes content;
        if (!VerifyPkcs7(message.data(), message.size(), nullptr, 0, &content, &signer))
            return;
        Bytes digest;
        FIsValid = content.size() == 20 && Sha1DigestOf(reader, digest) && digest == content;
    }
    // The signer is handed over even when FIsValid is false, so a failed check can still name the
    // certificate if one was found.
    FCertificate->SetCertContext(std::move(signer));
}

} // namespace qv

// Password checks and decryption over hostile encryption parameters and data.
// Input: a selector byte, /O (32), /U (32), /P (4, low byte first), an identifier (length byte
// and bytes), a password (length byte and bytes), then data decrypted as object 1.
#include <cstddef>
#include <cstdint>

#include "core/MemoryStream.h"
#include "core/PDModelException.h"
#include "filters/CryptStream.h"

using namespace qv;

namespace {

struct Reader {
    const uint8_t* p;
    size_t n;
    Bytes Take(size_t count)
    {
        count = count < n ? count : n;
        Bytes b(p, p + count);
        p += count;
        n -= count;
        return b;
    }
    uint8_t Byte() { return n ? (--n, *p++) : 0; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    Reader r{Data, Size};
    uint8_t selector = r.Byte();
    TqvEncryptDictionaryValues v;
    static const struct {
        int v, r, length;
        const char* cfm;
        int cfLength;
    } kinds[] = {
        {1, 2, 40, nullptr, 0},  {2, 3, 128, nullptr, 0}, {2, 3, 56, nullptr, 0},   {4, 4, 128, "AESV2", 16},
        {4, 4, 0, "V2", 16},     {4, 4, 0, "AESV2", 0},    {5, 6, 256, "AESV3", 32}, {2, 2, 0, nullptr, 0},
    };
    const auto& k = kinds[selector & 7];
    v.V = k.v;
    v.R = k.r;
    if (k.length)
        v.Length = k.length;
    if (k.cfm) {
        v.CF.push_back({"StdCF", k.cfm, k.cfLength ? std::optional<int64_t>(k.cfLength) : std::nullopt});
        v.StmF = v.StrF = "StdCF";
    }
    v.EncryptMetadata = (selector & 8) == 0;
    v.O = r.Take(32);
    v.U = r.Take(32);
    Bytes p = r.Take(4);
    for (size_t i = 0; i < p.size(); ++i)
        v.P |= int64_t(p[i]) << (8 * i);
    v.ID0 = r.Take(r.Byte());
    Bytes pw = r.Take(r.Byte());
    Bytes data = r.Take(r.n);

    TqvEncryptionSettings doc;
    try {
        doc.SetFromDictionary(v);
    } catch (const PDModelException::ExUnsupportedEncryption&) {
        return 0;
    }
    auto* source = new TqvMemoryStream(new TMemoryStream(data), 0, data.size(), false, true);
    TqvCryptStream cs(source, "", &doc, cryptRC4, 0, 1, 0);
    cs.SetStreamOwned(true);
    TqvEncryptionSettings user;
    cs.CheckPassword(user, AnsiString(pw.begin(), pw.end()));
    // Decryption runs whether or not the password was right: it must cope with any bytes.
    cs.Reset();
    size_t count = 0;
    for (int c = cs.GetChar(); c >= 0; c = cs.GetChar())
        if (c > 255 || ++count > data.size())
            __builtin_trap();
    return 0;
}

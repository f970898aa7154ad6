/*
 * Makes a throwaway signer with the openssl tool and has the same tool judge signatures found in a
 * PDF. Both checks cut the last signature's DER message out of the file through its byte ranges,
 * write it to a fresh temporary folder and run openssl there. An unusable signature comes back as
 * an error text or as -1.
 */
#include "support/SigningSupport.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "support/CryptTestSupport.h"
#include "support/TestSupport.h"

namespace qvtest {

bool MakeSigningKeys(const std::string& Dir, std::string* Log)
{
    const std::string req = "openssl req -x509 -days 2 -sha256 -nodes -batch -newkey rsa:2048 ";
    const std::string script =
        "cd '" + Dir + "' && mkdir -p stores/MY && " + req +
        "-keyout alice.key -out alice.crt -subj '/CN=Alice Signer/O=Velquor Test' -set_serial 0x0102A3 && "
        "openssl pkcs12 -export -inkey alice.key -in alice.crt -out alice.p12 -passout pass:s3cret && "
        "openssl pkcs12 -export -inkey alice.key -in alice.crt -out stores/MY/alice.pfx -passout pass:";
    std::string out;
    // The parentheses make 2>&1 cover the whole chain, so the log also holds what openssl writes
    // to standard error.
    const bool ok = RunCommand("(" + script + ") 2>&1", &out) == 0;
    if (Log)
        *Log = out;
    return ok;
}

namespace {

// The last /ByteRange of a signed file and the DER message between its ranges; an error text
// when there is none.
std::string LastSignature(const std::string& Pdf, long long (&R)[4], qv::Bytes& Der)
{
    const size_t br = Pdf.rfind("/ByteRange [");
    if (br == std::string::npos)
        return "no /ByteRange";
    // The 12 characters of "/ByteRange [" are skipped; strtoll passes over the blanks between the
    // numbers itself.
    const char* p = Pdf.c_str() + br + 12;
    for (long long& v : R) {
        char* end = nullptr;
        v = std::strtoll(p, &end, 10);
        p = end;
    }
    if (R[1] < 1 || R[2] <= R[1] || static_cast<size_t>(R[2] + R[3]) > Pdf.size())
        return "bad /ByteRange";
    // The gap holds the message as hex digits between angle brackets. With R[1] = 100 and R[2] =
    // 120, the 18 digits at 101 to 118 are taken.
    Der = FromHex(Pdf.substr(static_cast<size_t>(R[1]) + 1, static_cast<size_t>(R[2] - R[1] - 2)));
    if (Der.size() < 4 || Der[0] != 0x30 || Der[1] != 0x82)
        return "no DER message";
    // A DER header of 30 82 05 A0 gives 4 + 1440 = 1444 bytes. Cutting there drops the padding of
    // the reserved room, and min keeps a short message from being lengthened.
    const size_t length = 4 + (size_t(Der[2]) << 8 | Der[3]);
    Der.resize(std::min(length, Der.size()));
    return {};
}

} // namespace

std::string OpensslSignatureProblem(const std::string& Pdf, bool Detached)
{
    long long r[4] = {0, 0, 0, 0};
    qv::Bytes der;
    if (std::string problem = LastSignature(Pdf, r, der); !problem.empty())
        return problem;
    const std::string dir = MakeTempDir();
    WriteFileBytes(dir + "/sig.der", der);
    const std::string covered = Pdf.substr(0, static_cast<size_t>(r[1])) +
                                Pdf.substr(static_cast<size_t>(r[2]), static_cast<size_t>(r[3]));
    WriteFileBytes(dir + "/covered.bin", qv::Bytes(covered.begin(), covered.end()));
    // The certificate is self-signed, so -noverify leaves out its chain; the signature itself is
    // still checked.
    const std::string cms = "openssl cms -verify -noverify -inform DER -binary -in '" + dir + "/sig.der' ";
    const std::string command =
        Detached ? cms + "-content '" + dir + "/covered.bin' -out /dev/null"
                 : cms + "-out '" + dir + "/content.bin' && openssl dgst -sha1 -binary '" + dir +
                       "/covered.bin' > '" + dir + "/digest.bin' && cmp '" + dir + "/content.bin' '" + dir +
                       "/digest.bin'";
    std::string out;
    if (RunCommand("(" + command + ") 2>&1", &out) != 0)
        return out.empty() ? "openssl failed" : out;
    return {};
}

int64_t OpensslSigningTime(const std::string& Pdf)
{
    long long r[4] = {0, 0, 0, 0};
    qv::Bytes der;
    if (!LastSignature(Pdf, r, der).empty())
        return -1;
    const std::string dir = MakeTempDir();
    WriteFileBytes(dir + "/sig.der", der);
    std::string out;
    if (RunCommand("openssl cms -cmsout -print -inform DER -in '" + dir + "/sig.der' 2>/dev/null", &out) != 0)
        return -1;
    // "object: signingTime (1.2.840.113549.1.9.5)", then "UTCTIME:Dec 14 22:43:12 2026 GMT".
    const size_t attr = out.find("signingTime");
    // A missing attribute hands npos on, so the one test below covers both misses.
    const size_t colon = attr == std::string::npos ? attr : out.find("TIME:", attr);
    if (colon == std::string::npos)
        return -1;
    std::tm tm{};
    if (!strptime(out.c_str() + colon + 5, "%b %d %H:%M:%S %Y GMT", &tm))
        return -1;
    // Reads the fields as UTC; mktime would shift them by the local time zone.
    return static_cast<int64_t>(timegm(&tm));
}

} // namespace qvtest

#include "support/SigningSupport.h"

#include <cstdlib>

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
    const bool ok = RunCommand("(" + script + ") 2>&1", &out) == 0;
    if (Log)
        *Log = out;
    return ok;
}

std::string OpensslSignatureProblem(const std::string& Pdf, bool Detached)
{
    const size_t br = Pdf.rfind("/ByteRange [");
    if (br == std::string::npos)
        return "no /ByteRange";
    long long r[4] = {0, 0, 0, 0};
    const char* p = Pdf.c_str() + br + 12;
    for (long long& v : r) {
        char* end = nullptr;
        v = std::strtoll(p, &end, 10);
        p = end;
    }
    if (r[1] < 1 || r[2] <= r[1] || static_cast<size_t>(r[2] + r[3]) > Pdf.size())
        return "bad /ByteRange";
    const qv::Bytes der = FromHex(Pdf.substr(static_cast<size_t>(r[1]) + 1, static_cast<size_t>(r[2] - r[1] - 2)));
    if (der.size() < 4 || der[0] != 0x30 || der[1] != 0x82)
        return "no DER message";
    const size_t length = 4 + (size_t(der[2]) << 8 | der[3]);
    const std::string dir = MakeTempDir();
    WriteFileBytes(dir + "/sig.der", qv::Bytes(der.begin(), der.begin() + static_cast<long>(std::min(length, der.size()))));
    const std::string covered = Pdf.substr(0, static_cast<size_t>(r[1])) +
                                Pdf.substr(static_cast<size_t>(r[2]), static_cast<size_t>(r[3]));
    WriteFileBytes(dir + "/covered.bin", qv::Bytes(covered.begin(), covered.end()));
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

} // namespace qvtest

// pdfdoc sign FILE OUT (--store NAME --cert "SUBJECT [SERIAL]" | --pfx FILE --pfx-password PW)
//         [--detached] [--visible PAGE,x1,y1,x2,y2] [--reason R] [--location L] [--contact C]
//         [--name FIELD] [--password PW]
// adds a signature field through the facade's AddSignature (a PFX file) or
// AddSignatureUsingCertStore (a store of $QV_CERT_STORE_DIR) and saves OUT through the document
// component, which signs it. Without --visible the field is invisible (page 1, a zero
// rectangle); --visible gives the page and the rectangle in points from the page's top-left
// corner (left, top, right, bottom). The field is named "Signature" unless --name says otherwise
// (a name the form already has gives way to the first free one of "Signature2", "Signature3"...);
// the signature is dated when it is made (no time is passed, so the time of signing is used),
// attached SHA-1 unless --detached. Adds "field", "visible", "subfilter".
#include "tests/tools/pdfdoc/SignCommand.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "authoring/PDAnnot.h"
#include "authoring/PDSignature.h"
#include "components/qvPDFDoc.h"
#include "core/PDBaseDoc.h"
#include "core/PDDocument.h"
#include "core/PDRect.h"
#include "core/PDWriter.h"
#include "core/Utils/qvMethods.h"
#include "platform/base/AnsiCodePage.h"
#include "tests/tools/JsonText.h"

namespace qvtool {

namespace {

using namespace qv;

int Usage()
{
    std::fputs("usage: pdfdoc sign FILE OUT (--store NAME --cert \"SUBJECT [SERIAL]\" | --pfx FILE --pfx-password PW) "
               "[--detached] [--visible PAGE,x1,y1,x2,y2] [--reason R] [--location L] [--contact C] [--name FIELD] "
               "[--password PW]\n",
               stderr);
    return 2;
}

} // namespace

int RunSign(int argc, char** argv)
{
    std::string store, cert, pfx, pfxPassword, reason, location, contact, visible, password;
    std::string name = "Signature";
    bool detached = false, pfxPasswordGiven = false;
    std::vector<std::string> args;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--store" && more)
            store = argv[++i];
        else if (a == "--cert" && more)
            cert = argv[++i];
        else if (a == "--pfx" && more)
            pfx = argv[++i];
        else if (a == "--pfx-password" && more) {
            pfxPassword = argv[++i];
            pfxPasswordGiven = true;
        } else if (a == "--reason" && more)
            reason = argv[++i];
        else if (a == "--location" && more)
            location = argv[++i];
        else if (a == "--contact" && more)
            contact = argv[++i];
        else if (a == "--visible" && more)
            visible = argv[++i];
        else if (a == "--name" && more)
            name = argv[++i];
        else if (a == "--password" && more)
            password = argv[++i];
        else if (a == "--detached")
            detached = true;
        else if (a.rfind("--", 0) == 0)
            return Usage();
        else
            args.push_back(a);
    }
    const bool usePfx = !pfx.empty();
    if (args.size() != 2 || (usePfx == !store.empty()) || (!usePfx && cert.empty()) || (usePfx && !pfxPasswordGiven))
        return Usage();

    int page = 1;
    TqvPDRect position(0, 0, 0, 0);
    if (!visible.empty()) {
        std::vector<double> v;
        try {
            for (const AnsiString& item : CommaTextItems(visible))
                v.push_back(StrToFloatDot(item));
        } catch (const std::exception&) {
            return Usage();
        }
        if (v.size() != 5 || v[0] < 1)
            return Usage();
        page = static_cast<int>(v[0]);
        position.SetValues(v[1], v[2], v[3], v[4]);
    }

    std::string line = "{\"file\":" + JsonText(args[0]) + ",\"command\":\"sign\"";
    std::string fields;
    std::string error;
    bool ok = true;
    try {
        TqvPDFDocument doc;
        doc.LoadFromFile(args[0], password);
        TqvPDDocument* facade = doc.GetPDDocument();
        if (!facade)
            throw std::runtime_error("no document");
        TqvPDColorValue white;
        white.ColorSpace = TqvPDColorSpaceType::DeviceRGB;
        white.Values[0] = white.Values[1] = white.Values[2] = 1;
        // The name the field will have: the asked one, unless the form has it already.
        const AnsiString given = facade->FreeFieldName(name);
        if (usePfx)
            facade->AddSignature(pfx, pfxPassword, page, position, name, reason, location, contact, TqvPDFDateFields{},
                                 kAllSigDisplayOptions, white, nullptr);
        else
            facade->AddSignatureUsingCertStore(Utf8ToWide(store), Utf8ToWide(cert), page, position, name, reason,
                                               location, contact, TqvPDFDateFields{}, kAllSigDisplayOptions, white, nullptr);
        TqvSignature* params = facade->GetBaseDoc()->GetSignature();
        params->Subfilter = detached ? TqvPDWriter::kSubFilterDetached : TqvPDWriter::kSubFilterSha1;
        fields = ",\"field\":" + JsonText(given) + ",\"visible\":" + (visible.empty() ? "false" : "true") +
                 ",\"subfilter\":" + JsonText(TqvPDWriter::WrittenSubFilter(params->Subfilter));
        doc.SaveToFile(args[1], false, false);
    } catch (const std::exception& e) {
        ok = false;
        error = e.what();
    }
    return PrintResultLine(line, ok, error, fields);
}

} // namespace qvtool

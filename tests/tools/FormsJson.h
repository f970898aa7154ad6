// The "fields" and "signatures" members the drivers print for a loaded document, read through
// the form-field classes of the catalog.
#pragma once

#include <algorithm>
#include <cstdio>
#include <vector>
#include <string>

#include "authoring/PDFormChoiceBox.h"
#include "authoring/PDFormField.h"
#include "authoring/PDSignatureField.h"
#include "core/PDBaseDoc.h"
#include "core/PDCatalog.h"
#include "core/PDDictionary.h"
#include "core/PDDocument.h"
#include "core/PDName.h"
#include "core/PDReader.h"
#include "platform/base/AnsiCodePage.h"
#include "platform/base/RtlStreams.h"
#include "tests/tools/JsonText.h"

namespace qvtool {

inline const char* FieldTypeName(qv::TqvFormFieldType T)
{
    switch (T) {
    case qv::ftText: return "Tx";
    case qv::ftCheckBox:
    case qv::ftRadio:
    case qv::ftButton: return "Btn";
    case qv::ftListBox:
    case qv::ftComboBox: return "Ch";
    case qv::ftSignature: return "Sig";
    }
    return "";
}

inline const char* FieldKindName(qv::TqvFormFieldType T)
{
    switch (T) {
    case qv::ftText: return "text";
    case qv::ftCheckBox: return "check";
    case qv::ftRadio: return "radio";
    case qv::ftButton: return "push";
    case qv::ftListBox: return "list";
    case qv::ftComboBox: return "combo";
    case qv::ftSignature: return "signature";
    }
    return "";
}

// ,"fields":[{"name","type","kind","value","flags"[,"options":[[export,display],...]]},...]
inline std::string FieldsJson(qv::TqvPDDocument& Doc)
{
    std::string out = ",\"fields\":[";
    qv::TqvPDCatalog* catalog = Doc.GetCatalog();
    const int count = catalog ? catalog->GetFormFieldCount() : 0;
    std::vector<qv::WideString> seen;
    for (int i = 0; i < count; ++i) {
        qv::TqvPDFormField* f = catalog->GetFormField(i);
        // Widgets of one field carry the field's name: the field is listed once.
        if (!f || std::find(seen.begin(), seen.end(), f->GetFullQualifiedName()) != seen.end())
            continue;
        seen.push_back(f->GetFullQualifiedName());
        std::string entry = "{\"name\":" + JsonText(qv::WideToUtf8(f->GetFullQualifiedName()));
        entry += ",\"type\":" + JsonText(FieldTypeName(f->GetFormFieldType()));
        entry += ",\"kind\":" + JsonText(FieldKindName(f->GetFormFieldType()));
        entry += ",\"value\":" + JsonText(qv::WideToUtf8(f->GetValue()));
        entry += ",\"flags\":" + std::to_string(f->GetFlag());
        if (auto* choice = dynamic_cast<qv::TqvPDFormChoiceBox*>(f)) {
            entry += ",\"options\":[";
            for (int k = 0; k < choice->GetOptionCount(); ++k)
                entry += std::string(k ? "," : "") + "[" + JsonText(qv::WideToUtf8(choice->GetExportOption(k))) +
                         "," + JsonText(qv::WideToUtf8(choice->GetOption(k))) + "]";
            entry += "]";
        }
        out += std::string(seen.size() > 1 ? "," : "") + entry + "}";
    }
    return out + "]";
}

// "D:YYYYMMDDHHmmSS+HH'mm'" as ISO 8601; empty when the text is no date.
inline std::string IsoDate(const std::string& D)
{
    std::string s = D.rfind("D:", 0) == 0 ? D.substr(2) : D;
    auto digits = [&](size_t At, size_t N, const char* Default) {
        if (s.size() >= At + N) {
            std::string part = s.substr(At, N);
            for (char c : part)
                if (c < '0' || c > '9')
                    return std::string(Default);
            return part;
        }
        return std::string(Default);
    };
    if (s.size() < 4 || digits(0, 4, "") .empty())
        return {};
    std::string iso = digits(0, 4, "0000") + "-" + digits(4, 2, "01") + "-" + digits(6, 2, "01") + "T" +
                      digits(8, 2, "00") + ":" + digits(10, 2, "00") + ":" + digits(12, 2, "00");
    if (s.size() > 14) {
        const char z = s[14];
        if (z == 'Z')
            iso += "Z";
        else if (z == '+' || z == '-')
            iso += std::string(1, z) + digits(15, 2, "00") + ":" + digits(18, 2, "00");
    }
    return iso;
}

// ,"signatures":[{"field","subfilter","signer","signed_at","valid","covers_whole_file"},...]
inline std::string SignaturesJson(qv::TqvPDDocument& Doc)
{
    std::string out = ",\"signatures\":[";
    qv::TqvPDCatalog* catalog = Doc.GetCatalog();
    const int count = catalog ? catalog->GetFormFieldCount() : 0;
    qv::TStream* file = Doc.GetBaseDoc() && Doc.GetBaseDoc()->GetReader()
                            ? Doc.GetBaseDoc()->GetReader()->GetFileStream()
                            : nullptr;
    const uint64_t size = file ? static_cast<uint64_t>(file->GetSize()) : 0;
    bool first = true;
    for (int i = 0; i < count; ++i) {
        auto* field = dynamic_cast<qv::TqvPDSignatureField*>(catalog->GetFormField(i));
        qv::TqvPDSignature* sig = field ? field->GetSignature() : nullptr;
        if (!sig)
            continue;
        std::string subfilter;
        if (auto* dict = qv::FieldDictOf(field->GetBaseObject()))
            if (auto* v = qv::FieldDictOf(dict->LookUp("V")))
                if (auto* sf = v->LookUp("SubFilter"); sf && sf->IsName())
                    subfilter = static_cast<qv::TqvPDName*>(sf)->GetValue();
        std::string entry = "{\"field\":" + JsonText(qv::WideToUtf8(field->GetFullQualifiedName()));
        entry += ",\"subfilter\":" + JsonText(subfilter);
        entry += ",\"signer\":" + JsonText(sig->GetCertificate()->GetSigner());
        entry += ",\"signed_at\":" + JsonText(IsoDate(sig->DateText));
        entry += std::string(",\"valid\":") + (sig->GetIsValid() ? "true" : "false");
        entry += std::string(",\"covers_whole_file\":") + (sig->CoversWholeFile(size) ? "true" : "false");
        out += std::string(first ? "" : ",") + entry + "}";
        first = false;
    }
    return out + "]";
}

} // namespace qvtool

#include "core/PDTypes.h"

#include <utility>

#include "core/PDString.h"
#include "platform/base/AnsiCodePage.h"

namespace qv {

namespace {

using namespace EncryptionSettings;

// Each flag of the record with its element of the permission set.
constexpr std::pair<bool TqvPDPermissions::*, TqvUserPermissionsType> kPermissionBits[] = {
    {&TqvPDPermissions::CopyText, AllowCopy},
    {&TqvPDPermissions::ModifyContents, AllowModify},
    {&TqvPDPermissions::Print, AllowPrint},
    {&TqvPDPermissions::ModifyTextAnnots, AllowAnnotation},
    {&TqvPDPermissions::FillForms, AllowFormFill},
    {&TqvPDPermissions::PrintToDigitalCopy, AllowAccessibility},
    {&TqvPDPermissions::AssmbleDoc, AllowDocAssembly},
    {&TqvPDPermissions::PrintHighQuality, AllowHighResPrint},
};

} // namespace

TqvUserPermissions PermissionsToSet(const TqvPDPermissions& APermissions)
{
    TqvUserPermissions set;
    for (auto [field, element] : kPermissionBits)
        if (APermissions.*field)
            set.Include(element);
    return set;
}

void SetPermissionsFrom(TqvPDPermissions& APermissions, TqvUserPermissions ASet)
{
    for (auto [field, element] : kPermissionBits)
        APermissions.*field = ASet.Contains(element);
}

AnsiString PDBytesOf(const TqvPDBaseObject* Obj)
{
    if (!Obj || !Obj->IsString())
        return {};
    return static_cast<const TqvPDString*>(Obj)->GetBytes();
}

WideString PDTextOf(const TqvPDBaseObject* Obj)
{
    if (!Obj || !Obj->IsString())
        return {};
    return static_cast<const TqvPDString*>(Obj)->GetText();
}

WideString PDNameText(const AnsiString& Bytes)
{
    return IsUtf8(Bytes) ? Utf8ToWide(Bytes) : AnsiToWide(Bytes);
}

AnsiString PDNameBytes(const WideString& Text)
{
    const AnsiString ansi = WideToAnsi(Text);
    return PDNameText(ansi) == Text ? ansi : WideToUtf8(Text);
}

} // namespace qv

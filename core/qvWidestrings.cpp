#include "core/qvWidestrings.h"

#include <memory>

#include "platform/base/AnsiCodePage.h"
#include "platform/base/RtlStreams.h"

namespace qv {

namespace {

char16_t FoldAscii(char16_t C)
{
    return (C >= u'a' && C <= u'z') ? static_cast<char16_t>(C - u'a' + u'A') : C;
}

} // namespace

TqvWideStringList::~TqvWideStringList()
{
    Clear();
}

int64_t TqvWideStringList::AddObject(const WideString& S, TqvObject* AObject)
{
    FWideStringList.push_back(TWString{S, AObject});
    return GetCount() - 1;
}

void TqvWideStringList::Insert(int64_t Index, const WideString& S)
{
    if (Index < 0)
        return;
    if (Index > GetCount())
        FWideStringList.resize(static_cast<size_t>(Index));
    FWideStringList.insert(FWideStringList.begin() + Index, TWString{S, nullptr});
}

void TqvWideStringList::Delete(int64_t Index)
{
    if (Index < 0 || Index >= GetCount())
        return;
    // The item leaves the list before its object is freed.
    std::unique_ptr<TqvObject> owned(FOwnsObject ? FWideStringList[static_cast<size_t>(Index)].FObject : nullptr);
    FWideStringList.erase(FWideStringList.begin() + Index);
}

void TqvWideStringList::Clear()
{
    std::vector<TWString> items;
    items.swap(FWideStringList);
    if (FOwnsObject)
        for (TWString& item : items)
            delete item.FObject;
}

void TqvWideStringList::Swap(int64_t Index1, int64_t Index2)
{
    if (Index1 < 0 || Index2 < 0 || Index1 >= GetCount() || Index2 >= GetCount())
        return;
    std::swap(FWideStringList[static_cast<size_t>(Index1)], FWideStringList[static_cast<size_t>(Index2)]);
}

int64_t TqvWideStringList::IndexOf(const WideString& S) const
{
    for (size_t i = 0; i < FWideStringList.size(); ++i)
        if (FWideStringList[i].FString == S)
            return static_cast<int64_t>(i);
    return -1;
}

int64_t TqvWideStringList::IndexOfIgnoreCase(const WideString& S) const
{
    auto same = [](const WideString& A, const WideString& B) {
        if (A.size() != B.size())
            return false;
        for (size_t i = 0; i < A.size(); ++i)
            if (FoldAscii(A[i]) != FoldAscii(B[i]))
                return false;
        return true;
    };
    for (size_t i = 0; i < FWideStringList.size(); ++i)
        if (same(FWideStringList[i].FString, S))
            return static_cast<int64_t>(i);
    return -1;
}

WideString TqvWideStringList::GetString(int64_t Index) const
{
    if (Index < 0 || Index >= GetCount())
        return {};
    return FWideStringList[static_cast<size_t>(Index)].FString;
}

TqvObject* TqvWideStringList::GetObject(int64_t Index) const
{
    if (Index < 0 || Index >= GetCount())
        return nullptr;
    return FWideStringList[static_cast<size_t>(Index)].FObject;
}

void TqvWideStringList::PutString(int64_t Index, const WideString& S)
{
    if (Index == GetCount())
        Add(S);
    else if (Index >= 0 && Index < GetCount())
        FWideStringList[static_cast<size_t>(Index)].FString = S;
}

void TqvWideStringList::CustomSort(const TqvWideStringListSortCompare& Compare)
{
    if (GetCount() >= 2)
        QuickSort(0, GetCount() - 1, Compare);
}

void TqvWideStringList::QuickSort(int64_t L, int64_t R, const TqvWideStringListSortCompare& Compare)
{
    // Hoare partition around the middle item; the pivot index follows the pivot's contents
    // when they are exchanged. Scans stop at the range ends even if Compare is inconsistent.
    while (L < R) {
        int64_t i = L, j = R, p = (L + R) / 2;
        do {
            while (i < R && Compare(*this, i, p) < 0)
                ++i;
            while (j > L && Compare(*this, j, p) > 0)
                --j;
            if (i <= j) {
                if (i != j)
                    Swap(i, j);
                if (p == i)
                    p = j;
                else if (p == j)
                    p = i;
                ++i;
                --j;
            }
        } while (i <= j);
        // Recurse into the smaller part so that the depth stays logarithmic.
        if (j - L < R - i) {
            if (L < j)
                QuickSort(L, j, Compare);
            L = i;
        } else {
            if (i < R)
                QuickSort(i, R, Compare);
            R = j;
        }
    }
}

void TqvWideStringList::SaveToFile(const std::string& AFileName)
{
    TFileStream file(AFileName, TFileMode::fmCreate);
    SaveToStream(file);
}

void TqvWideStringList::SaveToStream(TStream& AStream)
{
    std::vector<uint8_t> out;
    for (const TWString& item : FWideStringList) {
        for (char16_t c : item.FString + u"\r\n") {
            out.push_back(static_cast<uint8_t>(c & 0xFF));
            out.push_back(static_cast<uint8_t>(c >> 8));
        }
    }
    if (!out.empty())
        AStream.Write(out.data(), static_cast<int64_t>(out.size()));
}

void TqvWideStringList::SaveToStreamA(TStream& AStream)
{
    std::string out;
    for (const TWString& item : FWideStringList)
        out += WideToAnsi(item.FString) + "\r\n";
    if (!out.empty())
        AStream.Write(out.data(), static_cast<int64_t>(out.size()));
}

} // namespace qv

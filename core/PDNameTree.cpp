#include "core/PDNameTree.h"

#include <unordered_set>

#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDTypes.h"

namespace qv {

TqvPDNameTree::TqvPDNameTree(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                             TqvPDBaseObject* ABaseObject, TqvPDNameTreeType ATreeType)
    : TqvPDElement(AParentDoc, AParentElement, ABaseObject), FTreeType(ATreeType)
{
}

TqvPDNameTree::~TqvPDNameTree() = default;

const char* TqvPDNameTree::NamesKey(TqvPDNameTreeType ATreeType)
{
    switch (ATreeType) {
    case nttDests: return "Dests";
    case nttAppearence: return "AP";
    case nttJavaScript: return "JavaScript";
    case nttPages: return "Pages";
    case nttTemplates: return "Templates";
    case nttIds: return "IDS";
    case nttUrls: return "URLS";
    case nttEmbeddedFiles: return "EmbeddedFiles";
    case nttAlternatePresentations: return "AlternatePresentations";
    case nttRenditions: return "Renditions";
    }
    return "";
}

void TqvPDNameTree::Walk(TqvPDBaseObject* Root,
                         const std::function<void(const AnsiString& Name, TqvPDBaseObject* Value)>& Visit)
{
    Walk(Root, [&](const AnsiString& Name, TqvPDBaseObject* Value, TqvPDDictionary*) { Visit(Name, Value); });
}

void TqvPDNameTree::Walk(TqvPDBaseObject* Root,
                         const std::function<void(const AnsiString& Name, TqvPDBaseObject* Value, TqvPDDictionary* Node)>& Visit)
{
    struct TFrame {
        TqvPDDictionary* Node;
        int Depth;
        int NextKid;
    };
    // Indirect nodes by number, direct ones by address: a node reached twice is not walked again.
    std::unordered_set<uint32_t> seenNumbers;
    std::unordered_set<const TqvPDBaseObject*> seenDirect;
    auto enter = [&](TqvPDBaseObject* Obj) -> TqvPDDictionary* {
        if (!Obj || !Obj->IsDict())
            return nullptr;
        const bool fresh = Obj->IsDirect() ? seenDirect.insert(Obj).second : seenNumbers.insert(Obj->GetObjNumber()).second;
        return fresh ? static_cast<TqvPDDictionary*>(Obj) : nullptr;
    };
    size_t visited = 0;
    auto leaves = [&](TqvPDDictionary* Node) {
        TqvPDBaseObject* names = Node->LookUp("Names");
        if (!names || !names->IsArray())
            return;
        auto* array = static_cast<TqvPDArray*>(names);
        for (int i = 0; i + 1 < array->GetLength() && visited < kMaxNameTreeEntries; i += 2) {
            TqvPDBaseObject* key = array->Get(i);
            if (!key || !key->IsString())
                continue;
            ++visited;
            Visit(PDBytesOf(key), array->Get(i + 1), Node);
        }
    };

    std::vector<TFrame> stack;
    if (TqvPDDictionary* root = enter(Root))
        stack.push_back({root, 0, 0});
    while (!stack.empty() && visited < kMaxNameTreeEntries) {
        TFrame& top = stack.back();
        TqvPDBaseObject* kidsObj = top.Node->LookUp("Kids");
        auto* kids = kidsObj && kidsObj->IsArray() ? static_cast<TqvPDArray*>(kidsObj) : nullptr;
        if (kids && top.Depth < kMaxNameTreeDepth && top.NextKid < kids->GetLength()) {
            TqvPDBaseObject* kid = kids->Get(top.NextKid++);
            const int depth = top.Depth + 1;
            if (TqvPDDictionary* node = enter(kid))
                stack.push_back({node, depth, 0});
            continue;
        }
        TqvPDDictionary* done = top.Node;
        stack.pop_back();
        leaves(done);
    }
}

std::vector<TqvPDNameTreeEntry> TqvPDNameTree::GetEntries()
{
    std::vector<TqvPDNameTreeEntry> out;
    Walk(FBaseObject, [&](const AnsiString& Name, TqvPDBaseObject* Value) { out.push_back({Name, Value}); });
    return out;
}

} // namespace qv

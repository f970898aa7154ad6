// A bare keyword of the tokenizer ("obj", "R", "[", ">>", content operators).
#pragma once

#include "core/PDBaseObject.h"

namespace qv {

class TqvPDCommand : public TqvPDBaseObject {
public:
    explicit TqvPDCommand(const AnsiString& AValue) : TqvPDBaseObject(TqvObjNum(0), TqvGenNum(0)), FValue(AValue) {}

    using TqvPDBaseObject::IsCommand;
    bool IsCommand() const override { return true; }
    bool IsCommand(const AnsiString& ACommand) const override { return FValue == ACommand; }
    const AnsiString& GetValue() const { return FValue; }
    void SetValue(const AnsiString& AValue) { FValue = AValue; }

    std::unique_ptr<TqvPDBaseObject> Clone() override;

private:
    AnsiString FValue;
};

} // namespace qv

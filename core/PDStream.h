// The PDF stream object: a dictionary and its data. The data stream is normally the top of a
// filter chain over a window of the file, so reading it reads decoded bytes, decoded on demand.
#pragma once

#include <memory>

#include "core/PDBaseObject.h"

namespace qv {

class TqvPDDictionary;
class TqvMemoryStream;

class TqvPDStream : public TqvPDBaseObject {
public:
    using TqvPDBaseObject::IsDict;

    // No data, no dictionary.
    explicit TqvPDStream(TqvPDObjectDoc* AParentDoc);
    // Each takes over the caller's reference to AStream and ownership of ADict.
    TqvPDStream(TqvStream* AStream, std::unique_ptr<TqvPDBaseObject> ADict);
    TqvPDStream(TqvStream* AStream, std::unique_ptr<TqvPDBaseObject> ADict, TqvObjNum AObjNumber,
                TqvGenNum AGenNumber);
    ~TqvPDStream() override;

    bool IsStream() const override { return true; }
    bool Isof(const AnsiString& ADictType) const;

    TqvPDBaseObject* GetDict() const { return FDict.get(); }
    // The dictionary as a dictionary; nullptr when there is none.
    TqvPDDictionary* Dict() const;
    // Replaces the dictionary and hands the old one back.
    std::unique_ptr<TqvPDBaseObject> SetDict(std::unique_ptr<TqvPDBaseObject> Value);
    TqvStream* GetStream() const { return FStream; }
    TqvPDObjectDoc* GetParentDoc() const;

    // Data access, passed to the data stream (end of data without one).
    int GetChar();
    int LookChar();
    int64_t GetPosition();
    void SetPosition(int64_t Offset, TSeekOrigin Origin);
    void Close();
    // Any failure of the filter chain is raised as ExInvalidStream.
    void Reset();
    uint64_t Read(Bytes& Buffer, uint64_t Count);
    uint64_t Read(AnsiString& Buffer, uint64_t Count);
    uint64_t Write(const Bytes& Buffer, uint64_t Count);
    uint64_t Write(const AnsiString& Buffer);
    // One line through the data stream's ReadLine, padded with zero bytes to Count.
    AnsiString ReadLine(int Count);
    int64_t GetStart();
    void MoveStart(int64_t Delta);
    // A direct stream object over a window of the undecoded data; nullptr unless the data
    // stream is a base stream. Takes over ADict.
    std::unique_ptr<TqvPDStream> MakeSubStream(int64_t AStart, int64_t ALength, bool ALimited,
                                               std::unique_ptr<TqvPDBaseObject> ADict);

    // Reset, then every decoded byte (at most AMax).
    Bytes ReadAll(uint64_t AMax = UINT64_MAX);
    // The encoded data: the undecoded window, decrypted when the document decrypts it.
    Bytes ReadEncoded();

    // Shares the data stream (its count raised), copies the dictionary.
    std::unique_ptr<TqvPDBaseObject> Clone() override;
    // Takes the source's numbers, a copy of its encoded data and a copy of its dictionary for
    // this object's document.
    void Assign(TqvPDBaseObject* ASourceObj) override;
    std::unique_ptr<TqvPDBaseObject> AssignedCopy(TqvPDObjectDoc* ADoc) override;
    void TakeChildren(std::vector<std::unique_ptr<TqvPDBaseObject>>& Out) override;
    uint64_t SaveToStream(TqvStream* Stream, bool OnlyChanged, TqvPDXRef* XRef) override;

    // The data as a save writes it, and the dictionary changes that go with it: encoded data
    // kept as it is where it must be, else decoded and compressed with Flate. AKeepRaw answers
    // whether the encoded bytes were taken unchanged.
    Bytes PrepareForSave(bool& AKeepRaw);

protected:
    bool IsSaveContainer() const override { return true; }
    TqvPDObjectDoc* GetSaveDoc() const override { return GetParentDoc(); }
    void SaveBegin(TqvSaveFrame& Frame, TqvStream* Stream, bool OnlyChanged, TqvPDXRef* XRef) override;
    void CollectSaveRefs(std::vector<TqvPDIndirectRef*>& Refs) override;
    void NoteReferencedChanged() override;
    uint64_t SaveEnd(TqvSaveFrame& Frame, TqvStream* Stream, bool OnlyChanged, TqvPDXRef* XRef) override;

private:
    // The stream the encoded bytes come from: a decryption stream right above the undecoded
    // window, else the window itself.
    TqvStream* EncodedSource() const;

    TqvStream* FStream = nullptr;
    std::unique_ptr<TqvPDBaseObject> FDict;
    TqvPDObjectDoc* FParentDoc = nullptr;
};

// Every byte of a stream from its current position (at most AMax).
Bytes ReadStreamBytes(TqvStream* AStream, uint64_t AMax = UINT64_MAX);

} // namespace qv

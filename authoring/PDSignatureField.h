// The signature field (/FT /Sig): reads the signature dictionary of /V into a signature object
// and has it checked.
#pragma once

#include <vector>

#include "authoring/PDFormField.h"
#include "authoring/PDSignature.h"

namespace qv {

class TqvPDBaseDoc;
class TqvPDIndirectRef;
class TqvPDResource;
class TStream;

class TqvPDSignatureField : public TqvPDFormField {
public:
    TqvPDSignatureField(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject);
    TqvPDSignatureField();
    // A new field with a new signature object of its defaults; the parameter is not used.
    explicit TqvPDSignatureField(bool DummyParameter);
    ~TqvPDSignatureField() override;

    std::unique_ptr<TqvPDFormField> Clone() override;

    // The signature of /V, read and validated on first use; nullptr when /V is no dictionary
    // and none was made. Belongs to the field.
    TqvPDSignature* GetSignature();
    // Prepares an unsigned field for the next save to sign it with the certificate of a PFX file
    // (Fill) or of a certificate store (FillUsingCertStore): a visible appearance when the field
    // has an area, /V the placeholder the save fills. A field already signed or filled is left
    // alone. The signature is attached only once all went well: a wrong PFX password raises
    // "Invalid password!" and leaves the field unfilled, so a later call can still fill it.
    void Fill(const AnsiString& APFXFileName, const AnsiString& APFXPassword, const TqvPDFDateFields& ADateTime,
              const AnsiString& AReason, const AnsiString& ALocation, const AnsiString& AContactInfo);
    void Fill(const AnsiString& APFXFileName, const AnsiString& APFXPassword, const AnsiString& AReason,
              const AnsiString& ALocation, const AnsiString& AContactInfo);
    void FillUsingCertStore(const WideString& ACertificateStorageName, const WideString& ACertificateName,
                            const TqvPDFDateFields& ADateTime, const AnsiString& AReason, const AnsiString& ALocation,
                            const AnsiString& AContactInfo);
    void FillUsingCertStore(const WideString& ACertificateStorageName, const WideString& ACertificateName,
                            const AnsiString& AReason, const AnsiString& ALocation, const AnsiString& AContactInfo);

    // The appearance stream of a visible signature for a box of AWidth x AHeight points in the
    // field's orientation, made in ADoc with its own resources and a font made from the field
    // font ("Arial" when it names none); the field font keeps the size the text was fitted at.
    // Raises what reading the certificate raises; nothing is made then.
    std::unique_ptr<TqvPDIndirectRef> CreateAppearanceStream(TqvPDElementDoc* ADoc, TqvPDSignature& ASignature,
                                                             double AWidth, double AHeight);
    // The signature names the credentials a save signs with.
    static bool NamesCredentials(const TqvPDSignature& ASignature);

    AnsiString GetNormalCaption();
    void SetNormalCaption(const AnsiString& Value);
    bool GetVisible() const { return FVisible; }
    void SetVisible(bool Value) { FVisible = Value; }
    bool GetIsBlank() const { return FIsBlank; }
    // An image and a text the caller keeps with the field for its appearance; the stream stays
    // the caller's.
    TStream* GetAppearanceImage() const { return FAppearanceImage; }
    void SetAppearanceImage(TStream* Value) { FAppearanceImage = Value; }
    const AnsiString& GetAppearanceText() const { return FAppearanceText; }
    void SetAppearanceText(const AnsiString& Value) { FAppearanceText = Value; }
    // The resources of the normal appearance stream, made once and kept; when that stream has
    // none, those of the field's page (not kept). nullptr without an /AP /N stream.
    TqvPDResource* GetResource();

private:
    void FillWith(std::unique_ptr<TqvPDSignature> ASignature);

    AnsiString FNormalCaption;
    bool FVisible = false;
    bool FIsBlank = false;
    std::unique_ptr<TqvPDSignature> FSignature;
    TStream* FAppearanceImage = nullptr;
    AnsiString FAppearanceText;
    std::unique_ptr<TqvPDResource> FResource;
};

using TqvPDSignatureFields = std::vector<TqvPDSignatureField*>;

// The signature value a signing save fills (TqvPDWriter::MakeSignaturePlaceholder) with the
// signature's parameters handed to the document for that save; a reference to it.
std::unique_ptr<TqvPDIndirectRef> CreateSignatureValue(TqvPDBaseDoc* ADoc, const TqvPDSignature& ASignature);


} // namespace qv

// AES (FIPS-197) and its CBC use by the AESV2 crypt filter of PDF.
#pragma once

#include <cstdint>

#include "core/qvTypes.h"
#include "filters/CryptStream.h"

namespace qv {

enum TqvxAESCipherMode { cmPDF };

// One context per operation; nothing is shared between calls or threads.
struct TqvAESContext {
    uint32_t RoundKeys[60] = {};
    uint8_t Chain[16] = {};    // the initialisation vector, then the last ciphertext block
    uint8_t Scratch[16] = {};
    int Rounds = 0;            // key bits / 32 + 6
    int KeyBits = 0;
    bool ForDecryption = false;
    uint8_t Status = 0;        // bit 0: a final partial block was processed
};

// Results of the context operations.
enum : int {
    AES_OK = 0,
    AES_BAD_KEY_SIZE = -1,
    AES_WRONG_DIRECTION = -2,
    AES_SHORT_DATA = -3,
    AES_PARTIAL_DONE = -4,
    AES_NO_BUFFER = -6,
};

// Key schedule for 128, 192 or 256 bits; any other size answers AES_BAD_KEY_SIZE.
int AESExpandKey(TqvAESContext& Ctx, const uint8_t* Key, int KeyBits);
// Turns an encryption schedule into the equivalent-inverse-cipher schedule.
void AESPrepareDecryption(TqvAESContext& Ctx);
void AESEncryptBlock(const TqvAESContext& Ctx, const uint8_t In[16], uint8_t Out[16]);
void AESDecryptBlock(const TqvAESContext& Ctx, const uint8_t In[16], uint8_t Out[16]);
int AESSetEncryptKey(TqvAESContext& Ctx, const uint8_t* Key, int KeyBits, const uint8_t IV[16]);
int AESSetDecryptKey(TqvAESContext& Ctx, const uint8_t* Key, int KeyBits, const uint8_t IV[16]);
// CBC over Count bytes (a negative count counts as 0). A final partial block is handled by
// ciphertext stealing: the last whole block and the partial one change places and the partial
// one is cut to its length.
int AESCBCEncrypt(TqvAESContext& Ctx, const uint8_t* In, uint8_t* Out, int64_t Count);
int AESCBCDecrypt(TqvAESContext& Ctx, const uint8_t* In, uint8_t* Out, int64_t Count);

class TqvxAESCrypt {
public:
    // The object key is AMD5Data (an unfinished digest of file key and object numbers) with
    // "sAlT" appended. The output is a random initialisation vector and the CBC ciphertext of
    // the PKCS#5-padded input.
    static void EncryptBytes(const Bytes& AInputBytes, Bytes& AOutputBytes, TqvMD5Context AMD5Data,
                             uint16_t AKeyBits, TqvxAESCipherMode ACipherMode);
    // The reverse. Input without a whole block after the vector, or that CBC rejects, gives an
    // empty output; a padding byte out of range removes at most one block.
    static void DecryptBytes(const Bytes& AInputBytes, Bytes& AOutputBytes, TqvMD5Context AMD5Data,
                             uint16_t AKeyBits, TqvxAESCipherMode ACipherMode);
};

} // namespace qv

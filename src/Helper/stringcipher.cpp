/*
 * Enciphers and deciphers byte strings with AES-128 in CBC mode, under a key and IV both taken
 * from a SHA-512 hash of a pass phrase. AesCrypt checks its arguments, derives the key material
 * and hands it to encipher or decipher. CryptByteArray wraps AesCrypt with a work buffer for
 * QByteArray, and EncryptString and DecryptString add UTF-8 and Base64 at the ends. The
 * intermediate buffers holding the hash, key, IV and padded plaintext are zeroed before they are
 * released.
 */
#include "stringcipher.h"

#include <mbedtls/aes.h>
#include <mbedtls/platform_util.h>
#include <mbedtls/sha512.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kBlockSize = 16;
constexpr int kDigestSize = 64;

// The key and IV for one call; the destructor zeroes both, including the IV that CBC has
// overwritten with the last cipher block.
struct KeyMaterial
{
    unsigned char key[kBlockSize];
    unsigned char iv[kBlockSize];

    ~KeyMaterial()
    {
        mbedtls_platform_zeroize(key, sizeof key);
        mbedtls_platform_zeroize(iv, sizeof iv);
    }
};

// Hashes exactly the phrase's bytes with SHA-512. The key is the digest's first 16 bytes and the
// IV its last 16 in reverse order, so digest byte 63 becomes IV byte 0. The same phrase always
// gives the same key and IV.
int deriveKeyMaterial(mbedtls_sha512_context* sha, const unsigned char* passPhrase, int passPhraseLength,
                      KeyMaterial* material)
{
    unsigned char work[AES_CRYPT_MAX_PASS_PHRASE];
    unsigned char digest[kDigestSize];
    std::memset(work, 0, sizeof work);
    std::memset(digest, 0, sizeof digest);
    // A negative length is treated as an empty phrase.
    const size_t length = passPhraseLength > 0 ? size_t(passPhraseLength) : 0;
    if (length > 0)
        std::memcpy(work, passPhrase, length);

    int result = mbedtls_sha512_update_ret(sha, work, length);
    if (result == 0)
        result = mbedtls_sha512_finish_ret(sha, digest);
    if (result == 0) {
        std::memcpy(material->key, digest, kBlockSize);
        for (int i = 0; i < kBlockSize; ++i)
            material->iv[i] = digest[kDigestSize - 1 - i];
    }
    mbedtls_platform_zeroize(work, sizeof work);
    mbedtls_platform_zeroize(digest, sizeof digest);
    return result;
}

int encipher(mbedtls_aes_context* aes, KeyMaterial* material, const unsigned char* input, int inputLength,
             unsigned char* output, int* outputLength)
{
    // Padding always adds 1 to 16 bytes, each holding the count. Five input bytes get 11 bytes of
    // value 11, and 16 input bytes get a whole extra block of sixteens, making 32.
    const int padding = kBlockSize - inputLength % kBlockSize;
    const int paddedLength = inputLength + padding;
    std::vector<unsigned char> padded(size_t(paddedLength), static_cast<unsigned char>(padding));
    if (inputLength > 0)
        std::memcpy(padded.data(), input, size_t(inputLength));

    // 128 is the key size in bits, matching the 16-byte key.
    int result = mbedtls_aes_setkey_enc(aes, material->key, 128);
    if (result == 0)
        result = mbedtls_aes_crypt_cbc(aes, MBEDTLS_AES_ENCRYPT, size_t(paddedLength), material->iv, padded.data(),
                                       output);
    if (result == 0)
        *outputLength = paddedLength;
    mbedtls_platform_zeroize(padded.data(), padded.size());
    return result;
}

// Every padding byte must carry the padding length, not only the last one.
int paddingLength(const unsigned char* plain, int length)
{
    // Anything shorter than a block cannot hold valid padding.
    if (length < kBlockSize)
        return 0;
    const int padding = plain[length - 1];
    if (padding < 1 || padding > kBlockSize)
        return 0;
    // For example, a last byte of 3 requires the final three bytes to be 3, 3, 3.
    for (int i = length - padding; i < length; ++i) {
        if (plain[i] != padding)
            return 0;
    }
    return padding;
}

int decipher(mbedtls_aes_context* aes, KeyMaterial* material, const unsigned char* input, int inputLength,
             unsigned char* output, int* outputLength)
{
    // A ciphertext that is empty or not whole blocks cannot come from the
    // encipher path, so it is a failure rather than an empty plaintext.
    if (inputLength == 0 || inputLength % kBlockSize != 0)
        return AES_CRYPT_ERR_BAD_PADDING;
    // The cipher itself does not detect a wrong phrase; only the padding check below can reject
    // the result.
    int result = mbedtls_aes_setkey_dec(aes, material->key, 128);
    if (result == 0)
        result = mbedtls_aes_crypt_cbc(aes, MBEDTLS_AES_DECRYPT, size_t(inputLength), material->iv, input, output);
    if (result != 0)
        return result;
    // For example, 32 deciphered bytes ending in 16 sixteens leave a plaintext of 16 bytes.
    const int padding = paddingLength(output, inputLength);
    if (padding == 0)
        return AES_CRYPT_ERR_BAD_PADDING;
    *outputLength = inputLength - padding;
    return 0;
}

} // namespace

// When enciphering, output must hold inputLength rounded down to whole blocks plus one block; when
// deciphering, it must hold inputLength. outputLength is set only on success.
int AesCrypt(int mode, const unsigned char* input, int inputLength, unsigned char* output, int* outputLength,
             const unsigned char* passPhrase, int passPhraseLength)
{
    // A phrase longer than AES_CRYPT_MAX_PASS_PHRASE would not fit the buffer it is hashed from.
    if ((mode != AES_CRYPT_ENCIPHER && mode != AES_CRYPT_DECIPHER) || inputLength < 0
        || passPhraseLength > AES_CRYPT_MAX_PASS_PHRASE)
        return AES_CRYPT_ERR_BAD_ARGUMENT;

    mbedtls_aes_context aes;
    mbedtls_sha512_context sha;
    mbedtls_aes_init(&aes);
    mbedtls_sha512_init(&sha);

    // The second argument 0 selects SHA-512 rather than SHA-384.
    int result = mbedtls_sha512_starts_ret(&sha, 0);
    if (result == 0) {
        // Scoped so the key material is zeroed as soon as the cipher step ends.
        KeyMaterial material;
        result = deriveKeyMaterial(&sha, passPhrase, passPhraseLength, &material);
        if (result == 0 && mode == AES_CRYPT_ENCIPHER)
            result = encipher(&aes, &material, input, inputLength, output, outputLength);
        else if (result == 0)
            result = decipher(&aes, &material, input, inputLength, output, outputLength);
    }

    mbedtls_sha512_free(&sha);
    mbedtls_aes_free(&aes);
    return result;
}

bool CryptByteArray(const QByteArray& input, QByteArray& output, const QString& passPhrase, bool encipher)
{
    output.clear();
    // Always large enough: the result is at most one block longer than the input.
    std::vector<unsigned char> work((size_t(input.size()) / kBlockSize + 5) * kBlockSize);
    // Every byte of the phrase's UTF-8 form is hashed.
    const QByteArray phrase = passPhrase.toUtf8();
    const int phraseLength = phrase.size();
    int outputLength = 0;
    const int result = AesCrypt(encipher ? AES_CRYPT_ENCIPHER : AES_CRYPT_DECIPHER,
                                reinterpret_cast<const unsigned char*>(input.constData()), input.size(),
                                work.data(), &outputLength,
                                reinterpret_cast<const unsigned char*>(phrase.constData()), phraseLength);
    // An empty plaintext leaves output empty and still returns true.
    if (result == 0 && outputLength > 0)
        output = QByteArray(reinterpret_cast<const char*>(work.data()), outputLength);
    mbedtls_platform_zeroize(work.data(), work.size());
    return result == 0;
}

QString EncryptString(const QString& text, const QString& passPhrase)
{
    QByteArray cipherText;
    // Even empty text enciphers to one block of padding, so on success the result is never empty;
    // an empty result means failure.
    if (!CryptByteArray(text.toUtf8(), cipherText, passPhrase, true))
        return QString();
    return QString::fromLatin1(cipherText.toBase64());
}

QString DecryptString(const QString& base64Text, const QString& passPhrase)
{
    // Characters outside the Base64 alphabet are skipped by the decoder.
    const QByteArray cipherText = QByteArray::fromBase64(base64Text.toLatin1());
    QByteArray plain;
    if (!CryptByteArray(cipherText, plain, passPhrase, false))
        return QString();
    return QString::fromUtf8(plain);
}

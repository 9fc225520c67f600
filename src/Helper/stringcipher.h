#ifndef TEV_HELPER_STRINGCIPHER_H
#define TEV_HELPER_STRINGCIPHER_H

#include <QByteArray>
#include <QString>

// Short texts (saved account passwords, web-API credentials) are enciphered
// with AES-128-CBC. Key and vector come from the SHA-512 digest of a pass
// phrase the caller supplies: key = digest bytes 0..15, vector = digest bytes
// 63 down to 48. Padding is PKCS#7. The servers decipher with the same scheme,
// so it must not change. No pass phrase lives in this module.

enum AesCryptMode
{
    AES_CRYPT_ENCIPHER = 0,
    AES_CRYPT_DECIPHER = 1
};

// Non-zero results of AesCrypt besides the TLS library's own error codes.
constexpr int AES_CRYPT_ERR_BAD_PADDING = -1;   // ciphertext length or padding is not valid
constexpr int AES_CRYPT_ERR_BAD_ARGUMENT = -2;  // negative length or pass phrase too long
constexpr int AES_CRYPT_MAX_PASS_PHRASE = 1024;

// Enciphers (mode 0) or deciphers (mode 1) inputLength bytes into output,
// which must hold at least inputLength + 16 bytes. On success *outputLength
// is set; returns 0 on success. Deciphering fails for input that is empty,
// not a whole number of blocks, or not correctly padded.
int AesCrypt(int mode, const unsigned char* input, int inputLength, unsigned char* output, int* outputLength,
             const unsigned char* passPhrase, int passPhraseLength);

// Enciphers or deciphers a byte array. On failure the output is empty and the
// result false.
bool CryptByteArray(const QByteArray& input, QByteArray& output, const QString& passPhrase, bool encipher);

// The Base64 text of the enciphered UTF-8 bytes of text; empty on failure.
QString EncryptString(const QString& text, const QString& passPhrase);
// The text back from a Base64 ciphertext; empty on failure.
QString DecryptString(const QString& base64Text, const QString& passPhrase);

#endif

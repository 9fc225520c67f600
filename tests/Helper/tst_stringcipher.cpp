/*
 * Checks the pass-phrase string cipher at three levels: EncryptString and DecryptString, which
 * take and give Base64 text; CryptByteArray, which works on raw bytes with a flag for the
 * direction and reports success; and AesCrypt, which works on plain buffers and returns nonzero on
 * failure. Fixed cipher texts from openssl pin the whole chain. The other cases cover lengths,
 * repeatability, damaged input and argument checks. The cases share no state, so each stands
 * alone.
 */
#include "Helper/stringcipher.h"

#include <QtTest>

#include <vector>

// Ciphertexts below were produced with
//   openssl enc -aes-128-cbc -K 3c6d5a6a5e2009743fcf6132dd0153d6 -iv 63613b8922a6f2fe3bb1e7ce0ef2b6df
// where the key is bytes 0..15 of SHA-512("fixture phrase") and the vector its
// bytes 63 down to 48, so they pin key derivation, padding and encoding.
static const char* const kPhrase = "fixture phrase";
// The same with a pass phrase of 21 characters in 25 UTF-8 bytes, every byte
// of which is hashed:
//   openssl enc -aes-128-cbc -K 9604d6ee12f659381dfc5913ca7cb02d -iv 5d06c19a6b55763d76cb797d6bbe6364
static const char* const kNonAsciiPhrase = u8"Schlüssel für Bäume é";

class tst_StringCipher : public QObject
{
    Q_OBJECT

private slots:
    void matchesIndependentCipher_data();
    void matchesIndependentCipher();
    void nonAsciiPassPhraseMatchesIndependentCipher_data();
    void nonAsciiPassPhraseMatchesIndependentCipher();
    void cipherTextLengths_data();
    void cipherTextLengths();
    void sameInputGivesSameCipherText();
    void invalidCipherTextsFail_data();
    void invalidCipherTextsFail();
    void decipherSkipsCharactersOutsideBase64();
    void wrongPassPhraseDoesNotGiveThePlainText();
    void aesCryptRejectsBadArguments();
    void aesCryptLeavesOutputLengthOnFailure();
};

void tst_StringCipher::matchesIndependentCipher_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("cipher");
    // Each row is one padded block; the independent tool and this code must agree byte for byte in
    // both directions.
    QTest::newRow("ascii") << "Sap flow 42" << "mqWrD/+3makX4qkyGNMwTw==";
    QTest::newRow("non-ascii utf-8") << QString::fromUtf8("Grüße, Baum 7") << "KnXMTt8eiJVi6m65OY7mBQ==";
    // Sixteen bytes of plain text fill a block, so the padding adds a whole second block and the
    // cipher text is 32 bytes.
    QTest::newRow("whole padding block") << "0123456789abcdef"
                                         << "vA0XvTNCWpCmhUBuIha1fFxYiWCrpaRjIjUVI1Fy8D4=";
}

void tst_StringCipher::matchesIndependentCipher()
{
    QFETCH(QString, plain);
    QFETCH(QString, cipher);
    // Enciphering must give exactly the fixture text, and deciphering it must give the plain text
    // back.
    QCOMPARE(EncryptString(plain, kPhrase), cipher);
    QCOMPARE(DecryptString(cipher, kPhrase), plain);
}

void tst_StringCipher::nonAsciiPassPhraseMatchesIndependentCipher_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("cipher");
    QTest::newRow("ascii") << "Sap flow 42" << "I7w1GZlqlysxBv7NPnXHIg==";
    QTest::newRow("non-ascii utf-8") << QString::fromUtf8("Grüße, Baum 7") << "FDsyBFS7rCq6DOA5IEx77w==";
}

void tst_StringCipher::nonAsciiPassPhraseMatchesIndependentCipher()
{
    QFETCH(QString, plain);
    QFETCH(QString, cipher);
    // The phrase is built from the UTF-8 literal, so all 25 bytes reach the key derivation.
    const QString phrase = QString::fromUtf8(kNonAsciiPhrase);
    // The phrase has 21 characters, and UTF-8 needs 25 bytes for them because four are outside
    // ASCII; this check shows that the literal was read as UTF-8.
    QCOMPARE(phrase.size(), 21);
    QCOMPARE(EncryptString(plain, phrase), cipher);
    QCOMPARE(DecryptString(cipher, phrase), plain);
}

void tst_StringCipher::cipherTextLengths_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<int>("cipherBytes");
    QTest::addColumn<int>("base64Length");
    // Padding always adds 1 to 16 bytes, so empty text gives one 16-byte block; Base64 writes 16
    // bytes as six groups of four, 24 characters.
    QTest::newRow("empty") << QString() << 16 << 24;
    QTest::newRow("15 bytes") << QString(15, 'a') << 16 << 24;
    // Sixteen bytes need a second block: 32 bytes, which Base64 writes as 11 groups of four, 44
    // characters.
    QTest::newRow("16 bytes") << QString(16, 'a') << 32 << 44;
    // Seven of the eight characters take two bytes each in UTF-8, 15 bytes in all, so the block
    // count follows UTF-8 bytes, not characters.
    QTest::newRow("15 utf-8 bytes from 8 characters") << QString::fromUtf8("äöüßäöü.") << 16 << 24;
}

void tst_StringCipher::cipherTextLengths()
{
    QFETCH(QString, plain);
    QFETCH(int, cipherBytes);
    QFETCH(int, base64Length);
    const QString cipher = EncryptString(plain, kPhrase);
    QCOMPARE(cipher.size(), base64Length);
    // Decoding the Base64 gives the raw cipher bytes, whose count is a whole number of blocks.
    QCOMPARE(QByteArray::fromBase64(cipher.toLatin1()).size(), cipherBytes);
    QCOMPARE(DecryptString(cipher, kPhrase), plain);
}

void tst_StringCipher::sameInputGivesSameCipherText()
{
    // No random vector is mixed in: the same text and phrase always encipher alike, and another
    // phrase gives other text.
    QCOMPARE(EncryptString("account secret", "another phrase"), EncryptString("account secret", "another phrase"));
    QVERIFY(EncryptString("account secret", "another phrase") != EncryptString("account secret", kPhrase));
}

void tst_StringCipher::invalidCipherTextsFail_data()
{
    QTest::addColumn<QByteArray>("cipher");
    // Each row is input that CryptByteArray must refuse when deciphering.
    QTest::newRow("empty") << QByteArray();
    // 20 bytes is not a whole number of 16-byte blocks.
    QTest::newRow("20 bytes") << QByteArray(20, '\x5a');
    // Fifteen bytes cut from a valid cipher text, one byte short of a block.
    QTest::newRow("one block less one byte") << QByteArray::fromBase64("mqWrD/+3makX4qkyGNMwTw==").left(15);
    // The last byte is a valid padding length (2) but the byte before it is 1.
    QTest::newRow("inconsistent padding") << QByteArray::fromBase64("QONKyhZPXsD0qJThIymjaQ==");
}

void tst_StringCipher::invalidCipherTextsFail()
{
    QFETCH(QByteArray, cipher);
    // The output is filled beforehand, so the check after the call shows that a failure empties
    // it.
    QByteArray output("left over");
    QVERIFY(!CryptByteArray(cipher, output, kPhrase, false));
    QVERIFY(output.isEmpty());
    // DecryptString gives an empty string for the same input passed as Base64.
    QCOMPARE(DecryptString(QString::fromLatin1(cipher.toBase64()), kPhrase), QString());
}

void tst_StringCipher::decipherSkipsCharactersOutsideBase64()
{
    // The carriage return, line feed and blank inside the Base64 are skipped, and the fixture's
    // plain text still comes back.
    QCOMPARE(DecryptString("mqWrD/+3ma\r\nkX4qk yGNMwTw==", kPhrase), QString("Sap flow 42"));
}

void tst_StringCipher::wrongPassPhraseDoesNotGiveThePlainText()
{
    const QString cipher = EncryptString("Sap flow 42", kPhrase);
    // The two phrases differ only in the case of one letter; the result, whatever it is, must not
    // be the plain text.
    QVERIFY(DecryptString(cipher, "Fixture phrase") != QString("Sap flow 42"));
}

void tst_StringCipher::aesCryptRejectsBadArguments()
{
    const unsigned char input[16] = {};
    unsigned char output[32];
    int outputLength = 0;
    // One byte longer than AES_CRYPT_MAX_PASS_PHRASE.
    const std::vector<unsigned char> longPhrase(AES_CRYPT_MAX_PASS_PHRASE + 1, 'p');
    QVERIFY(AesCrypt(AES_CRYPT_ENCIPHER, input, 16, output, &outputLength, longPhrase.data(),
                     int(longPhrase.size())) != 0);
    // A direction value of 2 is refused.
    QVERIFY(AesCrypt(2, input, 16, output, &outputLength, longPhrase.data(), 4) != 0);
    // A negative input length is refused.
    QVERIFY(AesCrypt(AES_CRYPT_ENCIPHER, input, -1, output, &outputLength, longPhrase.data(), 4) != 0);
    // None of the three refusals wrote the output length.
    QCOMPARE(outputLength, 0);
    // The longest accepted pass phrase still works.
    QCOMPARE(AesCrypt(AES_CRYPT_ENCIPHER, input, 16, output, &outputLength, longPhrase.data(),
                      AES_CRYPT_MAX_PASS_PHRASE),
             0);
    // Sixteen input bytes plus a whole padding block give 32, which is why the output buffer holds
    // 32.
    QCOMPARE(outputLength, 32);
}

void tst_StringCipher::aesCryptLeavesOutputLengthOnFailure()
{
    const QByteArray cipher = QByteArray::fromBase64("QONKyhZPXsD0qJThIymjaQ==");
    unsigned char output[32];
    // 123 is more than a 16-byte input can decipher to, so any write to it on failure would show.
    int outputLength = 123;
    const QByteArray phrase(kPhrase);
    // The fixture with inconsistent padding fails to decipher even under the right phrase.
    QVERIFY(AesCrypt(AES_CRYPT_DECIPHER, reinterpret_cast<const unsigned char*>(cipher.constData()),
                     cipher.size(), output, &outputLength,
                     reinterpret_cast<const unsigned char*>(phrase.constData()), phrase.size())
            != 0);
    // The length is left exactly as the caller set it.
    QCOMPARE(outputLength, 123);
}

QTEST_GUILESS_MAIN(tst_StringCipher)
#include "tst_stringcipher.moc"

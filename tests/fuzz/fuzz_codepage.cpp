// Code page 932 both ways. The input is read twice: as bytes to decode, and
// as text (raw UTF-16 units, lone surrogates included) to encode.
#include "base/codepage.h"
#include "fuzzcheck.h"

namespace {

// The characters of `text`, a surrogate pair as one, a lone surrogate alone.
QList<QStringView> characters(QStringView text) {
    QList<QStringView> out;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2
                                                                                             : 1;
        out << text.sliced(i, n);
        i += n;
    }
    return out;
}

void checkDecode(QByteArrayView bytes) {
    const QString text = cp932::decode(bytes);
    // Its buffer holds one unit per byte.
    FUZZ_CHECK(text.size() <= bytes.size());
    FUZZ_CHECK(!fuzzcheck::hasLoneSurrogate(text));

    bool ascii = true;
    for (char b : bytes)
        ascii = ascii && uchar(b) < 0x80;
    if (ascii)
        FUZZ_CHECK(text == QString::fromLatin1(bytes));

    // What decode gives, encode holds, each bad byte's U+FFFD as the substitute.
    QString expected = text;
    expected.replace(QChar::ReplacementCharacter, u'?');
    FUZZ_CHECK(cp932::decode(cp932::encode(text, '?')) == expected);
}

void checkEncode(const QString& text) {
    const QByteArray bytes = cp932::encode(text, '?');
    FUZZ_CHECK(bytes.size() <= 2 * text.size());

    // Each character is converted on its own: nothing of one reaches the
    // next, a substitute included, so the text's bytes are its characters'.
    QByteArray joined;
    QString roundTrip;
    bool eachHeld = true;
    for (QStringView c : characters(text)) {
        const QByteArray b = cp932::encode(c, '?');
        FUZZ_CHECK(!b.isEmpty() && b.size() <= 2);
        joined += b;
        const QString back = cp932::decode(b);
        roundTrip += back;
        eachHeld = eachHeld && back == c;
    }
    FUZZ_CHECK(bytes == joined);
    FUZZ_CHECK(cp932::decode(bytes) == roundTrip);
    // A text whose every character the code page holds as itself comes
    // back whole. (A few, like U+301C, are held as a look-alike of the code
    // page, as Windows' own conversion holds them.)
    if (eachHeld)
        FUZZ_CHECK(cp932::decode(bytes) == text);

    // A substitute of another byte lands on the same places.
    const QByteArray other = cp932::encode(text, '\x01');
    FUZZ_CHECK(other.size() == bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        FUZZ_CHECK(other[i] == bytes[i] || (bytes[i] == '?' && other[i] == '\x01'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    checkDecode(QByteArrayView(data, qsizetype(size)));
    checkEncode(fuzzcheck::rawUnits(data, size));
    checkEncode(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}

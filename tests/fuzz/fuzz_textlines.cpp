// result.txt as the OCR tool leaves it, or as anything else left it: any
// bytes, any mark, any mix of line ends.
#include "fuzzcheck.h"
#include "ocrformat/textlines.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// The file's text as Qt's own decoder reads it; nothing when the bytes are
// not valid in the encoding their mark names, so that the splitting can be
// checked on text whose meaning is certain.
std::optional<QString> validText(QByteArrayView bytes) {
    auto encoding = QStringConverter::Utf8;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes = bytes.sliced(3);
    } else if (bytes.startsWith("\xFF\xFE")) {
        encoding = QStringConverter::Utf16LE;
        bytes = bytes.sliced(2);
    } else if (bytes.startsWith("\xFE\xFF")) {
        encoding = QStringConverter::Utf16BE;
        bytes = bytes.sliced(2);
    }
    QStringDecoder decoder(encoding, QStringConverter::Flag::ConvertInitialBom |
                                         QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError() || fuzzcheck::hasLoneSurrogate(text))
        return std::nullopt;
    return text;
}

QByteArray withMark(const QString& text, QStringConverter::Encoding encoding) {
    QStringEncoder encoder(encoding);
    const QByteArray mark = encoding == QStringConverter::Utf8      ? "\xEF\xBB\xBF"
                            : encoding == QStringConverter::Utf16LE ? "\xFF\xFE"
                                                                    : "\xFE\xFF";
    return mark + QByteArray(encoder.encode(text));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(data, qsizetype(size));
    const QStringList lines = decodeTextLines(bytes);

    for (const QString& line : lines) {
        FUZZ_CHECK(!line.contains(u'\r') && !line.contains(u'\n'));
        FUZZ_CHECK(!fuzzcheck::hasLoneSurrogate(line));
    }

    // Valid text: the lines are the text cut at each CR LF, LF or CR, one
    // break at the very end adding no line.
    if (const std::optional<QString> text = validText(bytes)) {
        QString unified = *text;
        unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        if (unified.endsWith(u'\n'))
            unified.chop(1);
        const QStringList expected =
            text->isEmpty() ? QStringList{} : unified.split(u'\n', Qt::KeepEmptyParts);
        FUZZ_CHECK(lines == expected);
    }

    // The lines do not depend on the encoding or the line ends they came in.
    const QString crlf = lines.isEmpty() ? QString() : lines.join(u"\r\n") + QStringLiteral("\r\n");
    const QString cr = lines.isEmpty() ? QString() : lines.join(u'\r') + u'\r';
    for (const auto encoding :
         {QStringConverter::Utf8, QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
        FUZZ_CHECK(decodeTextLines(withMark(crlf, encoding)) == lines);
        FUZZ_CHECK(decodeTextLines(withMark(cr, encoding)) == lines);
    }
    return 0;
}

/*
 * Measures a text by adding up its characters' advances. operator() splits the text into
 * characters and advance() gives each one's width, from an array or a hash that it fills on first
 * use.
 */
#include "ocr/textwidth.h"

#include <QString>
#include <cmath>

CharacterWidths::CharacterWidths(const QFont& font) : m_metrics(font), m_basic(0x10000, -1.0f) {}

qreal CharacterWidths::advance(char32_t c, QStringView text) {
    if (c < 0x10000) {
        float& known = m_basic[c];
        if (known < 0)
            known = float(m_metrics.horizontalAdvance(QChar(char16_t(c))));
        return known;
    }
    const auto it = m_supplementary.constFind(c);
    if (it != m_supplementary.constEnd())
        return *it;
    // `text` must hold just the pair for `c`, as its width is stored for later calls.
    return m_supplementary[c] = m_metrics.horizontalAdvance(text.toString());
}

int CharacterWidths::operator()(QStringView text) {
    qreal width = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            width += advance(QChar::surrogateToUcs4(c, text[i + 1]), text.sliced(i, 2));
            ++i;
        } else {
            width += advance(c.unicode(), text.sliced(i, 1));
        }
    }
    // Three advances of 5.4 give 16; rounding each first would give 15.
    return int(std::lround(width));
}

/*
 * Makes the window's fonts from a family name and a pixel height, and tells Qt which families to
 * try, in order, when a name is missing.
 */
#include "app/fonts.h"

#include <QStringList>

void installFontSubstitutions() {
    // A static's initialiser runs on the first call alone, so calling this again for another
    // window costs nothing.
    static const bool done = [] {
        QFont::insertSubstitutions(
            QStringLiteral("Tahoma"),
            QStringList{QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAGothic")});
        QFont::insertSubstitutions(
            QStringLiteral("ＭＳ ゴシック"),
            QStringList{QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans Mono CJK JP")});
        return true;
    }();
    (void)done;
}

QFont designFont(const QString& family, int pixelHeight) {
    QFont font(family);
    font.setPixelSize(pixelHeight);
    return font;
}

QFont tahoma(int pixelHeight) {
    return designFont(QStringLiteral("Tahoma"), pixelHeight);
}

QFont gridFont() {
    QFont font = designFont(QStringLiteral("ＭＳ ゴシック"), 13);
    // Steers Qt to another monospaced face should none of the named families be found.
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}

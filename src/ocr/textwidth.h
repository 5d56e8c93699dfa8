#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QStringView>
#include <vector>

// Widths of texts in one font as the grid's column sizing asks for them: the
// sum of the characters' advances, as a line is measured without kerning,
// rounded to whole pixels once at the end. Each character's advance is looked
// up once, so measuring ten thousand texts costs little more than adding;
// shaping every text anew (QFontMetrics::horizontalAdvance) costs a third of
// a whole fill. Use as GridColumnWidths::textWidth.
class CharacterWidths {
public:
    explicit CharacterWidths(const QFont& font);
    int operator()(QStringView text);

private:
    qreal advance(char32_t c, QStringView text);

    QFontMetricsF m_metrics;
    std::vector<float> m_basic; // the Basic Multilingual Plane; negative: not measured yet
    QHash<char32_t, qreal> m_supplementary;
};

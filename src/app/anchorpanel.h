#pragma once

#include <QFrame>
#include <QRect>
#include <vector>

// A panel whose children keep the places of the window's design (pixels at
// 96 dpi) and follow its edges when it is resized: a child anchored to the
// left and right edges stretches with the panel, one anchored to the right
// only moves with the right edge; the same for top and bottom.
class AnchorPanel : public QFrame {
public:
    enum Anchor { Left = 1, Top = 2, Right = 4, Bottom = 8, All = 15 };

    AnchorPanel(QSize designSize, QWidget* parent = nullptr);

    void place(QWidget* child, QRect designRect, int anchors = Left | Top);
    QSize sizeHint() const override { return m_designSize; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Placement {
        QWidget* widget;
        QRect design;
        int anchors;
    };
    void layoutChild(const Placement& p, QSize size);

    QSize m_designSize;
    std::vector<Placement> m_children;
};

/*
 * Lays each child out from its stored design rectangle, once when it is placed and again on every
 * resize. Nothing is computed from a child's present geometry, so shrinking the panel to nothing
 * and enlarging it again loses no size.
 */
#include "app/anchorpanel.h"

#include <QResizeEvent>

AnchorPanel::AnchorPanel(QSize designSize, QWidget* parent)
    : QFrame(parent), m_designSize(designSize) {
    resize(designSize);
}

void AnchorPanel::place(QWidget* child, QRect designRect, int anchors) {
    child->setParent(this);
    m_children.push_back({child, designRect, anchors});
    layoutChild(m_children.back(), size());
}

void AnchorPanel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    for (const Placement& p : m_children)
        layoutChild(p, event->size());
}

void AnchorPanel::layoutChild(const Placement& p, QSize size) {
    // A 596 pixel design now 696 wide gives dw = 100: a child 594 wide anchored left and right
    // becomes 694.
    const int dw = size.width() - m_designSize.width();
    const int dh = size.height() - m_designSize.height();
    QRect r = p.design;
    if ((p.anchors & Right) && (p.anchors & Left))
        r.setWidth(std::max(0, r.width() + dw));
    else if (p.anchors & Right)
        r.moveLeft(r.left() + dw);
    if ((p.anchors & Bottom) && (p.anchors & Top))
        r.setHeight(std::max(0, r.height() + dh));
    else if (p.anchors & Bottom)
        r.moveTop(r.top() + dh);
    p.widget->setGeometry(r);
}

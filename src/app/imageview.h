#pragma once

#include <QImage>
#include <QWidget>

// A picture scaled to the control: proportional keeps its aspect ratio and
// centres it (the captured image and the preview), otherwise it fills the
// control (decorations).
class ImageView : public QWidget {
public:
    explicit ImageView(bool proportional, QWidget* parent = nullptr);

    void setImage(const QImage& image);
    const QImage& image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    bool m_proportional;
};

// The rounded rectangle that shows the frame colour beside its button.
class ColorShape : public QWidget {
public:
    explicit ColorShape(QWidget* parent = nullptr);
    void setColor(const QColor& color);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

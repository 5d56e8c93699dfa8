#pragma once

#include "drawing.h"
#include "viewtransform.h"

#include <QObject>
#include <QVariant>
#include <functional>
#include <optional>

// How a prompt ended: a point, no point (Enter on an empty input), or a
// refusal (the user cancelled).
struct PromptOutcome {
    std::optional<QPointF> point;
    std::optional<CadRefusal> refusal;
};

// The CAD without its windows: the drawing, the view on it, the system
// variables, the command line and its prompts. The windows show it and feed
// it the user's input; the automation server calls it for the program.
class CadSession : public QObject {
    Q_OBJECT
public:
    enum class PromptKind { Point, Corner };

    explicit CadSession(QObject* parent = nullptr);

    Drawing& drawing() { return m_drawing; }
    const Drawing& drawing() const { return m_drawing; }
    const ViewTransform& view() const { return m_view; }

    // The canvas the view paints on. Until the view is first moved it shows
    // the whole drawing, whatever its size.
    void setCanvasSize(const QSize& size);
    void zoomExtents();
    void zoomToCorners(const QPointF& corner1, const QPointF& corner2);
    void zoomAbout(const QPointF& device, double factor);
    void panByPixels(const QPointF& delta);
    void notifyDrawingChanged() { emit changed(); }

    // System variables, named without regard to case: "OSMODE" (integer,
    // -32768 to 32767), "VIEWSIZE" (real), "VIEWCTR" and "SCREENSIZE"
    // (points; the view's size in pixels). Integers come back as int, reals
    // as double and points as QList<double> of three.
    QVariant readVariable(const QString& name) const;
    void writeVariable(const QString& name, const QVariant& value);
    int osmode() const { return m_osmode; }

    // Starts a prompt on the command line; `done` is called once when it
    // ends. Refused (retry later) while another prompt waits.
    void beginPrompt(PromptKind kind, const std::optional<QPointF>& base, const QString& text,
                     std::function<void(const PromptOutcome&)> done);
    bool isPrompting() const { return m_prompt.has_value(); }
    PromptKind promptKind() const { return m_prompt ? m_prompt->kind : PromptKind::Point; }
    std::optional<QPointF> promptBase() const { return m_prompt ? m_prompt->base : std::nullopt; }
    QString promptText() const { return m_prompt ? m_prompt->text : QString(); }
    // The user picked the pixel of the canvas: the prompt (if any) gets the
    // drawing point there, snapped to a text's insertion point when OSMODE
    // asks for it. False when no prompt waits.
    bool pickPixel(const QPoint& pixel);
    // Ends a waiting prompt as cancelled (also when the CAD closes).
    void cancelPrompt(const QString& why);

    // Text as if typed on the command line: U+001B cancels, CR or LF runs
    // the line; other characters go into the input line.
    // Throws CadRefusal (invalid argument), typing nothing, for text beyond
    // kMaxCommandText or text that would make the line being typed longer.
    void typeText(const QString& text);
    // The most characters one call may type: far beyond any command line,
    // and answered in milliseconds.
    static constexpr qsizetype kMaxCommandText = 65536;
    QString input() const { return m_input; }
    void setInput(const QString& text);

    // The command line's label: the prompt, or "Command:".
    QString commandLabel() const;

signals:
    void changed();
    void historyLine(const QString& line);
    void promptChanged();
    void inputChanged(const QString& text);

private:
    struct Prompt {
        PromptKind kind;
        std::optional<QPointF> base;
        QString text;
        std::function<void(const PromptOutcome&)> done;
    };

    void execute(const QString& line);
    void runCommand(const QStringList& words);
    void finishPrompt(const PromptOutcome& outcome);
    void moved();

    Drawing m_drawing;
    ViewTransform m_view;
    bool m_fitPending = true;
    int m_osmode = 4133; // the usual default: endpoint, center, intersection, extension
    std::optional<Prompt> m_prompt;
    QString m_input;
};

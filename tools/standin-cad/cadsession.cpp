/*
 * Runs the command line, the prompts, the system variables and the view of a CAD without needing a
 * window. Typed characters collect in m_input until a CR or LF hands the line to execute, which
 * answers the waiting prompt or, when none waits, passes the words to runCommand. A prompt opens
 * in beginPrompt and closes through finishPrompt, whether it got a pixel, a typed point, an empty
 * line or a cancel. Requests that cannot be met throw CadRefusal: runCommand turns it into a
 * history line, while direct callers have to catch it.
 */
#include "cadsession.h"

#include "cadbus/cadbusprotocol.h"

#include <QLineF>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// What the history shows of a typed line: a line as long as a page would
// take the history's layout longer than the command itself.
QString shortened(const QString& line) {
    constexpr qsizetype kShown = 200;
    return line.size() <= kShown ? line : line.first(kShown) + u"…"_s;
}

// Bits of OSMODE that pickPixel tests. The starting value 4133 is 4096 + 32 + 4 + 1 and holds
// neither, so picks do not snap until the insertion bit is set.
constexpr int kOsmodeInsertion = 64;
constexpr int kOsmodeSuspended = 16384;
// Measured on the canvas, so the reach in drawing units shrinks as the view zooms in.
constexpr double kSnapAperturePixels = 10.0;

// Takes whole-number types only. A double gives nothing even when it is whole, such as 64.0, so
// writeVariable refuses it rather than rounding.
std::optional<qlonglong> integerOf(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::ULongLong:
        // Held at the largest qlonglong, not wrapped: 2^64 - 1 is far out of range, not -1.
        return static_cast<qlonglong>(
            std::min<qulonglong>(value.toULongLong(), std::numeric_limits<qlonglong>::max()));
    default:
        return std::nullopt;
    }
}

// "x,y" or "x,y,z" as typed at a prompt, with "." as decimal point.
std::optional<QPointF> typedPoint(const QString& text) {
    const QStringList parts = text.split(u',');
    if (parts.size() != 2 && parts.size() != 3)
        return std::nullopt;
    bool okX = false, okY = false;
    const double x = parts[0].trimmed().toDouble(&okX);
    const double y = parts[1].trimmed().toDouble(&okY);
    if (!okX || !okY || !std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    return QPointF(x, y);
}

// The order of the attempts matters: "64" has to become an int, since OSMODE refuses a double.
// "3000000000" does not fit an int, so it falls through to double.
QVariant typedValue(const QString& text) {
    bool ok = false;
    if (const int i = text.toInt(&ok); ok)
        return i;
    if (const double d = text.toDouble(&ok); ok)
        return d;
    return text;
}

QString describe(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QList<double>>()) {
        const auto xyz = value.value<QList<double>>();
        QStringList parts;
        for (double v : xyz)
            parts << QString::number(v, 'f', 4);
        return parts.join(u", "_s);
    }
    if (value.metaType().id() == QMetaType::Double)
        return QString::number(value.toDouble(), 'f', 4);
    return value.toString();
}

} // namespace

CadSession::CadSession(QObject* parent) : QObject(parent) {}

void CadSession::setCanvasSize(const QSize& size) {
    m_view.setCanvas(size.expandedTo(QSize(1, 1)));
    // The fit is repeated at each new size until moved() clears the flag. That is why changed() is
    // emitted directly below: calling moved() here would end the fitting at the first resize.
    if (m_fitPending)
        m_view.zoomToFit(m_drawing.extents().isNull() ? QRectF(-50, -50, 100, 100)
                                                      : m_drawing.extents());
    emit changed();
}

// Zooms and pans finish here. Clearing the flag makes a later resize keep the chosen view instead
// of fitting the drawing again.
void CadSession::moved() {
    m_fitPending = false;
    emit changed();
}

void CadSession::zoomExtents() {
    const QRectF extents = m_drawing.extents();
    // If the extents cannot be fitted, a square of 100 units around their centre is shown: a
    // centre of (10, 20) gives (-40, -30) to (60, 70).
    if (!m_view.zoomToFit(extents.isNull() ? QRectF(-50, -50, 100, 100) : extents))
        m_view.zoomToFit(QRectF(extents.center() - QPointF(50, 50), QSizeF(100, 100)));
    moved();
}

void CadSession::zoomToCorners(const QPointF& corner1, const QPointF& corner2) {
    // The throw comes before moved(), so a refused window neither ends the automatic fit nor
    // signals a change.
    if (!m_view.zoomToWindow(corner1, corner2))
        throw CadRefusal{cadbus::errorInvalidArgument,
                         u"The zoom window (%1, %2) to (%3, %4) has no size or is out of range."_s
                             .arg(corner1.x())
                             .arg(corner1.y())
                             .arg(corner2.x())
                             .arg(corner2.y())};
    moved();
}

void CadSession::zoomAbout(const QPointF& device, double factor) {
    m_view.zoomAbout(device, factor);
    moved();
}

void CadSession::panByPixels(const QPointF& delta) {
    m_view.panByPixels(delta);
    moved();
}

QVariant CadSession::readVariable(const QString& name) const {
    const QString key = name.trimmed().toUpper();
    if (key == "OSMODE"_L1)
        return m_osmode;
    if (key == "VIEWSIZE"_L1)
        return m_view.viewSize();
    if (key == "VIEWCTR"_L1)
        return QVariant::fromValue(QList<double>{m_view.centre().x(), m_view.centre().y(), 0.0});
    if (key == "SCREENSIZE"_L1)
        return QVariant::fromValue(
            QList<double>{double(m_view.canvas().width()), double(m_view.canvas().height()), 0.0});
    throw CadRefusal{cadbus::errorUnknownVariable, u"Unknown system variable \"%1\"."_s.arg(name)};
}

void CadSession::writeVariable(const QString& name, const QVariant& value) {
    const QString key = name.trimmed().toUpper();
    if (key == "OSMODE"_L1) {
        const std::optional<qlonglong> n = integerOf(value);
        if (!n)
            throw CadRefusal{cadbus::errorInvalidArgument,
                             u"OSMODE takes an integer, not \"%1\"."_s.arg(value.toString())};
        // Tested on the 64-bit value, so the cast to int below cannot lose anything. The message
        // prints `value` and not n, which integerOf may have held at its limit.
        if (*n < -32768 || *n > 32767)
            throw CadRefusal{
                cadbus::errorInvalidArgument,
                u"OSMODE must lie between -32768 and 32767, not %1."_s.arg(value.toString())};
        m_osmode = static_cast<int>(*n);
        emit changed();
        return;
    }
    if (key == "VIEWSIZE"_L1 || key == "VIEWCTR"_L1 || key == "SCREENSIZE"_L1)
        throw CadRefusal{cadbus::errorReadOnly, u"%1 is read-only."_s.arg(key)};
    throw CadRefusal{cadbus::errorUnknownVariable, u"Unknown system variable \"%1\"."_s.arg(name)};
}

void CadSession::beginPrompt(PromptKind kind, const std::optional<QPointF>& base,
                             const QString& text, std::function<void(const PromptOutcome&)> done) {
    // A refusal here leaves the waiting prompt as it was, and the new `done` is not called.
    if (m_prompt)
        throw CadRefusal{cadbus::errorRetryLater,
                         u"The CAD is waiting for a point at another prompt."_s};
    QString shown = text;
    // A leading line feed starts the prompt on a new line, as it does on
    // the CAD's command line; the history shows one line per prompt anyway.
    while (shown.startsWith(u'\n'))
        shown.remove(0, 1);
    // Stored before the signals, because a listener to promptChanged reads the label back through
    // commandLabel().
    m_prompt = Prompt{kind, base, shown, std::move(done)};
    emit historyLine(shown);
    emit promptChanged();
    emit changed();
}

void CadSession::finishPrompt(const PromptOutcome& outcome) {
    if (!m_prompt)
        return;
    // The callback is moved out and the prompt cleared before it runs, so `done` may start the
    // next prompt at once; with m_prompt still set, beginPrompt would refuse it.
    auto done = std::move(m_prompt->done);
    m_prompt.reset();
    emit promptChanged();
    emit changed();
    if (done)
        done(outcome);
}

bool CadSession::pickPixel(const QPoint& pixel) {
    if (!m_prompt)
        return false;
    QPointF point = m_view.pixelToDrawing(pixel);
    // Snapping needs bit 64 set and bit 16384 clear: 64 snaps, 16448 does not.
    if ((m_osmode & kOsmodeInsertion) && !(m_osmode & kOsmodeSuspended)) {
        // Distances are taken from the middle of the pixel: pixel (10, 20) measures from (10.5,
        // 20.5).
        const QPointF device = QPointF(pixel) + QPointF(0.5, 0.5);
        double best = kSnapAperturePixels;
        for (const TextEntity& t : m_drawing.texts()) {
            const double d = QLineF(device, m_view.drawingToDevice(t.insertionPoint)).length();
            // A text exactly 10 pixels away still counts, and of two equally near texts the later
            // one in the list wins.
            if (d <= best) {
                best = d;
                point = t.insertionPoint;
            }
        }
    }
    emit historyLine(u"  %1, %2"_s.arg(point.x(), 0, 'f', 4).arg(point.y(), 0, 'f', 4));
    finishPrompt(PromptOutcome{point, std::nullopt});
    return true;
}

void CadSession::cancelPrompt(const QString& why) {
    if (!m_prompt)
        return;
    // The refusal is what tells a cancel from Enter on an empty line, as neither carries a point.
    finishPrompt(PromptOutcome{std::nullopt, CadRefusal{cadbus::errorCancelled, why}});
}

void CadSession::setInput(const QString& text) {
    if (m_input == text)
        return;
    m_input = text;
    emit inputChanged(m_input);
}

void CadSession::typeText(const QString& text) {
    // The line being typed holds at most kMaxCommandText characters too, over
    // any number of calls.
    qsizetype firstBreak = 0;
    // Only the characters before the first control character join what is already in the input
    // line. With 65000 characters there, 500 more fit and 600 are refused, before anything is
    // typed.
    while (firstBreak < text.size() && text[firstBreak] != QChar(0x1b) &&
           text[firstBreak] != u'\r' && text[firstBreak] != u'\n')
        ++firstBreak;
    if (text.size() > kMaxCommandText || m_input.size() + firstBreak > kMaxCommandText)
        throw CadRefusal{cadbus::errorInvalidArgument,
                         u"The command line holds at most %1 characters."_s.arg(kMaxCommandText)};
    qsizetype start = 0;
    // Runs one step past the end to flush the tail. For "ab", CR, "cd", step 2 runs "ab" and step
    // 5 leaves "cd" in the input line.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const QChar c = i < text.size() ? text[i] : QChar();
        if (i < text.size() && c != QChar(0x1b) && c != u'\r' && c != u'\n')
            continue;
        // The characters since the last control character go into the input
        // line at once: one copy and one repaint of the line, not one a character.
        if (i > start)
            setInput(m_input + text.sliced(start, i - start));
        start = i + 1;
        if (i == text.size())
            break;
        if (c == QChar(0x1b)) {
            setInput({});
            emit historyLine(u"*Cancel*"_s);
            cancelPrompt(u"The user cancelled the prompt."_s);
        } else {
            // Copied and cleared before running, so whatever the line sets off already finds an
            // empty input line.
            const QString line = m_input;
            setInput({});
            execute(line);
        }
    }
}

QString CadSession::commandLabel() const {
    return m_prompt ? m_prompt->text : u"Command:"_s;
}

void CadSession::execute(const QString& line) {
    const QString typed = line.trimmed();
    // While a prompt waits, a line is never run as a command: "ZOOM E" only gets the message
    // below, and the prompt goes on waiting.
    if (m_prompt) {
        if (typed.isEmpty()) {
            // Enter on an empty input gives no point, as the CAD's prompt does.
            finishPrompt(PromptOutcome{std::nullopt, std::nullopt});
        } else if (const std::optional<QPointF> point = typedPoint(typed)) {
            emit historyLine(u"  "_s + shortened(typed));
            finishPrompt(PromptOutcome{*point, std::nullopt});
        } else {
            emit historyLine(u"Point or option keyword required."_s);
        }
        return;
    }
    if (typed.isEmpty())
        return;
    emit historyLine(u"Command: "_s + shortened(typed));
    runCommand(typed.split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts));
}

void CadSession::runCommand(const QStringList& words) {
    QString command = words[0].toUpper();
    // Leading apostrophes and underscores are dropped in any mix, so "'_zoom" runs ZOOM.
    while (command.startsWith(u'\'') || command.startsWith(u'_'))
        command.remove(0, 1);
    try {
        if (command == "SETVAR"_L1) {
            if (words.size() != 3) {
                emit historyLine(u"SETVAR takes a variable name and a value: SETVAR OSMODE 0"_s);
                return;
            }
            writeVariable(words[1], typedValue(words[2]));
            emit historyLine(
                u"%1 = %2"_s.arg(words[1].toUpper(), describe(readVariable(words[1]))));
        } else if (command == "ZOOM"_L1) {
            if (words.size() == 2 &&
                (words[1].toUpper() == "E"_L1 || words[1].toUpper() == "EXTENTS"_L1))
                zoomExtents();
            else
                emit historyLine(u"ZOOM takes E (extents)."_s);
        } else if (words.size() <= 2) {
            // A system variable's name alone shows it; with a value it sets it.
            readVariable(command);
            // The read above is there for its exception: a word that names no variable ends in the
            // catch below before any value is handled. "OSMODE 64" passes it, is written, and
            // shows "OSMODE = 64".
            if (words.size() == 2)
                writeVariable(command, typedValue(words[1]));
            emit historyLine(u"%1 = %2"_s.arg(command, describe(readVariable(command))));
        } else {
            emit historyLine(u"Unknown command \"%1\"."_s.arg(command));
        }
    } catch (const CadRefusal& refusal) {
        // Outside SETVAR the first word itself was looked up as a variable, so an unknown one is
        // reported as a command: "FOO" gives Unknown command, "SETVAR FOO 1" gives Unknown system
        // variable.
        if (refusal.errorName == QByteArrayView(cadbus::errorUnknownVariable) &&
            command != "SETVAR"_L1)
            emit historyLine(u"Unknown command \"%1\"."_s.arg(command));
        else
            emit historyLine(refusal.message);
    }
}

// How the program waits for the CAD: a CAD that does not answer, or answers
// "busy" without end, ends the call after its limit; a prompt waits without
// one but gives way when the program closes; user input to the window waits
// for the call's end and is then delivered.
#include "cad/cadautomation.h"
#include "cad/cadwait.h"
#include "cad/messagefilter.h"
#include "cadbus/cadbusprotocol.h"
#include "platform/dbus/dbuscall.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <climits>

using namespace Qt::StringLiterals;

namespace {

// A CAD that owns the bus name but never answers, or answers every call
// with "busy, retry later".
class StuckCad final : public QDBusVirtualObject {
public:
    std::atomic<bool> busy = false;
    std::atomic<int> calls = 0;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        ++calls;
        if (busy)
            connection.send(
                message.createErrorReply(QString::fromLatin1(cadbus::errorRetryLater), u"Busy."_s));
        else
            message.setDelayedReply(true); // and no reply ever comes
        return true;
    }
};

QDBusPendingCall callStuckCad() {
    QDBusMessage request = QDBusMessage::createMethodCall(
        QString::fromLatin1(cadbus::serviceName), QString::fromLatin1(cadbus::applicationPath),
        QString::fromLatin1(cadbus::applicationInterface), u"GetWindowState"_s);
    return QDBusConnection::sessionBus().asyncCall(request, INT_MAX);
}

QString errorNameOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const CadError& e) {
        return e.name();
    }
    return u"(no error)"_s;
}

} // namespace

class TestCadWait : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void stuckCadEndsTheCallAfterItsLimit_data();
    void stuckCadEndsTheCallAfterItsLimit();
    void promptWaitsUntilTheProgramCloses();
    void userInputWaitsForTheCall();

private:
    QThread m_cadThread;
    std::unique_ptr<StuckCad> m_cad;
    std::optional<QDBusConnection> m_cadBus;
    TMessageFilter m_filter;
};

void TestCadWait::initTestCase() {
    if (!QDBusConnection::sessionBus().isConnected())
        QFAIL("no session bus: run this test under dbus-run-session");
    m_cad = std::make_unique<StuckCad>();
    m_cadThread.start();
    m_cad->moveToThread(&m_cadThread);
    m_cadBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"stuck-cad"_s);
    QVERIFY(m_cadBus->registerVirtualObject(u"/"_s, m_cad.get(), QDBusConnection::SubPath));
    QVERIFY(m_cadBus->registerService(QString::fromLatin1(cadbus::serviceName)));
    m_filter.RegisterFilter();
}

void TestCadWait::cleanupTestCase() {
    m_filter.RevokeFilter();
    m_cadBus->unregisterObject(u"/"_s, QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus(u"stuck-cad"_s);
    m_cadThread.quit();
    m_cadThread.wait();
}

void TestCadWait::init() {
    cadwait::clearNoAnswer();
    cadwait::resetAbandoned();
    m_cad->calls = 0;
}

void TestCadWait::stuckCadEndsTheCallAfterItsLimit_data() {
    QTest::addColumn<bool>("busy");
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<int>("calls");
    QTest::newRow("stopped: no answer at all") << false << 400 << 1;
    // Retried every second as long as the limit allows.
    QTest::newRow("busy without end") << true << 2500 << 3;
}

void TestCadWait::stuckCadEndsTheCallAfterItsLimit() {
    QFETCH(bool, busy);
    QFETCH(int, limitMs);
    QFETCH(int, calls);
    m_cad->busy = busy;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(errorNameOf([&] { callWithRetry(callStuckCad, limitMs); }),
             QString::fromLatin1(cadwait::noAnswerError));
    QVERIFY2(clock.elapsed() >= limitMs - 1000 && clock.elapsed() < limitMs + 1500,
             qPrintable(QString::number(clock.elapsed())));
    QTRY_COMPARE(m_cad->calls.load(), calls);
    QVERIFY(cadwait::hasNoAnswer());

    // The rest of the command does not wait for the same CAD again...
    clock.restart();
    QCOMPARE(errorNameOf([&] { callWithRetry(callStuckCad, limitMs); }),
             QString::fromLatin1(cadwait::noAnswerError));
    QVERIFY(clock.elapsed() < 200);
    QCOMPARE(m_cad->calls.load(), calls);
    // ...but the next command tries it again.
    cadwait::clearNoAnswer();
    m_cad->busy = false;
    QCOMPARE(errorNameOf([&] { callWithRetry(callStuckCad, 100); }),
             QString::fromLatin1(cadwait::noAnswerError));
    QTRY_COMPARE(m_cad->calls.load(), calls + 1);
}

void TestCadWait::promptWaitsUntilTheProgramCloses() {
    m_cad->busy = false;
    // Longer than any limit a call has, then the window is closed.
    QTimer::singleShot(1500, [] { cadwait::abandon(); });
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(errorNameOf([&] { callWithRetry(callStuckCad, cadwait::withoutLimit); }),
             QString::fromLatin1(cadwait::abandonedError));
    QVERIFY2(clock.elapsed() >= 1400 && clock.elapsed() < 3000,
             qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!cadwait::hasNoAnswer());
    // Closing: no call reaches the CAD any more.
    QCOMPARE(errorNameOf([&] { callWithRetry(callStuckCad, 100); }),
             QString::fromLatin1(cadwait::abandonedError));
    QCOMPARE(m_cad->calls.load(), 1);
}

void TestCadWait::userInputWaitsForTheCall() {
    m_cad->busy = false;
    QLineEdit edit;
    edit.show();
    edit.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&edit));
    QString textDuringTheCall = u"(not looked at)"_s;
    int paintedDuringTheCall = 0;
    QTimer::singleShot(100, [&] {
        QTest::keyClick(edit.windowHandle(), Qt::Key_A);
        QTest::keyClick(edit.windowHandle(), Qt::Key_B);
        QCoreApplication::processEvents();
        textDuringTheCall = edit.text();
        // The window is not frozen: it repaints while it waits.
        edit.update();
        paintedDuringTheCall = 1;
    });
    QCOMPARE(errorNameOf([&] { callWithRetry(callStuckCad, 600); }),
             QString::fromLatin1(cadwait::noAnswerError));
    QCOMPARE(paintedDuringTheCall, 1);
    QCOMPARE(textDuringTheCall, QString());
    QTRY_COMPARE(edit.text(), u"ab"_s);
}

QTEST_MAIN(TestCadWait)
#include "tst_cadwait.moc"

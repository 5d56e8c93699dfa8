/*
 * Tests how the program connects to a CAD, how it chooses a backend by name, and how it repeats
 * calls that a busy CAD turns away. Neither a bus nor a screen is needed: connectCad works on the
 * fakes of fakecad.h, and callWithRetry is given a ScriptedCad in place of a real call. The
 * registered message filter is state shared by all tests here, so a test that registers one has to
 * restore the earlier one, and some tests begin by checking that there is none.
 */
#include "cad/cadconnection.h"
#include "cad/messagefilter.h"
#include "cadbus/cadbusprotocol.h"
#include "fakecad.h"
#include "platform/dbus/cadbackends.h"
#include "platform/dbus/dbuscall.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

constexpr WindowHandle kCadWindow = 0x100;

// A filter that retries at once, so that the retry loop is seen without waiting.
class QuickRetryFilter final : public IMessageFilter {
public:
    quint32 HandleInComingCall(quint32, quintptr, quint32, const void*) override { return 0; }
    // The result 1 asks for another try, where -1 would give up. The arguments are kept so that
    // the test can see what the retry loop passed.
    qint32 RetryRejectedCall(quintptr, quint32 tickCount, quint32 rejectType) override {
        ticks.append(tickCount);
        types.append(rejectType);
        return 1;
    }
    quint32 MessagePending(quintptr, quint32, quint32) override { return 1; }
    QList<quint32> ticks;
    QList<quint32> types;
};

QDBusMessage busy() {
    return QDBusMessage::createError(QString::fromLatin1(cadbus::errorRetryLater), u"busy"_s);
}

// A reply can only be made from a call, so a call is put together for the purpose and not sent.
// The 42 lets a test recognise this reply.
QDBusMessage success() {
    return QDBusMessage::createMethodCall(u"a.b"_s, u"/x"_s, u"a.b"_s, u"m"_s)
        .createReply(QVariantList{42});
}

// Answers busy `busyAnswers` times, then `last`.
struct ScriptedCad {
    // The members are set by position: {3} means three busy answers and then the default success,
    // {0, message} gives the message at once.
    int busyAnswers = 0;
    QDBusMessage last = success();
    int calls = 0;
    QDBusMessage operator()() {
        // Counted before the comparison: with busyAnswers = 3, calls 1 to 3 are busy and call 4
        // gives `last`.
        ++calls;
        return calls <= busyAnswers ? busy() : last;
    }
};

} // namespace

class TestCadConnection : public QObject {
    Q_OBJECT
private slots:
    void connectCad_data();
    void connectCad();
    void backendsByName_data();
    void backendsByName();
    void cadNamesItsWindow_data();
    void cadNamesItsWindow();
    void failedStepsGiveFalse_data();
    void failedStepsGiveFalse();

    void messageFilterAnswers();
    void filtersNestAndRevoke();
    void destroyedFilterIsRevoked();

    void busyCallIsRetriedWhileFilterRegistered();
    void busyCallFailsWithoutFilter();
    void filterGivingUpFailsTheCall();
    void otherErrorsFailAtOnce();
};

void TestCadConnection::connectCad_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("activate");
    QTest::addColumn<qint32>("state");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QStringList>("cadCalls");
    QTest::addColumn<WindowHandle>("foreground");

    // The order matters as well as the calls: the state is read, then changed if the CAD is
    // minimised, and the handle is asked for last.
    const QStringList activation = {u"getAppWindowState"_s, u"setAppWindowState 3"_s,
                                    u"getAppWindowHandle"_s};
    QTest::newRow("minimised CAD is maximised and raised")
        << u"nanoCAD 5"_s << true << true << cadcode::windowMinimised << true << activation
        << WindowHandle(0x777);
    QTest::newRow("normal CAD stays normal, raised")
        << u"nanoCAD 5"_s << true << true << cadcode::windowNormal << true
        << QStringList{u"getAppWindowState"_s, u"getAppWindowHandle"_s} << WindowHandle(0x777);
    QTest::newRow("maximised CAD left alone, raised")
        << u"nanoCAD 5"_s << true << true << cadcode::windowMaximised << true
        << QStringList{u"getAppWindowState"_s, u"getAppWindowHandle"_s} << WindowHandle(0x777);
    // The application is still created and handed over, but the CAD is asked nothing and the
    // foreground stays at 0.
    QTest::newRow("without activation no call at all")
        << u"nanoCAD 5"_s << true << false << cadcode::windowMinimised << true << QStringList{}
        << WindowHandle(0);
    // From here on `title` or `enabled` makes the window unfit, while connectCad goes on looking
    // for "nanoCAD 5". The next row differs from that by a single blank at the end.
    QTest::newRow("no CAD window") << u"nanoCAD 6"_s << true << true << cadcode::windowNormal
                                   << false << QStringList{} << WindowHandle(0);
    QTest::newRow("title must match exactly")
        << u"nanoCAD 5 "_s << true << true << cadcode::windowNormal << false << QStringList{}
        << WindowHandle(0);
    QTest::newRow("CAD showing a modal dialog")
        << u"nanoCAD 5"_s << false << true << cadcode::windowNormal << false << QStringList{}
        << WindowHandle(0);
}

void TestCadConnection::connectCad() {
    QFETCH(QString, title);
    QFETCH(bool, enabled);
    QFETCH(bool, activate);
    QFETCH(qint32, state);
    QFETCH(bool, connected);
    QFETCH(QStringList, cadCalls);
    QFETCH(WindowHandle, foreground);

    FakeCadState cad;
    cad.windowState = state;
    // Differs from kCadWindow, the window found by its title, so the check of the foreground shows
    // that the window named by the application is the one raised.
    cad.appWindow = 0x777;
    FakeWindowSystem windows;
    windows.windows[kCadWindow] = {title, QRect(0, 0, 100, 100), enabled, {}};
    windows.topLevels = {kCadWindow};
    int created = 0;
    const CadApplicationFactory factory = [&] {
        ++created;
        return std::make_unique<FakeApplication>(cad);
    };

    std::unique_ptr<CadApplication> application;
    // The `::` is needed because inside the class the plain name means the test slot.
    QCOMPARE(::connectCad(application, activate, windows, factory), connected);

    QCOMPARE(application != nullptr, connected);
    // No application is made unless a usable window has been found first.
    QCOMPARE(created, connected ? 1 : 0);
    QCOMPARE(cad.log, cadCalls);
    QCOMPARE(windows.foreground, foreground);
    QCOMPARE(windows.log.first(), u"findTopLevelWindow nanoCAD 5"_s);
}

// The settings file's name of a CAD, and what LETRAVO finds the CAD by.
void TestCadConnection::backendsByName_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("caption"); // empty: no such CAD
    QTest::addColumn<QString>("mainWindowTitle");

    QTest::newRow("none named: the stand-in") << u""_s << u"nanoCAD 5"_s << u"nanoCAD 5"_s;
    QTest::newRow("the stand-in") << u"standin"_s << u"nanoCAD 5"_s << u"nanoCAD 5"_s;
    QTest::newRow("LibreCAD in any case") << u"LibreCAD"_s << u"LibreCAD"_s << u""_s;
    // A caption is no key: the CAD captioned "nanoCAD 5" is named "standin".
    QTest::newRow("unknown") << u"nanocad"_s << u""_s << u""_s;
    QTest::newRow("blanks are no part of a name") << u"librecad "_s << u""_s << u""_s;
}

void TestCadConnection::backendsByName() {
    QFETCH(QString, key);
    QFETCH(QString, caption);
    QFETCH(QString, mainWindowTitle);

    const CadBackend* backend = cadBackendNamed(key);
    // No backend at all counts as an empty caption, so one column covers both outcomes.
    QCOMPARE(backend ? backend->caption : QString(), caption);
    if (backend) {
        QCOMPARE(backend->mainWindowTitle, mainWindowTitle);
        QVERIFY(backend->createApplication);
    }
}

// A CAD whose title names the drawing (LibreCAD) is found by the window its
// application object names; that window must be usable as a titled one.
void TestCadConnection::cadNamesItsWindow_data() {
    QTest::addColumn<WindowHandle>("named");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("connected");

    QTest::newRow("window shown and enabled") << kCadWindow << true << true;
    QTest::newRow("window showing a modal dialog") << kCadWindow << false << false;
    // A handle of 0 stands for no window.
    QTest::newRow("no window named") << WindowHandle(0) << true << false;
    // The fake screen does not know this handle, so it reports the window as not enabled.
    QTest::newRow("named window not on the screen") << WindowHandle(0x999) << true << false;
}

void TestCadConnection::cadNamesItsWindow() {
    QFETCH(WindowHandle, named);
    QFETCH(bool, enabled);
    QFETCH(bool, connected);

    FakeCadState cad;
    cad.appWindow = named;
    FakeWindowSystem windows;
    windows.windows[kCadWindow] = {u"drawing.dxf - LibreCAD"_s, QRect(0, 0, 100, 100), enabled, {}};
    windows.topLevels = {kCadWindow};
    const CadApplicationFactory factory = [&] { return std::make_unique<FakeApplication>(cad); };

    std::unique_ptr<CadApplication> application;
    // The empty title makes connectCad go by the window that the application names, so here the
    // application has to exist before the window can be checked. In the failing rows it must be
    // dropped again.
    QCOMPARE(::connectCad(application, true, windows, factory, QString()), connected);
    QCOMPARE(application != nullptr, connected);
    // The lines are joined because QStringList::contains compares whole entries, and the logged
    // line also holds the title searched for.
    QVERIFY(!windows.log.join(u'\n').contains(u"findTopLevelWindow"_s));
    QCOMPARE(windows.foreground, connected ? kCadWindow : WindowHandle(0));
}

void TestCadConnection::failedStepsGiveFalse_data() {
    QTest::addColumn<QString>("failing");
    // Not an operation of the fakes: the test's own factory looks for this word and throws.
    QTest::newRow("object cannot be made") << u"factory"_s;
    QTest::newRow("window state refused") << u"getAppWindowState"_s;
    QTest::newRow("maximising refused") << u"setAppWindowState"_s;
    QTest::newRow("window handle refused") << u"getAppWindowHandle"_s;
}

void TestCadConnection::failedStepsGiveFalse() {
    QFETCH(QString, failing);

    FakeCadState cad;
    // Only a minimised CAD is sent through all three operations. With a normal window
    // setAppWindowState would not be called, and the row that refuses it would connect.
    cad.windowState = cadcode::windowMinimised;
    cad.failing = QStringList{failing};
    FakeWindowSystem windows;
    windows.windows[kCadWindow] = {u"nanoCAD 5"_s, QRect(), true, {}};
    windows.topLevels = {kCadWindow};
    const CadApplicationFactory factory = [&]() -> std::unique_ptr<CadApplication> {
        if (failing == "factory"_L1)
            throw CadError(u"no CAD on the bus"_s);
        return std::make_unique<FakeApplication>(cad);
    };

    // An object left from an earlier command must not survive a failed connect.
    std::unique_ptr<CadApplication> application = std::make_unique<FakeApplication>(cad);
    QVERIFY(!::connectCad(application, true, windows, factory));
    QVERIFY(!application);
    // The window is raised after the last step that can fail, so a failed connect must not have
    // moved the focus.
    QCOMPARE(windows.foreground, WindowHandle(0));
}

void TestCadConnection::messageFilterAnswers() {
    TMessageFilter filter;
    QCOMPARE(filter.HandleInComingCall(0, 0, 0, nullptr), 0u);
    QCOMPARE(filter.RetryRejectedCall(0, 0, messagefilter::serverCallRetryLater), 1000);
    // The time already spent waiting makes no difference: after 123456 the answer is the same as
    // at 0, so this filter does not give up on a busy CAD by itself.
    QCOMPARE(filter.RetryRejectedCall(0, 123456, messagefilter::serverCallRetryLater), 1000);
    QCOMPARE(filter.RetryRejectedCall(0, 0, messagefilter::serverCallRejected), -1);
    QCOMPARE(filter.RetryRejectedCall(0, 0, 0), -1);
    QCOMPARE(filter.MessagePending(0, 0, 0), 1u);
}

// Each filter remembers the one registered before it and puts it back when revoked, so filters
// have to be revoked in the reverse order.
void TestCadConnection::filtersNestAndRevoke() {
    QCOMPARE(registeredMessageFilter(), nullptr);
    TMessageFilter outer;
    TMessageFilter inner;
    outer.RegisterFilter();
    QCOMPARE(registeredMessageFilter(), &outer);
    inner.RegisterFilter();
    QCOMPARE(registeredMessageFilter(), &inner);
    inner.RevokeFilter();
    QCOMPARE(registeredMessageFilter(), &outer);
    inner.RevokeFilter(); // a second revoke changes nothing
    QCOMPARE(registeredMessageFilter(), &outer);
    outer.RevokeFilter();
    QCOMPARE(registeredMessageFilter(), nullptr);
}

// The inner block ends the filter's life without a call to RevokeFilter, which leaves the work to
// the destructor. Otherwise the registration would point to an object that is gone.
void TestCadConnection::destroyedFilterIsRevoked() {
    {
        TMessageFilter filter;
        filter.RegisterFilter();
        QVERIFY(filter.isRegistered());
    }
    QCOMPARE(registeredMessageFilter(), nullptr);
}

void TestCadConnection::busyCallIsRetriedWhileFilterRegistered() {
    QuickRetryFilter filter;
    IMessageFilter* previous = registerMessageFilter(&filter);
    ScriptedCad cad{3};
    // std::ref makes the calls count in `cad` itself; a copy would leave cad.calls at 0.
    const QDBusMessage reply = callWithRetry(std::ref(cad));
    // Restored before the checks, as a failed one returns at once and would leave the local filter
    // registered after its end.
    registerMessageFilter(previous);

    QCOMPARE(reply.arguments().value(0).toInt(), 42);
    QCOMPARE(cad.calls, 4);
    // One entry for each of the three busy answers; the fourth call succeeds and does not ask the
    // filter.
    QCOMPARE(filter.types, (QList<quint32>{2, 2, 2}));
    // The times must not go back, but may be equal, as quick retries can fall into the same tick.
    QVERIFY(std::is_sorted(filter.ticks.begin(), filter.ticks.end()));
}

void TestCadConnection::busyCallFailsWithoutFilter() {
    QCOMPARE(registeredMessageFilter(), nullptr);
    ScriptedCad cad{1};
    try {
        // The script has a success ready after its one busy answer, so a wrong retry would return
        // normally and run into the QFAIL.
        callWithRetry(std::ref(cad));
        QFAIL("a busy answer without a filter must fail the call");
    } catch (const CadError& e) {
        QCOMPARE(e.name(), QString::fromLatin1(cadbus::errorRetryLater));
    }
    QCOMPARE(cad.calls, 1);
}

void TestCadConnection::filterGivingUpFailsTheCall() {
    struct GiveUp final : IMessageFilter {
        quint32 HandleInComingCall(quint32, quintptr, quint32, const void*) override { return 0; }
        qint32 RetryRejectedCall(quintptr, quint32, quint32) override { return -1; }
        quint32 MessagePending(quintptr, quint32, quint32) override { return 1; }
    } filter;
    IMessageFilter* previous = registerMessageFilter(&filter);
    ScriptedCad cad{5};
    QVERIFY_THROWS_EXCEPTION(CadError, callWithRetry(std::ref(cad)));
    registerMessageFilter(previous);
    QCOMPARE(cad.calls, 1);
}

void TestCadConnection::otherErrorsFailAtOnce() {
    // This filter would repeat a busy call, so the single call counted below shows that the kind
    // of error decides and not the lack of a filter. Its destructor revokes it, whichever way the
    // test ends.
    TMessageFilter filter;
    filter.RegisterFilter();
    ScriptedCad cad{0, QDBusMessage::createError(QString::fromLatin1(cadbus::errorUnknownVariable),
                                                 u"Unknown system variable \"X\"."_s)};
    try {
        callWithRetry(std::ref(cad));
        QFAIL("a refusal must fail the call");
    } catch (const CadError& e) {
        QCOMPARE(e.name(), QString::fromLatin1(cadbus::errorUnknownVariable));
        QCOMPARE(e.message(), u"Unknown system variable \"X\"."_s);
    }
    QCOMPARE(cad.calls, 1);
}

QTEST_GUILESS_MAIN(TestCadConnection)
#include "tst_cadconnection.moc"

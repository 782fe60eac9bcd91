// The window driven as a user drives it: defaults and geometry, Sort, the keyboard, Start, the error
// box; then the application title and the icon. Each test gets a fresh window in a fresh folder.
#include "Unit1.h"
#include "application.h"
#include "failure_box.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "form/cases.h"
#include "unprivileged.h"

#include <csignal>
#include <cstdio>

#include <sys/stat.h>
#include <functional>
#include <memory>

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void controlsStartWithTheirDesignedDefaults_data();
    void controlsStartWithTheirDesignedDefaults();
    void windowHasItsDesignedFrame();
    void theFrameHoldsAtEveryScaleAndTextHeight_data();
    void theFrameHoldsAtEveryScaleAndTextHeight();
    void aColourSchemeChangeKeepsTheLabelsReadable();
    void onWaylandAMaximiseKeepsTheWindowAndItsPlaces();
    void theWindowGrowsMaximisedOrFullScreenAndIsFixedBack_data();
    void theWindowGrowsMaximisedOrFullScreenAndIsFixedBack();
    void sortEnablesTheBoxesAndKeepsTheirTexts();
    void tabMovesInTabOrderSkippingDisabledBoxes_data();
    void tabMovesInTabOrderSkippingDisabledBoxes();
    void tabIntoABoxSelectsItsText();
    void arrowsMoveTheFocusOnStartAndSort_data();
    void arrowsMoveTheFocusOnStartAndSort();
    void keysOnStart_data();
    void keysOnStart();
    void enterRightAfterStartConverts();
    void startUsesTheTextsAsTyped();
    void failuresReachTheDisplayWithTheirFullStop_data();
    void failuresReachTheDisplayWithTheirFullStop();
    void theErrorBoxIsModalCriticalWithOneButton();
    void aLongMessageWrapsWithinTheScreen_data();
    void aLongMessageWrapsWithinTheScreen();
    void aLongMessageShowsItsCharactersAsTheyAre_data();
    void aLongMessageShowsItsCharactersAsTheyAre();
    void aShortMessageShowsItsMarkupAsTyped();
    void aScreenReaderNamesTheLimitBoxes();
    void theBoxQuotesTheWholeFieldAByteZeroIncluded_data();
    void theBoxQuotesTheWholeFieldAByteZeroIncluded();
    void theProgramStartsWithItsTitleIconAndErrorBox();
    void theProgramStartsOnAFolderOrACatalogue_data();
    void theProgramStartsOnAFolderOrACatalogue();
    void aPathThatIsNotThereIsShownAndNoWindowOpens();
    void aPathIsTakenAsBytesNotAsUtf8();
    void theProgramTakesItsPathFromArgvAsBytes();
    void aFolderThatCannotBeEnteredIsShownAndNoWindowOpens();
    void theProgramAnswersOnTheTerminal_data();
    void theProgramAnswersOnTheTerminal();
    void theProgramIgnoresTheFileSizeSignalAndCatchesNoStopSignal();
    void theProgramTakesPathsAfterTheOptionsEnd_data();
    void theProgramTakesPathsAfterTheOptionsEnd();
    void anAnswerThatCannotBeWrittenIsAFailure_data();
    void anAnswerThatCannotBeWrittenIsAFailure();
    void qtsMessagesAfterStartUpReachStandardError();
    void aPathThatIsNotThereEndsTheProgramWithOne();
    void titleFromTheProgramFile_data();
    void titleFromTheProgramFile();
    void iconIsTheDesignedPicture();

private:
    // Presses a key on whatever has the focus, as the keyboard would.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    QWidget* control(const QString& name) const;
    void writeCatalogue(const QByteArray& records = {});
    // Looks at the next error box with `inspect` once it is up, then presses its OK; tried again
    // every few milliseconds until the box appears, so that a test never waits on a box left open.
    void whenTheBoxAppears(std::function<void(QMessageBox*)> inspect);

    std::unique_ptr<QTemporaryDir> folder_;
    QString previousFolder_;
    int expectedBoxes_ = 0;       // boxes a whenTheBoxAppears is waiting for
    QStringList unexpectedBoxes_;  // the texts of boxes that came up with none waiting
    std::unique_ptr<TForm1> form_;
};

namespace {
const QByteArray header = QByteArray::fromStdString(cases::header);

QByteArray record(const QByteArray& primary, const QByteArray& secondary, const QByteArray& separation, char tenths = '2')
{
    return QByteArray::fromStdString(
        cases::record(primary.toStdString(), secondary.toStdString(), separation.toStdString(), tenths));
}

// A key of the shared cases as Qt's, with its modifiers.
std::pair<Qt::Key, Qt::KeyboardModifiers> qtKey(cases::Key key)
{
    switch (key) {
    case cases::Key::Tab: return {Qt::Key_Tab, Qt::NoModifier};
    case cases::Key::BackTab: return {Qt::Key_Backtab, Qt::ShiftModifier};
    case cases::Key::Left: return {Qt::Key_Left, Qt::NoModifier};
    case cases::Key::Up: return {Qt::Key_Up, Qt::NoModifier};
    case cases::Key::Right: return {Qt::Key_Right, Qt::NoModifier};
    case cases::Key::Down: return {Qt::Key_Down, Qt::NoModifier};
    case cases::Key::Return: return {Qt::Key_Return, Qt::NoModifier};
    case cases::Key::Enter: return {Qt::Key_Enter, Qt::KeypadModifier};
    case cases::Key::Space: return {Qt::Key_Space, Qt::NoModifier};
    case cases::Key::Escape: return {Qt::Key_Escape, Qt::NoModifier};
    }
    return {Qt::Key_unknown, Qt::NoModifier};
}

// The environment the real program runs in: `display` is "offscreen", "none", "unreachable" (an X
// display with no server there), "empty" (DISPLAY set to nothing) or "wayland" (a Wayland display
// named, with no compositor there), and a runtime folder of the user's own, without which Qt warns
// on stderr, is `runtime`.
QProcessEnvironment programEnvironment(const QTemporaryDir& runtime, const QString& display = QStringLiteral("offscreen"))
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(variable));
    if (display == QLatin1String("offscreen"))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    else if (display == QLatin1String("unreachable"))
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":97"));
    else if (display == QLatin1String("empty"))
        environment.insert(QStringLiteral("DISPLAY"), QString());
    else if (display == QLatin1String("wayland"))
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("pairfold-no-compositor"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    return environment;
}
}  // namespace

void WindowTest::init()
{
    // An error box that no test waits for would block the test until its timeout: it is closed at
    // once, and the test fails in cleanup() with its text.
    expectedBoxes_ = 0;
    unexpectedBoxes_.clear();
    auto* guard = new QTimer(this);
    guard->setInterval(20);
    connect(guard, &QTimer::timeout, this, [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || expectedBoxes_ > 0)
            return;
        unexpectedBoxes_ << box->text();
        box->button(QMessageBox::Ok)->click();
    });
    guard->start();

    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    previousFolder_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder_->path()));
    form_ = std::make_unique<TForm1>();
    form_->show();
    QApplication::setActiveWindow(form_.get());
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
}

void WindowTest::cleanup()
{
    qDeleteAll(findChildren<QTimer*>());  // a box that never came up leaves its watcher behind
    form_.reset();
    QDir::setCurrent(previousFolder_);
    folder_.reset();
    QVERIFY2(unexpectedBoxes_.isEmpty(), qPrintable("an error box no test expected: " + unexpectedBoxes_.join(" | ")));
}

void WindowTest::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWidget* target = QApplication::focusWidget();
    QVERIFY(target != nullptr);
    QTest::keyClick(target, key, modifiers);
}

QWidget* WindowTest::control(const QString& name) const
{
    return form_->findChild<QWidget*>(name);
}

void WindowTest::writeCatalogue(const QByteArray& records)
{
    QFile file(QStringLiteral("SAC_DSTARS.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(header + (records.isEmpty() ? record("5.1", "8.4", "12.5") : records));
}

void WindowTest::whenTheBoxAppears(std::function<void(QMessageBox*)> inspect)
{
    ++expectedBoxes_;
    auto* watcher = new QTimer(this);
    watcher->setInterval(5);
    connect(watcher, &QTimer::timeout, this, [this, watcher, inspect] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        --expectedBoxes_;
        watcher->stop();
        watcher->deleteLater();
        inspect(box);
        box->button(QMessageBox::Ok)->click();
    });
    watcher->start();
}

void WindowTest::controlsStartWithTheirDesignedDefaults_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    for (const cases::Place& place : cases::places) {
        const QString name = QString::fromUtf8(place.name);
        const QString kind = name.startsWith(QLatin1String("CheckBox")) ? "QCheckBox"
                             : name.startsWith(QLatin1String("Label"))  ? "QLabel"
                             : name.startsWith(QLatin1String("Edit"))   ? "QLineEdit"
                                                                        : "QPushButton";
        QTest::newRow(place.name) << name << kind << QRect(place.left, place.top, place.width, place.height)
                                  << QString::fromUtf8(place.text) << place.enabled;
    }
}

void WindowTest::controlsStartWithTheirDesignedDefaults()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(bool, enabled);

    if (form_->scale() != 1.0)
        QSKIP("the system font's text height is not 13 pixels: the layout is scaled");
    QWidget* w = control(name);
    QVERIFY(w != nullptr);
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), kind);
    QCOMPARE(w->isEnabled(), enabled);
    if (auto* label = qobject_cast<QLabel*>(w)) {
        // A label keeps its place and height, and is widened only when its caption needs more room.
        QCOMPARE(w->pos(), geometry.topLeft());
        QCOMPARE(w->height(), geometry.height());
        QVERIFY(w->width() >= geometry.width());
        QVERIFY(w->width() >= label->sizeHint().width());
        QVERIFY(w->geometry().right() < 40);  // never under the boxes
        QCOMPARE(label->text(), text);
        QCOMPARE(label->focusPolicy(), Qt::NoFocus);
    } else {
        QCOMPARE(w->geometry(), geometry);
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            QCOMPARE(edit->text(), text);
        else
            QCOMPARE(qobject_cast<QAbstractButton*>(w)->text(), text);
    }
    QCOMPARE(w->font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(w->font().pointSize(), 8);
}

void WindowTest::windowHasItsDesignedFrame()
{
    QCOMPARE(form_->windowTitle(), QString::fromUtf8(cases::caption));
    // The outer corner at 201, 167 in screen pixels: Qt's own pixels times the device ratio, within
    // a pixel where the ratio puts none of Qt's pixels exactly there.
    const qreal ratio = form_->screen()->devicePixelRatio();
    const QPointF corner = QPointF(form_->pos()) * ratio;
    QVERIFY2(qAbs(corner.x() - cases::cornerLeft) <= 1 && qAbs(corner.y() - cases::cornerTop) <= 1,
             qPrintable(QStringLiteral("corner %1, %2 at ratio %3").arg(corner.x()).arg(corner.y()).arg(ratio)));
    QCOMPARE(form_->minimumSize(), form_->maximumSize());
    // The client area follows the window font's text height, 13 in the design: the ratio is taken
    // from the font itself, not from the form.
    const int textHeight = QFontMetrics(form_->font()).height();
    const double expected = textHeight / 13.0;
    QVERIFY2(form_->size() == QSize(qRound(cases::clientWidth * expected), qRound(cases::clientHeight * expected)),
             qPrintable(QStringLiteral("%1 x %2 for a text height of %3").arg(form_->width()).arg(form_->height()).arg(textHeight)));
    const Qt::WindowFlags flags = form_->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    // No maximise button: the window managers of Linux offer none for a fixed border.
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(form_->backgroundRole(), QPalette::Button);
    QVERIFY(form_->autoFillBackground());
    QCOMPARE(QApplication::focusWidget(), control("Button1"));
    QVERIFY(!form_->CheckBox1->isChecked());
}

// The frame's test again in a process of its own, under a device ratio (QT_SCALE_FACTOR, which the
// offscreen platform honours) or a screen whose logical DPI gives the window font another text height.
void WindowTest::theFrameHoldsAtEveryScaleAndTextHeight_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("logicalDpi");  // the offscreen screen's, or 0 for the default screen
    QTest::newRow("ratio 1.5") << "QT_SCALE_FACTOR" << "1.5" << 0;
    QTest::newRow("ratio 1.75") << "QT_SCALE_FACTOR" << "1.75" << 0;
    QTest::newRow("ratio 2") << "QT_SCALE_FACTOR" << "2" << 0;
    QTest::newRow("a text height other than 13 (120 dpi)") << "" << "" << 120;
    QTest::newRow("a text height other than 13 (144 dpi)") << "" << "" << 144;
}

void WindowTest::theFrameHoldsAtEveryScaleAndTextHeight()
{
    QFETCH(QString, variable);
    QFETCH(QString, value);
    QFETCH(int, logicalDpi);
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QProcessEnvironment environment = programEnvironment(runtime);
    if (!variable.isEmpty())
        environment.insert(variable, value);
    if (logicalDpi > 0) {
        QFile screens(runtime.filePath(QStringLiteral("screens.json")));
        QVERIFY(screens.open(QIODevice::WriteOnly));
        screens.write(QStringLiteral(R"({"screens": [{"name": "s", "x": 0, "y": 0, "width": 1280, "height": 800, )"
                                     R"("logicalDpi": %1, "logicalBaseDpi": %1, "dpr": 1}]})")
                          .arg(logicalDpi)
                          .toUtf8());
        screens.close();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + screens.fileName());
    }
    QProcess test;
    test.setProcessEnvironment(environment);
    test.start(QCoreApplication::applicationFilePath(), {QStringLiteral("windowHasItsDesignedFrame")});
    QVERIFY(test.waitForFinished(60000));
    const QString output = QString::fromUtf8(test.readAllStandardOutput() + test.readAllStandardError());
    QVERIFY2(test.exitStatus() == QProcess::NormalExit && test.exitCode() == 0, qPrintable(output));
    QVERIFY2(output.contains(QLatin1String(" 0 failed")), qPrintable(output));
}

// Native Wayland, in a compositor of the test's own (weston, headless): maximised, the window lives
// on with its controls at the top left, and its frame (Qt's own decorations) shows the caption whole.
// The maximise runs in a child, the same test on the Wayland platform.
void WindowTest::onWaylandAMaximiseKeepsTheWindowAndItsPlaces()
{
    if (qEnvironmentVariableIsSet("PAIRFOLD_WAYLAND_CHILD")) {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
        const QPoint start = form_->Button1->pos();
        const QSize designed = form_->size();
        form_->windowHandle()->setWindowStates(Qt::WindowMaximized);  // as the frame's maximise button does
        QTest::qWait(1500);  // the compositor's configure, Qt's answer, and any protocol error
        QVERIFY(form_->isVisible());
        QCOMPARE(form_->Button1->pos(), start);
        std::printf("maximised: %d x %d\n", form_->width(), form_->height());
        QVERIFY2(form_->width() > designed.width() * 3, "the compositor never maximised the window");
        form_->windowHandle()->setWindowStates(Qt::WindowNoState);
        QTest::qWait(1000);
        QCOMPARE(form_->size(), designed);
        QCOMPARE(form_->minimumSize(), form_->maximumSize());
        return;
    }
    const QString weston = QStandardPaths::findExecutable(QStringLiteral("weston"));
    if (weston.isEmpty())
        QSKIP("no weston here (tools/setup-debian --x11 installs it)");
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = programEnvironment(runtime);
    QProcess compositor;
    compositor.setProcessEnvironment(environment);
    compositor.start(weston, {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=pairfold-test"),
                              QStringLiteral("--width=1024"), QStringLiteral("--height=768"), QStringLiteral("--idle-time=0")});
    QVERIFY(compositor.waitForStarted());
    const QString socket = runtime.filePath(QStringLiteral("pairfold-test"));
    for (int i = 0; i < 100 && !QFileInfo::exists(socket); ++i)
        QTest::qWait(50);
    QVERIFY2(QFileInfo::exists(socket), qPrintable(QString::fromUtf8(compositor.readAllStandardError())));
    QTest::qWait(1500);  // the compositor's shell starts after its socket
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("pairfold-test"));
    environment.insert(QStringLiteral("PAIRFOLD_WAYLAND_CHILD"), QStringLiteral("1"));
    // libwayland-client and Qt's Wayland plugin leave allocations behind at exit, which a sanitizer
    // build's leak check counts as the child's failure: the child's outcome is its test's alone.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    QProcess test;
    test.setProcessEnvironment(environment);
    test.start(QCoreApplication::applicationFilePath(), {QStringLiteral("onWaylandAMaximiseKeepsTheWindowAndItsPlaces")});
    QVERIFY(test.waitForFinished(60000));
    // Where an X display is named too (XWayland), the program takes X11, here a display with no
    // server: it says so and ends, rather than opening its window on the compositor.
    QProcess program;
    environment.remove(QStringLiteral("PAIRFOLD_WAYLAND_CHILD"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":97"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(PAIRFOLD_PROGRAM), {});
    const bool ended = program.waitForFinished(10000);
    if (!ended)
        program.kill();
    compositor.terminate();
    compositor.waitForFinished(5000);
    const QString output = QString::fromUtf8(test.readAllStandardOutput() + test.readAllStandardError());
    QVERIFY2(test.exitStatus() == QProcess::NormalExit && test.exitCode() == 0, qPrintable(output));
    QVERIFY2(output.contains(QLatin1String(" 0 failed")) && output.contains(QLatin1String("maximised:")), qPrintable(output));
    QVERIFY2(ended, "with DISPLAY and WAYLAND_DISPLAY both set the window opened on Wayland");
    QCOMPARE(program.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(program.readAllStandardError()),
             QStringLiteral("Pairfold: the display cannot be opened; pairfold-convert converts without one\n"));
}

// Maximised or full screen, the window takes the size it is given; back to normal, it has its
// designed size, fixed again, whether the restore comes after the window system's resize or before
// it (a maximise and a restore within a few milliseconds).
void WindowTest::theWindowGrowsMaximisedOrFullScreenAndIsFixedBack_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("resizedBetween");
    QTest::newRow("maximised, then restored") << int(Qt::WindowMaximized) << true;
    QTest::newRow("full screen, then restored") << int(Qt::WindowFullScreen) << true;
    QTest::newRow("maximised and restored at once") << int(Qt::WindowMaximized) << false;
    QTest::newRow("full screen and restored at once") << int(Qt::WindowFullScreen) << false;
}

void WindowTest::theWindowGrowsMaximisedOrFullScreenAndIsFixedBack()
{
    QFETCH(int, state);
    QFETCH(bool, resizedBetween);
    const QSize designed = form_->size();
    QWindow* window = form_->windowHandle();
    window->setWindowStates(Qt::WindowStates(state));  // as the frame's button or the window manager does
    if (resizedBetween) {
        QTRY_VERIFY2(form_->width() > designed.width() * 3, "the window system never grew the window");
        QVERIFY2(form_->maximumWidth() > form_->width(), "grown, the window is still fixed");
    }
    window->setWindowStates(Qt::WindowNoState);
    QTRY_COMPARE(form_->size(), designed);
    QTest::qWait(100);  // any late answer of the window system
    QCOMPARE(form_->size(), designed);
    QCOMPARE(form_->minimumSize(), designed);
    QCOMPARE(form_->maximumSize(), designed);
}

// A live switch to a dark scheme: the background follows it, as the label texts do, so that they stay
// readable (a background pinned to the light scheme's colour would leave light text on light).
void WindowTest::aColourSchemeChangeKeepsTheLabelsReadable()
{
    const QPalette before = QApplication::palette();
    const QPalette dark(QColor(40, 40, 48));  // a whole palette made from its button colour
    QVERIFY(dark.color(QPalette::WindowText).lightness() > 200);
    QApplication::setPalette(dark);
    QCoreApplication::processEvents();
    const QColor background = form_->palette().color(form_->backgroundRole());
    const QColor text = form_->Label1->palette().color(form_->Label1->foregroundRole());
    const QColor drawn = form_->grab().toImage().pixelColor(2, 2);
    QApplication::setPalette(before);
    QCOMPARE(background, dark.color(QPalette::Button));
    QVERIFY2(drawn.lightness() < 100, qPrintable(drawn.name()));
    QVERIFY2(qAbs(drawn.lightness() - text.lightness()) > 120, qPrintable(drawn.name() + " under " + text.name()));
}

void WindowTest::sortEnablesTheBoxesAndKeepsTheirTexts()
{
    QTest::mouseClick(form_->CheckBox1, Qt::LeftButton);
    QVERIFY(form_->CheckBox1->isChecked());
    for (QLineEdit* edit : {form_->Edit1, form_->Edit2, form_->Edit3})
        QVERIFY(edit->isEnabled());

    form_->Edit2->selectAll();
    QTest::keyClicks(form_->Edit2, "7.5");
    press(Qt::Key_Space);  // the focus is still on Sort after the click: Space unchecks it
    QCOMPARE(QApplication::focusWidget(), form_->CheckBox1);
    QVERIFY(!form_->CheckBox1->isChecked());
    for (QLineEdit* edit : {form_->Edit1, form_->Edit2, form_->Edit3})
        QVERIFY(!edit->isEnabled());
    QCOMPARE(form_->Edit1->text(), QStringLiteral("2.3"));
    QCOMPARE(form_->Edit2->text(), QStringLiteral("7.5"));
    QCOMPARE(form_->Edit3->text(), QStringLiteral("9"));

    // A disabled box takes no typing.
    QTest::keyClicks(form_->Edit3, "1");
    QCOMPARE(form_->Edit3->text(), QStringLiteral("9"));
}

void WindowTest::tabMovesInTabOrderSkippingDisabledBoxes_data()
{
    QTest::addColumn<bool>("sort");
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("visited");
    for (const cases::TabOrder& order : cases::tabOrders) {
        QStringList visited;
        for (const char* name : order.visited)
            if (name != nullptr)
                visited << QString::fromUtf8(name);
        QTest::newRow(order.row) << order.sort << int(order.key) << visited;
    }
}

void WindowTest::tabMovesInTabOrderSkippingDisabledBoxes()
{
    QFETCH(bool, sort);
    QFETCH(int, key);
    QFETCH(QStringList, visited);
    form_->CheckBox1->setChecked(sort);
    form_->Button1->setFocus();
    for (const QString& name : visited) {
        const auto [qt, modifiers] = qtKey(cases::Key(key));
        press(qt, modifiers);
        QCOMPARE(QApplication::focusWidget()->objectName(), name);
    }
}

void WindowTest::tabIntoABoxSelectsItsText()
{
    form_->CheckBox1->setChecked(true);
    form_->Edit1->setText(QStringLiteral("12.75"));
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form_->Edit1);
    QCOMPARE(form_->Edit1->selectedText(), QStringLiteral("12.75"));
    QTest::keyClicks(form_->Edit1, "3");  // typing replaces the selection
    QCOMPARE(form_->Edit1->text(), QStringLiteral("3"));
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    press(Qt::Key_Tab);
    QCOMPARE(form_->Edit1->selectedText(), QStringLiteral("3"));
}

void WindowTest::arrowsMoveTheFocusOnStartAndSort_data()
{
    QTest::addColumn<bool>("sort");
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("to");
    for (const cases::Arrow& arrow : cases::arrows)
        QTest::newRow(arrow.row) << arrow.sort << QString::fromUtf8(arrow.from) << int(qtKey(arrow.key).first)
                                 << QString::fromUtf8(arrow.to);
}

void WindowTest::arrowsMoveTheFocusOnStartAndSort()
{
    QFETCH(bool, sort);
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(QString, to);
    form_->CheckBox1->setChecked(sort);
    control(from)->setFocus();
    press(Qt::Key(key));
    QCOMPARE(QApplication::focusWidget()->objectName(), to);
    QCOMPARE(form_->CheckBox1->isChecked(), sort);  // an arrow does not toggle Sort
}

void WindowTest::keysOnStart_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("on");
    QTest::addColumn<int>("runs");
    for (const cases::KeyRun& run : cases::keyRuns)
        if (run.only == nullptr || QByteArray(run.only).startsWith("Qt:"))
                QTest::newRow(run.row) << int(run.key) << QString::fromUtf8(run.on) << run.runs;
}

void WindowTest::keysOnStart()
{
    QFETCH(int, key);
    QFETCH(QString, on);
    QFETCH(int, runs);
    // No catalogue here: every run fails at once with "File not found", which counts the runs.
    QSignalSpy failures(form_.get(), &TForm1::runFailed);
    form_->CheckBox1->setChecked(true);
    control(on)->setFocus();
    const auto [qt, modifiers] = qtKey(cases::Key(key));
    press(qt, modifiers);
    QCOMPARE(failures.count(), runs);
    if (runs == 1)
        QCOMPARE(failures.at(0).at(0).toString(), QStringLiteral("File not found."));
}

void WindowTest::enterRightAfterStartConverts()
{
    writeCatalogue();
    QSignalSpy failures(form_.get(), &TForm1::runFailed);
    press(Qt::Key_Return);
    QCOMPARE(failures.count(), 0);
    QFile result(QStringLiteral("Pairfold.sup"));
    QVERIFY(result.open(QIODevice::ReadOnly));
    QCOMPARE(result.readAll(), QByteArray(cases::defaultLine));
}

void WindowTest::startUsesTheTextsAsTyped()
{
    writeCatalogue(record("5.1", "8.4", "12.5") + record("9.4", "8.4", "12.5"));
    QTest::mouseClick(form_->CheckBox1, Qt::LeftButton);
    for (QLineEdit* edit : {form_->Edit1, form_->Edit2, form_->Edit3})
        edit->clear();
    QTest::keyClicks(form_->Edit1, " 1");
    QTest::keyClicks(form_->Edit2, "9.4");
    QTest::keyClicks(form_->Edit3, "8.4");
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QFile result(QStringLiteral("Pairfold_ 1s_9.4x8.4.sup"));
    QVERIFY(result.open(QIODevice::ReadOnly));
    QCOMPARE(result.readAll().count('\n'), 2);

    // A text left in a box that Sort then disabled is still read.
    QSignalSpy failures(form_.get(), &TForm1::runFailed);
    form_->Edit3->setText(QStringLiteral("9 m"));
    QTest::mouseClick(form_->CheckBox1, Qt::LeftButton);
    QVERIFY(!form_->Edit3->isEnabled());
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(failures.count(), 1);
    QCOMPARE(failures.at(0).at(0).toString(), QStringLiteral("'9 m' is not a valid floating point value."));
}

void WindowTest::failuresReachTheDisplayWithTheirFullStop_data()
{
    QTest::addColumn<QString>("separation");
    QTest::addColumn<QByteArray>("records");
    QTest::addColumn<QString>("shown");
    for (const cases::Outcome& outcome : cases::outcomes)
        QTest::newRow(outcome.row) << QString::fromUtf8(outcome.separationLimit)
                                   << record(outcome.primary, outcome.secondary, outcome.separation, outcome.tenths)
                                   << QString::fromUtf8(outcome.shown);
}

void WindowTest::failuresReachTheDisplayWithTheirFullStop()
{
    QFETCH(QString, separation);
    QFETCH(QByteArray, records);
    QFETCH(QString, shown);
    writeCatalogue(records);
    QSignalSpy failures(form_.get(), &TForm1::runFailed);
    form_->Edit1->setText(separation);  // a disabled box: read all the same
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(failures.count(), 1);
    QCOMPARE(failures.at(0).at(0).toString(), shown);
}

// A long limit text (the shared cases: 300 letters without a blank among them): the box keeps to about
// half the screen's width, its text wrapped (breaking inside the quoted text where it has no blank),
// and it still reads as the message.
void WindowTest::aLongMessageWrapsWithinTheScreen_data()
{
    QTest::addColumn<QString>("limit");
    for (const cases::LongMessage& message : cases::longMessages)
        QTest::newRow(message.row) << QString::fromUtf8(message.piece).repeated(message.repeat);
}

void WindowTest::aLongMessageWrapsWithinTheScreen()
{
    QFETCH(QString, limit);
    connect(form_.get(), &TForm1::runFailed, &showFailureBox);
    QSize boxSize, labelSize;
    int lineHeight = 0;
    QString text;
    whenTheBoxAppears([&](QMessageBox* box) {
        boxSize = box->size();
        text = box->text();
        for (const QLabel* label : box->findChildren<QLabel*>()) {  // the one that shows the message
            if (label->isVisible() && QString(label->text()).remove(QChar(0x200B)) == text) {
                labelSize = label->size();
                lineHeight = QFontMetrics(label->font()).lineSpacing();
            }
        }
    });
    form_->CheckBox1->setChecked(true);
    form_->Edit1->setText(limit);
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(text, "'" + limit + "' is not a valid floating point value.");
    const int screenWidth = form_->screen()->availableGeometry().width();
    QVERIFY2(boxSize.width() <= screenWidth / 2 + 100, qPrintable(QStringLiteral("%1 of %2").arg(boxSize.width()).arg(screenWidth)));
    QVERIFY2(labelSize.height() >= 2 * lineHeight, qPrintable(QStringLiteral("label %1 high").arg(labelSize.height())));
}

// The wrapped message shows the very characters of the text: no break inside a character beyond
// the Basic Multilingual Plane (a surrogate pair), and markup shown as typed, never rendered.
void WindowTest::aLongMessageShowsItsCharactersAsTheyAre_data()
{
    QTest::addColumn<QString>("limit");
    QString stars;
    for (int i = 0; i < 40; ++i)
        stars += QString::fromUcs4(U"\U0001F31F");  // a glowing star, two UTF-16 units
    QTest::newRow("beyond the Basic Multilingual Plane") << stars;
    QTest::newRow("markup") << QStringLiteral("<b>bold</b><i>italicxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx</i>");
}

void WindowTest::aLongMessageShowsItsCharactersAsTheyAre()
{
    QFETCH(QString, limit);
    connect(form_.get(), &TForm1::runFailed, &showFailureBox);
    QString text, shown;
    Qt::TextFormat format = Qt::AutoText;
    whenTheBoxAppears([&](QMessageBox* box) {
        text = box->text();
        for (const QLabel* label : box->findChildren<QLabel*>()) {
            if (label->isVisible() && QString(label->text()).remove(QChar(0x200B)) == text) {
                shown = label->text();
                format = label->textFormat();
            }
        }
    });
    form_->CheckBox1->setChecked(true);
    form_->Edit1->setText(limit);
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(text, "'" + limit + "' is not a valid floating point value.");
    QVERIFY2(shown != text, "the long run was not made breakable");
    for (int i = 0; i < shown.size(); ++i) {
        if (shown.at(i).isHighSurrogate())
            QVERIFY2(i + 1 < shown.size() && shown.at(i + 1).isLowSurrogate(), qPrintable(QStringLiteral("a pair broken at %1").arg(i)));
    }
    QCOMPARE(format, Qt::PlainText);
}

// A message short enough for the box's own label shows its markup as typed too: the label that
// shows it reads it as plain text, never as rich text ("<b>x</b>" in bold).
void WindowTest::aShortMessageShowsItsMarkupAsTyped()
{
    connect(form_.get(), &TForm1::runFailed, &showFailureBox);
    const QString limit = QStringLiteral("<b>x</b>/a.txt");
    QString text;
    QStringList shown;
    whenTheBoxAppears([&](QMessageBox* box) {
        text = box->text();
        for (const QLabel* label : box->findChildren<QLabel*>()) {
            if (label->isVisible() && !label->text().isEmpty())
                shown << QStringLiteral("%1 (%2)").arg(label->text()).arg(label->textFormat() == Qt::PlainText ? "plain" : "not plain");
        }
    });
    form_->CheckBox1->setChecked(true);
    form_->Edit1->setText(limit);
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(text, "'" + limit + "' is not a valid floating point value.");
    QCOMPARE(shown, QStringList{text + " (plain)"});
}

// Through the accessibility layer a screen reader reads: each limit box has a name that says what it
// holds, and its label is linked to it; the window and the error box keep their roles.
void WindowTest::aScreenReaderNamesTheLimitBoxes()
{
    const struct {
        QLineEdit* edit;
        QLabel* label;
        const char* name;
    } boxes[] = {
        {form_->Edit1, form_->Label1, "Separation limit, arcseconds"},
        {form_->Edit2, form_->Label2, "Primary magnitude limit"},
        {form_->Edit3, form_->Label3, "Secondary magnitude limit"},
    };
    for (const auto& b : boxes) {
        QAccessibleInterface* edit = QAccessible::queryAccessibleInterface(b.edit);
        QVERIFY(edit != nullptr);
        QCOMPARE(edit->role(), QAccessible::EditableText);
        QCOMPARE(edit->text(QAccessible::Name), QString::fromUtf8(b.name));
        QCOMPARE(b.label->buddy(), b.edit);
        bool labelled = false;
        for (const auto& relation : edit->relations(QAccessible::Label))
            labelled = labelled || relation.first->object() == b.label;
        QVERIFY2(labelled, b.name);
    }
    QCOMPARE(QAccessible::queryAccessibleInterface(form_.get())->role(), QAccessible::Client);  // a top-level widget's
    connect(form_.get(), &TForm1::runFailed, &showFailureBox);
    QAccessible::Role boxRole = QAccessible::NoRole;
    whenTheBoxAppears([&](QMessageBox* box) { boxRole = QAccessible::queryAccessibleInterface(box)->role(); });
    form_->CheckBox1->setChecked(true);
    form_->Edit1->setText(QStringLiteral("x"));
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(boxRole, QAccessible::AlertMessage);
}

void WindowTest::theErrorBoxIsModalCriticalWithOneButton()
{
    connect(form_.get(), &TForm1::runFailed, &showFailureBox);
    struct Seen {
        bool shown = false;
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        int buttons = 0;
        Qt::WindowModality modality = Qt::NonModal;
    } seen;
    whenTheBoxAppears([&seen](QMessageBox* box) {
        seen = {true, box->windowTitle(), box->text(), box->icon(), int(box->buttons().size()), box->windowModality()};
    });
    form_->CheckBox1->setChecked(true);
    form_->Edit2->setText(QString());
    form_->Button1->setFocus();
    press(Qt::Key_Return);
    QVERIFY(seen.shown);
    // The application's name, which this test does not set: Qt takes it from the test program's file.
    QCOMPARE(seen.title, QStringLiteral("window_tests"));
    QCOMPARE(seen.text, QStringLiteral("'' is not a valid floating point value."));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.buttons, 1);
    QCOMPARE(seen.modality, Qt::ApplicationModal);

    // After OK the window is as it was, and the next Start runs afresh.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(form_->CheckBox1->isChecked());
    QCOMPARE(form_->Edit1->text(), QStringLiteral("2.3"));
    QCOMPARE(form_->Edit2->text(), QString());
    writeCatalogue();
    form_->Edit2->setText(QStringLiteral("9"));
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QVERIFY(QFile::exists(QStringLiteral("Pairfold_2.3s_9x9.sup")));
}

void WindowTest::theBoxQuotesTheWholeFieldAByteZeroIncluded_data()
{
    QTest::addColumn<QByteArray>("records");
    QTest::addColumn<QString>("shown");
    const QByteArray zero(1, '\0');
    const QString nul(QChar(u'\0'));
    QTest::newRow("the tenths digit") << record("5.1", "8.4", "12.5", '\0') << "'" + nul + "' is not a valid integer value.";
    QTest::newRow("primary magnitude") << record("u" + zero + "F.", "8.4", "12.5")
                                       << "'u" + nul + "F.' is not a valid floating point value.";
    QTest::newRow("secondary magnitude") << record("5.1", zero, "12.5")
                                         << "'" + nul + "' is not a valid floating point value.";
    QTest::newRow("separation") << record("5.1", "8.4", "x" + zero) << "'x" + nul + "' is not a valid floating point value.";
}

void WindowTest::theBoxQuotesTheWholeFieldAByteZeroIncluded()
{
    QFETCH(QByteArray, records);
    QFETCH(QString, shown);
    writeCatalogue(records);
    connect(form_.get(), &TForm1::runFailed, &showFailureBox);
    QString text;
    whenTheBoxAppears([&text](QMessageBox* box) { text = box->text(); });
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(text.size(), shown.size());
    QCOMPARE(text, shown);
}

// What main does: the title from the program file (here the test program's), the icon, and the
// window shown with its failures going to the error box.
void WindowTest::theProgramStartsWithItsTitleIconAndErrorBox()
{
    form_.reset();
    QApplication::setApplicationName(QStringLiteral("Someone else"));
    QApplication::setDesktopFileName(QStringLiteral("someone.else"));
    const std::unique_ptr<TForm1> program = startPairfold();
    QCOMPARE(QApplication::applicationName(), QStringLiteral("window_tests"));
    // The menu entry the window belongs to, which a Wayland compositor takes as the window's app_id
    // and a desktop as its icon and name: the installed .desktop file's name.
    QCOMPARE(QGuiApplication::desktopFileName() + QStringLiteral(".desktop"), QFileInfo(QStringLiteral(PAIRFOLD_DESKTOP_ENTRY)).fileName());
    QVERIFY(QFileInfo::exists(QStringLiteral(PAIRFOLD_DESKTOP_ENTRY)));
    QCOMPARE(QApplication::windowIcon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_RGB32),
             iconImage());
    QVERIFY(program->isVisible());
    QCOMPARE(program->windowTitle(), QStringLiteral("Pairfold"));
    QVERIFY(QTest::qWaitForWindowActive(program.get()));

    QString title;
    QString text;
    whenTheBoxAppears([&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
    });
    QTest::keyClick(program->Button1, Qt::Key_Return);  // no catalogue here
    QCOMPARE(title, QStringLiteral("window_tests"));
    QCOMPARE(text, QStringLiteral("File not found."));
}

void WindowTest::theProgramStartsOnAFolderOrACatalogue_data()
{
    QTest::addColumn<QString>("catalogue");  // where the catalogue is put
    QTest::addColumn<QString>("link");       // a symbolic link made to it (or to its folder), when not empty
    QTest::addColumn<bool>("linkToFolder");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("result");     // where Start must leave the result
    QTest::newRow("a folder") << "stars/SAC_DSTARS.txt" << "" << false << "stars" << "stars/Pairfold.sup";
    QTest::newRow("a catalogue of another name") << "Downloads/double-stars-4.0.txt" << "" << false
                                                 << "Downloads/double-stars-4.0.txt" << "Downloads/Pairfold.sup";
    QTest::newRow("a link to a catalogue works in the link's folder")
        << "Downloads/double-stars-4.0.txt" << "stars.txt" << false << "stars.txt" << "Pairfold.sup";
    QTest::newRow("a link to a folder works in that folder")
        << "stars/SAC_DSTARS.txt" << "starlink" << true << "starlink" << "stars/Pairfold.sup";
}

void WindowTest::theProgramStartsOnAFolderOrACatalogue()
{
    QFETCH(QString, catalogue);
    QFETCH(QString, link);
    QFETCH(bool, linkToFolder);
    QFETCH(QString, argument);
    QFETCH(QString, result);
    form_.reset();
    const QString top = QDir::currentPath();
    QVERIFY(QDir().mkpath(QFileInfo(catalogue).path()));
    QFile file(top + QLatin1Char('/') + catalogue);  // the program changes the current folder
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(header + record("5.1", "8.4", "12.5"));
    file.close();
    if (!link.isEmpty())
        QVERIFY(QFile::link(linkToFolder ? QFileInfo(catalogue).absolutePath() : QFileInfo(catalogue).absoluteFilePath(), link));

    const std::unique_ptr<TForm1> program = startPairfold({argument.toStdString()});
    QVERIFY(program != nullptr);
    // Nothing is read at start: the catalogue as it is when Start is pressed is the one converted.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(header + record("6.1", "8.4", "12.5"));
    file.close();
    QSignalSpy failures(program.get(), &TForm1::runFailed);
    QTest::mouseClick(program->Button1, Qt::LeftButton);
    QCOMPARE(failures.count(), 0);
    QFile written(top + QLatin1Char('/') + result);
    QVERIFY2(written.open(QIODevice::ReadOnly), qPrintable(written.fileName()));
    QCOMPARE(written.readAll(), QByteArray("05,35.2,0,-05,23,0,61,PFD1/,Double/_12.5\"_mag_6.1x8.4_PA_,-98\r\n"));
}

void WindowTest::aPathThatIsNotThereIsShownAndNoWindowOpens()
{
    form_.reset();
    QString text;
    whenTheBoxAppears([&](QMessageBox* box) { text = box->text(); });
    QVERIFY(startPairfold({"nowhere/SAC_DSTARS.txt"}) == nullptr);
    QCOMPARE(text, QStringLiteral("nowhere/SAC_DSTARS.txt: File not found."));
    QCOMPARE(QDir::currentPath(), folder_->path());
}

// A folder whose name is Latin-1 (é as the one byte 0xE9): the window works there; a box that shows
// such a path shows U+FFFD for the byte.
void WindowTest::aPathIsTakenAsBytesNotAsUtf8()
{
    form_.reset();
    const std::string folder = "lat\xe9in";
    QVERIFY(::mkdir(folder.c_str(), 0755) == 0);
    const std::string catalogue = folder + "/SAC_DSTARS.txt";
    const QByteArray bytes = header + record("5.1", "8.4", "12.5");
    FILE* out = std::fopen(catalogue.c_str(), "wb");
    QVERIFY(out != nullptr);
    QCOMPARE(std::fwrite(bytes.data(), 1, std::size_t(bytes.size()), out), std::size_t(bytes.size()));
    std::fclose(out);
    const QString top = QDir::currentPath();
    {
        const std::unique_ptr<TForm1> program = startPairfold({folder});
        QVERIFY(program != nullptr);
        QSignalSpy failures(program.get(), &TForm1::runFailed);
        QTest::mouseClick(program->Button1, Qt::LeftButton);
        QCOMPARE(failures.count(), 0);
    }
    QVERIFY(QDir::setCurrent(top));
    struct stat st {};
    QVERIFY(::stat((folder + "/Pairfold.sup").c_str(), &st) == 0);

    QString text;
    whenTheBoxAppears([&](QMessageBox* box) { text = box->text(); });
    QVERIFY(startPairfold({"lat\xe9in/none\xe9.txt"}) == nullptr);
    QCOMPARE(text, QString::fromUtf8("lat\uFFFDin/none\uFFFD.txt: File not found."));
}

// The real program: its path argument reaches the file system byte for byte (the line on stderr
// echoes it as it is) rather than through a decoding that loses the bytes that are not UTF-8.
void WindowTest::theProgramTakesItsPathFromArgvAsBytes()
{
    QProcess program;
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    program.setProcessEnvironment(programEnvironment(runtime));
    // The box that follows the line waits for OK: the test reads the line and ends the program.
    program.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$(printf 'lat\\351in/x')\""),
                                               QStringLiteral(PAIRFOLD_PROGRAM)});
    QVERIFY(program.waitForStarted(30000));
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT((err += program.readAllStandardError()).contains('\n'), 10000);
    program.kill();
    program.waitForFinished(10000);
    QCOMPARE(err.left(err.indexOf('\n') + 1), QByteArray("Pairfold: lat\xe9in/x: File not found.\n"));
}

// Root enters any folder: as root the test gives up root in a child, which does the work in-process
// (offscreen, nothing to share with a display) and says by its exit status what it saw.
void WindowTest::aFolderThatCannotBeEnteredIsShownAndNoWindowOpens()
{
    form_.reset();
    QTemporaryDir top(QDir::tempPath() + QStringLiteral("/pairfold-locked-XXXXXX"));
    QVERIFY(top.isValid());
    QVERIFY(QFile::setPermissions(top.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                  QFileDevice::ExeOther | QFileDevice::ExeGroup));
    const QString locked = top.path() + QStringLiteral("/locked");
    QVERIFY(QDir().mkdir(locked));
    QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ReadOther));  // no search permission
    std::string why;
    const int status = pairfold::test::run_unprivileged(
        [&] {
            QString text;
            whenTheBoxAppears([&](QMessageBox* box) { text = box->text(); });
            const bool refused = startPairfold({locked.toStdString()}) == nullptr;
            const bool stayed = QDir::currentPath() == folder_->path();
            if (refused && stayed && text == locked + QStringLiteral(": File access denied."))
                return 0;
            std::fprintf(stderr, "refused %d, stayed %d, box: %s\n", refused, stayed, qPrintable(text));
            return 1;
        },
        {}, why);
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (status < 0)
        QSKIP(why.c_str());
    QCOMPARE(status, 0);
}

// The real program, offscreen: main's own wiring of the options and the paths.
void WindowTest::theProgramAnswersOnTheTerminal_data()
{
    QTest::addColumn<QString>("display");  // "offscreen", "none" or "unreachable" (an X display with no server)
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");  // what standard output starts with
    QTest::addColumn<QString>("err");  // what standard error starts with; the whole of it for a display's line
    const QString usage = QStringLiteral("Usage: Pairfold [options] [FOLDER | CATALOGUE]\n");
    const QString noDisplay = QStringLiteral("Pairfold: no display to open the window on; pairfold-convert converts without one\n");
    const QString unreachable = QStringLiteral("Pairfold: the display cannot be opened; pairfold-convert converts without one\n");
    QTest::newRow("--version") << "offscreen" << QStringList{"--version"} << 0 << "Pairfold " PAIRFOLD_VERSION "\n" << "";
    QTest::newRow("--help") << "offscreen" << QStringList{"--help"} << 0 << usage << "";
    QTest::newRow("two paths") << "offscreen" << QStringList{"one", "two"} << 2 << "" << "Pairfold: one folder or catalogue at most\n";
    QTest::newRow("an unknown option") << "offscreen" << QStringList{"--bogus"} << 2 << "" << "Pairfold: unknown option '--bogus'\n";
    QTest::newRow("--version without a display") << "none" << QStringList{"--version"} << 0 << "Pairfold " PAIRFOLD_VERSION "\n" << "";
    QTest::newRow("--help without a display") << "none" << QStringList{"-h"} << 0 << usage << "";
    QTest::newRow("no display") << "none" << QStringList{} << 1 << "" << noDisplay;
    // Bad usage is bad usage with or without a display, as on the command line.
    QTest::newRow("an unknown option without a display") << "none" << QStringList{"--bogus"} << 2 << ""
                                                         << "Pairfold: unknown option '--bogus'\n";
    QTest::newRow("two paths without a display") << "none" << QStringList{"one", "two"} << 2 << ""
                                                 << "Pairfold: one folder or catalogue at most\n";
    QTest::newRow("no display, a path not there") << "none" << QStringList{"nowhere"} << 1 << "" << noDisplay;
    QTest::newRow("a display that cannot be reached") << "unreachable" << QStringList{} << 1 << "" << unreachable;
    QTest::newRow("DISPLAY set to nothing is no display") << "empty" << QStringList{} << 1 << "" << noDisplay;
    QTest::newRow("a Wayland display counts as one") << "wayland" << QStringList{} << 1 << "" << unreachable;
}

// "--" ends the options: what follows is a path, whatever it looks like (here folders named so), and
// the window opens there.
void WindowTest::theProgramTakesPathsAfterTheOptionsEnd_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("a name like an option") << "-x";
    QTest::newRow("a name like --version") << "--version";
    QTest::newRow("a name like --help") << "--help";
}

void WindowTest::theProgramTakesPathsAfterTheOptionsEnd()
{
    QFETCH(QString, folder);
    QVERIFY(QDir().mkdir(folder));
    QProcess program;
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    program.setProcessEnvironment(programEnvironment(runtime));
    program.start(QStringLiteral(PAIRFOLD_PROGRAM), {QStringLiteral("--"), folder});
    QVERIFY(program.waitForStarted(30000));
    QVERIFY2(!program.waitForFinished(1500), qPrintable(QStringLiteral("ended with %1: %2%3")
                                                             .arg(program.exitCode())
                                                             .arg(QString::fromUtf8(program.readAllStandardOutput()))
                                                             .arg(QString::fromUtf8(program.readAllStandardError()))));
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
    program.kill();
    program.waitForFinished(10000);
}

// An answer on the terminal that cannot be written (standard output a full disk) is a failure.
void WindowTest::anAnswerThatCannotBeWrittenIsAFailure_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("--help") << "--help";
    QTest::newRow("--version") << "--version";
}

void WindowTest::anAnswerThatCannotBeWrittenIsAFailure()
{
    QFETCH(QString, option);
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full");
    QProcess program;
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    program.setProcessEnvironment(programEnvironment(runtime));
    program.setStandardOutputFile(QStringLiteral("/dev/full"));
    program.start(QStringLiteral(PAIRFOLD_PROGRAM), {option});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
}

// The real program started on a path that is not there shows the error box and, once its OK is
// pressed, ends with 1. Its screen is Qt's VNC platform, the one that takes keys from another
// process: the test speaks the protocol's few messages itself and presses Return on the box.
void WindowTest::aPathThatIsNotThereEndsTheProgramWithOne()
{
    quint16 port = 0;
    {
        QTcpServer probe;  // a free port, given back at once
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    QProcess program;
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QProcessEnvironment environment = programEnvironment(runtime);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("vnc:port=%1").arg(port));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(PAIRFOLD_PROGRAM), {QStringLiteral("nowhere")});
    QVERIFY(program.waitForStarted(30000));

    QTcpSocket screen;
    for (int i = 0; i < 100 && screen.state() != QAbstractSocket::ConnectedState; ++i) {
        screen.connectToHost(QHostAddress::LocalHost, port);
        if (!screen.waitForConnected(100))
            screen.abort(), QTest::qWait(100);
    }
    QVERIFY2(screen.state() == QAbstractSocket::ConnectedState, "no VNC screen");
    const auto take = [&](qint64 n) {
        QByteArray got;
        while (got.size() < n && (screen.bytesAvailable() > 0 || screen.waitForReadyRead(5000)))
            got += screen.read(n - got.size());
        return got;
    };
    QVERIFY(take(12).startsWith("RFB "));           // the server's version
    screen.write("RFB 003.003\n");                   // the client's: security then comes as a number
    QCOMPARE(take(4), QByteArray("\0\0\0\1", 4));   // none
    screen.write(QByteArray(1, '\1'));               // ClientInit: shared
    const QByteArray init = take(24);                // ServerInit: size, pixel format, name length
    QCOMPARE(init.size(), 24);
    take(qFromBigEndian<quint32>(init.constData() + 20));
    // Return, down and up, until the box has taken it and the program has ended.
    const QByteArray returnDown("\x04\x01\0\0\0\0\xff\x0d", 8);
    const QByteArray returnUp("\x04\x00\0\0\0\0\xff\x0d", 8);
    for (int i = 0; i < 40 && program.state() != QProcess::NotRunning; ++i) {
        QTest::qWait(250);
        screen.write(returnDown + returnUp);
        screen.flush();
        program.waitForFinished(50);
    }
    QVERIFY2(program.state() == QProcess::NotRunning || program.waitForFinished(5000), "the box did not close");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    const QByteArray err = program.readAllStandardError();
    QVERIFY2(err.startsWith("Pairfold: nowhere: File not found.\n") || err.contains("\nPairfold: nowhere: File not found.\n"),
             err.constData());
}

// Qt's messages keep reaching standard error once the program has started: those of the platform
// that start-up held back come out, and so does one logged once the window is up (with the category
// shown, which the held ones lose).
void WindowTest::qtsMessagesAfterStartUpReachStandardError()
{
    QProcess program;
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QProcessEnvironment environment = programEnvironment(runtime);
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.qpa.*=true"));
    environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("[%{category}] %{message}"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(PAIRFOLD_PROGRAM), {folder_->path()});
    QVERIFY(program.waitForStarted(30000));
    QByteArray err;
    for (int i = 0; i < 100 && !err.contains("\n[qt.qpa."); ++i) {
        program.waitForReadyRead(100);
        err += program.readAllStandardError();
    }
    program.kill();
    program.waitForFinished(10000);
    QVERIFY2(err.contains("Successfully loaded Qt platform plugin"), err.constData());
    QVERIFY2(err.contains("\n[qt.qpa."), err.constData());
}

void WindowTest::theProgramAnswersOnTheTerminal()
{
    QFETCH(QString, display);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcess program;
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    program.setProcessEnvironment(programEnvironment(runtime, display));
    program.start(QStringLiteral(PAIRFOLD_PROGRAM), arguments);
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);
    const QString stdoutText = QString::fromUtf8(program.readAllStandardOutput());
    const QString stderrText = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(out.isEmpty() ? stdoutText.isEmpty() : stdoutText.startsWith(out), qPrintable(stdoutText));
    QVERIFY2(err.isEmpty() ? stderrText.isEmpty() : stderrText.startsWith(err), qPrintable(stderrText));
    if (display != QLatin1String("offscreen") && status == 1)
        QCOMPARE(stderrText, err);  // that one line and nothing of Qt's
}

namespace {
// A signal mask line of /proc/PID/status ("SigIgn:", "SigCgt:") as a number; 0 when it is not there.
quint64 signalMask(qint64 pid, const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().toULongLong(nullptr, 16);
    }
    return 0;
}
constexpr quint64 bitOf(int signal) { return quint64{1} << (signal - 1); }
}  // namespace

// Past a file-size limit a write must fail with EFBIG rather than kill the window program, so it
// ignores SIGXFSZ; and it leaves SIGINT, SIGTERM and SIGHUP to their default actions (only the
// command line stops a run at them).
void WindowTest::theProgramIgnoresTheFileSizeSignalAndCatchesNoStopSignal()
{
    QProcess program;
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    program.setProcessEnvironment(programEnvironment(runtime));
    program.start(QStringLiteral(PAIRFOLD_PROGRAM), {folder_->path()});
    QVERIFY(program.waitForStarted(30000));
    const qint64 pid = program.processId();
    QTRY_VERIFY_WITH_TIMEOUT((signalMask(pid, "SigIgn:") & bitOf(SIGXFSZ)) != 0, 10000);
    QTest::qWait(500);  // the application and its window are made meanwhile
    QCOMPARE(program.state(), QProcess::Running);
    QCOMPARE(signalMask(pid, "SigCgt:") & (bitOf(SIGINT) | bitOf(SIGTERM) | bitOf(SIGHUP)), quint64{0});
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
}

void WindowTest::titleFromTheProgramFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("title");
    QTest::newRow("the program") << "/usr/bin/Pairfold" << "Pairfold";
    QTest::newRow("several full stops") << "MyTool.Stars.exe" << "Mytool";
    QTest::newRow("all capitals") << "/opt/PAIRFOLD" << "Pairfold";
    QTest::newRow("first character kept small") << "pairFold" << "pairfold";
    QTest::newRow("dots in the folder do not count") << "/home/a.b/Tool" << "Tool";
    QTest::newRow("non-ASCII") << QString::fromUtf8("/x/\xc3\x89TOILE.bin") << QString::fromUtf8("\xc3\x89toile");
    QTest::newRow("starts with a full stop") << "/x/.hidden" << "";
    QTest::newRow("one character") << "Q" << "Q";
    QTest::newRow("at most 255 characters") << QString(300, QLatin1Char('A')) << "A" + QString(254, QLatin1Char('a'));
}

void WindowTest::titleFromTheProgramFile()
{
    QFETCH(QString, file);
    QFETCH(QString, title);
    QCOMPARE(applicationTitleFrom(file), title);
}

void WindowTest::iconIsTheDesignedPicture()
{
    const QImage image = iconImage();
    QCOMPARE(image.size(), QSize(16, 16));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            QCOMPARE(qAlpha(image.pixel(x, y)), 255);
    QCOMPARE(image.pixelColor(0, 0), QColor(Qt::black));
    QCOMPARE(image.pixelColor(15, 0), QColor(Qt::black));
    QCOMPARE(image.pixelColor(0, 15), QColor(Qt::black));
    QCOMPARE(image.pixelColor(6, 6), QColor(255, 255, 0));    // the large yellow disc, upper left
    QCOMPARE(image.pixelColor(12, 12), QColor(255, 0, 0));    // the small red disc, lower right
    QCOMPARE(image.pixelColor(13, 3), QColor(Qt::black));
    QCOMPARE(image.pixelColor(3, 13), QColor(Qt::black));
    // Pixel for pixel the designed picture, its discs' edges smoothed as drawn with antialiasing.
    QCOMPARE(image, QImage(QStringLiteral(PAIRFOLD_TEST_DATA "/icon-16.png")).convertToFormat(QImage::Format_RGB32));

    // The same drawing at the larger sizes, each offered as a picture of its own.
    const QIcon icon = applicationIcon();
    for (const int size : iconSizes) {
        const QImage larger = iconImage(size);
        QCOMPARE(larger.size(), QSize(size, size));
        const int unit = size / 16;
        QCOMPARE(larger.pixelColor(6 * unit + unit / 2, 6 * unit + unit / 2), QColor(255, 255, 0));
        QCOMPARE(larger.pixelColor(12 * unit + unit / 2, 12 * unit + unit / 2), QColor(255, 0, 0));
        QCOMPARE(larger.pixelColor(13 * unit, 3 * unit), QColor(Qt::black));
        QCOMPARE(icon.pixmap(QSize(size, size), 1.0).toImage().convertToFormat(QImage::Format_RGB32), larger);
    }
    // The sizes title bars, docks and menus take, as the package installs them.
    const QList<QSize> sizes = {{16, 16}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}};
    QCOMPARE(icon.availableSizes(), sizes);
}

QTEST_MAIN(WindowTest)
#include "tst_window.moc"

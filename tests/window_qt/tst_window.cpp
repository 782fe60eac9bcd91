// The window driven as a user drives it: defaults and geometry, maximised and full screen, Sort, the
// keyboard, Start, the error box and what a screen reader reads.
#include "fixture.h"

using namespace windowtest;

class WindowTest : public FormFixture {
    Q_OBJECT

private slots:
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
};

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
        // Held at its size, not fixed by its limits: a compositor's maximise must find the window free
        // to take the size it configures (wayland-input-test tries that with real input).
        QCOMPARE(form_->minimumSize(), designed);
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
    QTest::addColumn<bool>("betweenNames");
    for (const cases::LongMessage& message : cases::longMessages)
        QTest::newRow(message.row) << QString::fromUtf8(message.piece).repeated(message.repeat) << message.between_names;
}

void WindowTest::aLongMessageWrapsWithinTheScreen()
{
    QFETCH(QString, limit);
    QFETCH(bool, betweenNames);
    connect(form_.get(), &TForm1::runFailed, &showFailureBox);
    QSize boxSize;
    QStringList lines;
    QFont font;
    QString text, accessible;
    whenTheBoxAppears([&](QMessageBox* box) {
        boxSize = box->size();
        text = box->text();
        for (const QLabel* label : box->findChildren<QLabel*>()) {  // the one that shows the message
            if (label->isVisible() && label->accessibleName() == text) {
                lines = label->text().split(QLatin1Char('\n'));
                font = label->font();
                accessible = QAccessible::queryAccessibleInterface(const_cast<QLabel*>(label))->text(QAccessible::Name);
            }
        }
    });
    form_->CheckBox1->setChecked(true);
    form_->Edit1->setText(limit);
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(text, "'" + limit + "' is not a valid floating point value.");
    QCOMPARE(accessible, text);  // a screen reader reads the message as it stands, with no marks in it
    const int screenWidth = form_->screen()->availableGeometry().width();
    QVERIFY2(boxSize.width() <= screenWidth / 2 + 100, qPrintable(QStringLiteral("%1 of %2").arg(boxSize.width()).arg(screenWidth)));
    QVERIFY2(lines.size() >= 2, qPrintable(lines.join(QLatin1String(" | "))));
    for (const QString& line : lines)
        QVERIFY2(QFontMetrics(font).horizontalAdvance(line) <= screenWidth / 2, qPrintable(line));
    QString compact = text, seen = lines.join(QString());
    QCOMPARE(seen.remove(QLatin1Char(' ')), compact.remove(QLatin1Char(' ')));
    std::vector<std::u16string> shown;
    for (const QString& line : lines)
        shown.push_back(line.toStdU16String());
    if (betweenNames)
        QVERIFY2(cases::brokeBetweenNames(text.toStdU16String(), shown), qPrintable(lines.join(QLatin1String(" | "))));
}

// The wrapped message shows the very characters of the text: no break inside a character beyond
// the Basic Multilingual Plane (a surrogate pair), and markup shown as typed, never rendered.
void WindowTest::aLongMessageShowsItsCharactersAsTheyAre_data()
{
    QTest::addColumn<QString>("limit");
    QString stars;
    for (int i = 0; i < 160; ++i)  // so many that the run alone is wider than half a screen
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
            if (label->isVisible() && label->accessibleName() == text) {
                shown = label->text();
                format = label->textFormat();
            }
        }
    });
    form_->CheckBox1->setChecked(true);
    form_->Edit1->setText(limit);
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(text, "'" + limit + "' is not a valid floating point value.");
    QVERIFY2(shown.contains(QLatin1Char('\n')), "the long run was not broken");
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
    QCOMPARE(QAccessible::queryAccessibleInterface(form_.get())->role(), QAccessible::Window);  // a frame, to AT-SPI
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

QTEST_MAIN(WindowTest)
#include "tst_window.moc"

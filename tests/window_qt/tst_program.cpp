// The Pairfold program as it starts: its title, icon and error box, a folder or catalogue to start
// on, paths as bytes, its answers on a terminal and their failures, its signals and Qt's messages,
// and a path that is not there.
#include "fixture.h"

using namespace windowtest;

class ProgramTest : public FormFixture {
    Q_OBJECT

private slots:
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
};

// What main does: the title from the program file (here the test program's), the icon, and the
// window shown with its failures going to the error box.
void ProgramTest::theProgramStartsWithItsTitleIconAndErrorBox()
{
    form_.reset();
    QApplication::setApplicationName(QStringLiteral("Someone else"));
    QApplication::setDesktopFileName(QStringLiteral("someone.else"));
    const std::unique_ptr<TForm1> program = startPairfold();
    QCOMPARE(QApplication::applicationName(), QStringLiteral("program_tests"));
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
    QCOMPARE(title, QStringLiteral("program_tests"));
    QCOMPARE(text, QStringLiteral("File not found."));
}

void ProgramTest::theProgramStartsOnAFolderOrACatalogue_data()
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

void ProgramTest::theProgramStartsOnAFolderOrACatalogue()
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

void ProgramTest::aPathThatIsNotThereIsShownAndNoWindowOpens()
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
void ProgramTest::aPathIsTakenAsBytesNotAsUtf8()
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
void ProgramTest::theProgramTakesItsPathFromArgvAsBytes()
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
void ProgramTest::aFolderThatCannotBeEnteredIsShownAndNoWindowOpens()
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
void ProgramTest::theProgramAnswersOnTheTerminal_data()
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
void ProgramTest::theProgramTakesPathsAfterTheOptionsEnd_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("a name like an option") << "-x";
    QTest::newRow("a name like --version") << "--version";
    QTest::newRow("a name like --help") << "--help";
}

void ProgramTest::theProgramTakesPathsAfterTheOptionsEnd()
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
void ProgramTest::anAnswerThatCannotBeWrittenIsAFailure_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("--help") << "--help";
    QTest::newRow("--version") << "--version";
}

void ProgramTest::anAnswerThatCannotBeWrittenIsAFailure()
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
void ProgramTest::aPathThatIsNotThereEndsTheProgramWithOne()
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
void ProgramTest::qtsMessagesAfterStartUpReachStandardError()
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

void ProgramTest::theProgramAnswersOnTheTerminal()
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
void ProgramTest::theProgramIgnoresTheFileSizeSignalAndCatchesNoStopSignal()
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

void ProgramTest::titleFromTheProgramFile_data()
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

void ProgramTest::titleFromTheProgramFile()
{
    QFETCH(QString, file);
    QFETCH(QString, title);
    QCOMPARE(applicationTitleFrom(file), title);
}

void ProgramTest::iconIsTheDesignedPicture()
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

QTEST_MAIN(ProgramTest)
#include "tst_program.moc"

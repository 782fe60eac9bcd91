// What the tests of the Qt window and of the Pairfold program share: each test gets a fresh window
// in a fresh folder, keys pressed as the keyboard would, a catalogue written there, and an error box
// looked at once it is up (one that no test waits for fails the test); the shared cases' records
// and keys, and the environment the real program runs in.
#pragma once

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

namespace windowtest {
inline const QByteArray header = QByteArray::fromStdString(cases::header);

inline QByteArray record(const QByteArray& primary, const QByteArray& secondary, const QByteArray& separation, char tenths = '2')
{
    return QByteArray::fromStdString(
        cases::record(primary.toStdString(), secondary.toStdString(), separation.toStdString(), tenths));
}

// A key of the shared cases as Qt's, with its modifiers.
inline std::pair<Qt::Key, Qt::KeyboardModifiers> qtKey(cases::Key key)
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
inline QProcessEnvironment programEnvironment(const QTemporaryDir& runtime, const QString& display = QStringLiteral("offscreen"))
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
}  // namespace windowtest

class FormFixture : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

protected:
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

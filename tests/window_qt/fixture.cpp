/*
 * Gives each test a window in a temporary folder made the current one, and takes both down
 * afterwards. Two kinds of timer poll for a modal message box: the guard from init() records and
 * closes it while expectedBoxes_ is zero, and a watcher from whenTheBoxAppears() handles it
 * otherwise. The recorded texts are checked in cleanup().
 */
#include "fixture.h"

using namespace windowtest;

void FormFixture::init()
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
    // From here on relative file names, such as the one in writeCatalogue(), resolve in the fresh
    // folder.
    QVERIFY(QDir::setCurrent(folder_->path()));
    form_ = std::make_unique<TForm1>();
    form_->show();
    QApplication::setActiveWindow(form_.get());
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
}

void FormFixture::cleanup()
{
    qDeleteAll(findChildren<QTimer*>());  // a box that never came up leaves its watcher behind
    form_.reset();
    // Leave the folder before its removal.
    QDir::setCurrent(previousFolder_);
    folder_.reset();
    // Comes last because a failing QVERIFY2 returns at once and would skip the teardown.
    QVERIFY2(unexpectedBoxes_.isEmpty(), qPrintable("an error box no test expected: " + unexpectedBoxes_.join(" | ")));
}

void FormFixture::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWidget* target = QApplication::focusWidget();
    QVERIFY(target != nullptr);
    QTest::keyClick(target, key, modifiers);
}

QWidget* FormFixture::control(const QString& name) const
{
    // Null if no descendant has that object name.
    return form_->findChild<QWidget*>(name);
}

void FormFixture::writeCatalogue(const QByteArray& records)
{
    QFile file(QStringLiteral("SAC_DSTARS.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Empty records yield the header plus one default record, not a bare header.
    file.write(header + (records.isEmpty() ? record("5.1", "8.4", "12.5") : records));
}

void FormFixture::whenTheBoxAppears(std::function<void(QMessageBox*)> inspect)
{
    // Counted before the box is up, or the guard would close it first.
    ++expectedBoxes_;
    auto* watcher = new QTimer(this);
    watcher->setInterval(5);
    connect(watcher, &QTimer::timeout, this, [this, watcher, inspect] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        --expectedBoxes_;
        // Stopped before inspect, which could otherwise be re-entered if it runs the event loop.
        watcher->stop();
        watcher->deleteLater();
        inspect(box);
        box->button(QMessageBox::Ok)->click();
    });
    watcher->start();
}

#include "Unit1.h"

#include "run.h"

#include <QAccessibleWidget>
#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <QtMath>

using pairfold::form::Id;
using pairfold::form::Kind;

namespace {
// The title bar's buttons. The border is fixed, and the window managers of Linux (openbox, GNOME's,
// KDE's) offer no maximise for a window they may not resize: a maximise button would be drawn there
// and do nothing, so none is asked for.
constexpr Qt::WindowFlags titleBar = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                     Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

QString fromUtf8(const char* text) { return QString::fromUtf8(text); }

// To a screen reader the window is a frame, a top-level window of its own: Qt gives a top-level
// widget that is neither a main window nor a dialog the role of a client area, which AT-SPI calls a
// filler, and a screen reader then does not treat it as a window.
QAccessibleInterface* frameForTheForm(const QString& className, QObject* object)
{
    if (className == QLatin1String("TForm1") && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}
}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent, titleBar)
{
    static const bool frameRole = (QAccessible::installFactory(frameForTheForm), true);
    (void)frameRole;
    catalogue_ = pairfold::catalogue_name;
    // Look: button-face background, the window font, and the layout scaled to that font's text height.
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    setFont(QFont(fromUtf8(pairfold::form::font_face), pairfold::form::font_points));
    scale_ = pairfold::form::scale_for(QFontMetrics(font()).height());

    // The controls of the form's table, made in its order, which is the tab order.
    QWidget* made[pairfold::form::controls.size()] = {};
    for (const pairfold::form::Control& control : pairfold::form::controls) {
        const QString text = fromUtf8(control.text);
        QWidget*& widget = made[static_cast<std::size_t>(control.id)];
        switch (control.kind) {
        case Kind::Button: widget = new QPushButton(text, this); break;
        case Kind::Edit: widget = new QLineEdit(text, this); break;
        case Kind::CheckBox: widget = new QCheckBox(text, this); break;
        case Kind::Label: widget = new QLabel(text, this); break;
        }
        widget->setObjectName(fromUtf8(control.name));
        if (control.accessible_name != nullptr)
            widget->setAccessibleName(fromUtf8(control.accessible_name));
        widget->setGeometry(pairfold::form::scaled(control.left, scale_), pairfold::form::scaled(control.top, scale_),
                            pairfold::form::scaled(control.width, scale_), pairfold::form::scaled(control.height, scale_));
        if (control.kind == Kind::Label) {
            auto* label = static_cast<QLabel*>(widget);
            label->setBuddy(made[static_cast<std::size_t>(control.buddy)]);
            label->resize(pairfold::form::label_width(label->width(), label->sizeHint().width()), label->height());
        }
    }
    const auto at = [&made](Id id) { return made[static_cast<std::size_t>(id)]; };
    Button1 = static_cast<QPushButton*>(at(Id::Button1));
    Edit1 = static_cast<QLineEdit*>(at(Id::Edit1));
    Edit2 = static_cast<QLineEdit*>(at(Id::Edit2));
    Edit3 = static_cast<QLineEdit*>(at(Id::Edit3));
    CheckBox1 = static_cast<QCheckBox*>(at(Id::CheckBox1));
    Label1 = static_cast<QLabel*>(at(Id::Label1));
    Label2 = static_cast<QLabel*>(at(Id::Label2));
    Label3 = static_cast<QLabel*>(at(Id::Label3));

    // The keys of the form's own (key_role) on Start and Sort; Start is never a default button, so
    // Escape and Enter elsewhere do not reach it.
    Button1->installEventFilter(this);
    CheckBox1->installEventFilter(this);

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(CheckBox1, &QCheckBox::toggled, this, &TForm1::CheckBox1Click);

    sizeSetByCompositor_ = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    if (sizeSetByCompositor_) {
        setMinimumSize(designedSize());
        resize(designedSize());
    } else {
        setFixedSize(designedSize());
    }
    setWindowTitle(fromUtf8(pairfold::form::caption));
    // The outer corner, frame included, in screen pixels at any scale; not centred. Qt places a window
    // in its own device-independent pixels, which a scale of 1.5 or 2 multiplies: the nearest of them
    // puts the corner within a pixel of its place.
    const qreal ratio = screen()->devicePixelRatio();
    move(qRound(pairfold::form::outer_left / ratio), qRound(pairfold::form::outer_top / ratio));
    pairfold::form::open(*this);
}

QWidget* TForm1::widget(Id id) const
{
    switch (id) {
    case Id::Button1: return Button1;
    case Id::Edit1: return Edit1;
    case Id::Edit2: return Edit2;
    case Id::Edit3: return Edit3;
    case Id::CheckBox1: return CheckBox1;
    case Id::Label1: return Label1;
    case Id::Label2: return Label2;
    case Id::Label3: return Label3;
    }
    return nullptr;
}

std::string TForm1::text(Id box) const
{
    return static_cast<const QLineEdit*>(widget(box))->text().toStdString();  // UTF-8, exactly as typed
}

bool TForm1::checked(Id checkBox) const { return static_cast<const QCheckBox*>(widget(checkBox))->isChecked(); }

void TForm1::enable(Id control, bool on) { widget(control)->setEnabled(on); }

void TForm1::focus(Id control) { widget(control)->setFocus(Qt::OtherFocusReason); }

void TForm1::show_failure(const std::string& text) { emit runFailed(QString::fromStdString(text)); }

void TForm1::CheckBox1Click() { pairfold::form::sort_clicked(*this); }

void TForm1::Button1Click() { pairfold::form::start_clicked(*this, catalogue_); }

// Maximised or full screen, the window takes the size it is given, its controls at their places at
// the top left; otherwise its size is the designed one. How it is held there depends on the window
// system:
// - An X11 window manager honours a fixed window's size hints, and leaves a maximise to the window:
//   the window is fixed whenever it leaves maximised or full screen, whatever size comes with the
//   restore (fluxbox restores a few pixels short), and free only while maximised or full screen. The
//   state is followed as the frame's button sets it, before the window manager answers.
// - A Wayland compositor dictates a maximised or full-screen window's size, and ends the connection of
//   a client that commits another. Qt fits each configured size to the window's limits before it
//   tells the window of the state that came with it, so a fixed window could never grow in time.
//   There the window is never fixed: only held at its designed size when the compositor itself says
//   it is neither maximised nor full screen. States Qt sets ahead of the compositor's answer count
//   for nothing, as does the order in which the compositor's configures come.
void TForm1::showEvent(QShowEvent* event)
{
    if (!followingState_ && windowHandle() != nullptr) {
        followingState_ = true;
        if (sizeSetByCompositor_)
            windowHandle()->installEventFilter(this);
        else
            connect(windowHandle(), &QWindow::windowStateChanged, this, &TForm1::followState);
    }
    QWidget::showEvent(event);
}

void TForm1::followState(Qt::WindowState state)
{
    if (state == Qt::WindowMaximized || state == Qt::WindowFullScreen)
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    else
        setFixedSize(designedSize());
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    if (sizeSetByCompositor_ && !compositorStates_.testAnyFlags(Qt::WindowMaximized | Qt::WindowFullScreen) &&
        size() != designedSize())
        resize(designedSize());
    QWidget::resizeEvent(event);
}

QSize TForm1::designedSize() const
{
    return {pairfold::form::scaled(pairfold::form::client_width, scale_),
            pairfold::form::scaled(pairfold::form::client_height, scale_)};
}

// A key on Start or Sort does what the form says (key_role), with no modifier but the keypad's.
bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    using pairfold::form::Key;
    using pairfold::form::KeyRole;
    // What the window system said of the window's state, and only that (Qt's own change, sent ahead
    // of the compositor's answer, is no spontaneous event).
    if (watched == windowHandle() && event->type() == QEvent::WindowStateChange && event->spontaneous()) {
        compositorStates_ = windowHandle()->windowStates();
        if (!compositorStates_.testAnyFlags(Qt::WindowMaximized | Qt::WindowFullScreen) && size() != designedSize())
            resize(designedSize());
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress && (watched == Button1 || watched == CheckBox1)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            Key pressed = Key::Other;
            switch (key->key()) {
            case Qt::Key_Left: pressed = Key::Left; break;
            case Qt::Key_Up: pressed = Key::Up; break;
            case Qt::Key_Right: pressed = Key::Right; break;
            case Qt::Key_Down: pressed = Key::Down; break;
            case Qt::Key_Return:
            case Qt::Key_Enter: pressed = Key::Return; break;
            default: break;
            }
            switch (pairfold::form::key_role(watched == Button1 ? Id::Button1 : Id::CheckBox1, pressed)) {
            case KeyRole::FocusBack:
                focusNextPrevChild(false);
                return true;
            case KeyRole::FocusOn:
                focusNextPrevChild(true);
                return true;
            case KeyRole::PressStart:
                Button1->click();
                return true;
            case KeyRole::None:
                break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

#include "Unit1.h"

#include "failure.h"
#include "run.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QtMath>

#include <exception>

namespace {
constexpr int clientWidth = 170;
constexpr int clientHeight = 156;
constexpr int outerLeft = 201;
constexpr int outerTop = 167;
}  // namespace

namespace {
// The title bar's buttons. The border is fixed, and the window managers of Linux (openbox, GNOME's,
// KDE's) offer no maximise for a window they may not resize: a maximise button would be drawn there
// and do nothing, so it is asked for only where maximising a fixed window works, as on Windows.
Qt::WindowFlags titleBar()
{
    Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
#ifdef Q_OS_WIN
    flags |= Qt::WindowMaximizeButtonHint;
#endif
    return flags;
}
}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent, titleBar())
{
    // Create the controls, in tab order; the labels take no focus.
    const pairfold::RunInputs defaults;
    catalogue_ = defaults.catalogue;
    Button1 = new QPushButton(QStringLiteral("Start"), this);
    Edit1 = new QLineEdit(QString::fromStdString(defaults.separation_limit), this);
    Edit2 = new QLineEdit(QString::fromStdString(defaults.primary_limit), this);
    Edit3 = new QLineEdit(QString::fromStdString(defaults.secondary_limit), this);
    CheckBox1 = new QCheckBox(QStringLiteral("Sort"), this);
    Label1 = new QLabel(QStringLiteral("Sep\""), this);
    Label2 = new QLabel(QStringLiteral("m1"), this);
    Label3 = new QLabel(QStringLiteral("m2"), this);

    Button1->setObjectName(QStringLiteral("Button1"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit3->setObjectName(QStringLiteral("Edit3"));
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3->setObjectName(QStringLiteral("Label3"));

    // What a screen reader says for each box: the labels' own captions say too little.
    Edit1->setAccessibleName(QStringLiteral("Separation limit, arcseconds"));
    Edit2->setAccessibleName(QStringLiteral("Primary magnitude limit"));
    Edit3->setAccessibleName(QStringLiteral("Secondary magnitude limit"));
    Label1->setBuddy(Edit1);
    Label2->setBuddy(Edit2);
    Label3->setBuddy(Edit3);

    // Enter presses Start as Space does (a push button outside a dialog ignores Enter otherwise);
    // it is never a default button, so Escape and Enter elsewhere do not reach it.
    Button1->setAutoDefault(true);
    for (QLineEdit* edit : {Edit1, Edit2, Edit3})
        edit->setEnabled(false);
    setTabOrder(Button1, Edit1);
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Edit3);
    setTabOrder(Edit3, CheckBox1);
    Button1->installEventFilter(this);
    CheckBox1->installEventFilter(this);

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(CheckBox1, &QCheckBox::toggled, this, &TForm1::CheckBox1Click);

    // Look: button-face background, the window font, and the layout scaled to that font's text height.
    QPalette look = palette();
    look.setColor(QPalette::Window, look.color(QPalette::Button));
    setPalette(look);
    setAutoFillBackground(true);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    const int textHeight = QFontMetrics(font()).height();
    scale_ = textHeight == designTextHeight ? 1.0 : double(textHeight) / designTextHeight;

    place(CheckBox1, 40, 8, 49, 17);
    place(Label1, 8, 32, 24, 13);
    place(Edit1, 40, 32, 121, 21);
    place(Label2, 16, 64, 14, 13);
    place(Edit2, 40, 64, 121, 21);
    place(Label3, 16, 88, 14, 13);
    place(Edit3, 40, 88, 121, 21);
    place(Button1, 40, 120, 121, 25);
    // A label sizes itself to its caption as the design font's labels did: a system font whose text
    // runs wider than the design font's widens the label from its left edge instead of clipping it.
    for (QLabel* label : {Label1, Label2, Label3})
        label->resize(qMax(label->width(), label->sizeHint().width()), label->height());
    setFixedSize(qRound(clientWidth * scale_), qRound(clientHeight * scale_));

    setWindowTitle(QStringLiteral("Pairfold"));
    // The outer corner, frame included, in screen pixels at any scale; not centred. Qt places a window
    // in its own device-independent pixels, which a scale of 1.5 or 2 multiplies: the nearest of them
    // puts the corner within a pixel of its place.
    const qreal ratio = screen()->devicePixelRatio();
    move(qRound(outerLeft / ratio), qRound(outerTop / ratio));
    Button1->setFocus(Qt::OtherFocusReason);
}

void TForm1::place(QWidget* control, int left, int top, int width, int height) const
{
    control->setGeometry(qRound(left * scale_), qRound(top * scale_), qRound(width * scale_),
                         qRound(height * scale_));
}

void TForm1::CheckBox1Click()
{
    const bool on = CheckBox1->isChecked();
    Edit1->setEnabled(on);
    Edit2->setEnabled(on);
    Edit3->setEnabled(on);
}

void TForm1::Button1Click()
{
    pairfold::RunInputs inputs;
    inputs.catalogue = catalogue_;
    inputs.separation_limit = Edit1->text().toStdString();  // UTF-8, exactly as typed
    inputs.primary_limit = Edit2->text().toStdString();
    inputs.secondary_limit = Edit3->text().toStdString();
    inputs.sort = CheckBox1->isChecked();
    QString failure;
    try {
        pairfold::run_conversion(inputs);
        return;
    } catch (const std::exception& e) {  // the run's own failures, out of memory and the like alike
        failure = QString::fromStdString(pairfold::display_text_of(e));
    }
    emit runFailed(failure);
}

// On Start and on Sort the arrow keys move the focus: left and up backwards, right and down forwards.
bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == Button1 || watched == CheckBox1)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            switch (key->key()) {
            case Qt::Key_Left:
            case Qt::Key_Up:
                focusNextPrevChild(false);
                return true;
            case Qt::Key_Right:
            case Qt::Key_Down:
                focusNextPrevChild(true);
                return true;
            default:
                break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

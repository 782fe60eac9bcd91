// The one window in Qt: the controls of the form's table (form.h), drawn with Qt's widgets. The rules
// are the form's: Button1Click and CheckBox1Click hand Start and Sort to it, and a failure reaches the
// program's failure display through the runFailed signal. What is Qt's own stays here: the font, the
// palette, the keys, the frame and its place.
#pragma once

#include "form.h"

#include <QWidget>

#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TForm1 : public QWidget, public pairfold::form::FormView {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);

    // The ratio in use: the text height the window font gives, over the designed one.
    double scale() const { return scale_; }

    // The catalogue every Start reads: a file name or path as the operating system takes it,
    // SAC_DSTARS.txt unless set.
    void setCatalogue(std::string catalogue) { catalogue_ = std::move(catalogue); }

    QPushButton* Button1;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QCheckBox* CheckBox1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;

signals:
    // A run failed; `text` is its message as the failure display shows it (full stop rule applied).
    void runFailed(const QString& text);

public slots:
    void Button1Click();
    void CheckBox1Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // What the form asks of the window.
    std::string text(pairfold::form::Id box) const override;
    bool checked(pairfold::form::Id checkBox) const override;
    void enable(pairfold::form::Id control, bool on) override;
    void focus(pairfold::form::Id control) override;
    void show_failure(const std::string& text) override;

    QWidget* widget(pairfold::form::Id id) const;
    QSize designedSize() const;  // the client area at the window font's scale
    void followState(Qt::WindowState state);

    double scale_ = 1.0;
    bool sizeSetByCompositor_ = false;  // Wayland: see showEvent
    Qt::WindowStates compositorStates_;  // on Wayland, the states the compositor last configured
    bool followingState_ = false;
    std::string catalogue_;
};

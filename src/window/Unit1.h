// The one window: the three limit boxes, the "Sort" switch that enables them, and "Start", which runs
// the conversion in the current directory, of SAC_DSTARS.txt or of the catalogue the program was
// started on. The window holds no conversion logic: Button1Click reads
// the boxes, calls pairfold::run_conversion and hands any failure to the program's failure display
// through the runFailed signal.
#pragma once

#include <QWidget>

#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);

    // The designed geometry is for a window font whose text height is this many pixels; another
    // height scales every position and size, the client area included, by the ratio.
    static constexpr int designTextHeight = 13;
    // The ratio in use: the text height the system's font for the window gives, over designTextHeight.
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

private:
    void place(QWidget* control, int left, int top, int width, int height) const;

    double scale_ = 1.0;
    std::string catalogue_;
};

#pragma once

#include <QDialog>
#include <QFrame>
#include <QRect>

#include <string>

class QLabel;
class QPushButton;

// The bar of the progress dialog: paints the filled part in dark blue.
class CProgressBar : public QFrame {
    Q_OBJECT
public:
    explicit CProgressBar(QWidget* parent);
    void SetFilled(const QRect& filled);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect m_filled;
};

// A progress dialog (text, bar, Cancel) for long work on the interface thread. SetProgress
// advances the bar and handles the pending events itself, so the program stays alive without a
// worker thread. While it is shown the dialog is application-modal: the program's other windows
// take no input, so no menu command or accelerator can start in the middle of the work, while
// timers keep running.
class CProgressDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 134;
    static constexpr int kTextId = 1030;
    static constexpr int kBarId = 1031;
    static constexpr int kCancelId = 2;

    // Shows the dialog over `parent` with the text; the caption is the application's name when
    // none is given. Texts are bytes of the current code page.
    CProgressDlg(QWidget* parent, const std::string& text, const char* caption = nullptr);
    ~CProgressDlg() override;

    // Fraction 0..1 (kept inside); the bar only grows. Returns false once Cancel was pressed.
    bool SetProgress(double fraction, const char* text = nullptr);
    void Reset();
    void EnableCancel(bool enable);
    bool IsCancelled() const { return m_cancelled; }

    double GetFraction() const { return m_fraction; }
    QRect GetBarRect() const { return m_barRect; }
    QRect GetFilledRect() const { return m_filled; }

protected:
    void reject() override;
    void showEvent(QShowEvent* event) override;

private:
    void OnCancel();
    void MeasureBar();
    // Shows the text whole: the dialog grows to a limit, beyond it the text is shortened.
    void FitText(const QString& text);

    QLabel* m_text;
    CProgressBar* m_bar;
    QPushButton* m_cancel;
    int m_baseWidth = 0;
    double m_fraction = 0.0;
    bool m_cancelled = false;
    QRect m_barRect;
    QRect m_filled;
};

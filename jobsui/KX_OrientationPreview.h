#pragma once

#include <QWidget>

class KX_PlatteSetupDlg;

// The plate setup's sketch of the plate as set: one or two plates with their cells (tall cells
// for stamps lying one way, wide ones otherwise) and an arrow along the engraving direction,
// scaled evenly from the usable plate size (millimetres) to the widget.
class KX_OrientationPreview : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 170;
    static constexpr int kHeight = 108;

    KX_OrientationPreview(const KX_PlatteSetupDlg& dialog, QWidget* parent);

    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const KX_PlatteSetupDlg& m_dialog;
};

#pragma once

#include "jobsui/KX_RulerBar.h"

#include <QWidget>

class CPlatteDoc;
class CPlatteView;

// The inside of a plate window: the plate view with its top and left rulers. It owns the rulers
// and the view; the document is borrowed and must outlive the window.
class KX_RulerFrame : public QWidget {
    Q_OBJECT
public:
    explicit KX_RulerFrame(CPlatteDoc& doc, QWidget* parent = nullptr);

    CPlatteView& GetView() { return *m_view; }
    KX_RulerBar& GetTopRuler() { return *m_top; }
    KX_RulerBar& GetLeftRuler() { return *m_left; }

    void SetRulerScale(int32_t scale);
    // Scroll positions in view pixels become the rulers' offsets.
    void SetHorizontalScroll(int position);
    void SetVerticalScroll(int position);
    void InvalidateRulers();

private:
    KX_RulerBar* m_top = nullptr;
    KX_RulerBar* m_left = nullptr;
    CPlatteView* m_view = nullptr;
};

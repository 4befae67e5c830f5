#pragma once

#include "platformui/DocTemplate.h"

#include <QWidget>

class CPlatteDoc;

// The view of a plate window: the plate's working area drawn to scale on the window's
// background with the places of its jobs, redrawn on every update of its document.
class KX_PlateOutlineView : public QWidget, public platform::CView {
    Q_OBJECT
public:
    explicit KX_PlateOutlineView(CPlatteDoc& document, QWidget* parent = nullptr);

    CPlatteDoc* GetPlatteDoc() const;
    void OnUpdate(platform::CView* sender, long hint, platform::CObject* hintObject) override;
    // The plate's rectangle in the view's pixels (empty without a document or size).
    QRect PlateRect() const;
    // The place of the document's job `index` in the view's pixels (empty when there is none).
    QRect JobRect(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

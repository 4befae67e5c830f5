#pragma once

#include "foundationui/QLLangIniFrame.h"
#include "jobs/KX_PlateWindowLayout.h"
#include "shell/KX_CommandTarget.h"
#include "shell/KX_PlatteDocCommands.h"

#include <memory>

class CPlatteDoc;
class KX_PlateOutlineView;
namespace platform {
class CDocTemplate;
}

// A plate window: the MDI child frame that owns its plate document, the document's view and
// the document's place in the command route.
// The document is registered with the plate template while the window lives. Its own command
// is Close (the window and its document go).
class KX_GraverFrame : public QLLangIniMDIChildWnd,
                       public KX_CommandTarget,
                       public KX_PlateWindowLink {
    Q_OBJECT
public:
    // Takes the document over; `title` names the window.
    KX_GraverFrame(std::unique_ptr<CPlatteDoc> document, platform::CDocTemplate& plateTemplate,
                   const QString& title, QWidget* parent = nullptr);
    ~KX_GraverFrame() override;

    CPlatteDoc& GetDocument() { return *m_document; }
    KX_PlateOutlineView& GetView() { return *m_view; }
    // The document's commands, next after the view in the route.
    KX_CommandTarget& GetDocumentCommands() { return *m_documentCommands; }

    // KX_PlateWindowLink: the window's size; the rulers' records are kept as the plate file
    // gave them, so that saving the plate keeps its snap lines.
    KX_PlateWindowLayout GetWindowLayout() const override;
    void SetWindowLayout(const KX_PlateWindowLayout& layout) override;

private:
    std::unique_ptr<CPlatteDoc> m_document;
    platform::CDocTemplate& m_template;
    KX_PlateOutlineView* m_view;
    std::unique_ptr<KX_PlatteDocCommands> m_documentCommands;
    KX_RulerRecord m_topRuler;
    KX_RulerRecord m_leftRuler;
};

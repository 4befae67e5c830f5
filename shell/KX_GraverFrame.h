#pragma once

#include "foundationui/QLLangIniFrame.h"
#include "jobs/KX_PlateWindowLayout.h"
#include "shell/KX_CommandTarget.h"
#include "shell/KX_PlatteDocCommands.h"

#include <memory>

class CPlatteDoc;
class CPlatteView;
class KX_RulerFrame;
namespace platform {
class CDocTemplate;
}

// A plate window: the MDI child frame that owns its plate document, the document's view with
// its two rulers and the document's place in the command route.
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
    CPlatteView& GetView();
    KX_RulerFrame& GetRulerFrame() { return *m_rulers; }
    const KX_RulerFrame& GetRulerFrame() const { return *m_rulers; }
    // The document's commands, next after the view in the route.
    KX_CommandTarget& GetDocumentCommands() { return *m_documentCommands; }
    KX_PlatteDocCommands& GetPlateCommands() { return *m_documentCommands; }

    // KX_PlateWindowLink: the window's size and its rulers with their snap lines.
    KX_PlateWindowLayout GetWindowLayout() const override;
    void SetWindowLayout(const KX_PlateWindowLayout& layout) override;

private:
    std::unique_ptr<CPlatteDoc> m_document;
    platform::CDocTemplate& m_template;
    KX_RulerFrame* m_rulers;
    std::unique_ptr<KX_PlatteDocCommands> m_documentCommands;
};

#pragma once

#include "foundationui/QLLangIniFrame.h"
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
class KX_GraverFrame : public QLLangIniMDIChildWnd, public KX_CommandTarget {
    Q_OBJECT
public:
    // Takes the document over; `title` names the window.
    KX_GraverFrame(std::unique_ptr<CPlatteDoc> document, platform::CDocTemplate& plateTemplate,
                   const QString& title, QWidget* parent = nullptr);
    ~KX_GraverFrame() override;

    CPlatteDoc& GetDocument() { return *m_document; }
    CPlatteView& GetView();
    KX_RulerFrame& GetRulerFrame() { return *m_rulers; }
    // The document's commands, next after the view in the route.
    KX_CommandTarget& GetDocumentCommands() { return *m_documentCommands; }

private:
    std::unique_ptr<CPlatteDoc> m_document;
    platform::CDocTemplate& m_template;
    KX_RulerFrame* m_rulers;
    std::unique_ptr<KX_PlatteDocCommands> m_documentCommands;
};

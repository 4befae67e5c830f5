#pragma once

#include "foundationui/QLLangIniFrame.h"
#include "jobs/KX_PlateWindowLayout.h"
#include "shell/KX_PlatteDocCommands.h"
#include "shellcore/KX_CommandTarget.h"

#include <functional>
#include <memory>
#include <string>

class CPlatteDoc;
class CPlatteView;
class KX_RulerFrame;
namespace platform {
class CDocTemplate;
}

// A plate window: the MDI child frame that owns its plate document, the document's view with
// its two rulers and the document's place in the command route.
// The document is registered with the plate template while the window lives. Its own command
// is Close (the window and its document go); it also carries its view's commands: the jobs'
// labels and Print (the plate over as many pages as it needs, on the printer of Print setup).
// Closing a changed plate asks first whether to save it: Yes saves through the saver the main
// frame installs, No closes, Cancel keeps the window.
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

    // Saves the plate as the Save command does; false when the save was cancelled or failed
    // (the failure already reported).
    using Saver = std::function<bool(KX_GraverFrame&)>;
    void SetSaver(Saver saver) { m_saver = std::move(saver); }
    // The question asked before a changed plate's window closes, for the plate titled `title`.
    static std::string SaveQuestion(const std::string& title);
    // Told when the printer could not start a print that the dialog confirmed.
    static constexpr const char* kPrintFailed = "Failed to start print operation.";
    // Asks the question when the plate is changed and saves on Yes. False keeps the window open:
    // Cancel, or a save that did not happen.
    bool SaveModified();

    // KX_PlateWindowLink: the window's size and its rulers with their snap lines.
    KX_PlateWindowLayout GetWindowLayout() const override;
    void SetWindowLayout(const KX_PlateWindowLayout& layout) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<CPlatteDoc> m_document;
    platform::CDocTemplate& m_template;
    KX_RulerFrame* m_rulers;
    std::unique_ptr<KX_PlatteDocCommands> m_documentCommands;
    Saver m_saver;
};

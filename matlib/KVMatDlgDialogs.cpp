/*
 * Runs the material and size-template dialogs modally over a native window given by the caller,
 * and copies their results into the caller's buffers. AttachedWindow turns the id into a window of
 * this process, or into a foreign window that it owns. Own makes the dialog application-modal and
 * sets that window as its transient parent. When attaching fails, both entry points return -1
 * before any dialog is built. Otherwise they run exec and copy outputs only on a non-zero result,
 * and KVMATDIALOG raises the shared dialog-open flag around exec.
 */
#include "matlib/KVMatDlgDialogs.h"

#include "matlib/KVMatDlgState.h"
#include "matlib/ZUI_MaterialDlg.h"
#include "matlib/ZUI_SizeTemplateDlg.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <cstring>
#include <memory>

namespace {

constexpr int32_t kAttachFailed = -1;

// The caller's window, attached for the modal run: a window of this process is found by its id,
// any other through the platform's foreign windows.
class AttachedWindow {
public:
    explicit AttachedWindow(uintptr_t id) {
        if (!qApp || id == 0)
            return;
        if (QWidget* widget = QWidget::find(static_cast<WId>(id))) {
            m_window = widget->window()->windowHandle();
            return;
        }
        // m_foreign owns the window made from the foreign id and deletes it with the attachment;
        // if fromWinId yields null, IsAttached reports false.
        m_foreign.reset(QWindow::fromWinId(static_cast<WId>(id)));
        m_window = m_foreign.get();
    }
    bool IsAttached() const { return m_window != nullptr; }
    // Makes the dialog modal over the caller's window.
    void Own(QDialog& dialog) const {
        dialog.setWindowModality(Qt::ApplicationModal);
        // winId forces the native window to exist, so that windowHandle returns a handle on which
        // the transient parent can be set.
        dialog.winId();
        if (QWindow* handle = dialog.windowHandle())
            handle->setTransientParent(m_window);
    }

private:
    // A QPointer turns null if the window it tracks is destroyed, so a vanished window is not used
    // as a parent.
    QPointer<QWindow> m_window;
    std::unique_ptr<QWindow> m_foreign;
};

void CopyName(char* buffer, int max, const ZD_String& name) {
    if (!buffer || max <= 0)
        return;
    // Example: a 10-character name with max 4 copies 3 characters and puts the NUL at index 3.
    const size_t n = std::min<size_t>(name.GetLength(), size_t(max) - 1);
    std::memcpy(buffer, name.c_str(), n);
    buffer[n] = '\0';
}

// Clears the open mark however the run ends.
struct DialogOpenMark {
    DialogOpenMark() { kvmat::DialogOpen() = true; }
    ~DialogOpenMark() { kvmat::DialogOpen() = false; }
};

} // namespace

int32_t KVMATDIALOG(char* nameBuffer, uint16_t max, uintptr_t parent) {
    AttachedWindow window(parent);
    if (!window.IsAttached()) {
        platform::MessageBox("KVMATDIALOG Attach Fehler", "", platform::MB_OK);
        return kAttachFailed;
    }
    int32_t result = 0;
    ZD_String name;
    {
        // The name is taken inside this scope so that it stays available after the dialog has been
        // destroyed.
        ZUI_MaterialDlg dialog;
        window.Own(dialog);
        {
            // The mark covers only exec and GetResult, and its destructor lowers the flag even
            // when exec leaves by an exception.
            DialogOpenMark open;
            dialog.exec();
            result = dialog.GetResult();
        }
        name = dialog.GetMaterialName();
        // Destroying the dialog closes the global cursor and compacts the file.
    }
    if (result != 0)
        CopyName(nameBuffer, max, name);
    return result;
}

int32_t KVSIZEDIALOG(char* nameBuffer, double* width, double* height, int16_t max,
                     uintptr_t parent) {
    AttachedWindow window(parent);
    if (!window.IsAttached())
        return kAttachFailed;
    ZUI_SizeTemplateDlg dialog;
    window.Own(dialog);
    dialog.exec();
    const int32_t result = dialog.GetResult();
    if (result != 0) {
        if (width)
            *width = dialog.GetWidth();
        if (height)
            *height = dialog.GetHeight();
        CopyName(nameBuffer, max, dialog.GetName());
    }
    return result;
}

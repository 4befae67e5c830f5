#pragma once

#include "laser/KX_DownloadProgress.h"

#include <memory>

class CProgressDlg;
class QWidget;

// The firmware download's progress window: a progress dialog over the main frame, made when the
// controller opens it and deleted when it closes it. Texts are bytes of the current code page.
// The parent widget stays the caller's and must outlive this object.
class KX_DownloadProgressDlg : public KX_DownloadProgress {
public:
    explicit KX_DownloadProgressDlg(QWidget* parent);
    ~KX_DownloadProgressDlg() override;

    void Open(const std::string& title, const std::string& text) override;
    bool Show(const std::string& text, double fraction) override;
    void Reset() override;
    void EnableCancel(bool enable) override;
    void Close() override;

    // The open dialog, or null.
    CProgressDlg* GetDialog() const { return m_dialog.get(); }

private:
    QWidget* m_parent;
    std::unique_ptr<CProgressDlg> m_dialog;
};

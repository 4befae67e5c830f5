#pragma once

#include "foundationui/QLLangIniDialog.h"

class QLineEdit;

// Asks how many copies of the selected queued jobs to place (template 183, "MultiPlace"):
// 1 to 999, 2 when it opens. OK with a text that is no whole number, or one outside that range,
// shows the framework's message and keeps the dialog open with the number selected. The caller
// reads GetCopies after OK.
class KX_MultiPlaceDlg : public QLLangIniDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 183;
    static constexpr int kCopiesId = 1101;
    // Static texts share the id of text that no code addresses.
    static constexpr int kStaticId = -1;
    // The comment above the number wraps at this width.
    static constexpr int kTextWidth = 260;
    static constexpr int kMinCopies = 1;
    static constexpr int kMaxCopies = 999;
    static constexpr int kDefaultCopies = 2;

    explicit KX_MultiPlaceDlg(QWidget* parent = nullptr);

    // Translates, then fits the dialog to the translated texts.
    bool OnInitDialog() override;

    int GetCopies() const { return m_copies; }
    // The number the dialog shows, limited to 1..999.
    void SetCopies(int copies);

    void accept() override;

private:
    QLineEdit* m_edit = nullptr;
    int m_copies = kDefaultCopies;
};

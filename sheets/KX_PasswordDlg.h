#pragma once

#include "foundationui/QLLangIniDialog.h"

#include <string>

class QLineEdit;

// The Password dialog that guards the Service sheet: a prompt and one masked field. The entry is
// taken from the field when the dialog ends with OK.
class KX_PasswordDlg : public QLLangIniDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 139;
    static constexpr int kStaticId = -1;
    static constexpr int kEntryId = 1049;
    static constexpr int kOkId = 1;
    static constexpr int kCancelId = 2;

    explicit KX_PasswordDlg(QWidget* parent = nullptr);
    ~KX_PasswordDlg() override;

    const std::string& GetEntry() const { return m_entry; }
    // Forgets the entry (after it was checked).
    void ClearEntry();

protected:
    bool OnInitDialog() override;
    void accept() override;

private:
    QLineEdit* m_field;
    std::string m_entry;
};

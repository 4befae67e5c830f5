#pragma once

#include "foundationui/QLLangIniDialog.h"

class QLabel;
class QPushButton;

// The About box (template 100): the program's logo, its name and version (string resource
// 128), the product and rights texts of the language file and OK.
class KX_AboutDlg : public QLLangIniDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 100;
    static constexpr int kLogoButtonId = 1106;
    static constexpr int kVersionTextId = 1113;

    explicit KX_AboutDlg(QWidget* parent = nullptr);

    bool OnInitDialog() override;

private:
    QPushButton* m_logo;
    QLabel* m_version;
};

#pragma once

#include "sheets/KX_Controls.h"

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class KX_LangPropertyPage;
class QLLangIniTextList;

// The window of one settings page: builds the page's controls from its template (each control's
// objectName is its id) and passes what the user does to the page. Notifications that arrive
// while the page is answering one (a message box taking the focus) are dropped.
class KX_PageWindow : public QWidget, public KX_Controls {
    Q_OBJECT
public:
    KX_PageWindow(KX_LangPropertyPage& page, QWidget* parent);
    ~KX_PageWindow() override;

    // The control with that id (the first one for the label id); null when there is none.
    QWidget* Control(int id) const;

    std::string GetText(int id) const override;
    void SetText(int id, const std::string& text) override;
    void MakeNumberField(int id) override;
    bool GetCheck(int id) const override;
    void SetCheck(int id, bool checked) override;
    int GetCurSel(int id) const override;
    void SetCurSel(int id, int index) override;
    void ResetContent(int id) override;
    void AddString(int id, const std::string& text) override;
    int GetCount(int id) const override;
    std::string GetItemText(int id, int index) const override;
    void Enable(int id, bool enable) override;
    bool IsEnabled(int id) const override;
    void SetFocus(int id, bool selectAll) override;
    void Translate(const std::string& section) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* Create(const KX_ControlTemplate& control);
    void Notify(int id, KX_Notify code);

    KX_LangPropertyPage& m_page;
    std::unique_ptr<QLLangIniTextList> m_texts;
    bool m_notifying = false;
};

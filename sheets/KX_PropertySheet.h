#pragma once

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class KX_LangPropertyPage;
class KX_PageWindow;
class QPushButton;
class QTabWidget;

// A modal property sheet: the pages as tabs, and OK, Cancel and Apply (no Help). A page's window
// is built, and the page initialised, when it is first shown. Leaving a page validates it; OK
// and Apply store every initialised page in order and stop at the first that refuses, which is
// then shown.
class KX_PropertySheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int kOkId = 1;
    static constexpr int kCancelId = 2;
    static constexpr int kApplyId = 0x3021;

    explicit KX_PropertySheet(const std::string& caption, QWidget* parent = nullptr);
    ~KX_PropertySheet() override;

    // Takes the page; its tab caption is its title.
    void AddPage(std::unique_ptr<KX_LangPropertyPage> page);
    int GetPageCount() const { return int(m_pages.size()); }
    KX_LangPropertyPage& GetPage(int index) const { return *m_pages[index].page; }
    // The page's window.
    KX_PageWindow* GetPageWindow(int index) const { return m_pages[index].window; }
    int GetActiveIndex() const;
    // Leaves the active page (when it lets go) for another; false when it stays.
    bool SetActivePage(int index);

    // The buttons.
    bool PressOk();
    bool PressApply();
    void PressCancel();

    // Runs the sheet; QDialog::Accepted when it ended with OK.
    int DoModal();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    struct Page {
        std::unique_ptr<KX_LangPropertyPage> page;
        QWidget* holder = nullptr;
        KX_PageWindow* window = nullptr;
    };

    void Activate(int index);
    bool ApplyAll();
    void UpdateApplyButton();
    void OnTabChanged(int index);

    std::vector<Page> m_pages;
    QTabWidget* m_tabs;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QPushButton* m_apply;
    int m_active = -1;
    bool m_switching = false;
};

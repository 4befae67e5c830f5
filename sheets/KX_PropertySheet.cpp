#include "sheets/KX_PropertySheet.h"

#include "platform/CodePage.h"
#include "sheets/KX_LangPropertyPage.h"
#include "sheets/KX_PageWindow.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

KX_PropertySheet::KX_PropertySheet(const std::string& caption, QWidget* parent) : QDialog(parent) {
    setWindowTitle(platform::ToQString(caption));
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    // Every tab caption stays readable: the sheet grows to show all of them.
    m_tabs->tabBar()->setUsesScrollButtons(false);
    m_tabs->setElideMode(Qt::ElideNone);
    layout->addWidget(m_tabs);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_ok = new QPushButton(tr("OK"), this);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_apply = new QPushButton(tr("&Apply"), this);
    m_ok->setObjectName(QString::number(kOkId));
    m_cancel->setObjectName(QString::number(kCancelId));
    m_apply->setObjectName(QString::number(kApplyId));
    m_ok->setDefault(true);
    m_apply->setEnabled(false);
    for (QPushButton* button : {m_ok, m_cancel, m_apply})
        buttons->addWidget(button);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(m_ok, &QPushButton::clicked, this, [this] { PressOk(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { PressCancel(); });
    connect(m_apply, &QPushButton::clicked, this, [this] { PressApply(); });
    connect(m_tabs, &QTabWidget::currentChanged, this, &KX_PropertySheet::OnTabChanged);
}

KX_PropertySheet::~KX_PropertySheet() {
    // The windows go before their pages.
    delete m_tabs;
    m_tabs = nullptr;
}

void KX_PropertySheet::AddPage(std::unique_ptr<KX_LangPropertyPage> page) {
    Page entry;
    entry.holder = new QWidget;
    auto* layout = new QVBoxLayout(entry.holder);
    layout->setContentsMargins(0, 0, 0, 0);
    page->SetModifiedListener([this] { UpdateApplyButton(); });
    const QString title = platform::ToQString(page->GetTitle());
    // The window is built now, so the sheet has one size for all its pages; the page itself is
    // initialised only when it is first shown.
    entry.window = new KX_PageWindow(*page, entry.holder);
    layout->addWidget(entry.window);
    entry.page = std::move(page);
    m_pages.push_back(std::move(entry));
    QSignalBlocker block(m_tabs);
    m_tabs->addTab(m_pages.back().holder, title);
}

int KX_PropertySheet::GetActiveIndex() const {
    return m_active;
}

void KX_PropertySheet::showEvent(QShowEvent* event) {
    if (!event->spontaneous() && m_active < 0 && !m_pages.empty())
        Activate(0);
    QDialog::showEvent(event);
}

void KX_PropertySheet::Activate(int index) {
    Page& entry = m_pages[index];
    m_active = index;
    {
        QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(index);
    }
    if (!entry.page->IsInitialised())
        entry.page->InitDialog();
    entry.page->OnSetActive();
}

void KX_PropertySheet::OnTabChanged(int index) {
    if (m_switching || index == m_active)
        return;
    // The tab bar has switched already: the page being left comes back into view while it checks
    // its values, so that a refusal shows over the field it is about.
    {
        QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(m_active);
    }
    SetActivePage(index);
}

bool KX_PropertySheet::SetActivePage(int index) {
    if (index < 0 || index >= GetPageCount())
        return false;
    if (index == m_active)
        return true;
    if (m_active >= 0 && !m_pages[m_active].page->OnKillActive())
        return false;
    m_switching = true;
    Activate(index);
    m_switching = false;
    return true;
}

bool KX_PropertySheet::ApplyAll() {
    if (m_active >= 0 && !m_pages[m_active].page->OnKillActive())
        return false;
    int refused = -1;
    // The plates are laid out once, with the values of every page that stored them: a page
    // after the one that asked may change the layout too (the Rotary page after the General).
    KX_LangPropertyPage* layout = nullptr;
    for (int i = 0; i < GetPageCount() && refused < 0; ++i) {
        KX_LangPropertyPage& page = *m_pages[i].page;
        if (!page.IsInitialised())
            continue;
        if (!page.OnApply())
            refused = i;
        if (page.TakePlateLayoutRequest() && layout == nullptr)
            layout = &page;
    }
    if (layout != nullptr)
        layout->SendPlateLayoutHint();
    if (refused >= 0) {
        if (refused != m_active) {
            m_switching = true;
            Activate(refused);
            m_switching = false;
        }
        return false;
    }
    UpdateApplyButton();
    return true;
}

bool KX_PropertySheet::PressOk() {
    if (!ApplyAll())
        return false;
    accept();
    return true;
}

bool KX_PropertySheet::PressApply() {
    return ApplyAll();
}

void KX_PropertySheet::PressCancel() {
    reject();
}

void KX_PropertySheet::reject() {
    for (Page& entry : m_pages)
        if (entry.page->IsInitialised())
            entry.page->OnCancel();
    QDialog::reject();
}

void KX_PropertySheet::UpdateApplyButton() {
    bool modified = false;
    for (const Page& entry : m_pages)
        modified = modified || entry.page->IsModified();
    m_apply->setEnabled(modified);
}

int KX_PropertySheet::DoModal() {
    return exec();
}

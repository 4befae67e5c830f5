/*
 * A bar widget that owns the job queue, two visible filter combo boxes, a hidden and disabled
 * colour combo and the job list. The queue's onListChanged hook reloads the list and refreshes the
 * combos, while a user's choice in a combo writes all three filter indexes back to the queue;
 * m_showing keeps programmatic combo changes from being sent back. Children are placed by hand in
 * RecalcLayout on every resize, and the bar's size is read from and written to the profile file.
 */
#include "jobsui/KX_JobQueueBar.h"

#include "foundation/QLLangIni.h"
#include "foundationui/QLLangIniDialog.h"
#include "jobsui/KX_JobListBox.h"
#include "platform/CodePage.h"
#include "platform/Profile.h"

#include <QComboBox>
#include <QResizeEvent>

#include <string>

namespace {

// Pixel gap around and between the children, and each combo's height.
constexpr int kMargin = 3;
constexpr int kComboHeight = 24;

QString Text(const char* section, const char* key) {
    return platform::ToQString(TheLangIni().GetText(section, key, true));
}

} // namespace

KX_JobQueueBar::KX_JobQueueBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kTemplateId));
    setMinimumSize(kTemplateWidth, kTemplateHeight);
    m_process = new QComboBox(this);
    m_process->setObjectName(QString::number(kProcessComboId));
    m_resolution = new QComboBox(this);
    m_resolution->setObjectName(QString::number(kResolutionComboId));
    // The template's resolution texts; the first item becomes the language's "all".
    m_resolution->addItems(
        {"", "1000 dpi", "  600 dpi", "  500 dpi", "  333 dpi", "  250 dpi", "  125 dpi"});
    m_colour = new QComboBox(this);
    m_colour->setObjectName(QString::number(kColourComboId));
    m_colour->addItems({"", "256", "16", "2"});
    // Hidden and disabled, yet its index still goes into SetFilters and is shown by ShowFilters.
    m_colour->hide();
    m_colour->setEnabled(false);
    // m_queue is a member already built before the body runs, so the list can hold a reference to
    // it.
    m_list = new KX_JobListBox(m_queue, this);

    // The lambda captures the bar, which is why the destructor clears this hook first.
    m_queue.onListChanged = [this] {
        m_list->Reload();
        ShowFilters();
    };
    // Qt emits activated only for a user's choice, not for setCurrentIndex.
    connect(m_process, &QComboBox::activated, this, [this] { FiltersChosen(); });
    connect(m_resolution, &QComboBox::activated, this, [this] { FiltersChosen(); });

    int width = platform::GetPrivateProfileInt("UserSetup", "QueueWidth", 0, "KORVEX5.INI");
    int height = platform::GetPrivateProfileInt("UserSetup", "QueueHeight", 0, "KORVEX5.INI");
    // A missing or zero entry keeps the template size. Example: stored 200 by 300 resizes to 200
    // by 300 with a size hint of 206 by 306.
    if (width >= 1 && height >= 1) {
        resize(width, height);
        m_currentSize = QSize(width + kFrame, height + kFrame);
    }
    SetTexts();
}

KX_JobQueueBar::~KX_JobQueueBar() {
    m_queue.onListChanged = nullptr;
    platform::WritePrivateProfileString("UserSetup", "QueueWidth",
                                        std::to_string(width() - kFrame).c_str(), "KORVEX5.INI");
    platform::WritePrivateProfileString("UserSetup", "QueueHeight",
                                        std::to_string(height() - kFrame).c_str(), "KORVEX5.INI");
}

void KX_JobQueueBar::SetTexts() {
    // First call only: filters go back to All and the untranslated texts are collected, so every
    // later language change translates from the originals.
    if (!m_texts) {
        m_queue.SetFilters(KX_JobQueue::ProcessAll, KX_JobQueue::ResolutionAll,
                           KX_JobQueue::ColourAll);
        m_texts = QLLangIniDialog::CollectControlTexts(this);
    }
    QLLangIniDialog::TranslateWindow(this, "Dialog-JobQueue", *m_texts);
    // Refilling the combos below must not reach the queue as a choice.
    m_showing = true;
    m_process->clear();
    for (const char* key : {"S_PROCESS_ALL", "S_PROCESS_STAMP", "S_PROCESS_STANDARD",
                            "S_PROCESS_RELIEF", "S_PROCESS_LAYER"}) {
        m_process->addItem(Text("STRINGS", key));
    }
    // Only item 0 is swapped, so the resolution indexes stay the same.
    m_resolution->removeItem(0);
    m_resolution->insertItem(0, Text("STRINGS", "S_RESOLUTION_ALL"));
    m_showing = false;
    // clear() dropped the process combo's index, so the queue's filters are shown again.
    ShowFilters();
    RecalcLayout();
}

void KX_JobQueueBar::ShowFilters() {
    m_showing = true;
    auto show = [](QComboBox* combo, int index) {
        // An index the combo doesn't have shows no selection (-1).
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
    };
    show(m_process, m_queue.GetProcessFilter());
    show(m_resolution, m_queue.GetResolutionFilter());
    show(m_colour, m_queue.GetColourFilter());
    m_showing = false;
}

void KX_JobQueueBar::FiltersChosen() {
    if (m_showing) {
        return;
    }
    // All three indexes go together; one can be -1 when its combo shows nothing.
    m_queue.SetFilters(m_process->currentIndex(), m_resolution->currentIndex(),
                       m_colour->currentIndex());
}

void KX_JobQueueBar::RecalcLayout() {
    // The filters one above the other, so that their texts have the bar's width; everything
    // ends kFrame pixels before the bar's right and bottom edges.
    const int inner = width() - kFrame - kMargin;
    // Example: width 190 gives inner 181; the combos sit at y 3 and 30, the list starts at 57 and
    // at height 220 is 157 high.
    m_process->setGeometry(kMargin, kMargin, inner, kComboHeight);
    m_resolution->setGeometry(kMargin, 2 * kMargin + kComboHeight, inner, kComboHeight);
    const int top = 3 * kMargin + 2 * kComboHeight;
    m_list->setGeometry(kMargin, top, inner, height() - kFrame - top);
}

void KX_JobQueueBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The size hint follows the real size plus kFrame.
    m_currentSize = QSize(width() + kFrame, height() + kFrame);
    RecalcLayout();
}

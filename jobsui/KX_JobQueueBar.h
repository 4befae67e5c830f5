#pragma once

#include "jobs/KX_JobQueue.h"

#include <QSize>

#include <QWidget>
#include <memory>

class QComboBox;
class QLLangIniTextList;
class KX_JobListBox;

// The job queue bar: the main frame's bar that shows the job queue with its process and
// resolution filters. It owns the queue (and so the queued jobs); the main frame owns the bar
// (in a dock of its own) and installs the hooks of the queue and the list. Texts come from the
// language section "Dialog-JobQueue" and STRINGS.
class KX_JobQueueBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 138;
    static constexpr int kProcessComboId = 1094;
    static constexpr int kResolutionComboId = 1095;
    static constexpr int kColourComboId = 1096;
    // The list keeps this distance to the bar's right and bottom edges.
    static constexpr int kFrame = 6;
    // The template's size, the smallest the bar becomes.
    static constexpr int kTemplateWidth = 190;
    static constexpr int kTemplateHeight = 220;

    // Takes [UserSetup] QueueWidth and QueueHeight of KORVEX5.INI when both are at least 1.
    explicit KX_JobQueueBar(QWidget* parent = nullptr);
    // Writes QueueWidth and QueueHeight back; the queued jobs go with the queue.
    ~KX_JobQueueBar() override;

    KX_JobQueue& GetQueue() { return m_queue; }
    KX_JobListBox& GetList() { return *m_list; }
    QComboBox& GetProcessCombo() { return *m_process; }
    QComboBox& GetResolutionCombo() { return *m_resolution; }

    // Fills the combo boxes and translates the bar (also after a change of language).
    void SetTexts();
    // Lays the children out for the current size.
    void RecalcLayout();

    QSize sizeHint() const override { return m_currentSize; }
    QSize minimumSizeHint() const override { return {kTemplateWidth, kTemplateHeight}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowFilters();
    void FiltersChosen();

    KX_JobQueue m_queue;
    QComboBox* m_process = nullptr;
    QComboBox* m_resolution = nullptr;
    QComboBox* m_colour = nullptr;
    KX_JobListBox* m_list = nullptr;
    QSize m_currentSize{kTemplateWidth, kTemplateHeight};
    // The untranslated control texts, collected once.
    std::unique_ptr<QLLangIniTextList> m_texts;
    bool m_showing = false;
};

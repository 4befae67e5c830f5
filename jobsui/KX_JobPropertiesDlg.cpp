/*
 * Builds a display-only dialog of labels: three rows for the job's name, data file and number,
 * then side by side group boxes for the engraving and cutting processes with power, speed and
 * frequency. Each value label carries its control id as object name; OnInitDialog finds the labels
 * by that name and fills them from the job given through SetJob, so SetJob has to come first.
 * Captions are language keys such as ":S_Power" and share the id IdStatic.
 */
#include "jobsui/KX_JobPropertiesDlg.h"

#include "jobs/KX_Job.h"
#include "platform/CodePage.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <cstdio>

namespace {

// Captions all get IdStatic (-1), so only the value labels have names that Value can tell apart.
QLabel* MakeLabel(const char* text, int id, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::number(id));
    return label;
}

QString Fixed(double value) {
    char text[64];
    // Two decimals: 12.5 becomes "12.50".
    std::snprintf(text, sizeof text, "%.2f", value);
    return QString::fromLatin1(text);
}

} // namespace

KX_JobPropertiesDlg::KX_JobPropertiesDlg(QWidget* parent) : QLLangIniDialog(kTemplateId, parent) {
    setWindowTitle("JobProperties");
    setObjectName(QString::number(kTemplateId));
    auto* grid = new QGridLayout(this);
    int row = 0;
    for (auto [key, id] : {std::pair{":S_JobName", IdName}, std::pair{":S_DataFile", IdDataFile},
                           std::pair{":S_JobNumber", IdNumber}}) {
        grid->addWidget(MakeLabel(key, IdStatic, this), row, 0);
        auto* value = MakeLabel("", id, this);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(value, row++, 1);
    }
    // Builds one process box from the three value ids it is given, so engraving and cutting share
    // the layout.
    auto process = [this](const char* title, int power, int speed, int frequency) {
        auto* box = new QGroupBox(title, this);
        box->setObjectName(QString::number(IdStatic));
        auto* layout = new QGridLayout(box);
        int r = 0;
        for (auto [key, id] : {std::pair{":S_Power", power}, std::pair{":S_Speed", speed},
                               std::pair{":S_Frequency", frequency}}) {
            layout->addWidget(MakeLabel(key, IdStatic, box), r, 0);
            auto* value = MakeLabel("", id, box);
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            value->setMinimumWidth(60);
            layout->addWidget(value, r++, 1);
        }
        return box;
    };
    // Both boxes sit on row 3; only the second increments row, so the button box lands on row 4
    // spanning both columns.
    grid->addWidget(process(":S_Engrave", IdEngravePower, IdEngraveSpeed, IdEngraveFrequency), row,
                    0);
    grid->addWidget(process(":S_Cut", IdCutPower, IdCutSpeed, IdCutFrequency), row++, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    grid->addWidget(buttons, row, 0, 1, 2);
}

QLabel* KX_JobPropertiesDlg::Value(int id) {
    // Every id passed here has a label made in the constructor, so the lookup finds one.
    return findChild<QLabel*>(QString::number(id));
}

bool KX_JobPropertiesDlg::OnInitDialog() {
    QLLangIniDialog::OnInitDialog();
    // Without a job the value labels keep their empty text.
    if (m_job != nullptr) {
        Value(IdName)->setText(platform::ToQString(m_job->GetName()));
        Value(IdDataFile)->setText(platform::ToQString(m_job->GetDataFileName()));
        Value(IdNumber)->setText(platform::ToQString(m_job->GetNumber()));
        const ZD_Material& material = m_job->GetMaterial();
        auto fill = [&](int process, int power, int speed, int frequency) {
            // A material short of the process shows nothing for it.
            const ZD_Process* p = material.GetProcess(process);
            if (p == nullptr) {
                return;
            }
            Value(power)->setText(Fixed(p->GetPower()));
            Value(speed)->setText(Fixed(p->GetVelocity()));
            Value(frequency)->setText(QString::number(p->GetFrequency()));
        };
        fill(kEngraveProcess, IdEngravePower, IdEngraveSpeed, IdEngraveFrequency);
        fill(kCutProcess, IdCutPower, IdCutSpeed, IdCutFrequency);
    }
    layout()->activate();
    // The layout is activated first so sizeHint counts the new texts; the dialog then grows to fit
    // but never shrinks below its current size.
    resize(sizeHint().expandedTo(size()));
    return true;
}

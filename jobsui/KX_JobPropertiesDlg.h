#pragma once

#include "foundationui/QLLangIniDialog.h"

class KX_Job;
class QLabel;

// The job properties (template 21061, "JobProperties"): name, data file and number of a job and
// the power, speed and frequency (or PPI) of its engraving and cutting processes. It only shows;
// the job is the caller's and is not changed. Without a job the value fields stay empty.
class KX_JobPropertiesDlg : public QLLangIniDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 21061;
    enum ControlId : int {
        IdName = 1168,
        IdDataFile = 1169,
        IdNumber = 1170,
        IdCutPower = 1174,
        IdCutSpeed = 1175,
        IdCutFrequency = 1176,
        IdEngraveFrequency = 1177,
        IdEngraveSpeed = 1178,
        IdEngravePower = 1179,
        IdStatic = -1,
    };
    // The material's processes that stand for engraving and cutting.
    static constexpr int kEngraveProcess = 1;
    static constexpr int kCutProcess = 2;

    explicit KX_JobPropertiesDlg(QWidget* parent = nullptr);

    void SetJob(const KX_Job* job) { m_job = job; }
    bool OnInitDialog() override;

private:
    QLabel* Value(int id);

    const KX_Job* m_job = nullptr;
};

#pragma once

#include "foundationui/QLLangIniDialog.h"

class KX_GraverInfo;

// The Info dialog (template 182, "Info"): what the engraver reported about itself, from one
// engraver information record that the caller sets before showing it and keeps alive meanwhile.
// The controller versions are shown only for protocol-type-4 engravers.
class KX_InfoDlg : public QLLangIniDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 182;
    // Value controls.
    enum Control : int {
        IdPathX = 1100,
        IdPathY = 1101,
        IdGraverTime = 1102,
        IdLaserTime = 1103,
        IdExhaustFailTime = 1104,
        IdFirmwareVersion = 1105,
        IdModelVersion = 1106,
        IdC167 = 1108,
        IdLaserDsp = 1109,
        IdXDsp = 1110,
        IdYDsp = 1111,
        IdZDsp = 1112,
        IdRgvDsp = 1113,
        IdFramNr = 1114,
    };
    // Labels that code addresses.
    enum Label : int {
        LabelC167 = 1234,
        LabelXDsp = 1235,
        LabelZDsp = 1236,
        LabelLaserDsp = 1237,
        LabelYDsp = 1238,
        LabelRgvDsp = 1239,
        LabelFirmwareVersion = 1240,
        LabelFramNr = 1241,
    };
    static constexpr int kStaticId = -1;

    explicit KX_InfoDlg(QWidget* parent = nullptr);

    void SetGraverInfo(const KX_GraverInfo* info) { m_info = info; }

    // Translates, writes the record into the controls and shows the version rows for protocol
    // type 4.
    bool OnInitDialog() override;

private:
    void AddRow(const char* key, int labelId, int valueId);

    const KX_GraverInfo* m_info = nullptr;
    int m_row = 0;
};

/*
 * Builds the Info dialog as a two-column grid of label and value QLabels from one row table, then
 * fills the values from the engraver information record when the dialog initialises. Each control
 * is found again by its object name, the decimal text of its id, so the ids in kRows tie building
 * and filling together. Version rows start hidden, and OnInitDialog shows them only when the
 * protocol type is 4. The OK button takes the grid row after the last table row.
 */
#include "laserui/KX_InfoDlg.h"

#include "laser/KX_GraverInfo.h"
#include "link/KX_ProtocolType.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// key is the label's text key, label the label's id (kStaticId where code never looks the label
// up), value the id of the value control.
struct Row {
    const char* key;
    int label;
    int value;
    bool version; // a controller version: protocol type 4 only
};

// Rows appear top to bottom in this order, so the FRAM number sits after the model version
// although its id is the highest.
const Row kRows[] = {
    {":S_PathX", KX_InfoDlg::kStaticId, KX_InfoDlg::IdPathX, false},
    {":S_PathY", KX_InfoDlg::kStaticId, KX_InfoDlg::IdPathY, false},
    {":S_GraverTime", KX_InfoDlg::kStaticId, KX_InfoDlg::IdGraverTime, false},
    {":S_LaserTime", KX_InfoDlg::kStaticId, KX_InfoDlg::IdLaserTime, false},
    {":S_ExhaustFailTime", KX_InfoDlg::kStaticId, KX_InfoDlg::IdExhaustFailTime, false},
    {":S_FirmwareVersion", KX_InfoDlg::LabelFirmwareVersion, KX_InfoDlg::IdFirmwareVersion, false},
    {":S_ModelVersion", KX_InfoDlg::kStaticId, KX_InfoDlg::IdModelVersion, false},
    {":S_FramNr", KX_InfoDlg::LabelFramNr, KX_InfoDlg::IdFramNr, true},
    {":S_C167", KX_InfoDlg::LabelC167, KX_InfoDlg::IdC167, true},
    {":S_LaserDsp", KX_InfoDlg::LabelLaserDsp, KX_InfoDlg::IdLaserDsp, true},
    {":S_XDsp", KX_InfoDlg::LabelXDsp, KX_InfoDlg::IdXDsp, true},
    {":S_YDsp", KX_InfoDlg::LabelYDsp, KX_InfoDlg::IdYDsp, true},
    {":S_ZDsp", KX_InfoDlg::LabelZDsp, KX_InfoDlg::IdZDsp, true},
    {":S_RgvDsp", KX_InfoDlg::LabelRgvDsp, KX_InfoDlg::IdRgvDsp, true},
};

} // namespace

KX_InfoDlg::KX_InfoDlg(QWidget* parent) : QLLangIniDialog(kTemplateId, parent) {
    setWindowTitle("Info");
    setObjectName(QString::number(kTemplateId));
    // Made with this as parent, the grid becomes the dialog's layout, which AddRow reaches through
    // layout(); no row can be added before it exists.
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(16);
    for (const Row& row : kRows) {
        AddRow(row.key, row.label, row.value);
        if (row.version) { // shown for protocol type 4 only
            // The other labels all share the name "-1" and could not be told apart by findChild;
            // only version rows, whose label ids are unique, are looked up by their label.
            findChild<QLabel*>(QString::number(row.label))->setVisible(false);
            findChild<QLabel*>(QString::number(row.value))->setVisible(false);
        }
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(":Global:B_OK");
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // m_row now equals the 14 rows of kRows, so the button box goes in grid row 14 across both
    // columns.
    grid->addWidget(buttons, m_row, 0, 1, 2);
}

void KX_InfoDlg::AddRow(const char* key, int labelId, int valueId) {
    auto* grid = static_cast<QGridLayout*>(layout());
    // The label starts out with the key itself as its text.
    auto* label = new QLabel(key, this);
    label->setObjectName(QString::number(labelId));
    auto* value = new QLabel(this);
    value->setObjectName(QString::number(valueId));
    // Values can be selected with the mouse, so a version or counter can be copied.
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(label, m_row, 0);
    grid->addWidget(value, m_row, 1);
    // m_row counts the rows added so far and is also the grid row the next one takes.
    ++m_row;
}

bool KX_InfoDlg::OnInitDialog() {
    QLLangIniDialog::OnInitDialog();
    // The protocol type is read once per initialisation; a later change shows only when
    // OnInitDialog runs again.
    bool versions = GetProtocolType() == KX_ProtocolType::Type4;
    for (const Row& row : kRows) {
        auto* value = findChild<QLabel*>(QString::number(row.value));
        // A value control that cannot be found leaves its row unchanged.
        if (!value)
            continue;
        std::string text;
        // Without a record every value is set to empty text; the version rows still follow the
        // protocol type.
        if (m_info) {
            // The value id chooses the record's formatter; an id without a case leaves the text
            // empty.
            switch (row.value) {
            case IdPathX:
                m_info->FormatPathX(text);
                break;
            case IdPathY:
                m_info->FormatPathY(text);
                break;
            case IdGraverTime:
                m_info->FormatEngravingTime(text);
                break;
            case IdLaserTime:
                m_info->FormatLaserTime(text);
                break;
            case IdExhaustFailTime:
                m_info->FormatExhaustFailTime(text);
                break;
            case IdFirmwareVersion:
                m_info->GetFirmwareVersion(text);
                break;
            case IdModelVersion:
                m_info->GetModelVersion(text);
                break;
            case IdFramNr:
                m_info->FormatFramNr(text);
                break;
            case IdC167:
                m_info->FormatC167(text);
                break;
            case IdLaserDsp:
                m_info->FormatLaserDsp(text);
                break;
            case IdXDsp:
                m_info->FormatXDsp(text);
                break;
            case IdYDsp:
                m_info->FormatYDsp(text);
                break;
            case IdZDsp:
                m_info->FormatZDsp(text);
                break;
            case IdRgvDsp:
                m_info->FormatRgvDsp(text);
                break;
            default:
                break;
            }
        }
        // Versions and numbers are ASCII.
        value->setText(QString::fromLatin1(text.data(), qsizetype(text.size())));
        // The constructor hid both halves of a version row, so the label's visibility is set here
        // as well as the value's.
        if (row.version) {
            value->setVisible(versions);
            if (auto* label = findChild<QLabel*>(QString::number(row.label)))
                label->setVisible(versions);
        }
    }
    // Activating the layout first lets sizeHint account for rows just shown or hidden and for the
    // new texts, so the dialog grows or shrinks to fit them.
    layout()->activate();
    resize(sizeHint());
    return true;
}

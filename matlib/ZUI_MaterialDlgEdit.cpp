// Editing the material shown: thickness and unit, comment, colours, the process grid, the power
// and speed bars, and expanding the process area.
#include "matlib/KX_IniFile.h"
#include "matlib/ZD_LaserLimits.h"
#include "matlib/ZUI_MaterialDlg.h"
#include "matlib/ZUI_MaterialGrid.h"
#include "matlib/ZUI_TranslateDialog.h"
#include "matlib/ZUI_Units.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/TypedNumber.h"

#include <QApplication>
#include <QColorDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>

#include <optional>

#include "components/grid/CDataGridEdit.h"

namespace {

// Text colour of the row numbers shown in the colour column.
constexpr uint32_t kWhite = 0xFFFFFF;
// Background of the unit and air-assist cells, whose values change by clicking instead of typing.
constexpr uint32_t kClickCellBackground = 0xA0A0A0;
constexpr int kRowHeight = 18;
// Air-assist settings cycle through 0 to 3 on each click, and 3 wraps back to 0.
constexpr int kAirValues = 4;

// Columns of the process grid, counted from 1 as the cell table counts them; the colour column
// shows the row number over the process colour.
enum Column {
    ColColour = 1,
    ColPower = 2,
    ColSpeed = 3,
    ColValue = 4,
    ColUnit = 5,
    ColPasses = 6,
    ColAir = 7,
    ColCorrLimit = 8,
};

// Holds the picker in a function-local static; it stays empty until SetColourPicker is given one.
ZUI_MaterialDlg::ColourPicker& CurrentColourPicker() {
    static ZUI_MaterialDlg::ColourPicker picker;
    return picker;
}

// Colours are packed with red in the low byte, green in the next byte and blue in bits 16 to 23,
// so 0x0000FF is pure red.
QColor ColourOf(uint32_t ref) {
    return QColor(int(ref & 0xFF), int(ref >> 8 & 0xFF), int(ref >> 16 & 0xFF));
}

// A set picker replaces the Qt colour dialog entirely. When the dialog is cancelled it returns an
// invalid colour, the result is false and the colour is left as it was.
bool PickColour(uint32_t& colour, QWidget* parent) {
    if (CurrentColourPicker())
        return CurrentColourPicker()(colour);
    const QColor chosen = QColorDialog::getColor(ColourOf(colour), parent);
    if (!chosen.isValid())
        return false;
    colour = uint32_t(chosen.red()) | uint32_t(chosen.green()) << 8 | uint32_t(chosen.blue()) << 16;
    return true;
}

bool IsEngraving(int16_t kind) {
    return kind == ZD_Process::KindCO2Engrave || kind == ZD_Process::KindYAGEngrave;
}

bool IsCutting(int16_t kind) {
    return kind == ZD_Process::KindCO2Cut || kind == ZD_Process::KindYAGCut;
}

} // namespace

// Returns the previous picker so that a caller can put it back; passing an empty picker brings
// back the Qt colour dialog.
ZUI_MaterialDlg::ColourPicker ZUI_MaterialDlg::SetColourPicker(ColourPicker picker) {
    ColourPicker old = CurrentColourPicker();
    CurrentColourPicker() = std::move(picker);
    return old;
}

void ZUI_MaterialDlg::ReadUnit() {
    // Any UseInch value of 1 or more selects inches, so 2 counts as inch too.
    const long useInch = KX_IniFile().ReadString("UserSetup", "UseInch", "0").ToLong();
    m_inch = useInch >= 1;
    m_unitKey = m_inch ? "S_UNIT_INCH" : "S_UNIT_MM";
    ZUI_SetControlText(m_unitLabel, m_unitKey.str());
    ZUI_SetControlText(m_expand,
                       (m_expanded ? m_texts.m_collapseText : m_texts.m_expandText).str());
    // The red, green and blue labels stay blank until a process row is clicked or edited.
    for (QLabel* value : {m_red, m_green, m_blue})
        value->clear();
    TranslateDialogTexts(this);
}

void ZUI_MaterialDlg::SetupGridContents() {
    for (int c = 1; c <= kGridColumns; ++c) {
        static constexpr const char* kKeys[kGridColumns] = {
            "grdColor",        "grdPower",  "grdSpeed",     "grdFrequenzValue",
            "grdFrequenzUnit", "grdPasses", "grdAirAssist", "grdCorrLimit"};
        // Colour, unit and air are text columns and cannot be typed in; unit and air change
        // through OnCellClick instead.
        const bool text = c == ColColour || c == ColUnit || c == ColAir;
        const bool editable = !text;
        // The widths array holds the row-header width at index 0, so column c takes m_widths[c].
        m_grid->SetColumn(c, m_texts.m_columnTitles[c - 1], kKeys[c - 1],
                          text ? ZUI_GridCell::Text : ZUI_GridCell::Number, m_texts.m_widths[c], -1,
                          editable);
    }
    m_grid->GetColumnHeaderLine().GetAt(ColColour).SetFormat(ZUI_GridCell::HCenter);
    for (int r = 1; r <= kProcessRows; ++r) {
        // The "..." placeholder header is replaced by the kind title as soon as FillRow runs.
        m_grid->SetRowHeader(r, "...", "grdRow" + ZD_String(r), ZUI_GridCell::Text,
                             m_texts.m_widths[0], -1, true);
        ZUI_GridTable& table = m_grid->GetTable();
        ZUI_GridCell& number = table.GetCell(r, ColColour);
        number.SetText(static_cast<double>(r), 0);
        number.m_textColour = kWhite;
        table.GetCell(r, ColUnit).m_background = kClickCellBackground;
        table.GetCell(r, ColAir).m_background = kClickCellBackground;
    }
    m_grid->SetDefaultCellSize(1, kRowHeight);
    // The bars are placed from the column widths, which must already be in m_texts.
    PlaceControlsByWidths();
    for (int r = 1; r <= kProcessRows; ++r)
        FillRow(r);
    m_grid->RedrawNow();
}

// Lines the expand button up over the row-header column, and each bar over its own column. For
// example, with widths 40, 30 and 60 the power bar starts at left + 70 and is 60 wide.
void ZUI_MaterialDlg::PlaceControlsByWidths() {
    const int left = m_expand->x();
    const auto& w = m_texts.m_widths;
    m_expand->setGeometry(left, m_expand->y(), w[0], m_expand->height());
    m_powerBar->setGeometry(left + w[0] + w[1], m_powerBar->y(), w[2], m_powerBar->height());
    m_speedBar->setGeometry(left + w[0] + w[1] + w[2], m_speedBar->y(), w[3], m_speedBar->height());
}

void ZUI_MaterialDlg::FillRow(int row) {
    // A row beyond kProcessRows, or one without a process, keeps whatever its cells already show.
    const ZD_Process* found = row > kProcessRows ? nullptr : m_material.GetProcess(row);
    if (found == nullptr)
        return;
    const ZD_Process& p = *found;
    ZUI_GridTable& table = m_grid->GetTable();
    auto cell = [&](int column) -> ZUI_GridCell& { return table.GetCell(row, column); };
    // The background is packed the same way ColourOf unpacks it.
    cell(ColColour).m_background =
        uint32_t(p.GetRed()) | uint32_t(p.GetGreen()) << 8 | uint32_t(p.GetBlue()) << 16;
    cell(ColPower).SetText(static_cast<double>(p.GetPower()), 2);
    cell(ColSpeed).SetText(static_cast<double>(p.GetVelocity()), 2);
    cell(ColValue).SetText(static_cast<long>(p.GetFrequency()));
    cell(ColUnit).SetText(m_texts.UnitName(p.GetFrequencyUnit()));
    const int16_t kind = p.GetKind();
    // Engraving and cutting rows unlock every value column first. Engraving then locks passes
    // again and shows "---" there. Unit and air are unlocked too, but their column headers stay
    // non-editable, so typing there is still refused.
    if (IsEngraving(kind) || IsCutting(kind)) {
        for (int c = ColPower; c <= ColCorrLimit; ++c)
            cell(c).SetEditable(true);
        cell(ColCorrLimit).SetText(static_cast<long>(p.GetCorrLimit()));
        cell(ColAir).SetText(m_texts.AirText(p.GetAirAssist()));
        if (IsEngraving(kind)) {
            cell(ColPasses).SetEditable(false);
            cell(ColPasses).SetText("---");
        } else {
            cell(ColPasses).SetText(static_cast<long>(p.GetPasses()));
        }
    } else if (kind == ZD_Process::KindOther) {
        for (int c = ColPower; c <= ColCorrLimit; ++c) {
            cell(c).SetEditable(false);
            cell(c).SetText("---");
        }
    }
    table.SetRowHeaderText(row, m_texts.KindTitle(kind));
}

void ZUI_MaterialDlg::RefreshAll() {
    // Thickness is kept in display units (mm or inch, as ReadUnit decided) for the edit box.
    m_thicknessValue = static_cast<float>(ZUI_ToDisplayUnit(m_material.GetThickness(), m_inch));
    for (int r = 1; r <= kProcessRows; ++r)
        FillRow(r);
    m_grid->RedrawNow();
}

void ZUI_MaterialDlg::SyncScrollBars() {
    // The grid's current row counts from 0, while the table counts from 1.
    const int row = m_grid->GetCurrentRow() + 1;
    ZUI_GridTable& table = m_grid->GetTable();
    // The flag stops OnHScroll from writing the bar values back into the grid while they are being
    // set here.
    m_syncingBars = true;
    m_powerBar->setValue(static_cast<int>(table.GetCell(row, ColPower).GetText().ToLong()));
    m_speedBar->setValue(static_cast<int>(table.GetCell(row, ColSpeed).GetText().ToLong()));
    m_syncingBars = false;
}

void ZUI_MaterialDlg::ShowProcessColour(int row) {
    const ZD_Process* p = m_material.GetProcess(row);
    // Without a process the labels keep the last colour shown.
    if (p == nullptr)
        return;
    m_red->setText(QString::number(p->GetRed()));
    m_green->setText(QString::number(p->GetGreen()));
    m_blue->setText(QString::number(p->GetBlue()));
}

void ZUI_MaterialDlg::OnThicknessKillFocus() {
    if (!m_thicknessEdit->isEnabled())
        return;
    // CollectValues(false) checks the box without a message; the message is only shown through
    // CollectValues(true) in the deferred check.
    if (!CollectValues(false)) {
        // Refused once the focus has settled elsewhere in the dialog: a button whose press took
        // the focus (OK, Save) checks the box itself, with one message.
        QTimer::singleShot(0, this, [this] {
            QWidget* focus = QApplication::focusWidget();
            if (focus && focus != m_thicknessEdit && focus->window() == this &&
                !CollectValues(false))
                CollectValues(true);
        });
        return;
    }
    m_material.SetThickness(static_cast<float>(
        ZUI_KeepOrFromDisplayUnit(m_thicknessValue, m_material.GetThickness(), m_inch)));
}

void ZUI_MaterialDlg::OnThicknessSpin(int delta) {
    // The typed value is read first so that the step starts from it, not from the last stored
    // value.
    CollectValues(false);
    m_thicknessValue =
        ZUI_StepWrapped(m_thicknessValue, delta, m_thicknessStep, m_minThickness, m_maxThickness);
    ShowValues();
}

void ZUI_MaterialDlg::OnCommentKillFocus() {
    if (!m_comment->isEnabled())
        return;
    CollectValues(false);
    // Only CR LF pairs become "~rn"; a lone line feed is stored as it stands.
    m_material.m_text = ZD_String::Replace(m_commentValue, "\r\n", "~rn");
}

void ZUI_MaterialDlg::OnTextColour() {
    uint32_t colour = m_textColour;
    if (!PickColour(colour, this))
        return;
    // The dialog copy and the material are given the colour together; on cancel neither changes.
    m_textColour = m_material.m_textColour = colour;
    UpdatePreview();
}

void ZUI_MaterialDlg::OnBackColour() {
    uint32_t colour = m_backColour;
    if (!PickColour(colour, this))
        return;
    m_backColour = m_material.m_backColour = colour;
    UpdatePreview();
}

void ZUI_MaterialDlg::UpdatePreview() {
    QPalette pal = m_preview->palette();
    // Base is the background of the preview box and Text its foreground.
    pal.setColor(QPalette::Base, ColourOf(m_backColour));
    pal.setColor(QPalette::Text, ColourOf(m_textColour));
    m_preview->setPalette(pal);
    m_preview->setPlainText(platform::ToQString(m_texts.m_previewText.str()));
    // Selecting all text makes setAlignment centre every paragraph; the selection is then cleared
    // and the cursor kept.
    m_preview->selectAll();
    m_preview->setAlignment(Qt::AlignCenter);
    QTextCursor cursor = m_preview->textCursor();
    cursor.clearSelection();
    m_preview->setTextCursor(cursor);
}

void ZUI_MaterialDlg::OnCellClick(int, int row, int column, ZUI_MaterialGrid&) {
    m_currentRow = row;
    m_currentColumn = column;
    // Bars and colour labels follow any click, including clicks outside the value columns.
    SyncScrollBars();
    ShowProcessColour(row);
    if (row > kProcessRows || column < ColPower || column > ColCorrLimit)
        return;
    ZD_Process* found = m_material.GetProcess(row);
    if (found == nullptr)
        return;
    ZD_Process& p = *found;
    // Only a YAG engraving row switches its frequency unit, between PPI and frequency.
    if (column == ColUnit && p.GetKind() == ZD_Process::KindYAGEngrave) {
        p.SetFrequencyUnit(p.GetFrequencyUnit() == ZD_Process::UnitPPI ? ZD_Process::UnitFrequency
                                                                       : ZD_Process::UnitPPI);
        // The value is clamped to the limits of its new unit.
        p.SetFrequency(p.GetFrequency());
        FillRow(row);
        m_grid->RedrawNow();
    } else if (column == ColAir) {
        // Air cycles for any row with a process. For example, setting 3 gives 4, which reaches
        // kAirValues and so becomes 0.
        const int next = p.GetAirAssist() + 1;
        p.SetAirAssist(static_cast<uint8_t>(next >= kAirValues ? 0 : next));
        FillRow(row);
        m_grid->RedrawNow();
    }
}

void ZUI_MaterialDlg::OnRowHeaderClick(int, int row, int column, ZUI_MaterialGrid&) {
    ShowProcessColour(row);
    // Kind changes only while the delete button is enabled, and not for row 0 with column 0.
    if (!m_delete->isEnabled() || !(row > 0 || column > 0))
        return;
    ZD_Process* found = m_material.GetProcess(row);
    if (found == nullptr)
        return;
    ZD_Process& p = *found;
    int16_t kind = m_texts.NextKind(p.GetKind());
    // The first process never cuts.
    if (p.GetProcessNumber() == 1) {
        while (IsCutting(kind))
            kind = m_texts.NextKind(kind);
    }
    // Each kind brings its own frequency unit, which replaces the unit the process had before.
    const int16_t unit = m_texts.UnitOfKind(kind);
    p.SetKind(kind);
    p.SetFrequencyUnit(unit);
    FillRow(row);
    m_grid->RedrawNow();
}

void ZUI_MaterialDlg::OnBeginEdit(int, int row, int column, ZUI_GridCell&, ZUI_MaterialGrid&) {
    m_currentRow = row;
    m_currentColumn = column;
    SyncScrollBars();
    ShowProcessColour(row);
}

namespace {

// Power and speed hold decimals; the other process values whole numbers.
bool TakesDecimals(int column) {
    return column == ColPower || column == ColSpeed;
}

} // namespace

bool ZUI_MaterialDlg::CanEndEdit(int, int row, int column, const std::string& text,
                                 ZUI_MaterialGrid&) {
    // Rows without a process, columns outside the value range, and the unit and air columns pass
    // without a number check.
    if (m_material.GetProcess(row) == nullptr || column < ColPower || column > ColCorrLimit ||
        column == ColUnit || column == ColAir)
        return true;
    // Power and speed must read as decimal numbers, the other value columns as whole numbers.
    return platform::ReadTypedNumber(text, TakesDecimals(column) ? platform::kDialogNumber
                                                                 : platform::kDialogWholeNumber)
        .has_value();
}

// The message depends only on the column, matching the format that CanEndEdit applied.
void ZUI_MaterialDlg::OnRefuseEdit(int, int, int column, const std::string&, ZUI_MaterialGrid&) {
    const QString text =
        TakesDecimals(column) ? tr("Please enter a number.") : tr("Please enter an integer.");
    platform::MessageBox(platform::FromQString(text), "",
                         platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

void ZUI_MaterialDlg::OnEndEdit(int, int row, int column, ZUI_GridCell& cell, ZUI_MaterialGrid&) {
    m_currentRow = row;
    m_currentColumn = column;
    ZD_Process* found = m_material.GetProcess(row);
    if (found != nullptr && column >= ColPower && column <= ColCorrLimit) {
        ZD_Process& p = *found;
        const bool decimal = TakesDecimals(column);
        // A text that is no number was refused before the edit could end.
        const std::optional<double> number = platform::ReadTypedNumber(
            cell.GetText().str(), decimal ? platform::kDialogNumber : platform::kDialogWholeNumber);
        if (number) {
            switch (column) {
            case ColPower:
                p.SetPower(static_cast<float>(*number));
                break;
            case ColSpeed:
                p.SetVelocity(static_cast<float>(*number));
                break;
            case ColValue:
                // Frequency and corr limit are truncated to int32_t and passes to uint16_t before
                // being stored.
                p.SetFrequency(KX_TruncateTo<int32_t>(*number));
                break;
            case ColPasses:
                p.SetPasses(KX_TruncateTo<uint16_t>(*number));
                break;
            case ColCorrLimit:
                // Corr limit is clamped here by the process limits under the "CorrLimit" key.
                p.SetCorrLimit(
                    p.GetLimits().ClampInt("CorrLimit", KX_TruncateTo<int32_t>(*number)));
                break;
            default:
                break;
            }
        }
        // What was stored is what the cell shows: a value beyond a limit shows the limit.
        FillRow(row);
    }
    // Redraw, bars and colour labels follow every end of edit, including rows without a process.
    m_grid->RedrawNow();
    SyncScrollBars();
    ShowProcessColour(row);
}

void ZUI_MaterialDlg::OnHScroll(QScrollBar* bar, int position) {
    if (m_syncingBars)
        return;
    const int column = bar == m_powerBar ? ColPower : ColSpeed;
    // The bar position is written with two decimals, so 37 becomes "37.00".
    const QString text = QString::number(static_cast<double>(position), 'f', 2);
    if (CDataGridEdit* editor = m_grid->GetInPlaceEdit()) {
        // The editor column counts from 0. The text only goes in when the editor is on the bar's
        // own column, but the focus returns to the editor either way.
        if (editor->GetColumn() + 1 == column)
            editor->setText(text);
        editor->setFocus();
        editor->selectAll();
    } else if (m_currentColumn > 0) {
        m_grid->GetTable()
            .GetCell(m_grid->GetCurrentRow() + 1, column)
            .SetText(platform::FromQString(text));
        m_grid->RedrawNow();
    }
}

// Called through ZUI_GridRowHook from ZUI_MaterialGrid::GetNextDownRow for the Down key and the
// mouse wheel.
int ZUI_MaterialDlg::GetNextRow(int row) {
    // Collapsed, the grid shows four processes and the cursor stays on them.
    constexpr int kLastShownRow = 3;
    // When collapsed, row 3 and beyond give 3, and row 2 gives 3. When expanded, row 3 gives 4.
    return !m_expanded && row >= kLastShownRow ? kLastShownRow : row + 1;
}

void ZUI_MaterialDlg::OnExpand() {
    m_expanded = !m_expanded;
    ZUI_SetControlText(m_expand,
                       (m_expanded ? m_texts.m_collapseText : m_texts.m_expandText).str());
    Relayout();
}

void ZUI_MaterialDlg::Relayout() {
    // Each call flips the grown state on its own, so every call to Relayout must be paired with a
    // flip of m_expanded.
    m_layoutGrown = !m_layoutGrown;
    const int d = m_layoutGrown ? kExpandOffset : -kExpandOffset;
    // The settings widget is looked up by its id as object name in the whole child tree; the
    // widgets moved below are looked up only among direct children.
    for (QWidget* w : {static_cast<QWidget*>(m_grid), static_cast<QWidget*>(m_gridPlace),
                       findChild<QWidget*>(QString::number(IdSettings))})
        w->resize(w->width(), w->height() + d);
    // The dialog grows or shrinks by the same offset as the grid, and every listed control moves
    // by it so that it stays below the grid.
    setFixedHeight(height() + d);
    for (int id : {IdPowerBar, IdSpeedBar, IdRedLabel, IdGreenLabel, IdBlueLabel, IdRed, IdGreen,
                   IdBlue, IdCancel, IdOk, IdSave, IdLink3, IdLink1, IdLink2, IdChooser}) {
        if (QWidget* w = findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly))
            w->move(w->x(), w->y() + d);
    }
    // After the height changes, the frame is recentred on the screen's available area.
    if (QScreen* s = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
}

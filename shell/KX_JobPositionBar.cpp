/*
 * Builds the X and Y fields of the position bar and converts between the selected job's rectangle,
 * in micrometres, and texts in millimetres or inches. Each field is filled from ShownText, which
 * formats GetValue(id, true). Leaving a field, or pressing Tab or Enter, calls ApplyControls.
 * OnControlChanged then reads both fields back with GetValue(id, false) and has the document check
 * that place. The reference mode decides whether the texts give the job's top-left corner or its
 * centre.
 */
#include "shell/KX_JobPositionBar.h"

#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "platform/CodePage.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>

#include <cstdlib>
#include <optional>

namespace {
constexpr double kUmPerInch = 25.4 * 1000;
constexpr double kMmPerUm = 0.001;
} // namespace

void KX_JobPositionBar::SetupControls(QToolBar* bar) {
    SetOwner(bar);
    if (bar == nullptr) {
        return;
    }
    AddControl(XLabel, Static, 1, 0, {30, 20});
    AddControl(XEdit, Edit, 2, 1, {50, 20});
    AddControl(XUnit, Static, 0, 2, {40, 20});
    AddControl(YLabel, Static, 1, 3, {30, 20});
    AddControl(YEdit, Edit, 2, 4, {50, 20});
    AddControl(YUnit, Static, 0, 5, {40, 20});
    CreateControls();
    // Only the two edits take values, so only they get the key filter and the commit on leaving.
    for (int32_t id : {XEdit, YEdit}) {
        FitEditTo(id, kWidestLength);
        if (auto* edit = qobject_cast<QLineEdit*>(GetControl(id))) {
            edit->installEventFilter(this);
            // Leaving a field takes its value.
            connect(edit, &QLineEdit::editingFinished, this, [this] { ApplyControls(); });
        }
    }
    // Run after the controls exist, so the fields show the selected job's place from the start.
    UpdateControls();
}

QString KX_JobPositionBar::UnitText() const {
    return platform::ToQString(
        m_context.Text("STRINGS", m_context.Inch() ? "S_UNIT_INCH" : "S_UNIT_MM"));
}

void KX_JobPositionBar::UpdateUnitLabels() {
    for (int32_t id : {XUnit, YUnit}) {
        if (auto* label = qobject_cast<QLabel*>(GetControl(id))) {
            label->setText(UnitText());
        }
    }
}

void KX_JobPositionBar::EnableFields(bool on) {
    for (int32_t id : {XEdit, YEdit}) {
        if (QWidget* w = GetControl(id)) {
            w->setEnabled(on);
        }
    }
}

double KX_JobPositionBar::GetValue(int32_t controlId, bool fromJob) {
    CPlatteDoc* doc = m_context.Doc();
    if (doc == nullptr || !doc->IsOneJobSelected() || m_context.View() == nullptr) {
        return 0;
    }
    KX_Job* job = doc->GetLastSelectedJob();
    if (job == nullptr || (controlId != XEdit && controlId != YEdit)) {
        return 0;
    }
    KX_JobRect r;
    job->GetRect(r);
    const bool x = controlId == XEdit;
    const bool inch = m_context.Inch();
    const int32_t corner = x ? r.left : r.top;
    // In Centre mode the half size is added for display and subtracted again on input. Example:
    // left 10000 µm, width 4000 µm shows 12.00 mm, but 10.00 mm in TopLeft mode.
    const int32_t half = m_reference == Centre ? (x ? r.Width() / 2 : r.Height() / 2) : 0;
    if (fromJob) {
        const int32_t um = corner + half;
        // Example: 25400 µm shows as 25400 / 25.4 * 0.001 = 1 inch, or as 25.4 mm.
        return inch ? um / 25.4 * kMmPerUm : um * kMmPerUm;
    }
    KX_ControlDescriptor* d = FindDescriptor(controlId);
    // Both this path and the typed path give the corner in micrometres, not the shown value.
    if (d == nullptr || d->GetValueText().str() == ShownText(controlId).str()) {
        // A field left as it shows the job keeps the job's place on that axis: the text is the
        // place rounded to a hundredth of the unit (in inches up to 127 µm off).
        return corner;
    }
    // A text the check lets pass that is still no number ("", ".") leaves the job where it is.
    const std::optional<double> number = d->ReadNumber(d->GetValueText());
    if (!number) {
        return corner;
    }
    // Example: typed 12.00 mm in Centre mode with width 4000 µm gives 12000 - 2000 = 10000 µm.
    // Typed 1.5 inch gives 38100 µm.
    return (inch ? *number * kUmPerInch : *number * 1000) - half;
}

ZD_String KX_JobPositionBar::ShownText(int32_t controlId) {
    KX_ControlDescriptor shown;
    shown.SetDouble(GetValue(controlId, true), kShownDecimals);
    return shown.GetValueText();
}

void KX_JobPositionBar::UpdateControl(KX_ControlDescriptor& d) {
    switch (d.GetControlId()) {
    case XLabel:
        d.SetText("X:");
        break;
    case YLabel:
        d.SetText("Y:");
        break;
    case XUnit:
    case YUnit:
        d.SetText(m_context.Text("STRINGS", m_context.Inch() ? "S_UNIT_INCH" : "S_UNIT_MM"));
        break;
    case XEdit:
    case YEdit:
        d.SetText(ShownText(d.GetControlId()));
        break;
    default:
        break;
    }
}

void KX_JobPositionBar::OnControlChanged(KX_ControlDescriptor& d) {
    CPlatteDoc* doc = m_context.Doc();
    // A typed place applies to exactly one selected job; without it the field shows it again.
    if (doc != nullptr && doc->IsOneJobSelected() && m_context.View() != nullptr) {
        // Both fields are read back, truncated toward zero to whole micrometres, even though only
        // one changed. A nonzero CheckCollision result returns without refilling the field.
        const auto y = static_cast<int32_t>(GetValue(YEdit, false));
        const auto x = static_cast<int32_t>(GetValue(XEdit, false));
        if (doc->CheckCollision(x, y) != 0) {
            return;
        }
    }
    // Otherwise the field is rewritten from the job's place, which drops any text that was not
    // taken.
    UpdateControl(d);
    d.Update();
}

bool KX_JobPositionBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    // Only Tab, Backtab, Return and Enter are handled; every other key passes on to the field.
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (!tab && key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) {
        return false;
    }
    // The value is applied before the focus moves, so the place is taken whichever way the user
    // leaves.
    ApplyControls();
    const bool backwards =
        key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier) != 0;
    // Each control's object name holds its id as a number. The result of MoveFocusFrom is
    // returned, so it decides whether Qt treats the key as consumed.
    return MoveFocusFrom(static_cast<QWidget*>(watched)->objectName().toInt(), backwards);
}

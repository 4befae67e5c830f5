/*
 * Builds label, edit and unit triples for X, Y and Z plus a lens list, and shows the head's place
 * as the active plate view last read it. Typed texts are turned into micrometres only when the
 * move commands call GetX, GetY or GetZ. An untouched field is recognised by comparing its text
 * with ShownText, so it yields the head's exact place. Everything from outside (view, unit,
 * protocol, connection, lenses) comes through m_context. Each of its callbacks is checked before
 * use and has a fallback.
 */
#include "shell/KX_LaserPositionBar.h"

#include "jobsui/CPlatteView.h"
#include "link/KX_ProtocolType.h"
#include "platform/CodePage.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolBar>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Scales by 10 to the power of decimals, rounds and scales back. Example: RoundTo(0.125, 2) gives
// 12.5, then 12 by ties to even, then 0.12.
double RoundTo(double v, int decimals) {
    const double f = std::pow(10.0, decimals);
    return std::nearbyint(v * f) / f; // the default rounding mode: ties to even
}

} // namespace

void KX_LaserPositionBar::SetupControls(QToolBar* bar) {
    SetOwner(bar);
    if (bar == nullptr) {
        return;
    }
    const int32_t labels[] = {XLabel, YLabel, ZLabel};
    const int32_t edits[] = {XEdit, YEdit, ZEdit};
    const int32_t units[] = {XUnit, YUnit, ZUnit};
    // Button indexes 0–2 hold X, 3–5 hold Y and 6–8 hold Z, leaving 9 for the lens list.
    for (int i = 0; i < 3; ++i) {
        AddControl(labels[i], Static, 0, 3 * i, {30, 20});
        AddControl(edits[i], Edit, 2, 3 * i + 1, {50, 20});
        AddControl(units[i], Static, 0, 3 * i + 2, {40, 20});
    }
    AddControl(LensCombo, Combo, kDropDownList, 9, {75, 100});
    CreateControls();
    for (int32_t id : edits) {
        // The edits get only the key filter. Nothing commits them here, because their text is read
        // when a move command asks for it.
        FitEditTo(id, kWidestLength);
        if (QWidget* edit = GetControl(id)) {
            edit->installEventFilter(this);
        }
    }
    if (auto* lenses = qobject_cast<QComboBox*>(GetControl(LensCombo))) {
        connect(lenses, &QComboBox::activated, this, [this] { LensSelected(); });
    }
    UpdateControls();
    // The lens list comes last because filling it also selects the current lens.
    UpdateEnabling();
    FillLensCombo();
}

void KX_LaserPositionBar::FillLensCombo() {
    auto* combo = qobject_cast<QComboBox*>(GetControl(LensCombo));
    if (combo == nullptr) {
        return;
    }
    const QSignalBlocker quiet(combo);
    combo->clear();
    const std::vector<double> lenses =
        m_context.lensFocalInches ? m_context.lensFocalInches() : std::vector<double>{};
    const QString inch = platform::ToQString(m_context.Text("STRINGS", "S_UNIT_INCH"));
    for (double focal : lenses) {
        // Example: a focal length of 2 gives " 2.0 " followed by the translated inch unit.
        combo->addItem(" " + QString::asprintf("%.1f", focal) + " " + inch);
    }
    // The unit's translation widens the list rather than being cut.
    combo->setFixedWidth(std::max(combo->width(), combo->sizeHint().width()));
    SelectCurrentLens();
}

void KX_LaserPositionBar::SelectCurrentLens() {
    auto* combo = qobject_cast<QComboBox*>(GetControl(LensCombo));
    m_lensIndex = m_context.lensIndex ? m_context.lensIndex() : 0;
    if (combo != nullptr) {
        const QSignalBlocker quiet(combo);
        // An index the list does not hold shows no selection, while m_lensIndex keeps the reported
        // value.
        combo->setCurrentIndex(m_lensIndex >= 0 && m_lensIndex < combo->count() ? m_lensIndex : -1);
    }
}

void KX_LaserPositionBar::LensSelected() {
    auto* combo = qobject_cast<QComboBox*>(GetControl(LensCombo));
    // -1 means nothing is chosen, so the context's lens stays unchanged.
    if (combo == nullptr || combo->currentIndex() < 0) {
        return;
    }
    m_lensIndex = combo->currentIndex();
    if (m_context.selectLens) {
        m_context.selectLens(m_lensIndex);
    }
}

double KX_LaserPositionBar::ToUnit(double value, bool toMicrometres, bool inch) {
    if (toMicrometres) {
        // Callers pass thousandths of the unit. Example: typed 1.5 inch arrives as 1500, and 1500
        // * 25.4 gives 38100 µm. Typed 12.5 mm arrives as 12500 and stays 12500 µm.
        return inch ? RoundTo(value * 25.4, 3) : RoundTo(value, 2);
    }
    // Example: 38100 µm / 25.4 * 0.001 gives 1.5 inch, and 12340 µm gives 12.34 mm.
    return inch ? RoundTo(value / 25.4 * 0.001, 3) : RoundTo(value * 0.001, 2);
}

std::optional<double> KX_LaserPositionBar::HeadUm(int32_t id) const {
    const CPlatteView* view = m_context.View();
    if (view == nullptr)
        return std::nullopt;
    KX_COORD head;
    view->GetPosition(head);
    const KX_ProtocolType protocol =
        m_context.protocolType ? m_context.protocolType() : KX_ProtocolType::Unknown;
    // Z is the view's head height only with kProtocolWithZ; otherwise it is 0 even when a view
    // exists.
    return id == XEdit   ? head.x
           : id == YEdit ? head.y
                         : (protocol == kProtocolWithZ ? view->GetHeadZ() : 0);
}

ZD_String KX_LaserPositionBar::ShownText(double um) const {
    KX_ControlDescriptor shown;
    // Inch values are rounded to 3 decimals by ToUnit but still shown with kShownDecimals.
    shown.SetDouble(ToUnit(um, false, m_context.Inch()), kShownDecimals);
    return shown.GetValueText();
}

std::optional<double> KX_LaserPositionBar::FieldUm(int32_t id) {
    KX_ControlDescriptor* descriptor = FindDescriptor(id);
    const auto* edit = qobject_cast<const QLineEdit*>(GetControl(id));
    if (descriptor == nullptr || edit == nullptr)
        return std::nullopt;
    // The text is taken from the widget itself, because nothing stores it into the descriptor when
    // the field is left.
    const ZD_String typed = platform::FromQString(edit->text());
    // A field left as it shows the head keeps the head where it is on that axis: the text is
    // the head's place rounded to a hundredth of the unit (in inches up to 127 µm off).
    if (const std::optional<double> head = HeadUm(id);
        head && typed.str() == ShownText(*head).str())
        return *head;
    const std::optional<double> number = descriptor->ReadNumber(typed);
    if (!number) {
        // Refused as the other bars refuse an entry: in sight, the last value shown again.
        descriptor->WriteBack();
        return std::nullopt;
    }
    // Multiplied by 1000 first, because ToUnit's micrometre branch expects thousandths of the
    // unit.
    return ToUnit(*number * 1000, true, m_context.Inch());
}

std::optional<double> KX_LaserPositionBar::GetZ() {
    const KX_ProtocolType protocol =
        m_context.protocolType ? m_context.protocolType() : KX_ProtocolType::Unknown;
    // Without the Z protocol the Z text is never read, so it cannot block a move.
    return protocol == kProtocolWithZ ? FieldUm(ZEdit) : std::optional<double>(0.0);
}

void KX_LaserPositionBar::UpdateEnabling() {
    // A context without an isConnected callback counts as not connected, so all three fields are
    // disabled.
    const bool connected = m_context.isConnected && m_context.isConnected();
    const KX_ProtocolType protocol =
        m_context.protocolType ? m_context.protocolType() : KX_ProtocolType::Unknown;
    for (int32_t id : {XEdit, YEdit}) {
        if (QWidget* w = GetControl(id)) {
            w->setEnabled(connected);
        }
    }
    if (QWidget* z = GetControl(ZEdit)) {
        z->setEnabled(connected && protocol == kProtocolWithZ);
    }
}

void KX_LaserPositionBar::UpdateControl(KX_ControlDescriptor& d) {
    const bool inch = m_context.Inch();
    const int32_t id = d.GetControlId();
    if (id == XLabel || id == YLabel || id == ZLabel) {
        d.SetText(id == XLabel ? "X:" : id == YLabel ? "Y:" : "Z:");
        return;
    }
    if (id == XUnit || id == YUnit || id == ZUnit) {
        d.SetText(m_context.Text("STRINGS", inch ? "S_UNIT_INCH" : "S_UNIT_MM"));
        return;
    }
    if (id != XEdit && id != YEdit && id != ZEdit) {
        return;
    }
    // Without an active view the fields show 0 in the current unit.
    d.SetText(ShownText(HeadUm(id).value_or(0)));
}

bool KX_LaserPositionBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (!tab && key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) {
        return false;
    }
    // Unlike the job position bar, nothing is applied here: Tab and Enter only move the focus, and
    // the text waits for a move command.
    const bool backwards =
        key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier) != 0;
    return MoveFocusFrom(static_cast<QWidget*>(watched)->objectName().toInt(), backwards);
}

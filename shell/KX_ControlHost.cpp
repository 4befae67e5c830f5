/*
 * Puts input controls on a tool bar in place of its separators and links each control to its
 * descriptor. AddControl only records a control. CreateControls makes each widget and swaps it
 * into its separator's slot, naming it by its control id so that GetControl can find it again.
 * ApplyControls and UpdateControls then pass values in each direction through the subclass hooks.
 * MoveFocus walks the controls in the order they were added.
 */
#include "shell/KX_ControlHost.h"

#include "platformui/NumberField.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolBar>

void KX_ControlHost::AddControl(int32_t controlId, int16_t kind, int16_t valueType, int buttonIndex,
                                QSize size) {
    // The descriptor records the id, the value type and the bar as parent; no widget exists until
    // CreateControls runs.
    Control c;
    c.descriptor.SetControlId(controlId);
    c.descriptor.SetType(valueType);
    c.descriptor.SetParent(m_owner);
    c.kind = kind;
    c.buttonIndex = buttonIndex;
    c.size = size;
    m_controls.push_back(c);
}

KX_ControlDescriptor* KX_ControlHost::FindDescriptor(int32_t controlId) {
    for (Control& c : m_controls) {
        if (c.descriptor.GetControlId() == controlId) {
            return &c.descriptor;
        }
    }
    return nullptr;
}

QWidget* KX_ControlHost::GetControl(int32_t controlId) const {
    return m_owner != nullptr ? m_owner->findChild<QWidget*>(QString::number(controlId)) : nullptr;
}

int KX_ControlHost::CreateControls() {
    if (m_owner == nullptr) {
        return 0;
    }
    m_font = QFont("Arial");
    m_font.setPixelSize(kFontPixels);
    // The places are the bar's buttons as they stood before any control took one.
    const QList<QAction*> buttons = m_owner->actions();
    int created = 0;
    for (Control& c : m_controls) {
        // The first control whose index is out of range or does not fall on a separator stops the
        // loop, so every later control stays uncreated. An unknown kind skips only itself.
        if (c.buttonIndex < 0 || c.buttonIndex >= buttons.size() ||
            !buttons[c.buttonIndex]->isSeparator()) {
            break;
        }
        QWidget* widget = nullptr;
        const int16_t type = c.descriptor.GetType();
        switch (c.kind) {
        case Static:
        case Bitmap: {
            auto* label = new QLabel(m_owner);
            label->setAlignment(Qt::AlignCenter);
            widget = label;
            break;
        }
        case Edit: {
            auto* edit = new QLineEdit(m_owner);
            edit->setMaxLength(kTextLimit);
            // Every key stays in sight: the type's check refuses a text that is no number.
            if (type == kDigitsOnly || type == kDecimal)
                platformui::MakeNumberField(*edit);
            const int group = c.descriptor.GetTypeGroup();
            edit->setAlignment(group == 2   ? Qt::AlignRight
                               : group == 1 ? Qt::AlignHCenter
                                            : Qt::AlignLeft);
            widget = edit;
            break;
        }
        case Combo:
        case ComboEx: {
            auto* combo = new QComboBox(m_owner);
            // Only the drop-down-list type gives a fixed choice; every other combo type also takes
            // typed text.
            combo->setEditable(type != kDropDownList);
            widget = combo;
            break;
        }
        case List:
            widget = new QListWidget(m_owner);
            break;
        default:
            continue;
        }
        // The object name is the control id in decimal, which GetControl searches for among the
        // bar's children.
        widget->setObjectName(QString::number(c.descriptor.GetControlId()));
        widget->setFont(m_font);
        if (c.kind == Static && type != kLampImage) {
            // A text takes at least its place and grows with a longer translation.
            widget->setMinimumWidth(c.size.width());
        } else {
            widget->setFixedWidth(c.size.width());
        }
        widget->setEnabled(true);
        QAction* place = buttons[c.buttonIndex];
        // The widget's action goes in front of the separator, and the separator is then removed,
        // so the control takes its slot.
        QAction* action = m_owner->insertWidget(place, widget);
        action->setObjectName(widget->objectName());
        m_owner->removeAction(place);
        c.descriptor.SetWindow(widget);
        ++created;
    }
    return created;
}

void KX_ControlHost::ApplyControls() {
    for (size_t i = 0; i < m_controls.size(); ++i) {
        KX_ControlDescriptor& d = m_controls[i].descriptor;
        // Controls that were never created are skipped, and a descriptor whose Validate fails is
        // not reported.
        if (d.GetWindow() != nullptr && d.Validate()) {
            OnControlChanged(d);
        }
    }
}

void KX_ControlHost::UpdateControls() {
    const size_t count = m_controls.size();
    for (size_t i = 0; i < count; ++i) {
        KX_ControlDescriptor& d = m_controls[i].descriptor;
        // The subclass first fills the descriptor with the program's current value, and Update
        // then shows it in the control.
        UpdateControl(d);
        d.Update();
    }
}

bool KX_ControlHost::MoveFocus(int position, bool backwards) {
    const int step = backwards ? -1 : 1;
    // Positions are 1-based, like GetDescriptor. Position 0 moving forward therefore starts at the
    // first control, and GetCount()+1 moving backwards starts at the last.
    for (int i = position + step; i >= 1 && i <= GetCount(); i += step) {
        const Control& c = m_controls[static_cast<size_t>(i - 1)];
        // Texts, pictures and controls that were never created cannot take the focus and are
        // passed over.
        if (c.kind == Static || c.kind == Bitmap || c.descriptor.GetWindow() == nullptr) {
            continue;
        }
        QWidget* w = c.descriptor.GetWindow();
        w->setFocus(Qt::TabFocusReason);
        // Selecting the whole text lets the next key replace the old value; an editable combo's
        // line edit is treated the same way.
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            edit->selectAll();
        } else if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit()) {
            combo->lineEdit()->selectAll();
        }
        return true;
    }
    return false;
}

bool KX_ControlHost::MoveFocusFrom(int32_t controlId, bool backwards) {
    for (int i = 1; i <= GetCount(); ++i) {
        // An unknown id gives false and leaves the focus where it is.
        if (GetDescriptor(i).GetControlId() == controlId) {
            return MoveFocus(i, backwards);
        }
    }
    return false;
}

void KX_ControlHost::FitEditTo(int32_t controlId, const QString& widest) {
    auto* edit = qobject_cast<QLineEdit*>(GetControl(controlId));
    if (edit == nullptr) {
        return;
    }
    // What the line edit keeps round its text: its own margin of 2 pixels on each side and one
    // for the cursor, the text and contents margins, and the frame the style draws.
    constexpr int kLineEditMargin = 2;
    constexpr int kCursorWidth = 1;
    const QMargins text = edit->textMargins();
    const QMargins contents = edit->contentsMargins();
    // For example, a text 50 pixels wide with no text or contents margins gives 50 + 4 + 1 = 55,
    // and the style then adds its frame.
    const int inner = edit->fontMetrics().horizontalAdvance(widest) + 2 * kLineEditMargin +
                      kCursorWidth + text.left() + text.right() + contents.left() +
                      contents.right();
    QStyleOptionFrame option;
    option.initFrom(edit);
    // Without a frame the line width is zero, so the style adds no frame width.
    option.lineWidth = edit->hasFrame()
                           ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                           : 0;
    const int width =
        edit->style()
            ->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(inner, edit->height()), edit)
            .width();
    // CreateControls set a fixed width, which also set this minimum, so a field is only ever
    // widened.
    if (width > edit->minimumWidth()) {
        edit->setFixedWidth(width);
    }
}

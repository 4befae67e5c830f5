/*
 * Builds a page's Qt widgets from its control template and gives the page the KX_Controls access
 * to them. Every widget's objectName is its control id, so each accessor finds its control with
 * findChild and acts by casting it to the widget type it turns out to be. User edits, clicks,
 * selections and focus losses reach the page's OnCommand through Notify. Notify drops any
 * notification raised while the page is still answering one. The constructor attaches the window
 * to its page and the destructor detaches it, so the page reaches controls only while the window
 * exists.
 */
#include "sheets/KX_PageWindow.h"

#include "foundationui/QLLangIniDialog.h"
#include "platform/CodePage.h"
#include "platformui/NumberField.h"
#include "sheets/KX_LangPropertyPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace {

// Space around the controls inside the tab.
constexpr int kMargin = 8;

// The picture of the flank levels: a cross-section of an engraved edge whose flank falls from
// the level T to the level W.
QPixmap FlankePicture(QSize size) {
    QPixmap picture(size);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = size.width();
    const int h = size.height();
    // For a 100 by 50 picture: top 10, bottom 40, so the profile runs (8,10), (33,10), (50,40),
    // (92,40).
    const int top = h / 5;
    const int bottom = h - h / 5;
    QPolygon profile;
    profile << QPoint(8, top) << QPoint(w / 3, top) << QPoint(w / 2, bottom)
            << QPoint(w - 8, bottom);
    painter.setPen(QPen(Qt::black, 2));
    painter.drawPolyline(profile);
    painter.setPen(QPen(Qt::darkBlue, 1, Qt::DashLine));
    // With top 10 and bottom 40: level T at 19 and level W at 31, three and seven tenths down the
    // fall.
    const int levelT = top + (bottom - top) * 3 / 10;
    const int levelW = top + (bottom - top) * 7 / 10;
    painter.drawLine(8, levelT, w - 8, levelT);
    painter.drawLine(8, levelW, w - 8, levelW);
    painter.setPen(Qt::darkBlue);
    painter.drawText(QPoint(w - 26, levelT - 3), QStringLiteral("T"));
    painter.drawText(QPoint(w - 26, levelW - 3), QStringLiteral("W"));
    return picture;
}

} // namespace

KX_PageWindow::KX_PageWindow(KX_LangPropertyPage& page, QWidget* parent)
    : QWidget(parent), m_page(page) {
    setObjectName(QString::number(page.GetTemplateId()));
    // The window's minimum size covers the farthest control edge plus the margin. A button at x
    // 320 and width 120 gives right 440 and a minimum width of 448.
    int right = 0;
    int bottom = 0;
    for (const KX_ControlTemplate& control : page.GetTemplate()) {
        // Create never returns null: an unknown kind gets a plain widget.
        QWidget* widget = Create(control);
        // Labels that share KX_IDC_STATIC get the same name, so Control returns the first of them
        // for that id.
        widget->setObjectName(QString::number(control.id));
        widget->setGeometry(control.x, control.y, control.width, control.height);
        widget->setEnabled(!control.disabled);
        // Hidden controls are never shown, but their values still travel.
        widget->setVisible(!control.hidden);
        right = std::max(right, control.x + control.width);
        bottom = std::max(bottom, control.y + control.height);
    }
    setMinimumSize(right + kMargin, bottom + kMargin);
    // The page reaches its controls through this window until the destructor clears the link.
    page.Attach(this);
}

KX_PageWindow::~KX_PageWindow() {
    m_page.Attach(nullptr);
}

QWidget* KX_PageWindow::Create(const KX_ControlTemplate& control) {
    // A null template text gives an empty control text.
    const QString text = platform::ToQString(control.text ? control.text : "");
    const int id = control.id;
    switch (control.kind) {
    case KX_ControlKind::Label:
        return new QLabel(text, this);
    case KX_ControlKind::Edit:
    case KX_ControlKind::Password: {
        auto* edit = new QLineEdit(text, this);
        if (control.kind == KX_ControlKind::Password)
            edit->setEchoMode(QLineEdit::Password);
        // textEdited fires only for the user's typing, never for setText, so SetText from the page
        // raises no Changed notification.
        connect(edit, &QLineEdit::textEdited, this, [this, id] { Notify(id, KX_Notify::Changed); });
        // The filter turns the field's focus loss into a KillFocus notification.
        edit->installEventFilter(this);
        return edit;
    }
    case KX_ControlKind::Check: {
        auto* box = new QCheckBox(text, this);
        // clicked is not emitted by setChecked, so SetCheck notifies nothing.
        connect(box, &QCheckBox::clicked, this, [this, id] { Notify(id, KX_Notify::Clicked); });
        return box;
    }
    case KX_ControlKind::Button: {
        auto* button = new QPushButton(text, this);
        // An auto-default button would take the Enter key while focused. Without it, Enter goes to
        // the sheet's default OK.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this,
                [this, id] { Notify(id, KX_Notify::Clicked); });
        return button;
    }
    case KX_ControlKind::Group:
        return new QGroupBox(text, this);
    case KX_ControlKind::Picture: {
        auto* button = new QPushButton(this);
        // The icon is inset from the button: a 200 by 80 control gets a 184 by 68 picture.
        const QSize size(control.width - 16, control.height - 12);
        // The picture keeps its colours on the disabled button.
        QIcon icon;
        const QPixmap picture = FlankePicture(size);
        icon.addPixmap(picture, QIcon::Normal);
        icon.addPixmap(picture, QIcon::Disabled);
        button->setIcon(icon);
        button->setIconSize(size);
        return button;
    }
    case KX_ControlKind::DropList: {
        auto* combo = new QComboBox(this);
        // A drop list's items come from its text, one per line, with empty lines skipped. Index -1
        // leaves it with no selection until the page sets one.
        for (const QString& item : text.split('\n', Qt::SkipEmptyParts))
            combo->addItem(item);
        combo->setCurrentIndex(-1);
        connect(combo, &QComboBox::activated, this,
                [this, id] { Notify(id, KX_Notify::SelChanged); });
        return combo;
    }
    case KX_ControlKind::ListBox: {
        auto* list = new QListWidget(this);
        // Rows are formatted in fixed-width columns.
        list->setFont(QFont("Monospace"));
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        connect(list, &QListWidget::itemClicked, this,
                [this, id] { Notify(id, KX_Notify::SelChanged); });
        return list;
    }
    }
    return new QWidget(this);
}

// m_notifying also stops an answer that leads to another notification, such as a focus-out when
// the page opens a message box.
void KX_PageWindow::Notify(int id, KX_Notify code) {
    if (m_notifying)
        return;
    m_notifying = true;
    m_page.OnCommand(id, code);
    m_notifying = false;
}

bool KX_PageWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        // The id comes from the object's name. toInt gives 0 for a name that is not a number, and
        // those are skipped. The event is not consumed.
        int id = watched->objectName().toInt();
        if (id != 0)
            Notify(id, KX_Notify::KillFocus);
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* KX_PageWindow::Control(int id) const {
    // findChild searches all descendants and returns null when no widget carries the name.
    return findChild<QWidget*>(QString::number(id));
}

// Kinds are tried in order: line edit, combo, label, then any button. A missing control or any
// other kind gives an empty string.
std::string KX_PageWindow::GetText(int id) const {
    QWidget* w = Control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return platform::FromQString(edit->text());
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return platform::FromQString(combo->currentText());
    if (auto* label = qobject_cast<QLabel*>(w))
        return platform::FromQString(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return platform::FromQString(button->text());
    return "";
}

void KX_PageWindow::MakeNumberField(int id) {
    if (auto* edit = qobject_cast<QLineEdit*>(Control(id)))
        platformui::MakeNumberField(*edit);
}

void KX_PageWindow::SetText(int id, const std::string& text) {
    QWidget* w = Control(id);
    // setText on a line edit emits no textEdited, so this raises no Changed notification.
    const QString value = platform::ToQString(text);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        // Only a different text replaces the field's (and its cursor).
        if (edit->text() != value)
            edit->setText(value);
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(value);
        // A long folder name may not fit: the whole text is at hand under the mouse.
        label->setToolTip(value);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(value);
    }
}

bool KX_PageWindow::GetCheck(int id) const {
    // Works for check boxes and any other button; a missing control reads as unchecked.
    auto* box = qobject_cast<QAbstractButton*>(Control(id));
    return box && box->isChecked();
}

void KX_PageWindow::SetCheck(int id, bool checked) {
    if (auto* box = qobject_cast<QAbstractButton*>(Control(id)))
        box->setChecked(checked);
}

int KX_PageWindow::GetCurSel(int id) const {
    QWidget* w = Control(id);
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentIndex();
    // A list counts as unselected when no item is selected, whatever its current row.
    if (auto* list = qobject_cast<QListWidget*>(w))
        return list->selectedItems().isEmpty() ? -1 : list->currentRow();
    return -1;
}

void KX_PageWindow::SetCurSel(int id, int index) {
    QWidget* w = Control(id);
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // An index out of range clears the selection: 5 in a three-item combo gives -1.
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
    } else if (auto* list = qobject_cast<QListWidget*>(w)) {
        if (index >= 0 && index < list->count()) {
            list->setCurrentRow(index);
        } else {
            // Both are cleared so that GetCurSel then reports -1.
            list->clearSelection();
            list->setCurrentRow(-1);
        }
    }
}

void KX_PageWindow::ResetContent(int id) {
    QWidget* w = Control(id);
    if (auto* combo = qobject_cast<QComboBox*>(w))
        combo->clear();
    else if (auto* list = qobject_cast<QListWidget*>(w))
        list->clear();
}

void KX_PageWindow::AddString(int id, const std::string& text) {
    QWidget* w = Control(id);
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        combo->addItem(platform::ToQString(text));
        // A drop-down list gains no selection by its first item.
        if (combo->count() == 1)
            combo->setCurrentIndex(-1);
    } else if (auto* list = qobject_cast<QListWidget*>(w)) {
        list->addItem(platform::ToQString(text));
    }
}

int KX_PageWindow::GetCount(int id) const {
    QWidget* w = Control(id);
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->count();
    if (auto* list = qobject_cast<QListWidget*>(w))
        return list->count();
    return 0;
}

std::string KX_PageWindow::GetItemText(int id, int index) const {
    QWidget* w = Control(id);
    // An index out of range gives an empty text for a combo, and the null-item check does the same
    // for a list.
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return platform::FromQString(combo->itemText(index));
    if (auto* list = qobject_cast<QListWidget*>(w))
        return list->item(index) ? platform::FromQString(list->item(index)->text()) : "";
    return "";
}

void KX_PageWindow::Enable(int id, bool enable) {
    if (QWidget* w = Control(id))
        w->setEnabled(enable);
}

bool KX_PageWindow::IsEnabled(int id) const {
    QWidget* w = Control(id);
    return w && w->isEnabled();
}

void KX_PageWindow::SetFocus(int id, bool selectAll) {
    QWidget* w = Control(id);
    if (!w)
        return;
    w->setFocus(Qt::OtherFocusReason);
    // Only a line edit can have its text selected; other controls just take the focus.
    if (auto* edit = qobject_cast<QLineEdit*>(w); edit && selectAll)
        edit->selectAll();
}

void KX_PageWindow::Translate(const std::string& section) {
    // The keys are kept from the first translation, so a later one starts from them again.
    if (!m_texts)
        m_texts = QLLangIniDialog::CollectControlTexts(this);
    QLLangIniDialog::TranslateWindow(this, section, *m_texts);
}

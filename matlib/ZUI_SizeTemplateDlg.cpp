/*
 * Runs the size-template dialog over a ZUI_SizeTemplates list loaded from the template file. The
 * name box and the width and height fields show m_name, m_width and m_height, held in the display
 * unit; CollectValues reads the fields into them and ShowValues writes them back, and most
 * handlers wrap their own change in that pair. m_current, a 1-based index into the list, says
 * which template edits go to: leaving a field, OK and Delete write through it, and only OK saves
 * the list to the file.
 */
#include "matlib/ZUI_SizeTemplateDlg.h"

#include "matlib/KX_IniFile.h"
#include "matlib/KX_LangFile.h"
#include "matlib/KX_ProfileAccess.h"
#include "matlib/ZUI_DialogParts.h"
#include "matlib/ZUI_TranslateDialog.h"
#include "matlib/ZUI_Units.h"
#include "matlib/ZUI_UpDown.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/TypedNumber.h"
#include "platformui/NumberField.h"

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <optional>

namespace {

constexpr int kDialogWidth = 197;
constexpr int kDialogHeight = 91;
constexpr int kFontPixels = 11;

} // namespace

ZUI_SizeTemplateDlg::ZUI_SizeTemplateDlg(QWidget* parent) : QDialog(parent) {
    KX_LangFile::UseLanguageCodePage();
    // BuildControls must come first: InitDialog fills and looks up the controls it creates.
    BuildControls();
    InitDialog();
}

void ZUI_SizeTemplateDlg::BuildControls() {
    setObjectName("239");
    // The title, labels and button texts are language keys; TranslateDialogTexts in InitDialog
    // replaces them with texts.
    setWindowTitle("S_SIZETEMPLDLG");
    QFont dialogFont = font();
    dialogFont.setPixelSize(kFontPixels);
    setFont(dialogFont);
    setFixedSize(ZUI_DialogX(kDialogWidth), ZUI_DialogY(kDialogHeight));

    m_nameBox = ZUI_Place(new QComboBox(this), IdName, 7, 7, 124, 12);
    m_nameBox->setEditable(true);
    m_nameBox->setInsertPolicy(QComboBox::NoInsert);
    ZUI_Place(new QLabel("S_WIDTH", this), IdWidthLabel, 7, 28, 42, 10);
    ZUI_Place(new QLabel("S_HEIGHT", this), IdHeightLabel, 7, 46, 42, 10);
    m_widthEdit = ZUI_Place(new QLineEdit(this), IdWidth, 52, 26, 50, 12);
    m_heightEdit = ZUI_Place(new QLineEdit(this), IdHeight, 52, 44, 50, 12);
    for (QLineEdit* e : {m_widthEdit, m_heightEdit}) {
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        platformui::MakeNumberField(*e);
    }
    auto* widthSpin = ZUI_Place(new ZUI_UpDown(this), IdWidthSpin, 102, 26, 10, 12);
    auto* heightSpin = ZUI_Place(new ZUI_UpDown(this), IdHeightSpin, 102, 44, 10, 12);
    // The unit labels start with the default key and are set again once InitDialog knows the unit.
    ZUI_Place(new QLabel(ZUI_ToQString(m_unitKey), this), IdWidthUnit, 115, 28, 20, 10);
    ZUI_Place(new QLabel(ZUI_ToQString(m_unitKey), this), IdHeightUnit, 115, 46, 20, 10);
    auto* newButton = ZUI_Place(new QPushButton("B_NEW", this), IdNew, 140, 7, 50, 14);
    auto* deleteButton = ZUI_Place(new QPushButton("B_DELETE", this), IdDelete, 140, 24, 50, 14);
    auto* cancel = ZUI_Place(new QPushButton("B_CANCEL", this), IdCancel, 140, 70, 50, 14);
    auto* ok = ZUI_Place(new QPushButton("B_OK", this), IdOk, 84, 70, 50, 14);
    // With no button auto-default, Enter in a field presses only OK.
    for (QPushButton* b : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        b->setAutoDefault(false);
    ok->setDefault(true);

    connect(m_nameBox, &QComboBox::activated, this, &ZUI_SizeTemplateDlg::OnSelChange);
    // The box takes the focus for its edit field.
    m_nameBox->installEventFilter(this);
    // Focus-out of the three fields reaches eventFilter, which writes them into the current
    // template.
    m_widthEdit->installEventFilter(this);
    m_heightEdit->installEventFilter(this);
    connect(widthSpin, &ZUI_UpDown::deltaPos, this, [this](int d) { OnSpin(true, d); });
    connect(heightSpin, &ZUI_UpDown::deltaPos, this, [this](int d) { OnSpin(false, d); });
    connect(newButton, &QPushButton::clicked, this, &ZUI_SizeTemplateDlg::OnNew);
    connect(deleteButton, &QPushButton::clicked, this, &ZUI_SizeTemplateDlg::OnDelete);
    connect(ok, &QPushButton::clicked, this, &ZUI_SizeTemplateDlg::OnOk);
    connect(cancel, &QPushButton::clicked, this, &ZUI_SizeTemplateDlg::reject);
}

void ZUI_SizeTemplateDlg::InitDialog() {
    // Any UseInch value of 1 or more shows inches.
    m_inch = KX_IniFile().ReadString("UserSetup", "UseInch", "0").ToLong() >= 1;
    m_unitKey = m_inch ? "S_UNIT_INCH" : "S_UNIT_MM";
    // The unit keys are set before translating, so the labels are translated with the rest; the
    // labels are found by their ids as object names.
    for (int id : {IdWidthUnit, IdHeightUnit})
        ZUI_SetControlText(findChild<QWidget*>(QString::number(id)), m_unitKey.str());
    TranslateDialogTexts(this);

    KX_IniFile settings;
    // Limits are stored in millimetres, rounded to 3 places and converted to the display unit; a
    // missing limit gives 0.
    auto limit = [&](const char* key) {
        const double mm = settings.ReadString(KX_GENERAL_LIMITS, key, "0").ToDouble();
        return static_cast<float>(ZUI_ToDisplayUnit(ZUI_RoundTo(mm, 3), m_inch));
    };
    m_maxWidth = limit("MaxWidth");
    m_maxHeight = limit("MaxHeight");
    m_minWidth = m_minHeight = 0;
    m_templates.Load(m_templateFile);
    // Spin step in the display unit: 0.005 inch or 0.1 mm.
    m_step = m_inch ? 0.005f : 0.1f;
    FillCombo();
    // With an empty file, OnNew adds a nameless template sized 0 by 0, since m_width and m_height
    // still hold 0, so the dialog opens with a current template.
    if (m_templates.GetCount() > 0)
        Select(1);
    else
        OnNew();
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

void ZUI_SizeTemplateDlg::FillCombo() {
    m_nameBox->clear();
    // Case-insensitive insertion sort: each name goes after every entry that compares equal or
    // less, so "Beta", "alpha", "ALPHA" show as alpha, ALPHA, Beta. Box order therefore differs
    // from list order, and entries are matched back by name.
    for (int i = 1; i <= m_templates.GetCount(); ++i) {
        const QString name = ZUI_ToQString(m_templates.GetAt(i).m_name);
        int at = 0;
        while (at < m_nameBox->count() &&
               QString::compare(m_nameBox->itemText(at), name, Qt::CaseInsensitive) <= 0)
            ++at;
        m_nameBox->insertItem(at, name);
    }
}

int ZUI_SizeTemplateDlg::FindEntry(const ZD_String& name) const {
    // Exact comparison, unlike the case-insensitive sort.
    for (int i = 0; i < m_nameBox->count(); ++i) {
        if (ZUI_FromQString(m_nameBox->itemText(i)) == name)
            return i;
    }
    return -1;
}

void ZUI_SizeTemplateDlg::Select(int index) {
    m_current = index;
    ZD_SizeTemplate& t = m_templates.GetAt(index);
    int entry = FindEntry(t.m_name);
    // A template added since the last FillCombo, such as OnNew's, is not in the box yet and is
    // appended at the end.
    if (entry < 0) {
        m_nameBox->addItem(ZUI_ToQString(t.m_name));
        entry = m_nameBox->count() - 1;
    }
    m_nameBox->setCurrentIndex(entry);
    m_name = t.m_name;
    // Stored millimetres are rounded to 3 places before conversion.
    m_width = static_cast<float>(ZUI_ToDisplayUnit(ZUI_RoundTo(t.m_width, 3), m_inch));
    m_height = static_cast<float>(ZUI_ToDisplayUnit(ZUI_RoundTo(t.m_height, 3), m_inch));
    ShowValues();
}

bool ZUI_SizeTemplateDlg::CollectValues() {
    m_name = ZUI_FromQString(m_nameBox->currentText());
    const std::optional<double> height = platform::ReadTypedNumber(
        platform::FromQString(m_heightEdit->text()), platform::kDialogNumber);
    const std::optional<double> width = platform::ReadTypedNumber(
        platform::FromQString(m_widthEdit->text()), platform::kDialogNumber);
    const bool okHeight = height.has_value();
    const bool okWidth = width.has_value();
    // Height is kept when it parses, width only when both parse; with both bad, the focus goes to
    // the height field.
    if (okHeight)
        m_height = static_cast<float>(*height);
    if (okHeight && okWidth)
        m_width = static_cast<float>(*width);
    if (!okHeight || !okWidth) {
        platform::MessageBox(platform::FromQString(tr("Please enter a number.")), "",
                             platform::MB_OK | platform::MB_ICONEXCLAMATION);
        (okHeight ? m_widthEdit : m_heightEdit)->setFocus();
        return false;
    }
    return true;
}

void ZUI_SizeTemplateDlg::ShowValues() {
    m_nameBox->setEditText(ZUI_ToQString(m_name));
    // Six significant digits: 12.3456789 shows as 12.3457.
    m_widthEdit->setText(QString::number(m_width, 'g', 6));
    m_heightEdit->setText(QString::number(m_height, 'g', 6));
}

void ZUI_SizeTemplateDlg::OnNew() {
    // The new template takes the size now shown, converted to millimetres, and an empty name for
    // the user to type.
    m_templates.Append(ZD_SizeTemplate("", ZUI_FromDisplayUnit(m_width, m_inch),
                                       ZUI_FromDisplayUnit(m_height, m_inch)));
    Select(m_templates.GetCount());
    m_nameBox->setFocus();
}

void ZUI_SizeTemplateDlg::OnSelChange(int entry) {
    // Typed values are read first; a picked name with a template replaces them, otherwise the
    // typed values are shown again.
    CollectValues();
    const int index = m_templates.Find(ZUI_FromQString(m_nameBox->itemText(entry)));
    if (index > 0) {
        m_current = index;
        const ZD_SizeTemplate& t = m_templates.GetAt(index);
        m_name = t.m_name;
        m_height = static_cast<float>(ZUI_ToDisplayUnit(t.m_height, m_inch));
        m_width = static_cast<float>(ZUI_ToDisplayUnit(t.m_width, m_inch));
    }
    ShowValues();
}

void ZUI_SizeTemplateDlg::OnNameKillFocus() {
    CollectValues();
    // Without a current template, the typed name is dropped.
    if (m_current > 0)
        m_templates.GetAt(m_current).m_name = m_name;
    else
        m_name = "";
    ShowValues();
}

void ZUI_SizeTemplateDlg::OnWidthKillFocus() {
    // The result is not checked: after a refused text, the last good value is stored and shown
    // again in the field.
    CollectValues();
    if (m_current > 0)
        StoreSize(m_templates.GetAt(m_current));
    ShowValues();
}

void ZUI_SizeTemplateDlg::OnHeightKillFocus() {
    CollectValues();
    if (m_current > 0)
        StoreSize(m_templates.GetAt(m_current));
    ShowValues();
}

void ZUI_SizeTemplateDlg::StoreSize(ZD_SizeTemplate& t) const {
    t.m_width = ZUI_KeepOrFromDisplayUnit(m_width, t.m_width, m_inch);
    t.m_height = ZUI_KeepOrFromDisplayUnit(m_height, t.m_height, m_inch);
}

void ZUI_SizeTemplateDlg::OnSpin(bool width, int delta) {
    CollectValues();
    // The step starts from the typed value and changes only the shown field; the template gets it
    // through StoreSize at a later focus-out or OK.
    if (width)
        m_width = ZUI_StepWrapped(m_width, delta, m_step, m_minWidth, m_maxWidth);
    else
        m_height = ZUI_StepWrapped(m_height, delta, m_step, m_minHeight, m_maxHeight);
    ShowValues();
}

void ZUI_SizeTemplateDlg::OnDelete() {
    if (m_current <= 0)
        return;
    // A template whose name is not in the box is not deleted, nor is the only entry.
    if (FindEntry(m_templates.GetAt(m_current).m_name) < 0 || m_nameBox->count() < 2) {
        const char* key = "E_CANNOT_DELETE_TEMPLATE";
        platform::MessageBox(KX_LangFile().ReadString("ERRORS", key, key).str(), "",
                             platform::MB_OK);
        return;
    }
    // With no entry picked (a typed text in the box), the first entry follows.
    int position = std::max(0, m_nameBox->currentIndex());
    // Removing shifts the indices of later templates, so m_current is found again by name below.
    m_templates.RemoveAt(m_current);
    FillCombo();
    // With three entries and the last one picked, position 2 becomes 1 after the box refills with
    // two.
    if (position >= m_nameBox->count())
        position = m_nameBox->count() - 1;
    m_nameBox->setCurrentIndex(position);
    const int index = m_templates.Find(ZUI_FromQString(m_nameBox->itemText(position)));
    // Find's -1 becomes 0: no current template.
    m_current = index > 0 ? index : 0;
    if (m_current > 0) {
        const ZD_SizeTemplate& t = m_templates.GetAt(m_current);
        m_name = t.m_name;
        m_width = static_cast<float>(ZUI_ToDisplayUnit(t.m_width, m_inch));
        m_height = static_cast<float>(ZUI_ToDisplayUnit(t.m_height, m_inch));
    }
    ShowValues();
}

void ZUI_SizeTemplateDlg::OnOk() {
    if (!CollectValues())
        return;
    // An empty name leaves the template's stored name and size as they were, but the list is still
    // saved.
    if (m_current > 0 && !m_name.IsEmpty()) {
        ZD_SizeTemplate& t = m_templates.GetAt(m_current);
        t.m_name = m_name;
        StoreSize(t);
    }
    m_templates.Save(m_templateFile);
    // The dialog closes with result 1 whatever Save returned.
    m_result = 1;
    accept();
}

void ZUI_SizeTemplateDlg::reject() {
    // Cancel and Escape both come here, because Escape calls the virtual reject.
    m_result = 0;
    QDialog::reject();
}

ZD_String ZUI_SizeTemplateDlg::GetName() const {
    // Millimetres as stored in the template, not the shown values.
    return m_current > 0 ? m_templates.GetAt(m_current).m_name : ZD_String();
}

double ZUI_SizeTemplateDlg::GetWidth() const {
    return m_current > 0 ? m_templates.GetAt(m_current).m_width : 0.0;
}

double ZUI_SizeTemplateDlg::GetHeight() const {
    return m_current > 0 ? m_templates.GetAt(m_current).m_height : 0.0;
}

bool ZUI_SizeTemplateDlg::eventFilter(QObject* watched, QEvent* event) {
    // A field is left when the focus moves to another control of the dialog. The focus leaving
    // with the whole window (the box that refuses a field taking the keyboard, another program)
    // or into the name box's list comes back to the same control: no edit ended there, and a
    // check then would refuse the same text a second time.
    const auto leaves = [event] {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
    };
    if (event->type() == QEvent::FocusOut && leaves()) {
        if (watched == m_nameBox)
            OnNameKillFocus();
        else if (watched == m_widthEdit)
            OnWidthKillFocus();
        else if (watched == m_heightEdit)
            OnHeightKillFocus();
    }
    // The event is passed on, so the control loses the focus as usual.
    return QDialog::eventFilter(watched, event);
}

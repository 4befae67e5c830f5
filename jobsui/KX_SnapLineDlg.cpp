/*
 * Builds the snap line dialog: a number field with its unit label, then OK, Cancel and Delete, all
 * with texts from the language file and English fallbacks. SetPosition fills the field and
 * remembers the text it showed, so IsLeftAsShown can tell whether the field was edited. OK and
 * Cancel both read the field through TakePosition and close only on a number in 0..limit, while
 * Delete closes at once. Every button closes with accept, and IsDelete tells the caller which
 * outcome it was.
 */
#include "jobsui/KX_SnapLineDlg.h"

#include "foundation/QLLangIni.h"
#include "platform/CodePage.h"
#include "platform/NumericLocale.h"
#include "platform/TypedNumber.h"
#include "platformui/NumberField.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <optional>

namespace {
// Language texts are bytes of the language file's code page.
QString Lang(const char* section, const char* key, const char* fallback) {
    // An empty text from the language file falls back to the given English text.
    const std::string text = TheLangIni().GetText(section, key, false);
    return platform::ToQString(text.empty() ? std::string(fallback) : text);
}
} // namespace

KX_SnapLineDlg::KX_SnapLineDlg(double limit, bool inch, bool horizontal, QWidget* parent)
    : QDialog(parent), m_limit(limit), m_horizontal(horizontal) {
    setObjectName(QString::number(kTemplateId));
    setWindowTitle(Lang("Dialog-SnapLine", "SnapLine", "Snap line"));
    auto* grid = new QGridLayout(this);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QString::number(kEditId));
    platformui::MakeNumberField(*m_edit);
    m_unit =
        new QLabel(Lang("STRINGS", inch ? "S_UNIT_INCH" : "S_UNIT_MM", inch ? "inch" : "mm"), this);
    m_unit->setObjectName(QString::number(kUnitId));
    auto* ok = new QPushButton(Lang("Dialog-SnapLine", "OK", "OK"), this);
    ok->setObjectName(QString::number(kOkId));
    ok->setDefault(true);
    auto* cancel = new QPushButton(Lang("Dialog-SnapLine", "Cancel", "Cancel"), this);
    cancel->setObjectName(QString::number(kCancelId));
    auto* remove = new QPushButton(Lang("Dialog-SnapLine", "Delete", "Delete"), this);
    remove->setObjectName(QString::number(kDeleteId));
    grid->addWidget(m_edit, 0, 0, 1, 2);
    grid->addWidget(m_unit, 0, 2);
    grid->addWidget(ok, 1, 0);
    grid->addWidget(cancel, 1, 1);
    grid->addWidget(remove, 1, 2);
    connect(ok, &QPushButton::clicked, this, [this] { Finish(false); });
    // The Cancel button applies the typed position too; only Escape leaves it unchanged.
    connect(cancel, &QPushButton::clicked, this, [this] { Finish(false); });
    connect(remove, &QPushButton::clicked, this, [this] { Finish(true); });
}

void KX_SnapLineDlg::SetPosition(double value) {
    m_position = value;
    // The value and its three-decimal text are kept together. Selecting the whole field means
    // typing replaces it.
    m_shown = KX_ShownNumber(value, platform::FormatDecimal("%.3f", value));
    m_edit->setText(platform::ToQString(m_shown.Text()));
    m_edit->selectAll();
}

bool KX_SnapLineDlg::IsLeftAsShown() const {
    return m_shown.IsLeftAsShown(platform::FromQString(m_edit->text()));
}

bool KX_SnapLineDlg::TakePosition() {
    const std::optional<double> value =
        platform::ReadTypedNumber(platform::FromQString(m_edit->text()), platform::kDialogNumber);
    // Unreadable text, a negative number or a number above the limit fails and keeps the old
    // position. Zero and the limit themselves are accepted.
    if (!value || *value < 0 || *value > m_limit) {
        return false;
    }
    m_position = *value;
    return true;
}

void KX_SnapLineDlg::Finish(bool remove) {
    // The flag is set before the check, and Delete skips the check, so an invalid field never
    // blocks deleting.
    m_delete = remove;
    if (!remove && !TakePosition()) {
        QMessageBox::warning(this, windowTitle(),
                             tr("Please enter a number between 0 and %1.").arg(m_limit, 0, 'f', 3));
        m_edit->setFocus();
        m_edit->selectAll();
        return;
    }
    accept();
}

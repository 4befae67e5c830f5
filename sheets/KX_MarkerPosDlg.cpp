/*
 * Puts a KX_MarkerPosModel behind a small Qt form. The constructor builds the X and Y rows and the
 * OK/Cancel row, OnInitDialog fills the edits from the model's shown texts, and accept hands both
 * texts back to the model. A refused value keeps the dialog open, and the field the model names
 * gets focus with its text selected.
 */
#include "sheets/KX_MarkerPosDlg.h"

#include "foundation/QLLangIni.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platformui/NumberField.h"
#include "sheets/KX_DataExchange.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Names the label by its control id; both caption labels share kStaticId (-1).
QLabel* Label(const char* text, int id, QWidget* parent) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setObjectName(QString::number(id));
    return label;
}

// Every value edit gets the same minimum width and the number-field behaviour.
QLineEdit* Edit(int id, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::number(id));
    edit->setMinimumWidth(KX_MarkerPosDlg::kEditWidth);
    platformui::MakeNumberField(*edit);
    return edit;
}

} // namespace

KX_MarkerPosDlg::KX_MarkerPosDlg(bool inch, double usableWidthMm, double usableHeightMm,
                                 QWidget* parent)
    : QLLangIniDialog(kTemplateId, parent), m_model(inch, usableWidthMm, usableHeightMm) {
    setObjectName(QString::number(kTemplateId));
    setWindowTitle(QStringLiteral("MarkerPosition"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(Label(":S_Marker_X", kStaticId, this), 0, 0);
    m_x = Edit(kXId, this);
    grid->addWidget(m_x, 0, 1);
    // Starts as millimetres; OnInitDialog replaces both unit texts only in inch mode.
    m_xUnit = Label("mm", kXUnitId, this);
    grid->addWidget(m_xUnit, 0, 2);
    grid->addWidget(Label(":S_Marker_Y", kStaticId, this), 1, 0);
    m_y = Edit(kYId, this);
    grid->addWidget(m_y, 1, 1);
    m_yUnit = Label("mm", kYUnitId, this);
    grid->addWidget(m_yUnit, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral(":Global:B_OK"), this);
    ok->setObjectName(QString::number(kOkId));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral(":Global:B_CANCEL"), this);
    cancel->setObjectName(QString::number(kCancelId));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 2, 0, 1, 3);
    // Fixed size: the dialog takes the size its rows need and cannot be resized.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    // OK runs the overridden accept, which may refuse to close; Cancel rejects without reading the
    // edits, so the model keeps the values it was given.
    connect(ok, &QPushButton::clicked, this, &KX_MarkerPosDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &KX_MarkerPosDlg::reject);
}

bool KX_MarkerPosDlg::OnInitDialog() {
    QLLangIniDialog::OnInitDialog();
    if (m_model.IsInch()) {
        const QString unit =
            platform::ToQString(TheLangIni().GetText("STRINGS", "S_UNIT_INCH", true));
        m_xUnit->setText(unit);
        m_yUnit->setText(unit);
    }
    // Showing through the model also records each text, which accept later uses to tell an
    // untouched field from an edited one.
    m_x->setText(platform::ToQString(m_model.ShowX()));
    m_y->setText(platform::ToQString(m_model.ShowY()));
    m_x->setFocus();
    m_x->selectAll();
    return true;
}

QLineEdit& KX_MarkerPosDlg::GetEdit(KX_MarkerPosModel::Field field) const {
    // Any field other than Y, Field::None included, maps to the X edit.
    return field == KX_MarkerPosModel::Field::Y ? *m_y : *m_x;
}

void KX_MarkerPosDlg::accept() {
    const KX_MarkerPosModel::Check check =
        m_model.Take(platform::FromQString(m_x->text()), platform::FromQString(m_y->text()));
    if (check.field != KX_MarkerPosModel::Field::None) {
        platform::MessageBox(check.message, kx_ddx::Caption(),
                             platform::MB_OK | platform::MB_ICONEXCLAMATION);
        QLineEdit& edit = GetEdit(check.field);
        edit.setFocus();
        edit.selectAll();
        return;
    }
    QLLangIniDialog::accept();
}

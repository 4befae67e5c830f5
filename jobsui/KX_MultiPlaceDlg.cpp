/*
 * Builds a small grid dialog with one number edit, two comment labels and OK/Cancel, and keeps the
 * chosen copy count in m_copies. SetCopies clamps and shows a number, and OnInitDialog translates
 * and sizes the dialog. accept closes the dialog only once the edited text passes the integer
 * check; until then m_copies keeps its last value.
 */
#include "jobsui/KX_MultiPlaceDlg.h"

#include "foundationui/KX_DdxMessages.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platformui/NumberField.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

KX_MultiPlaceDlg::KX_MultiPlaceDlg(QWidget* parent) : QLLangIniDialog(kTemplateId, parent) {
    setWindowTitle("MultiPlace");
    setObjectName(QString::number(kTemplateId));
    auto* grid = new QGridLayout(this);
    auto* above = new QLabel(":S_Comment1", this);
    above->setWordWrap(true);
    above->setMinimumWidth(kTextWidth);
    above->setObjectName(QString::number(kStaticId));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QString::number(kCopiesId));
    m_edit->setAlignment(Qt::AlignRight);
    platformui::MakeNumberField(*m_edit);
    SetCopies(kDefaultCopies);
    auto* beside = new QLabel(":S_Comment2", this);
    beside->setObjectName(QString::number(kStaticId));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK and Cancel carry the names 1 and 2, just as the other controls carry their ids as decimal
    // object names.
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    connect(buttons, &QDialogButtonBox::accepted, this, &KX_MultiPlaceDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    grid->addWidget(above, 0, 0, 1, 2);
    grid->addWidget(m_edit, 1, 0);
    grid->addWidget(beside, 1, 1);
    grid->addWidget(buttons, 2, 0, 1, 2);
}

bool KX_MultiPlaceDlg::OnInitDialog() {
    QLLangIniDialog::OnInitDialog();
    // Activating the layout first makes sizeHint account for the translated texts; expandedTo only
    // ever grows the dialog.
    layout()->activate();
    resize(sizeHint().expandedTo(size()));
    m_edit->setFocus();
    m_edit->selectAll();
    return true;
}

void KX_MultiPlaceDlg::SetCopies(int copies) {
    // Requests out of range are pulled to the nearest limit, e.g. 0 shows 1 and 1500 shows 999.
    m_copies = std::clamp(copies, kMinCopies, kMaxCopies);
    m_edit->setText(QString::number(m_copies));
}

void KX_MultiPlaceDlg::accept() {
    int32_t copies = 0;
    // An empty refusal means the text parsed as a whole number within 1..999, and `copies` holds
    // it.
    const std::string refusal =
        kx_ddx::CheckInteger(platform::FromQString(m_edit->text()), kMinCopies, kMaxCopies, copies);
    if (!refusal.empty()) {
        platform::MessageBox(refusal, kx_ddx::Caption(),
                             platform::MB_OK | platform::MB_ICONEXCLAMATION);
        m_edit->setFocus();
        m_edit->selectAll();
        return;
    }
    // Only a passed check stores the number; Cancel leaves m_copies as it was.
    m_copies = copies;
    QLLangIniDialog::accept();
}

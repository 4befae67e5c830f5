#include "jobsui/KX_MultiPlaceDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

KX_MultiPlaceDlg::KX_MultiPlaceDlg(QWidget* parent) : QLLangIniDialog(kTemplateId, parent) {
    setWindowTitle("MultiPlace");
    setObjectName(QString::number(kTemplateId));
    auto* grid = new QGridLayout(this);
    auto* above = new QLabel(":S_Comment1", this);
    above->setWordWrap(true);
    above->setMinimumWidth(kTextWidth);
    above->setObjectName(QString::number(kStaticId));
    m_copies = new QSpinBox(this);
    m_copies->setObjectName(QString::number(kCopiesId));
    m_copies->setRange(kMinCopies, kMaxCopies);
    m_copies->setValue(kDefaultCopies);
    auto* beside = new QLabel(":S_Comment2", this);
    beside->setObjectName(QString::number(kStaticId));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    grid->addWidget(above, 0, 0, 1, 2);
    grid->addWidget(m_copies, 1, 0);
    grid->addWidget(beside, 1, 1);
    grid->addWidget(buttons, 2, 0, 1, 2);
}

bool KX_MultiPlaceDlg::OnInitDialog() {
    QLLangIniDialog::OnInitDialog();
    layout()->activate();
    resize(sizeHint().expandedTo(size()));
    return true;
}

int KX_MultiPlaceDlg::GetCopies() const {
    return m_copies->value();
}

void KX_MultiPlaceDlg::SetCopies(int copies) {
    m_copies->setValue(copies);
}

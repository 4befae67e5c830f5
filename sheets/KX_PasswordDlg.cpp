/*
 * Asks for an access code in a dialog built in code: a prompt, one masked field, and OK and
 * Cancel. Each widget's objectName is the id constant of its control, and the texts are keys
 * resolved when the dialog initialises. OK copies the field into m_entry and empties the field.
 * ClearEntry overwrites the kept characters with zeros before emptying the string. The destructor
 * calls ClearEntry, so the entry lasts until the caller clears it or the dialog goes.
 */
#include "sheets/KX_PasswordDlg.h"

#include "platform/CodePage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

KX_PasswordDlg::KX_PasswordDlg(QWidget* parent) : QLLangIniDialog(kTemplateId, parent) {
    setObjectName(QString::number(kTemplateId));
    setWindowTitle(QStringLiteral("Password"));
    auto* layout = new QVBoxLayout(this);
    // Says what is asked for: a technician meets this dialog rarely.
    auto* prompt = new QLabel(QStringLiteral(":S_AccessCodePrompt"), this);
    prompt->setObjectName(QString::number(kStaticId));
    layout->addWidget(prompt);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QString::number(kEntryId));
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setMinimumWidth(220);
    layout->addWidget(m_field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral(":Global:B_OK"), this);
    auto* cancel = new QPushButton(QStringLiteral(":Global:B_CANCEL"), this);
    ok->setObjectName(QString::number(kOkId));
    cancel->setObjectName(QString::number(kCancelId));
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // Fixed size makes the dialog follow the layout's size hint, which activate in OnInitDialog
    // recomputes after translation.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(ok, &QPushButton::clicked, this, &KX_PasswordDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &KX_PasswordDlg::reject);
}

KX_PasswordDlg::~KX_PasswordDlg() {
    ClearEntry();
}

bool KX_PasswordDlg::OnInitDialog() {
    const bool result = QLLangIniDialog::OnInitDialog();
    // The translated prompt is longer than its key: the dialog takes its new size before it shows.
    layout()->activate();
    return result;
}

void KX_PasswordDlg::accept() {
    // The text is copied out and then cleared, so the typed code no longer stays in the widget.
    m_entry = platform::FromQString(m_field->text());
    m_field->clear();
    QLLangIniDialog::accept();
}

void KX_PasswordDlg::ClearEntry() {
    // The zero fill overwrites the characters; clear alone would only set the length to zero.
    std::fill(m_entry.begin(), m_entry.end(), '\0');
    m_entry.clear();
}

/*
 * Builds the About box in code: the program icon in a left column, and to its right a drawn logo
 * button, a bold version label, four word-wrapped text labels and OK, all in a grid of fixed size.
 * The constructor lays out the widgets. OnInitDialog runs the base class's own set-up first, then
 * puts the product string of resource 128 into the version label.
 */
#include "shell/KX_AboutDlg.h"

#include "platform/CodePage.h"
#include "platform/StringResource.h"
#include "shell/KX_CommandIcons.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

namespace {

// The logo of the bitmap button "KORVEX_LOGO", drawn.
QPixmap Logo() {
    // The pixmap is the logo's full size; the button's icon size below matches it, so the icon is
    // not scaled.
    QPixmap pixmap(132, 44);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(170, 20, 20));
    painter.setPen(Qt::NoPen);
    // Inset by one pixel on each side so the antialiased edge of the rounded box is not clipped.
    painter.drawRoundedRect(pixmap.rect().adjusted(1, 1, -1, -1), 6, 6);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(24);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, "KORVEX");
    return pixmap;
}

// Each label carries its control number as its object name, as the logo button, the version label
// and OK do.
QLabel* Text(const char* key, int id, QWidget* parent) {
    auto* label = new QLabel(key, parent);
    label->setObjectName(QString::number(id));
    label->setWordWrap(true);
    return label;
}

} // namespace

KX_AboutDlg::KX_AboutDlg(QWidget* parent) : QLLangIniDialog(kTemplateId, parent) {
    setWindowTitle(":About");
    auto* layout = new QGridLayout(this);
    layout->setHorizontalSpacing(16);

    auto* picture = new QLabel(this);
    picture->setPixmap(KX_ProgramIcon().pixmap(32, 32));
    layout->addWidget(picture, 0, 0, Qt::AlignTop);

    m_logo = new QPushButton(this);
    m_logo->setObjectName(QString::number(kLogoButtonId));
    m_logo->setFlat(true);
    // A flat button that never takes focus, so Tab passes it by.
    m_logo->setFocusPolicy(Qt::NoFocus);
    m_logo->setIcon(Logo());
    m_logo->setIconSize(QSize(132, 44));
    layout->addWidget(m_logo, 0, 1, Qt::AlignLeft);

    m_version = new QLabel(this);
    m_version->setObjectName(QString::number(kVersionTextId));
    QFont bold = m_version->font();
    bold.setBold(true);
    m_version->setFont(bold);
    layout->addWidget(m_version, 1, 1);
    layout->addWidget(Text(":ProductInfo", 1107, this), 2, 1);
    layout->addWidget(Text(":Rights1", 1108, this), 3, 1);
    layout->addWidget(Text(":Rights2", 1109, this), 4, 1);
    layout->addWidget(Text(":Support", 1110, this), 5, 1);

    auto* ok = new QPushButton(":Global:B_OK", this);
    ok->setObjectName("1");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 6, 1, Qt::AlignRight);
    // The dialog takes the layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool KX_AboutDlg::OnInitDialog() {
    QLLangIniDialog::OnInitDialog();
    std::string product;
    platform::LoadStringResource(128, product);
    m_version->setText(platform::ToQString(product));
    return true;
}

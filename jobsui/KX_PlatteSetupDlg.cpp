/*
 * Lays out the plate setup dialog around a live sketch and keeps one set of values, m_values, in
 * step with its controls. OnInitDialog fills the materials, has the size check limit and open the
 * values, then shows them. Every edit or click runs OnChanged, which reads the controls back, lets
 * the check raise notices and shows the resulting values. accept refuses sizes that are no number
 * or out of range, then stores the material, lets the check close the values and reads the shown
 * sizes back.
 */
#include "jobsui/KX_PlatteSetupDlg.h"

#include "foundation/QLLangIni.h"
#include "foundationui/KX_DdxMessages.h"
#include "jobsui/KX_OrientationPreview.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platformui/NumberField.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// m_setup.currentUnit equal to this makes the size check and the unit labels work in inches.
constexpr int32_t kInch = 1;
constexpr int kPictureSize = 24;

// The small format pictures beside the radio buttons: an upright or a lying sheet.
QLabel* FormatPicture(bool landscape, int id, QWidget* parent) {
    QPixmap pixmap(kPictureSize, kPictureSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    // Both outlines are centred in the 24 px square: 22 x 13 when lying, 13 x 22 when upright.
    p.drawRect(landscape ? QRect(1, 6, 22, 13) : QRect(6, 1, 13, 22));
    p.end();
    auto* label = new QLabel(parent);
    label->setObjectName(QString::number(id));
    label->setPixmap(pixmap);
    return label;
}

// Names the widget by its control id and hands the same pointer back, so a control is made and
// named in one expression.
template <class W> W* Control(W* widget, int id) {
    widget->setObjectName(QString::number(id));
    return widget;
}

QString Text(const char* section, const std::string& key) {
    return platform::ToQString(TheLangIni().GetText(section, key, true));
}

} // namespace

// m_check is built from members of the moved-in m_setup, so m_setup has to be declared before
// m_check.
KX_PlatteSetupDlg::KX_PlatteSetupDlg(Setup setup, QWidget* parent)
    : QLLangIniDialog(kTemplateId, parent), m_setup(std::move(setup)),
      m_check(m_setup.usableWidth, m_setup.usableHeight, m_setup.currentUnit == kInch,
              m_setup.rotaryHeight) {
    setWindowTitle("PlatteSetup");
    setObjectName(QString::number(kTemplateId));
    auto* grid = new QGridLayout(this);

    // The sketch reads this dialog's sizes and values whenever it paints.
    m_preview = new KX_OrientationPreview(*this, this);
    grid->addWidget(m_preview, 0, 0, 3, 1, Qt::AlignTop);

    auto* sizes = new QGridLayout;
    sizes->addWidget(Control(new QLabel(":S_Height", this), IdStatic), 0, 0);
    m_height = Control(new QLineEdit(this), IdHeight);
    sizes->addWidget(m_height, 0, 1);
    m_heightUnit = Control(new QLabel("mm", this), IdHeightUnit);
    sizes->addWidget(m_heightUnit, 0, 2);
    sizes->addWidget(Control(new QLabel(":S_Width", this), IdStatic), 1, 0);
    m_width = Control(new QLineEdit(this), IdWidth);
    sizes->addWidget(m_width, 1, 1);
    for (QLineEdit* size : {m_height, m_width})
        platformui::MakeNumberField(*size);
    m_widthUnit = Control(new QLabel("mm", this), IdWidthUnit);
    sizes->addWidget(m_widthUnit, 1, 2);
    sizes->addWidget(Control(new QLabel(":S_Material", this), IdStatic), 2, 0);
    m_material = Control(new QComboBox(this), IdMaterial);
    sizes->addWidget(m_material, 2, 1, 1, 2);
    grid->addLayout(sizes, 0, 1);

    // Each pair of radio buttons is a group of its own.
    auto pair = [this](const char* title, QRadioButton*& a, int idA, QLabel* pictureA,
                       QRadioButton*& b, int idB, QLabel* pictureB) {
        auto* box = Control(new QGroupBox(title, this), IdStatic);
        auto* layout = new QGridLayout(box);
        a = Control(new QRadioButton(box), idA);
        b = Control(new QRadioButton(box), idB);
        layout->addWidget(a, 0, 0);
        layout->addWidget(b, 1, 0);
        if (pictureA != nullptr) {
            pictureA->setParent(box);
            pictureB->setParent(box);
            layout->addWidget(pictureA, 0, 1);
            layout->addWidget(pictureB, 1, 1);
        }
        layout->setColumnStretch(2, 1);
        auto* group = new QButtonGroup(box);
        group->addButton(a);
        group->addButton(b);
        return box;
    };
    grid->addWidget(pair(":S_Orientation", m_portrait, IdPortrait,
                         FormatPicture(false, IdPortraitPicture, this), m_landscape, IdLandscape,
                         FormatPicture(true, IdLandscapePicture, this)),
                    1, 1);
    QGroupBox* direction = pair(":S_GraveDirection", m_alongY, IdGraveAlongY, nullptr, m_alongX,
                                IdGraveAlongX, nullptr);
    // The direction pair reuses the orientation texts: along Y reads as portrait, along X as
    // landscape.
    m_alongY->setText(":R_Portrait");
    m_alongX->setText(":R_Landscape");
    grid->addWidget(direction, 2, 1);
    grid->addWidget(pair(":S_StampOrientation", m_stampUpright, IdStampUpright,
                         FormatPicture(false, IdStampUprightPicture, this), m_stampTurned,
                         IdStampTurned, FormatPicture(true, IdStampTurnedPicture, this)),
                    3, 1);
    m_use2Plates = Control(new QCheckBox(":C_Use2Plates", this), IdUse2Plates);
    grid->addWidget(m_use2Plates, 3, 0, Qt::AlignTop);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    connect(buttons, &QDialogButtonBox::accepted, this, &KX_PlatteSetupDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    grid->addWidget(buttons, 4, 0, 1, 2);

    // The edits report every text change, including ShowValues' own writes, which m_showing
    // screens out; clicked fires for user clicks only, not for setChecked.
    connect(m_height, &QLineEdit::textChanged, this, &KX_PlatteSetupDlg::OnChanged);
    connect(m_width, &QLineEdit::textChanged, this, &KX_PlatteSetupDlg::OnChanged);
    for (QAbstractButton* button :
         std::initializer_list<QAbstractButton*>{m_portrait, m_landscape, m_alongY, m_alongX,
                                                 m_use2Plates, m_stampTurned, m_stampUpright}) {
        connect(button, &QAbstractButton::clicked, this, &KX_PlatteSetupDlg::OnChanged);
    }
}

bool KX_PlatteSetupDlg::OnInitDialog() {
    QLLangIniDialog::OnInitDialog();
    FillMaterials();
    m_check.Limit(m_values);
    // opened keeps the limited values from before Open, so the records below pair them with the
    // text ShowValues writes.
    const KX_PlateSetupValues opened = m_values;
    m_check.Open(m_values);
    if (m_check.IsInch()) {
        m_heightUnit->setText(Text("STRINGS", "S_UNIT_INCH"));
        m_widthUnit->setText(Text("STRINGS", "S_UNIT_INCH"));
    }
    ShowValues();
    // Each record pairs a size with its shown text; accept asks it whether the text was left as
    // shown and reads the final size back through it.
    m_shownHeight = KX_ShownNumber(opened.height, platform::FromQString(m_height->text()));
    m_shownWidth = KX_ShownNumber(opened.width, platform::FromQString(m_width->text()));
    // Activating the layout makes sizeHint count the translated texts; the dialog only grows.
    layout()->activate();
    resize(sizeHint().expandedTo(size()));
    return true;
}

void KX_PlatteSetupDlg::FillMaterials() {
    // Each entry carries the position of its name in the list, so that the name comes back byte
    // for byte; the "no material" entry carries -1.
    m_material->clear();
    // The first entry whose non-empty name equals the values' material is selected. When none
    // does, a no-material entry carrying -1 is appended and chosen, e.g. names {A, B} with
    // material C give A (0), B (1) and no material (-1), and index 2 is selected.
    int index = -1;
    for (size_t i = 0; i < m_setup.materials.size(); ++i) {
        const std::string& name = m_setup.materials[i];
        m_material->addItem(platform::ToQString(name), QVariant::fromValue(int(i)));
        if (index < 0 && !name.empty() && name == m_values.material) {
            index = int(i);
        }
    }
    if (index < 0) {
        m_material->addItem(Text("STRINGS", "S_WSEinrichtenNoMaterial"), QVariant::fromValue(-1));
        index = m_material->count() - 1;
    }
    m_material->setCurrentIndex(index);
}

void KX_PlatteSetupDlg::ReadValues() {
    // A size that is no number yet keeps the last one for the check and the sketch; OK refuses
    // it.
    m_values.height =
        KX_PlateSizeCheck::Read(platform::FromQString(m_height->text())).value_or(m_values.height);
    m_values.width =
        KX_PlateSizeCheck::Read(platform::FromQString(m_width->text())).value_or(m_values.width);
    m_values.orientation = m_landscape->isChecked() ? 1 : 0;
    m_values.graveDirection = m_alongX->isChecked() ? 1 : 0;
    m_values.use2Plates = m_use2Plates->isChecked() ? 1 : 0;
    // Neither stamp button checked gives -1.
    m_values.stampOrientation =
        m_stampUpright->isChecked() ? 0 : (m_stampTurned->isChecked() ? 1 : -1);
}

void KX_PlatteSetupDlg::ShowValues() {
    m_showing = true;
    m_height->setText(QString::fromStdString(m_check.Format(m_values.height)));
    m_width->setText(QString::fromStdString(m_check.Format(m_values.width)));
    (m_values.orientation == 1 ? m_landscape : m_portrait)->setChecked(true);
    (m_values.graveDirection == 1 ? m_alongX : m_alongY)->setChecked(true);
    m_use2Plates->setChecked(m_values.use2Plates != 0);
    // A stamp orientation other than 0 or 1 leaves both buttons as they were.
    if (m_values.stampOrientation == 0) {
        m_stampUpright->setChecked(true);
    } else if (m_values.stampOrientation == 1) {
        m_stampTurned->setChecked(true);
    }
    m_showing = false;
    m_preview->update();
}

void KX_PlatteSetupDlg::OnChanged() {
    if (m_showing) {
        return;
    }
    ReadValues();
    const std::vector<KX_PlateSizeCheck::Notice> notices = m_check.Check(m_values);
    for (const KX_PlateSizeCheck::Notice& n : notices) {
        // The language texts lose trailing blanks: the limit follows after one.
        platform::MessageBox(TheLangIni().GetText("INFOS", n.key, true) + " " + n.limit +
                                 TheLangIni().GetText("STRINGS", n.unitKey, true),
                             "", platform::MB_OK);
    }
    // After any notice the controls are rewritten from m_values as the check left them.
    if (!notices.empty()) {
        ShowValues();
    }
    m_preview->update();
}

// Always returns false, so callers can return the refusal directly; focus and selection go to the
// edit at fault.
bool KX_PlatteSetupDlg::Refuse(QLineEdit* edit, const std::string& message) {
    platform::MessageBox(message, kx_ddx::Caption(),
                         platform::MB_OK | platform::MB_ICONEXCLAMATION);
    edit->setFocus();
    edit->selectAll();
    return false;
}

bool KX_PlatteSetupDlg::TakeSize(QLineEdit* edit, const KX_PlateSizeCheck::Range& range) {
    double value = 0;
    if (!kx_ddx::ParseNumber(platform::FromQString(edit->text()), value))
        return Refuse(edit, kx_ddx::kEnterNumber);
    // Both limits are allowed, e.g. a range of 10 to 600 takes 10 and 600 but refuses 600.5; the
    // value itself is not stored here.
    if (value < range.min || value > range.max)
        return Refuse(edit, kx_ddx::NumberRangeMessage(range.min, range.max));
    return true;
}

void KX_PlatteSetupDlg::accept() {
    // Text that is no number, or a size out of range, keeps the dialog open on that edit.
    const int32_t orientation = m_landscape->isChecked() ? 1 : 0;
    if (!TakeSize(m_height, m_check.HeightRange(orientation)) ||
        !TakeSize(m_width, m_check.WidthRange(orientation)))
        return;
    ReadValues();
    const std::string height = platform::FromQString(m_height->text());
    const std::string width = platform::FromQString(m_width->text());
    // Only the height records whether its text was edited.
    m_values.heightChanged = !m_shownHeight.IsLeftAsShown(height);
    const int index = m_material->currentIndex();
    // The material comes from the entry's stored list position; the no-material entry (-1), or no
    // selection, gives an empty name.
    const int entry = index < 0 ? -1 : m_material->itemData(index).toInt();
    m_values.material = entry >= 0 && size_t(entry) < m_setup.materials.size()
                            ? m_setup.materials[size_t(entry)]
                            : std::string();
    m_check.Close(m_values);
    // The sizes are read back after Close, with Close's result as the fallback value.
    m_values.height = float(m_shownHeight.ReadBack(height, m_values.height));
    m_values.width = float(m_shownWidth.ReadBack(width, m_values.width));
    QDialog::accept();
}

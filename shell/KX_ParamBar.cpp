#include "shell/KX_ParamBar.h"

#include "foundation/KX_Exception.h"
#include "foundation/KX_PlateHintCode.h"
#include "foundationui/QLControls.h"
#include "jobs/CPlatteDoc.h"
#include "laser/KX_Trans.h"
#include "link/KX_ProtocolType.h"
#include "platform/CodePage.h"
#include "settings/KX_Catalogue.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QToolBar>

#include <algorithm>

namespace {

using M = KX_ParamBarModel;

constexpr int kPictureWidth = 30;
constexpr int kPictureHeight = 19;
constexpr int kComboRowPixels = 16;
// The longest values the fields show: a power or speed of 100 and a YAG frequency.
constexpr const char* kWidestValues[] = {"100.00", "100000"};
// Frame and inner margins of a line edit, both sides.
constexpr int kFieldMargins = 10;

struct Picture {
    int32_t id;
    const char* glyph;
    QColor colour;
};

// Engraving blue, cutting red: thickness, power, speed, frequency.
const Picture kPictures[] = {
    {209, "\u2195", QColor(60, 60, 60)}, {210, "P", QColor(0, 80, 160)},
    {211, "v", QColor(0, 80, 160)},      {212, "f", QColor(0, 80, 160)},
    {214, "P", QColor(170, 0, 0)},       {215, "v", QColor(170, 0, 0)},
    {213, "f", QColor(170, 0, 0)},
};

QPixmap PaintPicture(const Picture& p) {
    QPixmap pixmap(kPictureWidth, kPictureHeight);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(p.colour);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QString::fromUtf8(p.glyph));
    // A line under the letter, thicker for cutting, tells the processes apart without colour.
    if (p.id != 209) {
        painter.setPen(QPen(p.colour, p.colour.red() > p.colour.blue() ? 2 : 1));
        painter.drawLine(9, kPictureHeight - 2, kPictureWidth - 9, kPictureHeight - 2);
    }
    return pixmap;
}

bool IsProcessField(int32_t id) {
    return id >= M::kSpeedEngrave && id <= M::kFrequencyCut;
}

} // namespace

void KX_ParamBar::SetupControls(QToolBar* bar) {
    SetOwner(bar);
    if (bar == nullptr)
        return;
    // A typed negative number is raised to the value's minimum, not thrown away.
    auto addNumber = [this](int32_t id, int buttonIndex) {
        AddControl(id, Edit, kDecimal, buttonIndex, {47, 20});
        FindDescriptor(id)->SetSigned(true);
    };
    // The pictures take value type 0: the type only aligns them, and a picture has no text to
    // check.
    AddControl(M::kMaterialName, Combo, kText, 0, {154, 100});
    AddControl(209, Bitmap, kText, 1, {30, 18});
    addNumber(M::kThickness, 2);
    AddControl(210, Bitmap, kText, 4, {30, 18});
    addNumber(M::kPowerEngrave, 5);
    AddControl(211, Bitmap, kText, 6, {30, 18});
    addNumber(M::kSpeedEngrave, 7);
    AddControl(212, Bitmap, kText, 8, {30, 18});
    addNumber(M::kFrequencyEngrave, 9);
    AddControl(214, Bitmap, kText, 11, {30, 20});
    addNumber(M::kPowerCut, 12);
    AddControl(215, Bitmap, kText, 13, {30, 20});
    addNumber(M::kSpeedCut, 14);
    AddControl(213, Bitmap, kText, 15, {30, 20});
    addNumber(M::kFrequencyCut, 16);
    CreateControls();
    // The pictures are painted when first shown: they need a bold font and, for the arrow, a
    // fallback font, which the window's start does not wait for. Their place is kept meanwhile.
    for (const Picture& p : kPictures)
        if (auto* label = qobject_cast<QLabel*>(GetControl(p.id))) {
            label->setMinimumHeight(kPictureHeight);
            label->installEventFilter(this);
        }
    for (int i = 1; i <= GetCount(); ++i) {
        QWidget* w = GetDescriptor(i).GetWindow();
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // Wide enough for the longest value in the bar's font, beyond the place's width
            // where the font needs it.
            int needed = edit->maximumWidth();
            for (const char* value : kWidestValues)
                needed =
                    std::max(needed, edit->fontMetrics().horizontalAdvance(value) + kFieldMargins);
            edit->setFixedWidth(needed);
            edit->installEventFilter(this);
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            combo->setInsertPolicy(QComboBox::NoInsert);
            combo->setMaxVisibleItems(100 / kComboRowPixels);
            combo->lineEdit()->setMaxLength(kTextLimit);
            combo->installEventFilter(this);
            combo->lineEdit()->installEventFilter(this);
            connect(combo, &QComboBox::activated, this,
                    [this](int index) { OnMaterialSelected(index); });
        }
    }
    UpdateControls();
}

ZD_Material* KX_ParamBar::ActiveMaterial() const {
    CPlatteDoc* doc = Document();
    return doc ? &doc->GetPlatte().GetMaterial() : nullptr;
}

int32_t KX_ParamBar::Unit() const {
    return m_env.unit ? m_env.unit() : KX_ParamBarModel::kMillimetre;
}

void KX_ParamBar::UpdateControl(KX_ControlDescriptor& descriptor) {
    const ZD_Material* material = ActiveMaterial();
    if (material == nullptr || qobject_cast<QLabel*>(descriptor.GetWindow()))
        return;
    descriptor.SetText(m_model.Update(descriptor.GetControlId(), *material, Unit()));
}

void KX_ParamBar::OnControlChanged(KX_ControlDescriptor& descriptor) {
    if (ZD_Material* material = ActiveMaterial())
        m_model.Change(descriptor.GetControlId(), descriptor.GetValueText().str(), *material,
                       Unit());
}

void KX_ParamBar::Commit(int32_t field, bool backwards) {
    // Committing moves the focus, whose loss would commit again.
    m_applying = true;
    ApplyControls();
    // What was limited or refused shows the stored value at once.
    UpdateControls();
    if (KX_Trans* graver = m_env.graver ? m_env.graver() : nullptr) {
        if (KX_ParamBarModel::SendsPassSettingsAtOnce(graver->IsConnected(), GetProtocolType(),
                                                      graver->GetState())) {
            try {
                graver->SendNextIterationSettings();
            } catch (const KX_Exception& e) {
                e.ReportError();
            }
        }
    }
    MoveFocusFrom(field, backwards);
    m_applying = false;
}

void KX_ParamBar::EnableControls(bool plateActive, bool plateIdle) {
    for (int i = 1; i <= GetCount(); ++i) {
        KX_ControlDescriptor& d = GetDescriptor(i);
        QWidget* w = d.GetWindow();
        if (w == nullptr || qobject_cast<QLabel*>(w))
            continue;
        w->setEnabled(IsProcessField(d.GetControlId()) ? plateActive : plateIdle);
    }
}

void KX_ParamBar::FillMaterialCombo() {
    auto* combo = qobject_cast<QComboBox*>(GetControl(M::kMaterialName));
    if (combo == nullptr)
        return;
    QString current = combo->currentText();
    combo->clear();
    if (KX_Catalogue* catalogue = Catalogue()) {
        const KX_MaterialList& list = catalogue->GetMaterialList();
        QStringList names;
        KX_MaterialList::Position pos;
        for (list.GetHeadPosition(pos); list.IsValid(pos); list.GetNext(pos))
            names << platform::ToQString(list.GetAt(pos).GetName().str());
        names.sort();
        combo->addItems(names);
    }
    combo->setCurrentIndex(current.isEmpty() ? -1 : combo->findText(current));
    combo->setEditText(current);
    UpdateControls();
}

bool KX_ParamBar::SelectMaterialByName() {
    KX_Catalogue* catalogue = Catalogue();
    CPlatteDoc* doc = Document();
    if (catalogue == nullptr || doc == nullptr)
        return false;
    const ZD_Material* stored = catalogue->FindMaterial(m_model.GetMaterialName());
    if (stored == nullptr)
        return false;
    doc->GetPlatte().SetMaterial(*stored);
    return true;
}

void KX_ParamBar::OnMaterialSelected(int index) {
    auto* combo = qobject_cast<QComboBox*>(GetControl(M::kMaterialName));
    KX_Catalogue* catalogue = Catalogue();
    CPlatteDoc* doc = Document();
    if (combo == nullptr || catalogue == nullptr || doc == nullptr || index < 0)
        return;
    const ZD_Material* material =
        catalogue->FindMaterial(platform::FromQString(combo->itemText(index)));
    if (material == nullptr)
        return;
    doc->GetPlatte().SetMaterial(*material);
    doc->UpdateAllViews(nullptr, KX_PlateHint::Jobs);
    UpdateControls();
}

void KX_ParamBar::OnRestoreMaterial() {
    SelectMaterialByName();
    UpdateControls();
    m_model.SetModified(false);
}

void KX_ParamBar::OnStoreMaterial() {
    KX_Catalogue* catalogue = Catalogue();
    const ZD_Material* material = ActiveMaterial();
    if (catalogue == nullptr || material == nullptr)
        return;
    m_model.Store(*catalogue, *material);
    FillMaterialCombo();
}

int32_t KX_ParamBar::FieldOf(QObject* object) const {
    for (QObject* o = object; o != nullptr && o != GetOwner(); o = o->parent()) {
        int32_t id = o->objectName().toInt();
        if (id != 0 && GetControl(id) == o)
            return id;
    }
    return 0;
}

bool KX_ParamBar::eventFilter(QObject* watched, QEvent* event) {
    if (auto* label = qobject_cast<QLabel*>(watched)) {
        if (event->type() == QEvent::Paint) {
            // Set before the label paints itself, which then shows the picture at once.
            label->removeEventFilter(this);
            const int32_t id = QLControlId(label);
            for (const Picture& p : kPictures)
                if (p.id == id)
                    label->setPixmap(PaintPicture(p));
        }
        return false;
    }
    int32_t field = FieldOf(watched);
    if (field == 0)
        return false;
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // Delete and Backspace edit the field, whatever the frame's shortcuts say.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // At the first or last field the focus stays where it is.
            Commit(field,
                   key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier) != 0);
            return true;
        default:
            break;
        }
        break;
    }
    case QEvent::FocusOut:
        // The numbers commit when they lose the focus; the name by Tab or Enter.
        if (field != M::kMaterialName && !m_applying) {
            ApplyControls();
            UpdateControls();
        }
        break;
    default:
        break;
    }
    return false;
}

#include "shell/KX_ParamBar.h"

#include "foundation/KX_Exception.h"
#include "jobs/CPlatteDoc.h"
#include "laser/KX_Trans.h"
#include "laser/ProtocolType.h"
#include "platform/CodePage.h"
#include "settings/KX_Catalogue.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace {

using M = KX_ParamBarModel;

// Value types of the control descriptors.
constexpr int16_t kTypeText = 0;
constexpr int16_t kTypeDecimal = 2;
constexpr int kMaxFieldChars = 50;
constexpr int kPictureWidth = 30;
constexpr int kPictureHeight = 19;
// Update hint: the plate's jobs are drawn again with the new material.
constexpr long kHintJobs = 1207;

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

QPixmap PaintPicture(int32_t id) {
    QPixmap pixmap(kPictureWidth, kPictureHeight);
    pixmap.fill(Qt::transparent);
    for (const Picture& p : kPictures) {
        if (p.id != id)
            continue;
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(14);
        painter.setFont(font);
        painter.setPen(p.colour);
        painter.drawText(pixmap.rect(), Qt::AlignCenter, QString::fromUtf8(p.glyph));
        // A bar under the letter tells the process apart even without colour.
        if (id != 209) {
            painter.setPen(QPen(p.colour, p.colour.red() > p.colour.blue() ? 2 : 1));
            painter.drawLine(9, kPictureHeight - 2, kPictureWidth - 9, kPictureHeight - 2);
        }
    }
    return pixmap;
}

bool IsProcessField(int32_t id) {
    return id >= M::kSpeedEngrave && id <= M::kFrequencyCut;
}

template <typename F> void Reported(F&& f) {
    try {
        f();
    } catch (const KX_Exception& e) {
        e.ReportError();
    }
}

} // namespace

const std::vector<KX_ParamBar::Place>& KX_ParamBar::Places() {
    static const std::vector<Place> places = {
        {M::kMaterialName, Place::Combo, 0, 154, 100},  {209, Place::Picture, 1, 30, 18},
        {M::kThickness, Place::Edit, 2, 47, 20},        {210, Place::Picture, 4, 30, 18},
        {M::kPowerEngrave, Place::Edit, 5, 47, 20},     {211, Place::Picture, 6, 30, 18},
        {M::kSpeedEngrave, Place::Edit, 7, 47, 20},     {212, Place::Picture, 8, 30, 18},
        {M::kFrequencyEngrave, Place::Edit, 9, 47, 20}, {214, Place::Picture, 11, 30, 20},
        {M::kPowerCut, Place::Edit, 12, 47, 20},        {215, Place::Picture, 13, 30, 20},
        {M::kSpeedCut, Place::Edit, 14, 47, 20},        {213, Place::Picture, 15, 30, 20},
        {M::kFrequencyCut, Place::Edit, 16, 47, 20},
    };
    return places;
}

KX_ParamBar::KX_ParamBar(QWidget* parent) : QToolBar(parent) {}

KX_ParamBar::~KX_ParamBar() = default;

void KX_ParamBar::SetupControls(QWidget* owner) {
    m_owner = owner;
    if (m_owner == nullptr)
        return;
    CreateControls();
    UpdateControls();
}

void KX_ParamBar::CreateControls() {
    // The separators the fields replace, by place, before any is replaced.
    std::vector<QAction*> separators;
    for (QAction* action : actions())
        if (action->isSeparator())
            separators.push_back(action);
    for (const Place& place : Places()) {
        if (place.place >= int(separators.size()))
            break;
        QWidget* widget = nullptr;
        KX_ControlDescriptor descriptor;
        descriptor.SetControlId(place.id);
        descriptor.SetParent(this);
        descriptor.SetParameter(place.place);
        descriptor.SetSize(place.width, place.height);
        switch (place.kind) {
        case Place::Picture: {
            auto* label = new QLabel(this);
            label->setPixmap(PaintPicture(place.id));
            label->setAlignment(Qt::AlignCenter);
            label->setFixedSize(place.width, kPictureHeight);
            widget = label;
            descriptor.SetCode(2);
            descriptor.SetType(6);
            break;
        }
        case Place::Edit: {
            auto* edit = new QLineEdit(this);
            edit->setMaxLength(kMaxFieldChars);
            edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            edit->setFixedSize(place.width, place.height);
            edit->installEventFilter(this);
            widget = edit;
            descriptor.SetCode(1);
            descriptor.SetType(kTypeDecimal);
            break;
        }
        case Place::Combo: {
            auto* combo = new QComboBox(this);
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);
            combo->setFixedWidth(place.width);
            combo->setMaxVisibleItems(std::max(1, place.height / 16));
            combo->lineEdit()->setMaxLength(kMaxFieldChars);
            combo->installEventFilter(this);
            combo->lineEdit()->installEventFilter(this);
            connect(combo, &QComboBox::activated, this,
                    [this](int index) { OnMaterialSelected(index); });
            widget = combo;
            descriptor.SetCode(3);
            descriptor.SetType(kTypeText);
            break;
        }
        }
        widget->setObjectName(QString::number(place.id));
        QAction* separator = separators[std::size_t(place.place)];
        insertWidget(separator, widget);
        removeAction(separator);
        delete separator;
        descriptor.SetWindow(widget);
        m_controls.push_back(descriptor);
    }
}

QWidget* KX_ParamBar::GetField(int32_t field) const {
    for (const KX_ControlDescriptor& d : m_controls)
        if (d.GetControlId() == field)
            return d.GetWindow();
    return nullptr;
}

KX_ControlDescriptor* KX_ParamBar::Descriptor(int32_t field) {
    for (KX_ControlDescriptor& d : m_controls)
        if (d.GetControlId() == field)
            return &d;
    return nullptr;
}

ZD_Material* KX_ParamBar::ActiveMaterial() const {
    CPlatteDoc* doc = m_env.activeDocument ? m_env.activeDocument() : nullptr;
    return doc ? &doc->GetPlatte().GetMaterial() : nullptr;
}

int32_t KX_ParamBar::Unit() const {
    return m_env.unit ? m_env.unit() : KX_ParamBarModel::kMillimetre;
}

void KX_ParamBar::UpdateControls() {
    const ZD_Material* material = ActiveMaterial();
    if (material == nullptr)
        return;
    for (KX_ControlDescriptor& d : m_controls) {
        if (d.GetCode() == 2)
            continue;
        d.SetText(m_model.Update(d.GetControlId(), *material, Unit()));
        d.Update();
    }
}

void KX_ParamBar::ApplyControls() {
    // Committing moves the focus, whose loss commits again: once is enough.
    if (m_applying)
        return;
    m_applying = true;
    bool changed = false;
    for (KX_ControlDescriptor& d : m_controls) {
        if (d.GetCode() == 2 || !d.Validate())
            continue;
        if (ZD_Material* material = ActiveMaterial()) {
            m_model.Change(d.GetControlId(), d.GetValueText().str(), *material, Unit());
            changed = true;
        }
    }
    // What was limited or refused shows the stored value at once.
    if (changed)
        UpdateControls();
    m_applying = false;
}

void KX_ParamBar::Commit(int32_t field, bool backwards) {
    ApplyControls();
    if (KX_Trans* graver = m_env.graver ? m_env.graver() : nullptr) {
        if (KX_ParamBarModel::SendsPassSettingsAtOnce(graver->IsConnected(), GetProtocolType(),
                                                      graver->GetState()))
            Reported([&] { graver->SendNextIterationSettings(); });
    }
    MoveFocusFrom(field, backwards);
}

bool KX_ParamBar::MoveFocusFrom(int32_t field, bool backwards) {
    int count = int(m_controls.size());
    int i = 0;
    while (i < count && m_controls[std::size_t(i)].GetControlId() != field)
        ++i;
    if (i == count)
        return false;
    int step = backwards ? -1 : 1;
    for (i += step; i >= 0 && i < count; i += step) {
        const KX_ControlDescriptor& d = m_controls[std::size_t(i)];
        if (d.GetCode() == 2)
            continue;
        QWidget* w = d.GetWindow();
        w->setFocus(backwards ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            edit->selectAll();
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            combo->lineEdit()->selectAll();
        return true;
    }
    return false;
}

void KX_ParamBar::EnableControls(bool plateActive, bool plateIdle) {
    for (const KX_ControlDescriptor& d : m_controls) {
        if (d.GetCode() == 2)
            continue;
        bool on = IsProcessField(d.GetControlId()) ? plateActive : plateIdle;
        d.GetWindow()->setEnabled(on);
    }
}

void KX_ParamBar::FillMaterialCombo() {
    auto* combo = qobject_cast<QComboBox*>(GetField(KX_ParamBarModel::kMaterialName));
    KX_Catalogue* catalogue = m_env.catalogue ? m_env.catalogue() : nullptr;
    if (combo == nullptr)
        return;
    QString current = combo->currentText();
    combo->clear();
    if (catalogue != nullptr) {
        const KX_MaterialList& list = catalogue->GetMaterialList();
        QStringList names;
        for (int i = 1; i <= list.GetCount(); ++i)
            names << platform::ToQString(list.GetAtIndex(i).GetName().str());
        names.sort();
        combo->addItems(names);
    }
    combo->setCurrentIndex(current.isEmpty() ? -1 : combo->findText(current));
    combo->setEditText(current);
    UpdateControls();
}

bool KX_ParamBar::SelectMaterialByName() {
    KX_Catalogue* catalogue = m_env.catalogue ? m_env.catalogue() : nullptr;
    CPlatteDoc* doc = m_env.activeDocument ? m_env.activeDocument() : nullptr;
    if (catalogue == nullptr || doc == nullptr)
        return false;
    const ZD_Material* stored = catalogue->FindMaterial(m_model.GetMaterialName());
    if (stored == nullptr)
        return false;
    doc->GetPlatte().SetMaterial(*stored);
    return true;
}

void KX_ParamBar::OnMaterialSelected(int index) {
    auto* combo = qobject_cast<QComboBox*>(GetField(KX_ParamBarModel::kMaterialName));
    KX_Catalogue* catalogue = m_env.catalogue ? m_env.catalogue() : nullptr;
    CPlatteDoc* doc = m_env.activeDocument ? m_env.activeDocument() : nullptr;
    if (combo == nullptr || catalogue == nullptr || doc == nullptr || index < 0)
        return;
    const ZD_Material* material =
        catalogue->FindMaterial(platform::FromQString(combo->itemText(index)));
    if (material == nullptr)
        return;
    doc->GetPlatte().SetMaterial(*material);
    doc->UpdateAllViews(nullptr, kHintJobs);
    UpdateControls();
}

void KX_ParamBar::OnRestoreMaterial() {
    SelectMaterialByName();
    UpdateControls();
    m_model.SetModified(false);
}

void KX_ParamBar::OnStoreMaterial() {
    KX_Catalogue* catalogue = m_env.catalogue ? m_env.catalogue() : nullptr;
    const ZD_Material* material = ActiveMaterial();
    if (catalogue == nullptr || material == nullptr)
        return;
    // A copy: storing reloads the catalogue, and the plate's material must not change meanwhile.
    ZD_Material copy = *material;
    m_model.Store(*catalogue, copy);
    FillMaterialCombo();
}

int32_t KX_ParamBar::FieldOf(QObject* object) const {
    for (QObject* o = object; o != nullptr && o != this; o = o->parent()) {
        for (const KX_ControlDescriptor& d : m_controls)
            if (d.GetWindow() == o)
                return d.GetControlId();
    }
    return 0;
}

bool KX_ParamBar::eventFilter(QObject* watched, QEvent* event) {
    int32_t field = FieldOf(watched);
    if (field == 0)
        return QToolBar::eventFilter(watched, event);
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
        bool backwards =
            key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier) != 0;
        switch (key->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // At the first or last field the focus stays where it is.
            Commit(field, backwards);
            return true;
        default:
            break;
        }
        break;
    }
    case QEvent::FocusOut:
        // The numbers commit when they lose the focus; the name by Tab or Enter.
        if (field != KX_ParamBarModel::kMaterialName)
            ApplyControls();
        break;
    default:
        break;
    }
    return QToolBar::eventFilter(watched, event);
}
